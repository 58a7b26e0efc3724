/*
 * Thin POSIX socket layer for the client's network code: name lookup into IPv4 and IPv6 addresses,
 * TCP connect with a timeout, UDP socket creation and binding, waiting for readiness, and single
 * send or receive calls. Socket owns one descriptor and closes it. Functions that fail return an
 * invalid Socket or false, and the connect helpers put a readable reason in their error string.
 * Send, receive and poll are retried on EINTR, an interrupted connect counts as in progress, and
 * transfer results come back as IoResult: Done with a count, WouldBlock, PeerClosed or Failed with
 * the errno.
 */
#include "client/net/socket.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

namespace OrvikOnline {

namespace {

// Dual stack: an IPv6 socket also reaches IPv4 addresses (as mapped ones).
void allowIpv4On(int fd, int family)
{
    // Only IPv6 sockets take the option; clearing V6ONLY lets them reach mapped IPv4 addresses. A
    // failing setsockopt is not reported.
    if (family != AF_INET6)
        return;
    const int off = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
}

bool setBlocking(int fd, bool blocking)
{
    // Only O_NONBLOCK is changed; the other status flags are kept.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    // The second fcntl is skipped when the descriptor is already in the wanted mode.
    return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

bool isWouldBlock(int error)
{
    // Both names are checked because the standard lets them be different values.
    return error == EAGAIN || error == EWOULDBLOCK;
}

IoResult resultOf(ssize_t count, int error)
{
    // A count of 0 is Done with 0 bytes; receiveSome tells a closed peer apart before it gets
    // here.
    if (count >= 0)
        return IoResult{IoStatus::Done, size_t(count), 0};
    if (isWouldBlock(error))
        return IoResult{IoStatus::WouldBlock, 0, error};
    return IoResult{IoStatus::Failed, 0, error};
}

std::string errorText(int error)
{
    return std::strerror(error);
}

// Waits until a non-blocking connect finishes or `timeoutMs` pass; the
// connect's own result (0 or an errno), ETIMEDOUT when time ran out.
int waitForConnect(int fd, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so retries after EINTR do not stretch the wait: with 3000 ms and
    // an interrupt after 1000 ms, the next poll gets about 2000 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return ETIMEDOUT;
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return errno;
        // A poll that returns 0 means the time ran out before the socket became writable.
        if (ready == 0)
            return ETIMEDOUT;
        // Writable means the connect has finished; SO_ERROR gives its outcome, 0 on success.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return errno;
        return error;
    }
}

// The address with its port set, and the length of its family's address.
bool withPort(const ResolvedAddress &address, uint16_t port, ResolvedAddress &result)
{
    // The copy is taken first; only the port and the length change. Families other than IPv4 and
    // IPv6 give false.
    result = address;
    if (address.family == AF_INET) {
        reinterpret_cast<sockaddr_in &>(result.address).sin_port = htons(port);
        result.length = sizeof(sockaddr_in);
        return true;
    }
    if (address.family == AF_INET6) {
        reinterpret_cast<sockaddr_in6 &>(result.address).sin6_port = htons(port);
        result.length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

} // namespace

Socket &Socket::operator=(Socket &&other) noexcept
{
    // Guards against moving into itself, which would close the descriptor it then takes.
    if (this != &other) {
        close();
        m_fd = other.release();
    }
    return *this;
}

int Socket::release()
{
    // Hands the descriptor over without closing it; this Socket is invalid afterwards.
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void Socket::close()
{
    // Not repeated on EINTR: on Linux the descriptor is gone either way.
    if (m_fd >= 0)
        ::close(m_fd);
    // -1 marks the Socket invalid, so a second close does nothing.
    m_fd = -1;
}

Resolution resolveStream(const std::string &host, const char *service, int family)
{
    Resolution result;
    addrinfo hints{};
    // AF_UNSPEC from the caller asks for both IPv4 and IPv6.
    hints.ai_family = family;
    // One entry per address rather than one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // A nonzero status is an EAI_ code; errno only says more for EAI_SYSTEM.
    result.status = ::getaddrinfo(host.c_str(), service, &hints, &found);
    if (result.status != 0) {
        result.systemError = result.status == EAI_SYSTEM ? errno : 0;
        return result;
    }
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        // Other families are skipped, and so are entries too long for sockaddr_storage, so the
        // memcpy always fits.
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) ||
            entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        ResolvedAddress address;
        std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        address.family = entry->ai_family;
        result.addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    return result;
}

std::vector<ResolvedAddress> resolveHost(const std::string &host, std::string &error)
{
    // No service is given, so the addresses carry port 0; connectTcp sets the port later.
    const Resolution found = resolveStream(host, nullptr, AF_UNSPEC);
    std::vector<ResolvedAddress> addresses;
    if (found.status != 0) {
        error = found.status == EAI_SYSTEM ? errorText(found.systemError) : ::gai_strerror(found.status);
        return addresses;
    }
    // Duplicates are dropped by comparing length and bytes; the first of each stays in its place,
    // so the resolver's order is kept.
    for (const ResolvedAddress &address : found.addresses) {
        bool seen = false;
        for (const ResolvedAddress &earlier : addresses)
            seen = seen || (earlier.length == address.length &&
                            std::memcmp(&earlier.address, &address.address, address.length) == 0);
        if (!seen)
            addresses.push_back(address);
    }
    // Lookup succeeded but nothing was usable: every entry was of another family or too long.
    if (addresses.empty())
        error = "no IPv4 or IPv6 address";
    return addresses;
}

Socket connectTcp(const ResolvedAddress &address, uint16_t port, int timeoutMs, std::string &error)
{
    ResolvedAddress target;
    if (!withPort(address, port, target)) {
        error = "not an IPv4 or IPv6 address";
        return Socket();
    }
    // CLOEXEC keeps the descriptor out of any program the client starts.
    Socket socket(::socket(target.family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        error = errorText(errno);
        return Socket();
    }
    allowIpv4On(socket.fd(), target.family);
    // Non-blocking only while connecting, so the wait can be bounded by timeoutMs.
    if (!setBlocking(socket.fd(), false)) {
        error = errorText(errno);
        return Socket();
    }
    int result = 0;
    // An immediate success leaves result at 0.
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&target.address), target.length) != 0) {
        // An interrupted connect goes on in the background, as one in progress.
        result = errno == EINPROGRESS || errno == EINTR ? waitForConnect(socket.fd(), timeoutMs) : errno;
    }
    if (result != 0) {
        // ETIMEDOUT, whether from the wait or from the system, reads as "timed out".
        error = result == ETIMEDOUT ? "timed out" : errorText(result);
        return Socket();
    }
    // The caller gets a blocking socket back.
    if (!setBlocking(socket.fd(), true)) {
        error = errorText(errno);
        return Socket();
    }
    return socket;
}

Socket connectTcpToAny(const std::vector<ResolvedAddress> &addresses, uint16_t port, int timeoutMs, std::string &error,
                       ResolvedAddress *connected)
{
    // Addresses are tried in order and the first that connects wins; each failure adds "address:
    // reason", joined by "; ".
    std::string reasons;
    for (const ResolvedAddress &address : addresses) {
        std::string why;
        Socket socket = connectTcp(address, port, timeoutMs, why);
        if (socket.valid()) {
            if (connected)
                *connected = address;
            return socket;
        }
        reasons += (reasons.empty() ? "" : "; ") + addressText(address) + ": " + why;
    }
    error = addresses.empty() ? "no address to connect to" : reasons;
    return Socket();
}

Socket makeUdpSocket(int family)
{
    // May return an invalid Socket; callers check valid().
    Socket socket(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.valid())
        allowIpv4On(socket.fd(), family);
    return socket;
}

bool bindUdpSocket(const Socket &socket, uint16_t port, int family)
{
    if (!socket.valid())
        return false;
    // Binds to every local address of the family; port 0 lets the system pick one. Any family
    // other than AF_INET6 is bound as IPv4.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (family == AF_INET6) {
        auto &address = reinterpret_cast<sockaddr_in6 &>(storage);
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(port);
        length = sizeof address;
    } else {
        auto &address = reinterpret_cast<sockaddr_in &>(storage);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        length = sizeof address;
    }
    return ::bind(socket.fd(), reinterpret_cast<const sockaddr *>(&storage), length) == 0;
}

