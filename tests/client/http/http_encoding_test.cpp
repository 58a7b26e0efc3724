// URL parsing, request encoding, header-field checks and base64.
#include "client/http/http_errors.h"
#include "client/http/http_request_encoding.h"
#include "client/http/http_uri.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace http;

std::string text(const std::vector<uint8_t> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(HttpUriTest, SplitsEveryPart)
{
    const struct {
        const char *url;
        Uri parts;
    } cases[] = {
        {"http://user:secret@example.org:8080/a/b.php?x=1&y=2#top",
         {"http", "user", "secret", "example.org", "8080", "/a/b.php", "x=1&y=2", "top"}},
        {"http://example.org", {"http", "", "", "example.org", "", "/", "", ""}},
        {"http://example.org/", {"http", "", "", "example.org", "", "/", "", ""}},
        {"http://example.org?q", {"http", "", "", "example.org", "", "/", "q", ""}},
        {"http://example.org#f?not-a-query", {"http", "", "", "example.org", "", "/", "", "f?not-a-query"}},
        {"http://example.org/p?q#f/x", {"http", "", "", "example.org", "", "/p", "q", "f/x"}},
        {"http://example.org/p?q/r", {"http", "", "", "example.org", "", "/p", "q/r", ""}},
        {"http://me@host", {"http", "me", "", "host", "", "/", "", ""}},
        {"http://me:pa:ss@host:1:2", {"http", "me", "pa:ss", "host", "1:2", "/", "", ""}},
        {"http://a@b@host", {"http", "a", "", "b@host", "", "/", "", ""}},
        {"svn+ssh.x-1://h/%41", {"svn+ssh.x-1", "", "", "h", "", "/%41", "", ""}},
        {"http://", {"http", "", "", "", "", "/", "", ""}},
    };
    for (const auto &c : cases) {
        const Uri uri = parseUri(c.url);
        EXPECT_EQ(uri.scheme, c.parts.scheme) << c.url;
        EXPECT_EQ(uri.user, c.parts.user) << c.url;
        EXPECT_EQ(uri.password, c.parts.password) << c.url;
        EXPECT_EQ(uri.host, c.parts.host) << c.url;
        EXPECT_EQ(uri.port, c.parts.port) << c.url;
        EXPECT_EQ(uri.path, c.parts.path) << c.url;
        EXPECT_EQ(uri.query, c.parts.query) << c.url;
        EXPECT_EQ(uri.fragment, c.parts.fragment) << c.url;
    }
}

TEST(HttpUriTest, RefusesUrlsWithoutAScheme)
{
    for (const char *url : {"", "1http://host", "://host", "http:/host", "http//host", "http:host", "ht tp://host",
                            "http", "http:", "-x://host"}) {
        try {
            parseUri(url);
            ADD_FAILURE() << "accepted \"" << url << "\"";
        } catch (const RequestError &error) {
            EXPECT_STREQ(error.what(), "Invalid scheme") << url;
        }
    }
}

TEST(HttpRequestEncodingTest, WritesTargetFieldsAndBody)
{
    const Uri uri = parseUri("http://user:secret@example.org:8080/a/b.php?x=1#top");
    const std::vector<uint8_t> body = {'a', 0, 'b'};
    EXPECT_EQ(text(encodeRequest(uri, "POST", body, {{"Accept", "*/*"}, {"X-Two", "a\tb \x80"}})),
              std::string("POST /a/b.php?x=1 HTTP/1.1\r\n"
                          "Accept: */*\r\n"
                          "X-Two: a\tb \x80\r\n"
                          "Host: example.org\r\n"
                          "Content-Length: 3\r\n"
                          "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"
                          "\r\n") +
                  std::string("a\0b", 3));

    EXPECT_EQ(text(encodeRequest(parseUri("http://h"), "GET", {}, {})),
              "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n");
    // A password alone still authorizes.
    EXPECT_EQ(text(encodeRequest(parseUri("http://:pw@h/"), "GET", {}, {})),
              "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAuthorization: Basic OnB3\r\n\r\n");
}

TEST(HttpRequestEncodingTest, RefusesWhatWouldBreakTheRequest)
{
    const struct {
        const char *url;
        const char *method;
        HeaderFields fields;
        const char *message;
    } cases[] = {
        {"https://h/", "GET", {}, "Only HTTP scheme is supported"},
        {"HTTP://h/", "GET", {}, "Only HTTP scheme is supported"},
        {"ftp://h/", "GET", {}, "Only HTTP scheme is supported"},
        {"http://h/", "GET", {{"Bad Name", "v"}}, "Invalid header field name"},
        {"http://h/", "GET", {{"", "v"}}, "Invalid header field name"},
        {"http://h/", "GET", {{"Name:", "v"}}, "Invalid header field name"},
        {"http://h/", "GET", {{"X", "a\r\nInjected: 1"}}, "Invalid header field value"},
        {"http://h/", "GET", {{"X", std::string("a\0b", 3)}}, "Invalid header field value"},
        {"http://h/", "GET", {{"X", "\x7F"}}, "Invalid header field value"},
        {"http://h\r\nX: 1/", "GET", {}, "Invalid header field value"},
        {"http://h/a b", "GET", {}, "Invalid request target"},
        {"http://h/a\r\nX: 1", "GET", {}, "Invalid request target"},
        {"http://h/?q=\x80", "GET", {}, "Invalid request target"},
        {"http://h/", "GET /x", {}, "Invalid method"},
        {"http://h/", "", {}, "Invalid method"},
    };
    for (const auto &c : cases) {
        try {
            encodeRequest(parseUri(c.url), c.method, {}, c.fields);
            ADD_FAILURE() << "accepted " << c.url << " " << c.method;
        } catch (const RequestError &error) {
            EXPECT_STREQ(error.what(), c.message) << c.url << " " << c.method;
        }
    }
}

TEST(HttpRequestEncodingTest, HeaderFieldNamesAreTokens)
{
    EXPECT_EQ(encodeHeaderFields({{"!#$%&'*+-.^_`|~09azAZ", ""}}), "!#$%&'*+-.^_`|~09azAZ: \r\n");
    for (const char *bad :
         {"a(b", "a)", "<", ">", "@", ",", ";", "\\", "\"", "/", "[", "]", "?", "=", "{", "}", "a\tb", "\x80"}) {
        EXPECT_THROW(encodeHeaderFields({{bad, "v"}}), RequestError) << bad;
    }
    EXPECT_EQ(encodeHeaderFields({}), "");
}

TEST(HttpRequestEncodingTest, Base64)
{
    const struct {
        std::string bytes;
        const char *encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\0\0", 3), "AAAA"},
        {"\xFF\xFF\xFF", "////"},
        {"\xFB\xEF\xBE", "++++"},
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
    };
    for (const auto &c : cases)
        EXPECT_EQ(encodeBase64(c.bytes), c.encoded) << c.bytes;
}

} // namespace
