// An HTTP server for the tests, on 127.0.0.1 at a port the system picks:
// a thread accepts connections one after another, reads each request (up
// to the blank line and the body its Content-Length announces), keeps it,
// and hands the connection to the test's reply function. The connection is
// closed when that returns. Stopped and joined when the object goes.
#pragma once

#include "client/net/net_peer.h"
#include "client/net/socket.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace http_test {

using OrvikOnline::Socket;

class HttpTestServer {
public:
    // Gets the accepted connection and the request read from it.
    using Reply = std::function<void(const Socket &connection, const std::string &request)>;

    explicit HttpTestServer(Reply reply) : m_reply(std::move(reply)), m_thread([this] { serve(); }) {}
    ~HttpTestServer()
    {
        m_stopping = true;
        m_thread.join();
    }
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    uint16_t port() const { return m_listener.port(); }
    std::string url(const std::string &path = "/") const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    bool stopping() const { return m_stopping; }

    // Sends all bytes (blocking); false when the client has gone.
    static bool sendAll(const Socket &connection, const std::string &bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const OrvikOnline::IoResult result =
                OrvikOnline::sendSome(connection, bytes.data() + sent, bytes.size() - sent);
            if (result.status != OrvikOnline::IoStatus::Done)
                return false;
            sent += result.count;
        }
        return true;
    }

    // Replies with these bytes, then closes.
    static Reply with(std::string bytes)
    {
        return [bytes](const Socket &connection, const std::string &) { sendAll(connection, bytes); };
    }

    // Replies with the pieces one by one, `pauseMs` apart.
    static Reply inPieces(std::vector<std::string> pieces, int pauseMs)
    {
        return [pieces, pauseMs](const Socket &connection, const std::string &) {
            for (const std::string &piece : pieces) {
                if (!sendAll(connection, piece))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
        };
    }

    // Sends `bytes` (may be empty), then says nothing more and keeps the
    // connection open until the client closes its end (at most 10 s).
    static Reply silentAfter(std::string bytes = std::string())
    {
        return [bytes](const Socket &connection, const std::string &) {
            sendAll(connection, bytes);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            char byte;
            while (std::chrono::steady_clock::now() < until) {
                if (net_peer::waitReadable(connection, 20) &&
                    OrvikOnline::receiveSome(connection, &byte, 1).status != OrvikOnline::IoStatus::Done)
                    return;
            }
        };
    }

private:
    static size_t announcedLength(const std::string &head)
    {
        std::string lower;
        for (char c : head)
            lower += char(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = lower.find("\r\ncontent-length:");
        return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
    }

    std::string readRequest(const Socket &connection)
    {
        std::string request;
        char buffer[4096];
        size_t wanted = std::string::npos;
        while (!m_stopping && request.size() < wanted) {
            if (!net_peer::waitReadable(connection, 20))
                continue;
            const OrvikOnline::IoResult result = OrvikOnline::receiveSome(connection, buffer, sizeof buffer);
            if (result.status != OrvikOnline::IoStatus::Done)
                break;
            request.append(buffer, result.count);
            const size_t blank = request.find("\r\n\r\n");
            if (blank != std::string::npos && wanted == std::string::npos)
                wanted = blank + 4 + announcedLength(request.substr(0, blank + 2));
        }
        return request;
    }

    void serve()
    {
        while (!m_stopping) {
            if (!net_peer::waitReadable(m_listener.socket(), 20))
                continue;
            Socket connection(::accept(m_listener.socket().fd(), nullptr, nullptr));
            if (!connection.valid())
                continue;
            const std::string request = readRequest(connection);
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            m_reply(connection, request);
        }
    }

    net_peer::Listener m_listener;
    Reply m_reply;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// A loopback port that nothing listens on (bound once, then closed).
inline uint16_t refusedPort()
{
    net_peer::Listener listener;
    return listener.port();
}

} // namespace http_test
