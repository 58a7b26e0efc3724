/*
 * Checks that file and memory streams split text into lines the same way, both against a separate
 * model of the rules. It also exercises their reads, writes, seeks and end-of-data handling.
 * StreamKinds writes bytes into a fresh temporary file opened through openRegular, while memoryOf
 * wraps the same bytes in a MemoryStream, so most line tests run once for each kind. readAllLines
 * calls readLine until it returns null, and expectedLines computes what should have come back for
 * a given buffer capacity. The MemoryStream tests cover behaviour files do not share, such as
 * seeking back from the end.
 */
#include "core/util/data_stream.h"

#include "core/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace OrvikOnline;

namespace {

std::unique_ptr<MemoryStream> memoryOf(const std::string &bytes)
{
    // The bytes are copied into a vector that becomes the stream's contents.
    return std::make_unique<MemoryStream>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::vector<std::string> readAllLines(IDataStream &stream, size_t capacity)
{
    std::vector<std::string> lines;
    std::vector<char> buffer(capacity + 8, '?');
    // readLine is given capacity, not the vector's full length, and each line is copied up to the
    // NUL it writes.
    while (stream.readLine(buffer.data(), capacity)) {
        lines.emplace_back(buffer.data());
        if (lines.size() > 10000)
            break; // a stream that never ends its lines
    }
    return lines;
}

// What a line reader with `capacity` returns: pieces of at most capacity - 1
// bytes ending after a line feed; that line feed and a carriage return just
// before it (inside the same piece) are dropped.
std::vector<std::string> expectedLines(const std::string &bytes, size_t capacity)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    // Example, capacity 3 on "a\r\n\nb": the pieces "a\r" (two bytes fill it), "\n", "\n" and "b"
    // give "a\r", "", "" and "b". Bytes that end in a line feed give no empty last line, because
    // the loop stops at the end of the bytes.
    while (pos < bytes.size()) {
        std::string piece;
        while (pos < bytes.size() && piece.size() < capacity - 1) {
            piece.push_back(bytes[pos++]);
            if (piece.back() == '\n')
                break;
        }
        if (!piece.empty() && piece.back() == '\n') {
            piece.pop_back();
            if (!piece.empty() && piece.back() == '\r')
                piece.pop_back();
        }
        lines.push_back(piece);
    }
    return lines;
}

class StreamKinds : public ::testing::Test {
protected:
    std::unique_ptr<IDataStream> fileOf(const std::string &bytes)
    {
        // Each call rewrites lines.txt in the fixture's folder and opens it read-only in binary
        // mode.
        const std::string path = folder.write("lines.txt", bytes);
        return FileStream::openRegular(path.c_str(), "rb");
    }
    TempFolder folder;
};

} // namespace

TEST_F(StreamKinds, CrLfLineAndLastLineKeepsItsCarriageReturn)
{
    for (bool file : {true, false}) {
        // The line feed of "ab\r\n" takes its carriage return with it. The final "cd\r" has no
        // line feed, so its carriage return stays.
        const std::string bytes = "ab\r\ncd\r";
        std::unique_ptr<IDataStream> stream = file ? fileOf(bytes) : std::unique_ptr<IDataStream>(memoryOf(bytes));
        ASSERT_TRUE(stream);
        EXPECT_EQ(readAllLines(*stream, 100), (std::vector<std::string>{"ab", "cd\r"})) << (file ? "file" : "memory");
    }
}

TEST_F(StreamKinds, EmptyLinesAndEnd)
{
    for (bool file : {true, false}) {
        std::unique_ptr<IDataStream> stream = file ? fileOf("x\n\ny") : std::unique_ptr<IDataStream>(memoryOf("x\n\ny"));
        char buffer[16];
        // The empty middle line comes back as "" rather than ending the stream. After the last
        // line readLine returns null and leaves an empty string in the buffer.
        ASSERT_STREQ(stream->readLine(buffer, sizeof buffer), "x");
        ASSERT_STREQ(stream->readLine(buffer, sizeof buffer), "");
        ASSERT_STREQ(stream->readLine(buffer, sizeof buffer), "y");
        EXPECT_EQ(stream->readLine(buffer, sizeof buffer), nullptr);
        EXPECT_STREQ(buffer, "");
    }
}

