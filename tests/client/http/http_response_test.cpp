// Reading responses from bytes: the status line, header fields, bodies in
// each form, and the limits on what a reply can make the client hold.
#include "client/http/http_errors.h"
#include "client/http/http_response.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace http;

// Feeds the whole text at once, then in single bytes, and checks both
// readers agree; returns the response or rethrows the ResponseError.
struct ReadResult {
    bool complete = false;
    Response response;
};

ReadResult readAll(const std::string &bytes, bool closeAfter, size_t split)
{
    ResponseReader reader;
    ReadResult result;
    for (size_t at = 0; at < bytes.size() && !result.complete; at += split)
        result.complete = reader.feed(bytes.data() + at, std::min(split, bytes.size() - at));
    if (!result.complete && closeAfter) {
        reader.finish();
        result.complete = true;
    }
    result.response = reader.take();
    return result;
}

std::string bodyOf(const Response &response)
{
    return std::string(response.body.begin(), response.body.end());
}

std::string errorOf(const std::string &bytes, bool closeAfter, size_t split)
{
    try {
        readAll(bytes, closeAfter, split);
    } catch (const ResponseError &error) {
        return error.what();
    }
    return "(no error)";
}

TEST(HttpResponseTest, ReadsEveryBodyFormWholeOrByteByByte)
{
    const struct {
        const char *name;
        std::string bytes;
        bool closeAfter;  // the server closes after the bytes
        bool complete;
        const char *body;
    } cases[] = {
        {"sized", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, true, "hello"},
        {"sized, more sent than announced", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello, more", false, true,
         "hello"},
        {"sized, zero", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", false, true, ""},
        {"sized, still waiting", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nhello", false, false, "hello"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", false, true, "abc"},
        {"chunked, several, hex sizes",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "1\r\nx\r\nA\r\n0123456789\r\n00c\r\nabcdefghijkl\r\n0\r\n",
         false, true, "x0123456789abcdefghijkl"},
        {"chunked wins over a length",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3\r\nabc\r\n0\r\n",
         false, true, "abc"},
        {"chunked, trailer not read", "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n0\r\nany thing", false,
         true, ""},
        {"to the close", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nuntil\r\n\r\nclosed", true, true, "until\r\n\r\nclosed"},
        {"to the close, empty", "HTTP/1.1 200 OK\r\n\r\n", true, true, ""},
    };
    for (const auto &c : cases) {
        for (size_t split : {c.bytes.size(), size_t(1), size_t(7)}) {
            const ReadResult result = readAll(c.bytes, c.closeAfter, split);
            EXPECT_EQ(result.complete, c.complete) << c.name << ", pieces of " << split;
            EXPECT_EQ(bodyOf(result.response), c.body) << c.name << ", pieces of " << split;
        }
    }
}

TEST(HttpResponseTest, KeepsStatusAndFieldsInOrder)
{
    const ReadResult result = readAll("HTTP/1.0 404 Not \tFound \x80\r\n"
                                      "Content-TYPE: text/plain  \r\n"
                                      "X-Folded:  one\r\n \t two \r\n\tthree\r\n"
                                      "X-Empty:\r\n"
                                      "x-dup: 1\r\nX-Dup: 2\r\n"
                                      "Content-Length: 2\r\n\r\nno",
                                      false, 1000);
    ASSERT_TRUE(result.complete);
    const Response &response = result.response;
    EXPECT_EQ(response.status.version.major, 1);
    EXPECT_EQ(response.status.version.minor, 0);
    EXPECT_EQ(response.status.code, 404);
    EXPECT_EQ(response.status.reason, "Not \tFound \x80");
    const HeaderFields expected = {{"content-type", "text/plain"},
                                   {"x-folded", "one \t two three"},
                                   {"x-empty", ""},
                                   {"x-dup", "1"},
                                   {"x-dup", "2"},
                                   {"content-length", "2"}};
    EXPECT_EQ(response.headerFields, expected);
    EXPECT_EQ(bodyOf(response), "no");
}

TEST(HttpResponseTest, RefusesMalformedReplies)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const struct {
        std::string bytes;
        const char *message;
    } cases[] = {
        {"HTTP/1.1 20 OK\r\n\r\n", "Invalid status code"},
        {"HTTP/1.1 2000 OK\r\n\r\n", "Invalid status code"},
        {"HTTP/1.1 2x0 OK\r\n\r\n", "Invalid status code"},
        {"HTTP/1.1 200\r\n\r\n", "Invalid status line"},
        {"HTTP/1.1  200 OK\r\n\r\n", "Invalid status code"},
        {"HTTP/1.1\t200 OK\r\n\r\n", "Invalid status line"},
        {"HTTP/1.1 200 O\x01K\r\n\r\n", "Invalid status line"},
        {"HTTP/1.1 200 OK\n\r\n\r\n", "Invalid status line"},
        {"HTTP/x.1 200 OK\r\n\r\n", "Invalid digit"},
        {"HTTP/1.y 200 OK\r\n\r\n", "Invalid digit"},
        {"HTTP/1,1 200 OK\r\n\r\n", "Invalid HTTP version"},
        {"HTTP/11 200 OK\r\n\r\n", "Invalid HTTP version"},
        {"HTTPS/1.1 200 OK\r\n\r\n", "Invalid HTTP version"},
        {"http/1.1 200 OK\r\n\r\n", "Invalid HTTP version"},
        {"\r\n\r\n", "Invalid HTTP version"},
        {ok + ": value\r\n\r\n", "Invalid token"},
        {ok + " Leading: space\r\n\r\n", "Invalid token"},
        {ok + "Name value\r\n\r\n", "Invalid header"},
        {ok + "Name : value\r\n\r\n", "Invalid header"},
        {ok + "Name: va\x01lue\r\n\r\n", "Invalid header"},
        {ok + "Name: value\n\r\n\r\n", "Invalid header"},
        {ok + "Transfer-Encoding: gzip\r\n\r\n", "Unsupported transfer encoding: gzip"},
        {ok + "Transfer-Encoding: gzip, chunked\r\n\r\n", "Unsupported transfer encoding: gzip, chunked"},
        {ok + "Content-Length: 1x\r\n\r\n", "Invalid digit"},
        {ok + "Content-Length: -1\r\n\r\n", "Invalid digit"},
        {ok + "Content-Length:\r\n\r\n", "Invalid digit"},
        {ok + "Transfer-Encoding: chunked\r\n\r\n3;ext\r\nabc\r\n0\r\n\r\n", "Invalid hex digit"},
        {ok + "Transfer-Encoding: chunked\r\n\r\n3\rabc\r\n0\r\n\r\n", "Invalid hex digit"},
        {ok + "Transfer-Encoding: chunked\r\n\r\n-3\r\nabc\r\n0\r\n\r\n", "Invalid hex digit"},
        {ok + "Transfer-Encoding: chunked\r\n\r\n\r\nabc\r\n0\r\n\r\n", "Invalid chunk"},
        {ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcd\r\n0\r\n\r\n", "Invalid chunk"},
        {ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\rx0\r\n\r\n", "Invalid chunk"},
    };
    for (const auto &c : cases) {
        for (size_t split : {c.bytes.size(), size_t(1)})
            EXPECT_EQ(errorOf(c.bytes, true, split), c.message) << c.bytes << ", pieces of " << split;
    }
}

TEST(HttpResponseTest, AReplyCutShortIsAnError)
{
    for (const std::string bytes : {
             "",
             "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n",
             "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhell",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab",
         })
        EXPECT_EQ(errorOf(bytes, true, 1000), "Connection closed before the response was complete") << bytes;
}

TEST(HttpResponseTest, BoundsWhatAReplyMakesTheClientHold)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string longField = "X: " + std::string(ResponseReader::MAX_HEADER_BLOCK, 'a') + "\r\n";
    const std::string sized = ok + "Content-Length: " + std::to_string(ResponseReader::MAX_BODY + 1) + "\r\n\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char *name;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"header block past 64 KiB", ok + longField + "\r\n", "Response header too large"},
        {"endless header block", ok + longField, "Response header too large"},
        {"announced length past the limit", sized, "Response body too large"},
        {"length that overflows", ok + "Content-Length: 99999999999999999999999999\r\n\r\n", "Response body too large"},
        {"chunk past the limit", chunked + "1000001\r\n", "Response body too large"},
        {"chunk size that overflows", chunked + "ffffffffffffffffffff1\r\n", "Response body too large"},
        {"chunks that add up past the limit",
         chunked + "800000\r\n" + std::string(0x800000, 'x') + "\r\n800000\r\n" + std::string(0x800000, 'y') +
             "\r\n1\r\n",
         "Response body too large"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(c.bytes, true, 4096), c.message) << c.name;

    // Exactly at the limits is fine.
    const std::string atLimit = ok + "Content-Length: " + std::to_string(ResponseReader::MAX_BODY) + "\r\n\r\n" +
                                std::string(ResponseReader::MAX_BODY, 'b');
    EXPECT_EQ(readAll(atLimit, false, 65536).response.body.size(), ResponseReader::MAX_BODY);
    std::string fullHeader = ok + "X: ";
    fullHeader += std::string(ResponseReader::MAX_HEADER_BLOCK - fullHeader.size() - 4, 'h') + "\r\n\r\n";
    ASSERT_EQ(fullHeader.size(), ResponseReader::MAX_HEADER_BLOCK);
    EXPECT_TRUE(readAll(fullHeader, true, 1000).complete);

    // A reader's own smaller limit.
    ResponseReader small(4);
    EXPECT_THROW(small.feed("HTTP/1.1 200 OK\r\n\r\nfive!", 24), ResponseError);
}

TEST(HttpResponseTest, ParsersStopAtTheEndGiven)
{
    // Each parser is handed a text cut before its end and never reads on.
    const std::string line = "HTTP/1.1 200 OK\r\n";
    for (size_t cut = 0; cut < line.size(); ++cut) {
        const std::string head = line.substr(0, cut);
        EXPECT_THROW(parseStatusLine(head.data(), head.data() + head.size()), ResponseError) << cut;
    }
    const std::string field = "Name: value\r\n";
    for (size_t cut = 0; cut < field.size(); ++cut) {
        const std::string head = field.substr(0, cut);
        EXPECT_THROW(parseHeaderField(head.data(), head.data() + head.size()), ResponseError) << cut;
    }
    const auto [after, parsed] = parseHeaderField(field.data(), field.data() + field.size());
    EXPECT_EQ(after, field.data() + field.size());
    EXPECT_EQ(parsed, HeaderField("name", "value"));

    const std::string value = "a b \t\r\nrest";
    const auto [end, text] = parseFieldValue(value.data(), value.data() + value.size());
    EXPECT_EQ(text, "a b");
    EXPECT_EQ(end - value.data(), 5);
}

} // namespace
