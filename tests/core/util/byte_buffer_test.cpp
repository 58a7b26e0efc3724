// The network byte buffer: growth, clipped reads, decoders and packets.
#include "core/util/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace OrvikOnline;

namespace {

TEST(ByteBuffer, StartsEmptyWithATrailingNul)
{
    ByteBuffer buffer;
    EXPECT_EQ(buffer.capacity(), 200u);
    EXPECT_EQ(buffer.size(), 0u);
    // A new buffer keeps a NUL just past its data, so data() reads as empty C text.
    EXPECT_EQ(buffer.data()[0], 0);
}

TEST(ByteBuffer, GrowsByHalfTheSizePlusFifty)
{
    std::vector<uint8_t> bytes(300, 'x');
    ByteBuffer kept;
    // 199 bytes and the trailing NUL fit exactly in 200, so the block is kept.
    kept.write(bytes.data(), 199);
    EXPECT_EQ(kept.capacity(), 200u);

    ByteBuffer grown;
    // 200 bytes leave no room for the NUL, so the block grows to half the old size plus the old
    // size plus the new bytes plus 50: 0 + 0 + 200 + 50 = 250.
    grown.write(bytes.data(), 200);
    EXPECT_EQ(grown.capacity(), 250u);
    grown.write(bytes.data(), 100); // 200 + 100 >= 250: 100 + 200 + 100 + 50
    EXPECT_EQ(grown.capacity(), 450u);
    EXPECT_EQ(grown.size(), 300u);
    EXPECT_EQ(grown.writeCursor(), 300u);
    EXPECT_EQ(grown.data()[300], 0);
}

TEST(ByteBuffer, CopyTakesOnlyTheBytes)
{
    ByteBuffer empty;
    // A copy sizes its block to the source's bytes, but an empty source gives 10. The copy
    // restarts reading at 0 even though the source had read one byte.
    EXPECT_EQ(ByteBuffer(empty).capacity(), 10u);

    ByteBuffer source;
    source.write("abc", 3);
    uint8_t byte = 0;
    source.readU8(byte);
    ByteBuffer copy(source);
    EXPECT_EQ(copy.capacity(), 3u);
    EXPECT_EQ(copy.readCursor(), 0u);
    EXPECT_EQ(copy.writeCursor(), 3u);
    copy.write("d", 1);
    EXPECT_GT(copy.capacity(), 3u);
    // readString is clipped to the 4 bytes there are.
    EXPECT_EQ(copy.readString(10), "abcd");
}

TEST(ByteBuffer, AppendToItselfDoublesTheContents)
{
    ByteBuffer buffer;
    buffer.write("xy", 2);
    // Self-append copies the two bytes present before the call, so the result is four bytes.
    buffer.append(buffer);
    EXPECT_EQ(buffer.readString(100), "xyxy");
}

TEST(ByteBuffer, ReadsAreClippedAtTheEnd)
{
    ByteBuffer buffer;
    buffer.write("\x01\x02", 2);
    uint8_t three[3] = {9, 9, 9};
    // take3 with two bytes left copies only those two and leaves the third 9. The one-byte read at
    // the end then leaves its target at 42 and the cursor at 2.
    buffer.take3(three);
    EXPECT_EQ(three[0], 1);
    EXPECT_EQ(three[1], 2);
    EXPECT_EQ(three[2], 9);
    uint8_t byte = 42;
    buffer.readU8(byte);
    EXPECT_EQ(byte, 42);
    EXPECT_EQ(buffer.readCursor(), 2u);
    EXPECT_EQ(buffer.readString(5), "");
    EXPECT_EQ(buffer.readBuffer(5).size(), 0u);

    ByteBuffer text;
    text.write("hello", 5);
    EXPECT_EQ(text.readString(0), "");
    // readBuffer returns a new buffer with the default 200-byte block holding three bytes, and
    // moves the source's cursor past them.
    ByteBuffer part = text.readBuffer(3);
    EXPECT_EQ(part.capacity(), 200u);
    EXPECT_EQ(part.readString(9), "hel");
    EXPECT_EQ(text.readString(9), "lo");
}

TEST(ByteBuffer, DecodersOfSmallIntegers)
{
    const uint8_t ones[3] = {0xFF, 0xFF, 0xFF};
    const uint8_t lowest[3] = {0x00, 0x00, 0x80};
    const uint8_t big[4] = {1, 2, 3, 4};
    const uint8_t word[2] = {0x34, 0x12};
    // 0xFFFFFF sign-extends to -1, and 0x800000 gives -8388608, the lowest 24-bit value; read
    // unsigned, 0xFFFFFF is 16777215. Big-endian 1, 2, 3, 4 is 0x01020304 = 16909060.
    EXPECT_EQ(readS24LE(ones), -1);
    EXPECT_EQ(readS24LE(lowest), -8388608);
    EXPECT_EQ(readU24LE(ones), 16777215u);
    EXPECT_EQ(readU32BE(big), 16909060u);
    EXPECT_EQ(readU16LE(word), 0x1234u);
}

TEST(ByteBuffer, MakePacketHoldsTheTypeByte)
{
    std::unique_ptr<ByteBuffer> packet = makePacket(7);
    EXPECT_EQ(packet->size(), 1u);
    EXPECT_EQ(packet->readCursor(), 0u);
    EXPECT_EQ(packet->writeCursor(), 1u);
    EXPECT_EQ(packet->data()[0], 7);
    EXPECT_EQ(packet->data()[1], 0);
}

std::vector<uint8_t> bytesOf(const ByteBuffer &buffer) { return {buffer.data(), buffer.data() + buffer.size()}; }

// A queue read from the front: skip moves the read cursor, discardRead
// drops what was read, clear empties; the NUL after the data stays.
TEST(ByteBuffer, AQueueReadFromTheFront)
{
    ByteBuffer queue;
    queue.write("abcdef", 6);
    queue.skip(2);
    EXPECT_EQ(*queue.readPointer(), 'c');
    queue.skip(100);
    EXPECT_EQ(queue.readCursor(), 6u) << "skip stops at the end";
    EXPECT_EQ(*queue.readPointer(), 0);

    ByteBuffer front;
    front.write("abcdef", 6);
    front.skip(4);
    const uint32_t capacity = front.capacity();
    // The unread "ef" moves to the front, both cursors are counted from it, and the NUL follows at
    // index 2.
    front.discardRead();
    EXPECT_EQ(bytesOf(front), (std::vector<uint8_t>{'e', 'f'}));
    EXPECT_EQ(front.readCursor(), 0u);
    EXPECT_EQ(front.writeCursor(), 2u);
    EXPECT_EQ(front.data()[2], 0);
    EXPECT_EQ(front.capacity(), capacity) << "the block is kept";
    front.write("g", 1);
    EXPECT_EQ(front.readString(9), "efg");

    // clear keeps the block, as discardRead does.
    front.clear();
    EXPECT_EQ(front.size(), 0u);
    EXPECT_EQ(front.readCursor(), 0u);
    EXPECT_EQ(front.data()[0], 0);
    EXPECT_EQ(front.capacity(), capacity);
}

// Bytes made in place: reserveAppend grows the block as write would,
// commitAppend keeps only the bytes made.
TEST(ByteBuffer, BytesMadeInPlace)
{
    ByteBuffer buffer;
    buffer.write("ab", 2);
    // 2 / 2 + 2 + 300 + 50 = 353: the same rule write uses for 300 new bytes after 2.
    uint8_t *into = buffer.reserveAppend(300);
    EXPECT_EQ(buffer.capacity(), 2u / 2 + 2 + 300 + 50);
    std::memcpy(into, "xyz", 3);
    buffer.commitAppend(3);
    EXPECT_EQ(bytesOf(buffer), (std::vector<uint8_t>{'a', 'b', 'x', 'y', 'z'}));
    EXPECT_EQ(buffer.writeCursor(), 5u);
    EXPECT_EQ(buffer.data()[5], 0);

    // The 'q' lands on the NUL's slot at index 5. Committing nothing restores the NUL, and size
    // stays 5.
    buffer.reserveAppend(10)[0] = 'q';
    buffer.commitAppend(0);
    EXPECT_EQ(buffer.size(), 5u);
    EXPECT_EQ(buffer.data()[5], 0) << "the NUL is put back";
}

TEST(ByteBufferFields, IntegersAreLittleEndianLowBytes)
{
    ByteBuffer buffer;
    // Writers keep only the low bytes: 0x1FF becomes FF, 0x12345 becomes 45 23, and uint32_t(-2) =
    // 0xFFFFFFFE becomes FE FF FF, which takeS24LE reads back as -2.
    writeU8(buffer, 0x1FF);
    writeU16LE(buffer, 0x12345);
    writeU24LE(buffer, uint32_t(-2));
    EXPECT_EQ(bytesOf(buffer), (std::vector<uint8_t>{0xFF, 0x45, 0x23, 0xFE, 0xFF, 0xFF}));

    EXPECT_EQ(takeU8(buffer), 0xFF);
    EXPECT_EQ(takeS16LE(buffer), 0x2345);
    EXPECT_EQ(takeS24LE(buffer), -2);
}

TEST(ByteBufferFields, SignedReadsExtendTheTopBit)
{
    ByteBuffer buffer;
    // The top bit of each field is its sign when read signed: 0x8000 is -32768 and 0x800000 is
    // -8388608. 0xFFFF read unsigned stays 65535.
    writeU16LE(buffer, 0x8000);
    writeU24LE(buffer, 0x800000);
    writeU16LE(buffer, 0xFFFF);
    EXPECT_EQ(takeS16LE(buffer), -32768);
    EXPECT_EQ(takeS24LE(buffer), -8388608);
    EXPECT_EQ(takeU16LE(buffer), 0xFFFFu);
}

TEST(ByteBufferFields, MissingBytesAtTheEndReadAsZero)
{
    ByteBuffer buffer;
    writeU16LE(buffer, 0x0201);
    // Only 01 02 remain for three bytes, so the missing high byte counts as zero, giving 0x0201.
    // Later reads at the end give 0.
    EXPECT_EQ(takeU24LE(buffer), 0x0201u);
    EXPECT_EQ(buffer.remaining(), 0u);
    EXPECT_EQ(takeU8(buffer), 0);
    EXPECT_EQ(takeS24LE(buffer), 0);
}

TEST(ByteBufferFields, TextsAreCutToWhatTheirLengthCanSay)
{
    const std::string longText(70000, 'a');
    ByteBuffer buffer;
    // The length prefix caps the text: an 8-bit length writes 255 bytes and a 16-bit one 65535, so
    // the total is 1 + 255 + 2 + 65535 + 1 = 65794.
    writeStr8(buffer, longText);
    writeStr16(buffer, longText);
    writeU8(buffer, 0x42);
    EXPECT_EQ(buffer.size(), 1u + 255 + 2 + 65535 + 1);

    EXPECT_EQ(takeStr8(buffer), std::string(255, 'a'));
    EXPECT_EQ(takeStr16(buffer), std::string(65535, 'a'));
    EXPECT_EQ(takeU8(buffer), 0x42) << "the field after a cut text is read in step";
}

TEST(ByteBufferFields, ATextLongerThanTheRestIsClipped)
{
    ByteBuffer buffer;
    // The prefix claims 60000 bytes but only 3 follow. The text is cut to them, and the buffer is
    // left with nothing to read.
    writeU16LE(buffer, 60000);
    buffer.write("abc", 3);
    EXPECT_EQ(takeStr16(buffer), "abc");
    EXPECT_EQ(buffer.remaining(), 0u);
    EXPECT_EQ(takeStr8(buffer), "");
}

} // namespace
