// The client's layer over POSIX sockets: owned socket handles, name
// resolution, connecting with a time-out, and the calls the connections
// make (send, recv, sendto) with the platform's quirks handled in one place:
// no SIGPIPE on a reset socket (MSG_NOSIGNAL), an interrupted call is
// repeated, and "would block" (EAGAIN or EWOULDBLOCK) is told apart from a
// real error.
//
// A Socket owns its descriptor: it is closed when the Socket goes, and a
// Socket moves but never copies.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OrvikOnline {

class Socket {
public:
    Socket() = default;
    explicit Socket(int descriptor) : m_fd(descriptor) {}
    ~Socket() { close(); }
    Socket(Socket &&other) noexcept : m_fd(other.release()) {}
    Socket &operator=(Socket &&other) noexcept;
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Gives the descriptor up without closing it.
    int release();
    void close();

private:
    int m_fd = -1;
};

// One address a host name resolved to.
struct ResolvedAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = 0;  // AF_INET or AF_INET6
};

// Every address the name resolves to, in the resolver's order (any family);
// empty when it does not resolve (`error` says why).
std::vector<ResolvedAddress> resolveHost(const std::string &host, std::string &error);

// What getaddrinfo gave for a host and service: the stream addresses of the
// family (AF_INET, AF_INET6 or AF_UNSPEC) with the service's port set, in
// the resolver's order; on failure `status` is getaddrinfo's code (its own
// text: gai_strerror) and, for EAI_SYSTEM, `systemError` the errno.
struct Resolution {
    std::vector<ResolvedAddress> addresses;
    int status = 0;
    int systemError = 0;
};
Resolution resolveStream(const std::string &host, const char *service, int family);

// A blocking TCP socket connected to `address` at `port` within `timeoutMs`
// milliseconds; IPv6 sockets are made dual-stack. Invalid on failure
// (`error` says why: refused, timed out, ...).
Socket connectTcp(const ResolvedAddress &address, uint16_t port, int timeoutMs, std::string &error);
// Tries every address in order; the first that connects wins. `connected`
// (when given) receives the address that did.
Socket connectTcpToAny(const std::vector<ResolvedAddress> &addresses, uint16_t port, int timeoutMs,
                       std::string &error, ResolvedAddress *connected = nullptr);

// A datagram socket of the family (dual-stack for IPv6), not bound.
Socket makeUdpSocket(int family);
// Binds to the family's any-address at `port`.
bool bindUdpSocket(const Socket &socket, uint16_t port, int family);
// The port the socket is bound to (0 when unbound or unknown).
uint16_t boundPort(const Socket &socket);
// The socket's own address (getsockname); false when it has none.
bool localAddress(const Socket &socket, ResolvedAddress &address);

bool setNonBlocking(const Socket &socket);

// Starts connecting a non-blocking socket: 0 when connected at once,
// EINPROGRESS while the connect goes on in the background (an interrupted
// connect goes on so too), else the connect's errno.
int beginConnect(const Socket &socket, const ResolvedAddress &address);
// The socket's pending error (SO_ERROR) into `pending`; false when it cannot
// be read (`pending` then holds the errno of getsockopt).
bool pendingError(const Socket &socket, int &pending);

enum class WaitFor { Reading, Writing };
enum class WaitOutcome { Ready, TimedOut, Failed };
// Waits until the socket can be read or written, at most `timeoutMs`
// milliseconds (negative: no limit); interrupted waits go on for the time
// left. Failed leaves the errno in `error`. Any descriptor number works
// (poll, not select).
WaitOutcome waitForSocket(const Socket &socket, WaitFor direction, int timeoutMs, int &error);
bool setNoDelay(const Socket &socket);
// Shuts down the sending direction (the peer reads the end of the stream).
bool shutdownSending(const Socket &socket);

// The outcome of one send or receive call.
enum class IoStatus {
    Done,        // `count` bytes moved (for recv, 0 is never Done)
    WouldBlock,  // try again later
    PeerClosed,  // recv saw the end of the stream
    Failed,      // any other error; `error` holds errno
};

struct IoResult {
    IoStatus status = IoStatus::Failed;
    size_t count = 0;
    int error = 0;
};

// send without SIGPIPE; interrupted calls are repeated.
IoResult sendSome(const Socket &socket, const void *bytes, size_t length);
// recv; interrupted calls are repeated.
IoResult receiveSome(const Socket &socket, void *bytes, size_t capacity);
// sendto without SIGPIPE; interrupted calls are repeated.
IoResult sendDatagram(const Socket &socket, const void *bytes, size_t length, const sockaddr *to,
                      socklen_t toLength);

// Whether an errno from sendto means "try later" (EAGAIN, EWOULDBLOCK,
// ENOBUFS) rather than an error that will not go away.
bool isTransientSendError(int error);

// The peer's address and its text form ("127.0.0.1", "::1").
bool peerAddress(const Socket &socket, ResolvedAddress &address);
std::string addressText(const ResolvedAddress &address);

// Where a datagram to `peer`'s host at `port` goes from a socket of
// `socketFamily`: the peer's own address (IPv4 or IPv6), or, across
// families, the IPv4-mapped IPv6 form of an IPv4 address and back. False
// when a socket of that family cannot reach the peer (a plain IPv6 address
// from an IPv4 socket).
bool datagramDestination(const ResolvedAddress &peer, uint16_t port, int socketFamily, ResolvedAddress &destination);

} // namespace OrvikOnline
