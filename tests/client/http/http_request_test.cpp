// The HTTP client against a real server on 127.0.0.1 that the test runs:
// each reply form, each malformed reply, time-outs and refused connections.
#include "client/http/http_errors.h"
#include "client/http/http_request.h"
#include "client/http/http_test_server.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace {

using namespace http;
using http_test::HttpTestServer;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::string bodyOf(const Response &response)
{
    return std::string(response.body.begin(), response.body.end());
}

Response get(const HttpTestServer &server, const std::string &path = "/", milliseconds timeout = milliseconds(5000))
{
    return Request(server.url(path)).send("GET", {}, {}, timeout);
}

std::string failureOf(const HttpTestServer &server, milliseconds timeout = milliseconds(5000))
{
    try {
        get(server, "/", timeout);
    } catch (const ResponseError &error) {
        return error.what();
    }
    return "(no error)";
}

TEST(HttpRequestTest, ReadsEachReplyForm)
{
    const struct {
        const char *name;
        HttpTestServer::Reply reply;
        const char *body;
    } cases[] = {
        {"sized", HttpTestServer::with("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"), "hello"},
        {"sized, in pieces",
         HttpTestServer::inPieces({"HTTP/1.1 200 OK\r\nCont", "ent-Length: 5\r\n\r", "\nhe", "llo"}, 20), "hello"},
        {"more body than announced", HttpTestServer::with("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello!!"),
         "hello"},
        {"chunked",
         HttpTestServer::inPieces({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab", "c\r\n0\r\n\r\n"},
                                  20),
         "abc"},
        {"close-delimited", HttpTestServer::inPieces({"HTTP/1.0 200 OK\r\n\r\nuntil ", "the end"}, 20),
         "until the end"},
    };
    for (const auto &c : cases) {
        HttpTestServer server(c.reply);
        const Response response = get(server);
        EXPECT_EQ(response.status.code, 200) << c.name;
        EXPECT_EQ(bodyOf(response), c.body) << c.name;
    }
}

TEST(HttpRequestTest, ChunkedReplyEndsWithoutWaitingForTheClose)
{
    // The server keeps the connection open after the last chunk.
    HttpTestServer server(
        HttpTestServer::silentAfter("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"));
    const auto start = Clock::now();
    EXPECT_EQ(bodyOf(get(server, "/", milliseconds(3000))), "ok");
    EXPECT_LT(Clock::now() - start, milliseconds(2500));
}

TEST(HttpRequestTest, SendsTheRequestAsEncoded)
{
    HttpTestServer server(HttpTestServer::with("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    const std::string url = "http://me:pw@127.0.0.1:" + std::to_string(server.port()) + "/p/q.php?a=1&b=2#frag";
    Request(url).send("POST", {'x', 'y'}, {{"X-Test", "1"}}, milliseconds(5000));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "POST /p/q.php?a=1&b=2 HTTP/1.1\r\n"
                                    "X-Test: 1\r\n"
                                    "Host: 127.0.0.1\r\n"
                                    "Content-Length: 2\r\n"
                                    "Authorization: Basic bWU6cHc=\r\n"
                                    "\r\n"
                                    "xy");
}

TEST(HttpRequestTest, MalformedRepliesThrow)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const struct {
        std::string reply;
        const char *message;
    } cases[] = {
        {"HTTP/1.1 20 OK\r\n\r\n", "Invalid status code"},
        {"HTTP/1.1 200\r\n\r\n", "Invalid status line"},
        {"HTTP/a.1 200 OK\r\n\r\n", "Invalid digit"},
        {"HTTP 200 OK\r\n\r\n", "Invalid HTTP version"},
        {ok + "Bad Header\r\n\r\n", "Invalid header"},
        {ok + "Transfer-Encoding: chunked\r\n\r\nz\r\n", "Invalid hex digit"},
        {ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc", "Invalid chunk"},
        {ok + "Content-Length: 10\r\n\r\nshort", "Connection closed before the response was complete"},
        {"", "Connection closed before the response was complete"},
    };
    for (const auto &c : cases) {
        HttpTestServer server(HttpTestServer::with(c.reply));
        EXPECT_EQ(failureOf(server), c.message) << c.reply;
    }
}

TEST(HttpRequestTest, TimeOutCoversTheWholeExchange)
{
    // A silent server, a server that stops in the middle of the header
    // block, and one that sends a byte every 40 ms forever: each ends at
    // the time-out.
    std::vector<std::string> drip(200, "x");
    drip.insert(drip.begin(), "HTTP/1.1 200 OK\r\n\r\n");
    const HttpTestServer::Reply replies[] = {
        HttpTestServer::silentAfter(),
        HttpTestServer::silentAfter("HTTP/1.1 200 OK\r\nContent-"),
        HttpTestServer::inPieces(drip, 40),
    };
    for (const auto &reply : replies) {
        HttpTestServer server(reply);
        const auto start = Clock::now();
        EXPECT_EQ(failureOf(server, milliseconds(300)), "Request timed out");
        const auto spent = Clock::now() - start;
        EXPECT_GE(spent, milliseconds(290));
        EXPECT_LT(spent, milliseconds(2000));
    }
}

TEST(HttpRequestTest, TimeOutOfZeroWaitsForNothing)
{
    HttpTestServer server(HttpTestServer::silentAfter());
    EXPECT_EQ(failureOf(server, milliseconds(0)), "Request timed out");
}

TEST(HttpRequestTest, SocketFailuresAreSystemErrors)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(http_test::refusedPort()) + "/";
    try {
        Request(url).send("GET", {}, {}, milliseconds(5000));
        ADD_FAILURE() << "connected to a closed port";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code(), std::error_code(ECONNREFUSED, std::system_category()));
        EXPECT_EQ(std::string(error.what()).rfind("Failed to connect", 0), 0u) << error.what();
    }
}

TEST(HttpRequestTest, NamesThatDoNotResolveCarryTheResolversText)
{
    // A name that is no host name at all fails in the resolver at once.
    try {
        Request("http://bad..name/").send("GET", {}, {}, milliseconds(5000));
        ADD_FAILURE() << "resolved";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code().category(), resolverCategory());
        EXPECT_EQ(std::string(error.code().category().name()), "getaddrinfo");
        EXPECT_EQ(std::string(error.what()).rfind("Failed to get address info of bad..name: ", 0), 0u) << error.what();
    }
}

TEST(HttpRequestTest, RefusedRequestsSendNothing)
{
    HttpTestServer server(HttpTestServer::with("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_THROW(Request(server.url()).send("GET", {}, {{"Bad Name", "v"}}), RequestError);
    const std::string https = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    try {
        Request(https).send();
        ADD_FAILURE() << "sent over https";
    } catch (const RequestError &error) {
        EXPECT_STREQ(error.what(), "Only HTTP scheme is supported");
    }
    EXPECT_THROW(Request("1http://127.0.0.1/"), RequestError);
    // Give the server a moment: nothing may have arrived.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
