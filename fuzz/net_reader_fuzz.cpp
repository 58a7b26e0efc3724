// Feeds arbitrary bytes to a connection's reader as if a server had sent
// them, and takes every message it makes of them. The first byte says how
// the rest arrives: its low seven bits give the slice handed to each
// feedReceived (0: all at once), and with its high bit set the rest is
// first packed into chunks (plain, compressed, or compressed with a wrong
// inflated size), so that the fuzzer reaches the records inside valid
// zlib streams. Whatever arrives, the reader hands on only whole records
// of at most 16 MiB, a closed connection hands on nothing more, and
// nothing crashes, leaks or reads out of bounds.
#include "client/net/connection.h"
#include "core/util/byte_buffer.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace OrvikOnline;

namespace {

// What happens to each message the reader hands on.
void handleMessage(const ByteBuffer &message)
{
    if (message.size() > Connection::kMaxFrameLength)
        std::abort();
}

// Takes every message that can be made of what has arrived so far.
void readMessages(Connection &connection)
{
    ByteBuffer message;
    while (connection.nextPacket(message)) {
        handleMessage(message);
        message.clear();
    }
}

void putU24(std::vector<uint8_t> &to, uint32_t value)
{
    to.push_back(uint8_t(value));
    to.push_back(uint8_t(value >> 8));
    to.push_back(uint8_t(value >> 16));
}

// The input as a run of [u8 kind][u8 length][length bytes], each piece one
// chunk: kind % 3 is plain, compressed, or compressed announcing the
// inflated size off by (kind / 3) - 42.
std::vector<uint8_t> packChunks(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> stream;
    size_t at = 0;
    while (size - at >= 2) {
        const uint8_t kind = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t *piece = data + at + 2;
        at += 2 + length;
        if (kind % 3 == 0) {
            putU24(stream, uint32_t(length));
            stream.push_back(0);
            stream.insert(stream.end(), piece, piece + length);
            continue;
        }
        uLongf packed = compressBound(length);
        std::vector<uint8_t> compressed(packed);
        if (compress2(compressed.data(), &packed, piece, length, 6) != Z_OK)
            continue;
        int32_t announced = int32_t(length);
        if (kind % 3 == 2)
            announced = std::max(0, announced + kind / 3 - 42);
        putU24(stream, uint32_t(packed));
        stream.push_back(1);
        putU24(stream, uint32_t(announced));
        stream.insert(stream.end(), compressed.begin(), compressed.begin() + long(packed));
    }
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> stream =
        mode & 0x80 ? packChunks(data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);
    const size_t slice = (mode & 0x7F) ? (mode & 0x7F) : stream.size() + 1;

    Connection connection;
    for (size_t at = 0; at < stream.size(); at += slice) {
        connection.feedReceived(stream.data() + at, std::min(slice, stream.size() - at));
        readMessages(connection);
    }
    if (connection.isClosed()) {
        ByteBuffer message;
        if (connection.nextPacket(message) || message.size() != 0)
            std::abort();
    }
    return 0;
}