TEST_F(StreamKinds, LineFeedFirstInTheBufferIsSafe)
{
    // A carriage return filling one piece leaves the line feed alone at the
    // start of the next: the reader must not look before the buffer.
    for (bool file : {true, false}) {
        std::unique_ptr<IDataStream> stream = file ? fileOf("a\r\n\nb") : std::unique_ptr<IDataStream>(memoryOf("a\r\n\nb"));
        std::vector<char> exact(3);
        ASSERT_TRUE(stream->readLine(exact.data(), 3));
        EXPECT_EQ(std::string(exact.data()), "a\r");
        ASSERT_TRUE(stream->readLine(exact.data(), 3));
        EXPECT_EQ(std::string(exact.data()), "");
        ASSERT_TRUE(stream->readLine(exact.data(), 3));
        EXPECT_EQ(std::string(exact.data()), "");
        ASSERT_TRUE(stream->readLine(exact.data(), 3));
        EXPECT_EQ(std::string(exact.data()), "b");
    }
}

TEST_F(StreamKinds, LinesAcrossBufferSizes)
{
    const std::string bytes = "first line\r\nsecond\n\n\r\nabcdefghijklmnop\r\r\n\rmid\rdle\nlast\r";
    // Capacities run from 2, where each piece holds one byte, to 24, longer than any line here.
    // The bytes mix CRLF, a lone CR, a CR before CRLF and a trailing CR.
    for (size_t capacity = 2; capacity <= 24; ++capacity) {
        std::unique_ptr<IDataStream> file = fileOf(bytes);
        std::unique_ptr<MemoryStream> memory = memoryOf(bytes);
        const std::vector<std::string> expected = expectedLines(bytes, capacity);
        EXPECT_EQ(readAllLines(*file, capacity), expected) << "file, capacity " << capacity;
        EXPECT_EQ(readAllLines(*memory, capacity), expected) << "memory, capacity " << capacity;
    }
}

TEST_F(StreamKinds, TinyCapacitiesReadNothing)
{
    for (bool file : {true, false}) {
        std::unique_ptr<IDataStream> stream = file ? fileOf("abc\n") : std::unique_ptr<IDataStream>(memoryOf("abc\n"));
        char buffer[4] = {'?', '?', '?', '?'};
        // A capacity of 1 leaves room only for the NUL, so readLine writes it and returns null; a
        // capacity of 0 also returns null.
        EXPECT_EQ(stream->readLine(buffer, 1), nullptr);
        EXPECT_EQ(buffer[0], '\0');
        EXPECT_EQ(stream->readLine(buffer, 0), nullptr);
    }
}

