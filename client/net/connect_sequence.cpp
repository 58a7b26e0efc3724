// OrvikClient::connect: everything a game on a server needs open, in order:
// the game server's TCP connection, the client's UDP socket, the file
// server's TCP connection (port + 1), then the local player on the main
// connection with the greeting queued for the first flush.
#include "client/app/orvik_client.h"

#include "client/gui/player_list.h"
#include "client/net/network_session.h"
#include "core/util/byte_buffer.h"
#include "engine/player/player_client.h"

#include <cstdio>
#include <cstdlib>

namespace OrvikOnline {

namespace {

// The greeting that opens the game protocol: a record without a type byte.
constexpr char kGreeting[] = "YZOWI96387";
constexpr uint32_t kGreetingLength = sizeof kGreeting - 1;

}  // namespace

uint16_t drawUdpPort(int32_t minPort, int32_t maxPort, int r)
{
    const int64_t span = int64_t(maxPort) - minPort;
    // Truncating division: the remainder has r's sign, and r >= 0.
    const int64_t port = span == 0 ? minPort : minPort + int64_t(r) % span;
    return port >= 1 && port <= 65535 ? uint16_t(port) : 0;
}

Connection *OrvikClient::mainConnection() const
{
    return m_session ? m_session->main.get() : nullptr;
}

const Socket *OrvikClient::udpSocket() const
{
    return m_session && m_session->udp.valid() ? &m_session->udp : nullptr;
}

void OrvikClient::setJoinServer(const std::string &host, int32_t port)
{
    m_joinHost = host;
    m_joinPort = port;
    m_connectPending = true;
}

std::string OrvikClient::disconnectText() const
{
    if (!m_disconnectReason.empty())
        return m_disconnectReason;
    const Connection *connection = mainConnection();
    return connection ? connection->closeReason() : std::string();
}

void OrvikClient::pumpMainConnection()
{
    Connection *connection = mainConnection();
    if (!connection)
        return;
    connection->flush(udpSocket());
    connection->receive();
}

bool OrvikClient::nextServerMessage(uint8_t &type, ByteBuffer &message)
{
    Connection *connection = mainConnection();
    if (!connection)
        return false;
    do {
        message = ByteBuffer();
        if (!connection->nextPacket(message))
            return false;
    } while (message.size() == 0);
    type = takeU8(message);
    return true;
}

void OrvikClient::endSession()
{
    // The local player of the old game leaves the world first: it points
    // at the connection that is about to close.
    if (m_pendingPlayer) {
        m_pendingPlayer.reset();  // never registered
    } else if (localPlayer) {
        removeEntity(localPlayer);
        flushRemovedEntities();
    }
    localPlayer = nullptr;
    if (m_session) {
        m_session->fileServer.reset();  // its thread ends first
        if (m_session->main && !m_session->main->isClosed())
            m_session->main->close();
        m_session.reset();
    }
    m_disconnectReason.clear();
    if (m_playerList)
        m_playerList->clear();
}

bool OrvikClient::connect(const std::string &host, int32_t port)
{
    endSession();

    // 1. Every address of the host, tried in turn ("localhost" may give ::1
    // first while the server listens on 127.0.0.1 only).
    std::string error;
    const std::vector<ResolvedAddress> addresses = resolveHost(host, error);
    if (addresses.empty()) {
        std::printf("Unableto resolve host\n");
        std::fprintf(stderr, "Error: cannot resolve the game server's host %s: %s\n", host.c_str(), error.c_str());
        return false;
    }
    if (port < 1 || port > 65535) {
        std::fprintf(stderr, "Error: the game server's port %d is not a port number\n", port);
        return false;
    }

    // 2.-4. The game server, blocking, with a time-out.
    ResolvedAddress server;
    Socket mainSocket = connectTcpToAny(addresses, uint16_t(port), kConnectTimeoutMs, error, &server);
    if (!mainSocket.valid()) {
        std::printf("Failed to connect\n");
        std::fprintf(stderr, "Error: cannot connect to the game server %s port %d: %s\n", host.c_str(), port,
                     error.c_str());
        return false;
    }
    std::printf("Connected to Main TCP Socket\n");

    auto session = std::make_unique<NetworkSession>();

    // 5. The UDP socket, at a port drawn from the configured range; after
    // the last failed attempt its unbound socket stays (sending through it
    // lets the system pick the port).
    for (int attempt = 0; attempt < kUdpBindAttempts; ++attempt) {
        const uint16_t udpPort = drawUdpPort(m_config.minUDPPort, m_config.maxUDPPort, std::rand());
        session->udpPort = udpPort;
        session->udp = makeUdpSocket(server.family);
        if (session->udp.valid() && bindUdpSocket(session->udp, udpPort, server.family)) {
            session->udpPort = boundPort(session->udp);
            session->udpBound = true;
            std::printf("UDP listening on port: %i\n", int(session->udpPort));
            setNonBlocking(session->udp);
            break;
        }
        std::printf("Unable to bind UDP to port: %i\n", int(udpPort));
    }
    if (session->udp.valid())
        setNonBlocking(session->udp);

    // 6. The file server, on the same address at port + 1. Without it the
    // game goes on; missing files are then never requested.
    if (port < 65535) {
        std::string fileServerError;
        Socket fileSocket = connectTcp(server, uint16_t(port + 1), kConnectTimeoutMs, fileServerError);
        if (fileSocket.valid()) {
            setNonBlocking(fileSocket);
            session->fileServerConnection = std::make_unique<Connection>(std::move(fileSocket));
            std::printf("Connected to file server\n");
        } else {
            std::printf("Cannot connect to file server\n");
        }
    } else {
        std::printf("Cannot connect to file server\n");
    }
    std::printf("Connected\n");

    // 8.-9. The main connection and the local player on it.
    setNonBlocking(mainSocket);
    setNoDelay(mainSocket);
    session->main = std::make_unique<Connection>(std::move(mainSocket));
    m_session = std::move(session);
    // The server decides from now on (an earlier offline game made this
    // client its own authority).
    setOffline(false);
    m_pendingPlayer = std::make_unique<PlayerClient>(m_session->main.get(), 0.0, 0.0);
    localPlayer = m_pendingPlayer.get();

    // 10. The greeting, queued for the connecting screen's first flush.
    ByteBuffer greeting;
    greeting.write(kGreeting, kGreetingLength);
    localPlayer->sendPacket(greeting, false);
    return true;
}

}  // namespace OrvikOnline
