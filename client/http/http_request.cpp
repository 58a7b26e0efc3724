/*
 * Sends one HTTP request over a plain TCP socket and reads the reply, reporting every failure as
 * an exception. Request::send checks the scheme, encodes the whole request, resolves the host to
 * its first address, connects non-blocking, then sends and receives. One Deadline is shared by
 * connect, send and receive, so the timeout bounds their total rather than each step. waitSocket
 * blocks before each socket call and throws ResponseError on time-out. Socket errors become
 * std::system_error with errno, and resolver failures use the getaddrinfo category.
 */
#include "client/http/http_request.h"

#include "client/http/http_errors.h"
#include "client/http/http_request_encoding.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace http {

namespace {

using OrvikOnline::IoResult;
using OrvikOnline::IoStatus;
using OrvikOnline::Socket;
using Clock = std::chrono::steady_clock;

class ResolverCategory final : public std::error_category {
public:
    const char *name() const noexcept override { return "getaddrinfo"; }
    // Maps an EAI_* code to gai_strerror's text.
    std::string message(int code) const override { return ::gai_strerror(code); }
};

[[noreturn]] void throwSystemError(int error, const std::string &what)
{
    throw std::system_error(error, std::system_category(), what);
}

// The time left until the deadline in whole milliseconds, at least 0; -1
// (no limit) without a deadline.
class Deadline {
public:
    // A negative timeout marks the deadline as unlimited and clamps the stored time to now.
    // Example: with a 5000 ms timeout, leftMs returns 3800 after 1200 ms, and 0 once the time has
    // passed.
    explicit Deadline(std::chrono::milliseconds timeout)
        : m_unlimited(timeout.count() < 0), m_at(Clock::now() + std::max(timeout, std::chrono::milliseconds(0)))
    {
    }
    int64_t leftMs() const
    {
        if (m_unlimited)
            return -1;
        return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(m_at - Clock::now()).count());
    }

private:
    bool m_unlimited;
    Clock::time_point m_at;
};

int familyOf(InternetProtocol protocol)
{
    // V4 is the only case, and every path returns AF_INET.
    switch (protocol) {
    case InternetProtocol::V4:
        break;
    }
    return AF_INET;
}

OrvikOnline::ResolvedAddress resolve(const Uri &uri, int family)
{
    // An empty port in the URI means port 80.
    const std::string port = uri.port.empty() ? "80" : uri.port;
    const OrvikOnline::Resolution found = OrvikOnline::resolveStream(uri.host, port.c_str(), family);
    const std::string what = "Failed to get address info of " + uri.host;
    // EAI_SYSTEM carries errno in systemError, so it is reported in the system category. Other
    // nonzero statuses use the resolver category, and an empty address list counts as EAI_NONAME.
    if (found.status == EAI_SYSTEM)
        throwSystemError(found.systemError, what);
    if (found.status != 0)
        throw std::system_error(found.status, resolverCategory(), what);
    if (found.addresses.empty())
        throw std::system_error(EAI_NONAME, resolverCategory(), what);
    // Only the first address is tried.
    return found.addresses.front();
}

Socket connectTo(const OrvikOnline::ResolvedAddress &address, const Deadline &deadline)
{
    Socket socket(::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        throwSystemError(errno, "Failed to create socket");
    if (!OrvikOnline::setNonBlocking(socket))
        throwSystemError(errno, "Failed to get socket flags");
    // Started is 0 on immediate success, EINPROGRESS when the connect goes on in the background,
    // and any other value is an error code.
    const int started = OrvikOnline::beginConnect(socket, address);
    if (started == EINPROGRESS) {
        // A writable socket after a non-blocking connect means the connect has ended. Its outcome
        // is read from the socket's pending error, where 0 means success.
        waitSocket(socket, SocketWait::Writing, deadline.leftMs());
        int pending = 0;
        if (!OrvikOnline::pendingError(socket, pending))
            throwSystemError(pending, "Failed to get socket option");
        if (pending != 0)
            throwSystemError(pending, "Failed to connect");
    } else if (started != 0) {
        throwSystemError(started, "Failed to connect");
    }
    return socket;
}

void sendAll(const Socket &socket, const std::vector<uint8_t> &bytes, const Deadline &deadline)
{
    size_t sent = 0;
    // A non-blocking send may take only part of the bytes. The loop advances by each count until
    // all are out, and each wait uses what is left of the deadline.
    while (sent < bytes.size()) {
        waitSocket(socket, SocketWait::Writing, deadline.leftMs());
        const IoResult result = OrvikOnline::sendSome(socket, bytes.data() + sent, bytes.size() - sent);
        if (result.status == IoStatus::Failed)
            throwSystemError(result.error, "Failed to send data");
        sent += result.count;
    }
}

Response receive(const Socket &socket, const Deadline &deadline, size_t maxBody)
{
    ResponseReader reader(maxBody);
    char buffer[4096];
    for (;;) {
        waitSocket(socket, SocketWait::Reading, deadline.leftMs());
        // A result that is neither Failed, PeerClosed nor Done loops back to wait again.
        const IoResult result = OrvikOnline::receiveSome(socket, buffer, sizeof buffer);
        if (result.status == IoStatus::Failed)
            throwSystemError(result.error, "Failed to read data");
        // The peer closing the connection is the last input, so the reader is finished before its
        // reply is taken.
        if (result.status == IoStatus::PeerClosed) {
            reader.finish();
            return reader.take();
        }
        // feed returning true ends the read at once, without waiting for the peer to close.
        if (result.status == IoStatus::Done && reader.feed(buffer, result.count))
            return reader.take();
    }
}

} // namespace

const std::error_category &resolverCategory() noexcept
{
    // A function-local static gives one category object for the process, and error categories
    // compare by identity.
    static const ResolverCategory category;
    return category;
}

void waitSocket(const Socket &socket, SocketWait direction, int64_t timeoutMs)
{
    int error = 0;
    // A negative timeout waits without limit (-1). Larger values are clamped to INT_MAX because
    // the wait takes an int.
    const int limit = timeoutMs < 0 ? -1 : int(std::min<int64_t>(timeoutMs, INT_MAX));
    switch (OrvikOnline::waitForSocket(
        socket, direction == SocketWait::Reading ? OrvikOnline::WaitFor::Reading : OrvikOnline::WaitFor::Writing, limit,
        error)) {
    case OrvikOnline::WaitOutcome::Ready:
        return;
    case OrvikOnline::WaitOutcome::TimedOut:
        throw ResponseError("Request timed out");
    case OrvikOnline::WaitOutcome::Failed:
        throwSystemError(error, "Failed to select socket");
    }
}

Request::Request(const std::string &url, InternetProtocol protocol) : m_protocol(protocol), m_uri(parseUri(url))
{
}

Response Request::send(const std::string &method, const std::vector<uint8_t> &body, const HeaderFields &headerFields,
                       std::chrono::milliseconds timeout, size_t maxBody)
{
    const Deadline deadline(timeout);
    if (m_uri.scheme != "http")
        throw RequestError("Only HTTP scheme is supported");
    // Encoded before anything goes out: a refused field sends nothing.
    const std::vector<uint8_t> request = encodeRequest(m_uri, method, body, headerFields);
    // Name resolution takes no deadline, but the time it spends still counts against connect, send
    // and receive.
    const OrvikOnline::ResolvedAddress address = resolve(m_uri, familyOf(m_protocol));
    const Socket socket = connectTo(address, deadline);
    sendAll(socket, request, deadline);
    return receive(socket, deadline, maxBody);
}

} // namespace http
