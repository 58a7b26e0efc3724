// The socket layer on the loopback: resolving, connecting with a time-out,
// dual-stack IPv6 sockets, and send and receive with would-block told
// apart from errors, interrupted calls repeated and no SIGPIPE.
#include "client/net/net_peer.h"

#include <csignal>
#include <fcntl.h>
#include <sys/time.h>
#include <thread>

using namespace OrvikOnline;
using namespace net_peer;

namespace {

// Moving a Socket hands the descriptor on, so it is closed once, when the last owner (third)
// leaves the inner scope; fcntl F_GETFD returns the descriptor flags while it is open and -1 once
// it is closed.
TEST(Socket, OwnsItsDescriptor)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    {
        Socket first(fd);
        Socket second(std::move(first));
        // A moved-from Socket must report itself invalid, or its destructor would close the
        // descriptor that second now owns.
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.fd(), fd);
        Socket third;
        third = std::move(second);
        EXPECT_EQ(third.fd(), fd);
        // F_GETFD returns 0 here because the descriptor is open and has no close-on-exec flag.
        EXPECT_EQ(::fcntl(fd, F_GETFD), 0) << "still open";
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "closed with its last owner";

    Socket kept(::socket(AF_INET, SOCK_STREAM, 0));
    // release gives the descriptor back without closing it and leaves kept invalid, so the caller
    // must close it.
    const int released = kept.release();
    EXPECT_FALSE(kept.valid());
    EXPECT_EQ(::close(released), 0);
}

