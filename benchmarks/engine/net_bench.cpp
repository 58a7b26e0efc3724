// The connection's reader against zlib alone. A stream of compressed
// chunks holding 50 MB of messages (a server's mix: many small property
// and movement messages, some level and text messages, a few file pieces)
// is read through a Connection: fed in receive-sized slices, unpacked,
// inflated and taken message by message with nextPacket. Its time is
// divided by the time zlib alone takes to inflate the same chunks (one
// inflate state reset per chunk, into a buffer allocated once). Best of
// several rounds each, in one run. Prints "net_inflate_ratio: X".
#include "client/net/connection.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace OrvikOnline;

namespace {

constexpr size_t kMessageBytes = 50000000;
constexpr size_t kChunkTarget = 24 * 1024;  // a server's batch, before compression
constexpr int kRounds = 5;

struct ChunkSpan {
    size_t offset;  // of the zlib bytes in the stream
    uint32_t size;
    uint32_t inflatedSize;
};

struct Stream {
    std::vector<uint8_t> bytes;
    std::vector<ChunkSpan> chunks;
    size_t messages = 0;
    size_t messageBytes = 0;
};

void putU24(std::vector<uint8_t> &to, uint32_t value)
{
    to.push_back(uint8_t(value));
    to.push_back(uint8_t(value >> 8));
    to.push_back(uint8_t(value >> 16));
}

// One message of the mix: a type byte and a body of ids, coordinates,
// words and noise in the proportions game messages have.
std::vector<uint8_t> makeMessage(std::mt19937 &random)
{
    static const char *const words[] = {"level", "npc",   "player", "sword", "chest", "onCreated", "this.x",
                                        "bush",  "house", "shield", "hat",   "grass", "wall",      "door"};
    const int kind = int(random() % 100);
    size_t size;
    if (kind < 85)
        size = 8 + random() % 48;  // properties, movement
    else if (kind < 99)
        size = 100 + random() % 1900;  // level parts, NPC code, chat
    else
        size = 8000 + random() % 40000;  // file pieces
    std::vector<uint8_t> message;
    message.reserve(size);
    message.push_back(uint8_t(random() % 60));
    while (message.size() < size) {
        const int part = int(random() % 4);
        if (part == 0) {
            const char *word = words[random() % (sizeof words / sizeof *words)];
            message.insert(message.end(), word, word + std::char_traits<char>::length(word));
        } else if (part == 1) {
            putU24(message, random() % 4096);  // an id or a coordinate
        } else if (part == 2) {
            message.push_back(uint8_t(random()));
        } else {
            message.push_back(uint8_t(' ' + random() % 8));
        }
    }
    message.resize(size);
    return message;
}

Stream makeStream()
{
    Stream stream;
    std::mt19937 random(20261213);
    std::vector<uint8_t> batch;
    std::vector<uint8_t> compressed;
    auto packBatch = [&] {
        uLongf length = compressBound(batch.size());
        compressed.resize(length);
        compress2(compressed.data(), &length, batch.data(), batch.size(), 6);
        putU24(stream.bytes, uint32_t(length));
        stream.bytes.push_back(1);
        putU24(stream.bytes, uint32_t(batch.size()));
        stream.chunks.push_back(ChunkSpan{stream.bytes.size(), uint32_t(length), uint32_t(batch.size())});
        stream.bytes.insert(stream.bytes.end(), compressed.begin(), compressed.begin() + long(length));
        batch.clear();
    };
    while (stream.messageBytes < kMessageBytes) {
        const std::vector<uint8_t> message = makeMessage(random);
        putU24(batch, uint32_t(message.size()));
        batch.insert(batch.end(), message.begin(), message.end());
        stream.messageBytes += message.size();
        ++stream.messages;
        if (batch.size() >= kChunkTarget)
            packBatch();
    }
    if (!batch.empty())
        packBatch();
    return stream;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The connection's reader: returns the message bytes taken.
size_t readThroughConnection(const Stream &stream, size_t &messages)
{
    Connection connection;
    ByteBuffer message;
    size_t bytes = 0;
    messages = 0;
    for (size_t at = 0; at < stream.bytes.size(); at += Connection::kReceiveSlice) {
        connection.feedReceived(stream.bytes.data() + at,
                                std::min<size_t>(Connection::kReceiveSlice, stream.bytes.size() - at));
        while (connection.nextPacket(message)) {
            bytes += message.size();
            ++messages;
            message.clear();
        }
    }
    return bytes;
}

// zlib alone: returns the bytes inflated.
size_t inflateAlone(const Stream &stream, std::vector<uint8_t> &output)
{
    z_stream inflater{};
    inflateInit(&inflater);
    size_t bytes = 0;
    for (const ChunkSpan &chunk : stream.chunks) {
        inflateReset(&inflater);
        inflater.next_in = const_cast<Bytef *>(stream.bytes.data() + chunk.offset);
        inflater.avail_in = chunk.size;
        inflater.next_out = output.data();
        inflater.avail_out = chunk.inflatedSize;
        if (inflate(&inflater, Z_FINISH) != Z_STREAM_END)
            std::fprintf(stderr, "net_bench: a chunk did not inflate\n");
        bytes += chunk.inflatedSize - inflater.avail_out;
    }
    inflateEnd(&inflater);
    return bytes;
}

} // namespace

int main()
{
    const Stream stream = makeStream();
    uint32_t largest = 0;
    size_t inflatedTotal = 0;
    for (const ChunkSpan &chunk : stream.chunks) {
        largest = std::max(largest, chunk.inflatedSize);
        inflatedTotal += chunk.inflatedSize;
    }
    std::vector<uint8_t> output(largest);

    double bestReader = 1e300;
    double bestZlib = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        size_t messages = 0;
        const size_t taken = readThroughConnection(stream, messages);
        bestReader = std::min(bestReader, millisecondsSince(start));
        if (taken != stream.messageBytes || messages != stream.messages) {
            std::fprintf(stderr, "net_bench: the reader took %zu messages of %zu bytes, not %zu of %zu\n", messages,
                         taken, stream.messages, stream.messageBytes);
            return 1;
        }

        start = std::chrono::steady_clock::now();
        const size_t inflated = inflateAlone(stream, output);
        bestZlib = std::min(bestZlib, millisecondsSince(start));
        if (inflated != inflatedTotal) {
            std::fprintf(stderr, "net_bench: zlib inflated %zu bytes, not %zu\n", inflated, inflatedTotal);
            return 1;
        }
    }
    std::printf("net_inflate_ratio: %.3f (reader %.1f ms, zlib alone %.1f ms; %.1f MB of %zu messages in %zu chunks, "
                "%.1f MB compressed)\n",
                bestReader / bestZlib, bestReader, bestZlib, stream.messageBytes / 1e6, stream.messages,
                stream.chunks.size(), stream.bytes.size() / 1e6);
    return 0;
}