bool localAddress(const Socket &socket, ResolvedAddress &address)
{
    // length goes in as the room in the storage and comes back as the size the system wrote.
    address = ResolvedAddress();
    address.length = sizeof address.address;
    if (!socket.valid() ||
        ::getsockname(socket.fd(), reinterpret_cast<sockaddr *>(&address.address), &address.length) != 0)
        return false;
    address.family = address.address.ss_family;
    return true;
}

// 0 when the address cannot be read or is of another family.
uint16_t boundPort(const Socket &socket)
{
    ResolvedAddress address;
    if (!localAddress(socket, address))
        return 0;
    if (address.family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address.address).sin_port);
    if (address.family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address.address).sin6_port);
    return 0;
}

bool setNonBlocking(const Socket &socket)
{
    return socket.valid() && setBlocking(socket.fd(), false);
}

// Gives 0, EINPROGRESS on a non-blocking socket still connecting, EBADF for an invalid socket, or
// the connect errno.
int beginConnect(const Socket &socket, const ResolvedAddress &address)
{
    if (!socket.valid())
        return EBADF;
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address.address), address.length) == 0)
        return 0;
    // An interrupted connect goes on in the background, as one in progress.
    return errno == EINTR ? EINPROGRESS : errno;
}

// Reading SO_ERROR also clears it. When the read itself fails, its errno goes into pending and the
// result is false.
bool pendingError(const Socket &socket, int &pending)
{
    pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &pending, &length) == 0)
        return true;
    pending = errno;
    return false;
}