TEST(Socket, ResolvesEveryAddressOfAName)
{
    std::string error;
    // A numeric address resolves to exactly one entry of its own family, and addressText turns it
    // back into the same text.
    std::vector<ResolvedAddress> v4 = resolveHost("127.0.0.1", error);
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(v4[0].family, AF_INET);
    EXPECT_EQ(addressText(v4[0]), "127.0.0.1");

    std::vector<ResolvedAddress> v6 = resolveHost("::1", error);
    ASSERT_EQ(v6.size(), 1u);
    EXPECT_EQ(v6[0].family, AF_INET6);
    EXPECT_EQ(addressText(v6[0]), "::1");

    // Only non-empty is checked, because localhost can yield one or two addresses depending on the
    // host's configuration.
    EXPECT_FALSE(resolveHost("localhost", error).empty()) << error;

    // The error is cleared first so that the check below sees text written by this failed lookup.
    error.clear();
    // The .invalid top-level domain is reserved never to resolve, so the lookup fails without
    // depending on the network.
    EXPECT_TRUE(resolveHost("no-such-host.invalid", error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(Socket, ConnectsAndLeavesTheSocketBlocking)
{
    Listener listener;
    std::string error;
    // connectTcp waits at most 2000 ms, and the socket must come back in blocking mode, which the
    // O_NONBLOCK check confirms.
    Socket socket = connectTcp(listener.address(), listener.port(), 2000, error);
    ASSERT_TRUE(socket.valid()) << error;
    EXPECT_EQ(::fcntl(socket.fd(), F_GETFL) & O_NONBLOCK, 0);
    // Accepting a connection proves that the connect reached this listener.
    EXPECT_TRUE(listener.accept().valid());
    ResolvedAddress peer;
    ASSERT_TRUE(peerAddress(socket, peer));
    EXPECT_EQ(addressText(peer), "127.0.0.1");

    // setNonBlocking sets O_NONBLOCK on the descriptor, which F_GETFL then shows.
    EXPECT_TRUE(setNonBlocking(socket));
    EXPECT_NE(::fcntl(socket.fd(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(setNoDelay(socket));
}

TEST(Socket, AConnectThatFailsSaysWhy)
{
    // The port comes from a listener that is closed at the end of the block, so nothing listens
    // there and the connect is refused.
    uint16_t closedPort;
    {
        Listener gone;
        closedPort = gone.port();
    }
    std::string error;
    EXPECT_FALSE(connectTcp(loopback(AF_INET), closedPort, 2000, error).valid());
    EXPECT_NE(error.find("refused"), std::string::npos) << error;

    // A listener whose queue is full drops further attempts: the connect
    // runs into its time-out.
    Listener full(AF_INET, 0);
    // The first connection takes the listener's queue, so the second attempt gets no answer.
    Socket first = connectTcp(full.address(), full.port(), 2000, error);
    ASSERT_TRUE(first.valid()) << error;
    // A 200 ms limit keeps the test short, and the error text must be exactly "timed out".
    EXPECT_FALSE(connectTcp(full.address(), full.port(), 200, error).valid());
    EXPECT_EQ(error, "timed out");
}

TEST(Socket, ConnectTriesEveryAddressInTurn)
{
    // The listener is on 127.0.0.1 only: 127.0.0.2 refuses, the second takes.
    Listener listener;
    std::string error;
    std::vector<ResolvedAddress> addresses = resolveHost("127.0.0.2", error);
    ASSERT_EQ(addresses.size(), 1u);
    addresses.push_back(loopback(AF_INET));
    ResolvedAddress connected;
    Socket socket = connectTcpToAny(addresses, listener.port(), 2000, error, &connected);
    ASSERT_TRUE(socket.valid()) << error;
    EXPECT_EQ(addressText(connected), "127.0.0.1");

    addresses.pop_back();
    EXPECT_FALSE(connectTcpToAny(addresses, listener.port(), 2000, error).valid());
    EXPECT_EQ(error.rfind("127.0.0.2: ", 0), 0u) << error;
    // An empty list yields an invalid socket and still sets an error message.
    EXPECT_FALSE(connectTcpToAny({}, listener.port(), 100, error).valid());
    EXPECT_FALSE(error.empty());
}

TEST(Socket, IPv6SocketsAreDualStack)
{
    // Hosts without an IPv6 loopback skip the test instead of failing it.
    if (!haveIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback";
    const Socket udp = makeUdpSocket(AF_INET6);
    ASSERT_TRUE(udp.valid());
    // only starts at 1, so the check fails unless getsockopt writes 0.
    int only = 1;
    socklen_t length = sizeof only;
    ASSERT_EQ(::getsockopt(udp.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &only, &length), 0);
    // IPV6_V6ONLY at 0 means the IPv6 socket also carries IPv4 traffic through mapped addresses.
    EXPECT_EQ(only, 0);

    // An IPv6 TCP socket reaches an IPv4 listener through its mapped address.
    Listener listener(AF_INET);
    std::string error;
    // The IPv4-mapped form resolves as an AF_INET6 address, and the connect then reaches the IPv4
    // listener.
    std::vector<ResolvedAddress> mapped = resolveHost("::ffff:127.0.0.1", error);
    ASSERT_EQ(mapped.size(), 1u) << error;
    EXPECT_EQ(mapped[0].family, AF_INET6);
    Socket socket = connectTcp(mapped[0], listener.port(), 2000, error);
    EXPECT_TRUE(socket.valid()) << error;
}

TEST(Socket, BindsDatagramSocketsAtAPort)
{
    Socket udp = makeUdpSocket(AF_INET);
    ASSERT_TRUE(udp.valid());
    // An unbound socket reports port 0.
    EXPECT_EQ(boundPort(udp), 0);
    // Binding to port 0 lets the kernel choose a free port, which boundPort reads back.
    ASSERT_TRUE(bindUdpSocket(udp, 0, AF_INET));
    const uint16_t port = boundPort(udp);
    EXPECT_NE(port, 0);
    Socket second = makeUdpSocket(AF_INET);
    EXPECT_FALSE(bindUdpSocket(second, port, AF_INET)) << "the port is taken";
    // An invalid Socket makes the bind fail.
    EXPECT_FALSE(bindUdpSocket(Socket(), 0, AF_INET));
}

TEST(Socket, WouldBlockIsNotAnError)
{
    Listener listener;
    TcpPair pair = connectPair(listener);
    uint8_t buffer[16];
    // Nothing has been sent yet, so the receive reports WouldBlock and keeps errno; EAGAIN and
    // EWOULDBLOCK may be the same value, so both are accepted.
    const IoResult nothing = receiveSome(pair.client, buffer, sizeof buffer);
    EXPECT_EQ(nothing.status, IoStatus::WouldBlock);
    EXPECT_TRUE(nothing.error == EAGAIN || nothing.error == EWOULDBLOCK);

    // The server reads nothing: sending fills the buffers, then would block.
    const Bytes block(65536, 'b');
    IoResult sent;
    // At most 10000 sends of 64 KiB, about 655 MB, far more than the socket buffers hold, so the
    // loop ends on WouldBlock; the cap stops it if sends never block.
    for (int i = 0; i < 10000; ++i) {
        sent = sendSome(pair.client, block.data(), block.size());
        if (sent.status != IoStatus::Done)
            break;
    }
    EXPECT_EQ(sent.status, IoStatus::WouldBlock);

    sendAll(pair.server, text("hi"));
    // The client does not block, so the test waits up to 2000 ms for the reply to arrive before
    // reading.
    ASSERT_TRUE(waitReadable(pair.client, 2000));
    const IoResult got = receiveSome(pair.client, buffer, sizeof buffer);
    EXPECT_EQ(got.status, IoStatus::Done);
    // The count is 2, the length of "hi".
    EXPECT_EQ(got.count, 2u);

    pair.server.close();
    ASSERT_TRUE(waitReadable(pair.client, 2000));
    // The unread bytes make the close a reset; either way it is no "later".
    const IoResult end = receiveSome(pair.client, buffer, sizeof buffer);
    EXPECT_TRUE(end.status == IoStatus::PeerClosed || end.status == IoStatus::Failed);
}

TEST(Socket, TheEndOfTheStreamIsPeerClosed)
{
    Listener listener;
    TcpPair pair = connectPair(listener);
    pair.server.close();
    ASSERT_TRUE(waitReadable(pair.client, 2000));
    uint8_t buffer[4];
    // A receive that reads zero bytes at an orderly close is reported as PeerClosed.
    EXPECT_EQ(receiveSome(pair.client, buffer, sizeof buffer).status, IoStatus::PeerClosed);
}

// Sending to a reset connection fails with an error and no SIGPIPE (whose
// default action would end this process).
TEST(Socket, SendingToAResetPeerRaisesNoSignal)
{
    // With the default action set, a SIGPIPE would end the process, so a passing test shows the
    // sends suppress it; the previous handler is restored at the end.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    Listener listener;
    TcpPair pair = connectPair(listener);
    resetAndClose(pair.server);
    ::usleep(50000);
    const Bytes bytes(1000, 'z');
    IoResult result;
    // Several sends are made so that at least the last one meets the reset connection and reports
    // its error.
    for (int i = 0; i < 5; ++i)
        result = sendSome(pair.client, bytes.data(), bytes.size());
    EXPECT_EQ(result.status, IoStatus::Failed);
    EXPECT_TRUE(result.error == EPIPE || result.error == ECONNRESET) << result.error;

    Socket udp = makeUdpSocket(AF_INET);
    const ResolvedAddress to = loopback(AF_INET, 9);
    // 70000 bytes exceeds the largest payload an IPv4 UDP datagram can carry (65535 − 20 − 8 =
    // 65507), so the send fails at once with EMSGSIZE.
    const Bytes huge(70000, 'h');
    const IoResult datagram =
        sendDatagram(udp, huge.data(), huge.size(), reinterpret_cast<const sockaddr *>(&to.address), to.length);
    EXPECT_EQ(datagram.status, IoStatus::Failed);
    EXPECT_EQ(datagram.error, EMSGSIZE);
    std::signal(SIGPIPE, previous);
}

// Counts alarm deliveries; the handler writes a volatile sig_atomic_t, the type a signal handler
// may write.
volatile sig_atomic_t g_alarms = 0;
void onAlarm(int)
{
    g_alarms = g_alarms + 1;
}

// A signal that interrupts a blocking recv (a handler without SA_RESTART)
// does not end the call: it is repeated and returns the bytes that come.
TEST(Socket, AnInterruptedCallIsRepeated)
{
    Listener listener;
    std::string error;
    Socket client = connectTcp(listener.address(), listener.port(), 2000, error);
    ASSERT_TRUE(client.valid()) << error;
    Socket server = listener.accept();

    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART the kernel does not restart the blocked recv but fails it with EINTR, and
    // receiveSome must then repeat it.
    action.sa_flags = 0;
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
    itimerval timer{};
    // A one-shot 50 ms timer (it_interval is zero) fires while recv is waiting, well before the
    // data is sent at 300 ms.
    timer.it_value.tv_usec = 50000;
    ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);

    std::thread late([&] {
        ::usleep(300000);
        sendAll(server, text("late"));
    });
    uint8_t buffer[16];
    // connectTcp left client blocking, so this call waits through the alarm until "late" arrives.
    const IoResult result = receiveSome(client, buffer, sizeof buffer);
    late.join();
    ::sigaction(SIGALRM, &previous, nullptr);

    // Exactly one alarm shows that the receive was interrupted once and then repeated.
    EXPECT_EQ(g_alarms, 1);
    EXPECT_EQ(result.status, IoStatus::Done);
    EXPECT_EQ(Bytes(buffer, buffer + result.count), text("late"));
}

TEST(Socket, TransientSendErrors)
{
    const struct {
        int error;
        bool transient;
    } cases[] = {{EAGAIN, true},        {EWOULDBLOCK, true},  {ENOBUFS, true}, {EMSGSIZE, false},
                 {ECONNREFUSED, false}, {ENETUNREACH, false}, {EPIPE, false}};
    for (const auto &c : cases)
        EXPECT_EQ(isTransientSendError(c.error), c.transient) << c.error;
}

TEST(Socket, DatagramDestinationsAcrossFamilies)
{
    std::string error;
    // These addresses are only converted, never sent to; at(0) throws if a lookup yields nothing.
    const ResolvedAddress v4 = resolveHost("192.0.2.7", error).at(0);
    const ResolvedAddress v6 = resolveHost("2001:db8::7", error).at(0);
    const ResolvedAddress mapped = resolveHost("::ffff:192.0.2.7", error).at(0);
    const struct {
        const char *name;
        const ResolvedAddress &peer;
        int socketFamily;
        bool reachable;
        int family;
        const char *text;
    } cases[] = {
        {"IPv4 from IPv4", v4, AF_INET, true, AF_INET, "192.0.2.7"},
        {"IPv4 from dual stack", v4, AF_INET6, true, AF_INET6, "::ffff:192.0.2.7"},
        {"IPv6 from IPv6", v6, AF_INET6, true, AF_INET6, "2001:db8::7"},
        {"mapped IPv4 from IPv6", mapped, AF_INET6, true, AF_INET6, "::ffff:192.0.2.7"},
        {"mapped IPv4 from IPv4", mapped, AF_INET, true, AF_INET, "192.0.2.7"},
        {"IPv6 from IPv4", v6, AF_INET, false, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResolvedAddress to;
        // datagramDestination maps an IPv4 peer to ::ffff:a.b.c.d for an AF_INET6 socket and
        // unmaps a mapped address for an AF_INET socket; a pure IPv6 peer cannot be reached from
        // an AF_INET socket, so the call returns false.
        ASSERT_EQ(datagramDestination(c.peer, 14900, c.socketFamily, to), c.reachable);
        if (!c.reachable)
            continue;
        EXPECT_EQ(to.family, c.family);
        EXPECT_EQ(addressText(to), c.text);
        // The port is read from the field that belongs to the family and is in network byte order,
        // so ntohs must give 14900.
        const uint16_t port = c.family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 &>(to.address).sin6_port
                                                   : reinterpret_cast<const sockaddr_in &>(to.address).sin_port;
        EXPECT_EQ(ntohs(port), 14900);
        // The length must match the sockaddr type of the family.
        EXPECT_EQ(to.length, c.family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
    }
}

} // namespace