TEST_F(StreamKinds, FileStreamPositionAndSize)
{
    std::unique_ptr<IDataStream> stream = fileOf("0123456789");
    char bytes[4] = {};
    // read returns the number of whole elements read, here three one-byte elements.
    EXPECT_EQ(stream->read(bytes, 1, 3), 3u);
    EXPECT_EQ(stream->tell(), 3);
    EXPECT_EQ(stream->size(), 10);
    EXPECT_EQ(stream->tell(), 3); // size() puts the position back
    stream->seek(2, 2);           // fseek semantics: offset added to the end
    EXPECT_EQ(stream->tell(), 12);
    stream->seek(-4, 2);
    EXPECT_EQ(stream->read(bytes, 1, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "6789");
    // As with stdio, end of file is set only by a read that comes up short, not by reaching the
    // last byte.
    EXPECT_FALSE(stream->eof());
    EXPECT_EQ(stream->read(bytes, 1, 1), 0u);
    EXPECT_TRUE(stream->eof());
    stream->rewind();
    EXPECT_EQ(stream->tell(), 0);
    // A file stream has no contents in memory: length is 0 and data is null.
    EXPECT_EQ(stream->length(), 0);
    EXPECT_EQ(stream->data(), nullptr);
    EXPECT_EQ(stream->close(), 0);
    EXPECT_EQ(stream->close(), 0); // already closed: nothing to do
    // Reading after close gives 0.
    EXPECT_EQ(stream->read(bytes, 1, 1), 0u);
}

TEST_F(StreamKinds, OpenRegularRefusesFoldersAndMissingFiles)
{
    // Only regular files open: a folder in either mode, a missing file and /dev/null all give
    // null, while "wb" creates a new file.
    EXPECT_EQ(FileStream::openRegular(folder.path().c_str(), "rb"), nullptr);
    EXPECT_EQ(FileStream::openRegular(folder.path().c_str(), "r"), nullptr);
    EXPECT_EQ(FileStream::openRegular(folder.file("missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(FileStream::openRegular("/dev/null", "rb"), nullptr);
    std::unique_ptr<FileStream> written = FileStream::openRegular(folder.file("new.bin").c_str(), "wb");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->write("xyz", 1, 3), 3u);
    EXPECT_EQ(written->close(), 0);
    EXPECT_EQ(TempFolder::read(folder.file("new.bin")), "xyz");
}

TEST(MemoryStream, ReadRules)
{
    std::unique_ptr<MemoryStream> stream = memoryOf("abcdef");
    char out[16] = {};
    stream->seek(4, 0);
    // From 4, only 2 of the 10 requested bytes exist, so the count is clipped and the position
    // stops at 6.
    EXPECT_EQ(stream->read(out, 1, 10), 2u);
    EXPECT_EQ(std::string(out, 2), "ef");
    EXPECT_EQ(stream->tell(), 6);
    EXPECT_EQ(stream->read(out, 1, 10), 0u);
    // After a seek to 9, beyond the 6 bytes, reads return 0.
    stream->seek(9, 0); // past the end
    EXPECT_EQ(stream->read(out, 1, 10), 0u);
    EXPECT_EQ(stream->read(out, 1, 1), 0u);

    // Whole elements only: 6 bytes hold one 4-byte element.
    stream->rewind();
    EXPECT_EQ(stream->read(out, 4, 3), 1u);
    EXPECT_EQ(stream->tell(), 4);
    EXPECT_EQ(stream->read(out, 4, 1), 0u);
    EXPECT_EQ(stream->tell(), 4);
    EXPECT_EQ(stream->read(out, 1, 1), 1u);
    EXPECT_EQ(out[0], 'e');
    // An element size of 0 reads nothing.
    EXPECT_EQ(stream->read(out, 0, 5), 0u);
}

TEST(MemoryStream, WriteOverwritesThenAppends)
{
    std::unique_ptr<MemoryStream> stream = memoryOf("abcd");
    stream->seek(2, 0);
    // Writing at 2 overwrites "cd", and the third byte extends the stream to 5.
    EXPECT_EQ(stream->write("XYZ", 1, 3), 3u);
    EXPECT_EQ(stream->tell(), 5);
    EXPECT_EQ(stream->size(), 5);
    EXPECT_EQ(std::string(static_cast<const char *>(stream->data()), 5), "abXYZ");

    const uint16_t pair[2] = {0x0102, 0x0304};
    // Two 2-byte elements append 4 bytes, 5 + 4 = 9; for a memory stream, length equals size.
    EXPECT_EQ(stream->write(pair, 2, 2), 2u);
    EXPECT_EQ(stream->size(), 9);
    EXPECT_EQ(stream->length(), 9);
}

TEST(MemoryStream, SeekFromEndCountsBackwards)
{
    std::unique_ptr<MemoryStream> stream = memoryOf("abcdef");
    // Whence 2 counts back from the end here, 6 - 2 = 4, whereas the file stream adds the offset.
    EXPECT_EQ(stream->seek(2, 2), 0);
    EXPECT_EQ(stream->tell(), 4);
    EXPECT_EQ(stream->seek(-1, 1), 0);
    EXPECT_EQ(stream->tell(), 3);
    // Targets before the start are refused and leave the position alone.
    EXPECT_EQ(stream->seek(7, 2), -1);
    EXPECT_EQ(stream->seek(-1, 0), -1);
    EXPECT_EQ(stream->seek(-4, 1), -1);
    // An unknown whence of 5 is refused too.
    EXPECT_EQ(stream->seek(0, 5), -1);
    EXPECT_EQ(stream->tell(), 3);
}

TEST(MemoryStream, EofDataAndClear)
{
    MemoryStream empty;
    // An empty stream is at its end at once and has no data pointer.
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.size(), 0);

    std::unique_ptr<MemoryStream> stream = memoryOf("ab");
    EXPECT_FALSE(stream->eof());
    stream->seek(0, 2);
    EXPECT_TRUE(stream->eof());
    // clear drops the contents and the position, and close afterwards returns 0.
    stream->clear();
    EXPECT_EQ(stream->size(), 0);
    EXPECT_EQ(stream->tell(), 0);
    EXPECT_TRUE(stream->eof());
    EXPECT_EQ(stream->close(), 0);

    IDataStream &base = *stream;
    const IDataStream &constBase = base;
    // The non-const and const data() calls through the interface return the same pointer.
    EXPECT_EQ(base.data(), constBase.data());
}