WaitOutcome waitForSocket(const Socket &socket, WaitFor direction, int timeoutMs, int &error)
{
    using Clock = std::chrono::steady_clock;
    // A negative timeout waits without end (poll gets -1); the deadline uses 0 then and is not
    // consulted.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        int left = -1;
        if (timeoutMs >= 0)
            left = int(std::max<int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
        pollfd entry{socket.fd(), short(direction == WaitFor::Reading ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&entry, 1, left);
        if (ready > 0)
            return WaitOutcome::Ready;
        if (ready == 0)
            return WaitOutcome::TimedOut;
        // EINTR retries with the time still left; any other poll error is passed back in error.
        if (errno != EINTR) {
            error = errno;
            return WaitOutcome::Failed;
        }
    }
}

bool setNoDelay(const Socket &socket)
{
    const int on = 1;
    // Turns off Nagle's algorithm so small messages go out at once.
    return socket.valid() && ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool shutdownSending(const Socket &socket)
{
    // Half-close: the peer sees end of stream while this side can still receive.
    return socket.valid() && ::shutdown(socket.fd(), SHUT_WR) == 0;
}

IoResult sendSome(const Socket &socket, const void *bytes, size_t length)
{
    ssize_t count;
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE. Fewer bytes than
    // length may be sent; the count says how many.
    do
        count = ::send(socket.fd(), bytes, length, MSG_NOSIGNAL);
    while (count < 0 && errno == EINTR);
    // errno only matters when the count is negative.
    return resultOf(count, errno);
}

IoResult receiveSome(const Socket &socket, void *bytes, size_t capacity)
{
    ssize_t count;
    do
        count = ::recv(socket.fd(), bytes, capacity, 0);
    while (count < 0 && errno == EINTR);
    // 0 bytes for a nonzero capacity is an orderly close by the peer; with capacity 0 it is just
    // Done with 0.
    if (count == 0 && capacity > 0)
        return IoResult{IoStatus::PeerClosed, 0, 0};
    return resultOf(count, errno);
}

IoResult sendDatagram(const Socket &socket, const void *bytes, size_t length, const sockaddr *to, socklen_t toLength)
{
    ssize_t count;
    do
        count = ::sendto(socket.fd(), bytes, length, MSG_NOSIGNAL, to, toLength);
    while (count < 0 && errno == EINTR);
    return resultOf(count, errno);
}

bool isTransientSendError(int error)
{
    // ENOBUFS counts as passing, alongside would-block.
    return isWouldBlock(error) || error == ENOBUFS;
}

bool peerAddress(const Socket &socket, ResolvedAddress &address)
{
    address = ResolvedAddress();
    address.length = sizeof address.address;
    if (!socket.valid() ||
        ::getpeername(socket.fd(), reinterpret_cast<sockaddr *>(&address.address), &address.length) != 0)
        return false;
    address.family = address.address.ss_family;
    // True only for an IPv4 or IPv6 peer.
    return address.family == AF_INET || address.family == AF_INET6;
}

std::string addressText(const ResolvedAddress &address)
{
    // INET6_ADDRSTRLEN has room for either family; an unknown family or a failed conversion gives
    // an empty string.
    char text[INET6_ADDRSTRLEN] = {};
    const void *raw = nullptr;
    if (address.family == AF_INET)
        raw = &reinterpret_cast<const sockaddr_in &>(address.address).sin_addr;
    else if (address.family == AF_INET6)
        raw = &reinterpret_cast<const sockaddr_in6 &>(address.address).sin6_addr;
    if (!raw || !::inet_ntop(address.family, raw, text, sizeof text))
        return std::string();
    return text;
}

// Builds the UDP target from the TCP peer's address and the given port, in the family of the
// client's UDP socket.
bool datagramDestination(const ResolvedAddress &peer, uint16_t port, int socketFamily, ResolvedAddress &destination)
{
    destination = ResolvedAddress();
    if (peer.family == AF_INET) {
        const auto &from = reinterpret_cast<const sockaddr_in &>(peer.address);
        if (socketFamily == AF_INET6) {
            // An IPv4 peer through a dual-stack socket: its mapped address.
            auto &to = reinterpret_cast<sockaddr_in6 &>(destination.address);
            to.sin6_family = AF_INET6;
            to.sin6_port = htons(port);
            // The IPv4-mapped form, zeros then 0xFF 0xFF then the four IPv4 bytes; the earlier
            // reset supplies the leading zero bytes.
            to.sin6_addr.s6_addr[10] = 0xFF;
            to.sin6_addr.s6_addr[11] = 0xFF;
            std::memcpy(&to.sin6_addr.s6_addr[12], &from.sin_addr, 4);
            destination.length = sizeof to;
            destination.family = AF_INET6;
            return true;
        }
        auto &to = reinterpret_cast<sockaddr_in &>(destination.address);
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr = from.sin_addr;
        destination.length = sizeof to;
        destination.family = AF_INET;
        return true;
    }
    if (peer.family == AF_INET6) {
        const auto &from = reinterpret_cast<const sockaddr_in6 &>(peer.address);
        if (socketFamily == AF_INET) {
            // Only a mapped IPv4 address is reachable from an IPv4 socket.
            if (!IN6_IS_ADDR_V4MAPPED(&from.sin6_addr))
                return false;
            auto &to = reinterpret_cast<sockaddr_in &>(destination.address);
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            // The IPv4 address is the last four bytes of the mapped form.
            std::memcpy(&to.sin_addr, &from.sin6_addr.s6_addr[12], 4);
            destination.length = sizeof to;
            destination.family = AF_INET;
            return true;
        }
        auto &to = reinterpret_cast<sockaddr_in6 &>(destination.address);
        // The copy keeps the peer's scope id; flowinfo is cleared.
        to = from;
        to.sin6_port = htons(port);
        to.sin6_flowinfo = 0;
        destination.length = sizeof to;
        destination.family = AF_INET6;
        return true;
    }
    // Peers of any other family have no destination.
    return false;
}

} // namespace OrvikOnline
