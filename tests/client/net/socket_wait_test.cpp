// The socket layer's resolution with a service, non-blocking connects with
// their pending error, and waiting for a socket, on the loopback.
#include "client/net/net_peer.h"

#include <netdb.h>

#include <cerrno>
#include <chrono>
#include <climits>

using namespace OrvikOnline;
using namespace net_peer;

namespace {

// Reads the port as a sockaddr_in, so it is only meaningful for the AF_INET addresses used here.
uint16_t portOf(const ResolvedAddress &address)
{
    return ntohs(reinterpret_cast<const sockaddr_in &>(address.address).sin_port);
}

TEST(SocketWait, ResolvesAHostWithItsService)
{
    // The service is given as text and ends up in the port; a status of 0 means success.
    const Resolution found = resolveStream("127.0.0.1", "8080", AF_INET);
    ASSERT_EQ(found.status, 0);
    ASSERT_EQ(found.addresses.size(), 1u);
    EXPECT_EQ(found.addresses[0].family, AF_INET);
    EXPECT_EQ(portOf(found.addresses[0]), 8080);
    EXPECT_EQ(addressText(found.addresses[0]), "127.0.0.1");

    // An IPv6 address asked for as IPv4, and a name that is no host name.
    EXPECT_NE(resolveStream("::1", "80", AF_INET).status, 0);
    // An empty label between the dots makes the name invalid: the status is nonzero and no
    // addresses are returned.
    const Resolution bad = resolveStream("bad..name", "80", AF_INET);
    EXPECT_NE(bad.status, 0);
    EXPECT_TRUE(bad.addresses.empty());
}

TEST(SocketWait, ConnectsWithoutBlockingAndReportsRefusal)
{
    Listener listener;
    ASSERT_TRUE(listener.valid());
    Socket client(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(setNonBlocking(client));
    const ResolvedAddress address = loopback(AF_INET, listener.port());
    // beginConnect returns an errno value; a non-blocking connect on loopback may finish at once
    // (0) or report EINPROGRESS.
    const int started = beginConnect(client, address);
    ASSERT_TRUE(started == 0 || started == EINPROGRESS) << started;
    int error = 0;
    // Writability marks the end of the connect, and pendingError then reads its outcome: 0 means
    // connected.
    EXPECT_EQ(waitForSocket(client, WaitFor::Writing, 2000, error), WaitOutcome::Ready);
    int pending = -1;
    EXPECT_TRUE(pendingError(client, pending));
    EXPECT_EQ(pending, 0);

    uint16_t closedPort = 0;
    {
        Listener gone;
        closedPort = gone.port();
    }
    Socket refused(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(setNonBlocking(refused));
    const int result = beginConnect(refused, loopback(AF_INET, closedPort));
    // A refusal may come at once from beginConnect or later as the pending error once the socket
    // is writable, so both paths are accepted.
    if (result == EINPROGRESS) {
        EXPECT_EQ(waitForSocket(refused, WaitFor::Writing, 2000, error), WaitOutcome::Ready);
        EXPECT_TRUE(pendingError(refused, pending));
        EXPECT_EQ(pending, ECONNREFUSED);
    } else {
        EXPECT_EQ(result, ECONNREFUSED);
    }
    // An invalid Socket makes beginConnect return EBADF.
    EXPECT_EQ(beginConnect(Socket(), address), EBADF);
}

TEST(SocketWait, WaitsForReadingWithinItsLimit)
{
    Listener listener;
    TcpPair pair = connectPair(listener);
    int error = 0;
    const auto start = std::chrono::steady_clock::now();
    // Nothing has been sent, so the wait reports TimedOut; the elapsed time is checked against 90
    // ms to allow for timer coarseness.
    EXPECT_EQ(waitForSocket(pair.client, WaitFor::Reading, 100, error), WaitOutcome::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    // A limit of 0 checks once and returns TimedOut at once.
    EXPECT_EQ(waitForSocket(pair.client, WaitFor::Reading, 0, error), WaitOutcome::TimedOut);
    ASSERT_EQ(::send(pair.server.fd(), "x", 1, 0), 1);
    // A limit of -1 has no deadline; it returns here because a byte is already waiting.
    EXPECT_EQ(waitForSocket(pair.client, WaitFor::Reading, -1, error), WaitOutcome::Ready);
    // Even an INT_MAX limit returns Ready at once, because the connected socket's send buffer has
    // room.
    EXPECT_EQ(waitForSocket(pair.client, WaitFor::Writing, INT_MAX, error), WaitOutcome::Ready);
}

} // namespace
