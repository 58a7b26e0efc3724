// The game server's set-up messages: its key and the cached client script,
// the client script download, the file list, the UDP set-up and the
// disconnect; and the login they lead to.
#include "client/app/orvik_client.h"

#include "client/net/client_messages.h"
#include "client/net/network_session.h"
#include "core/resource/safe_file_name.h"
#include "core/util/byte_buffer.h"
#include "engine/classes/outside_code.h"
#include "engine/netprops/client_message_type.h"
#include "engine/player/player.h"

#include <algorithm>
#include <cstdio>

namespace OrvikOnline {

namespace {

constexpr const char *kClientScriptFile = "clientScript.byte";
constexpr uint32_t kUdpTokenLength = 6;
constexpr uint32_t kMaxDisconnectReason = 1024;

}  // namespace

void OrvikClient::sendLogin()
{
    if (!localPlayer)
        return;
    localPlayer->sendPacket(buildLoginMessage(m_config.username, loginToken, m_config.nickname), false);
}

bool OrvikClient::runClientScript(const uint8_t *bytes, size_t length)
{
    // The server's code: no files, no shell, no native modules.
    distrustOutsideCode(scriptEngine());
    vez_Context *C = takeScriptContext();
    if (vez_CompileOrLoad(C, reinterpret_cast<const char *>(bytes), length) < 0) {
        returnScriptContext(C);
        std::fprintf(stderr, "Error: the server's client script does not load; it is not run\n");
        return false;
    }
    callScript(C, 0);
    return true;
}

void OrvikClient::onServerKey(ByteBuffer &reader)
{
    const std::string key = takeStr8(reader);
    uint8_t crcBytes[4] = {};
    const uint32_t crc = readU32BE(reader.take4(crcBytes));
    std::printf("SERVER KEY: %s\n", printableName(key).c_str());

    // The key names the cache folder: a key that could leave "./cache/" is
    // refused, and a game without its cache would write files elsewhere.
    if (!resources().useServerCache(key)) {
        std::fprintf(stderr, "Error: SERVER_KEY message: the server key is not a usable folder name\n");
        if (Connection *connection = mainConnection())
            connection->close("the server's key is not a usable folder name");
        return;
    }
    if (m_session) {
        m_session->cacheReady = true;
        // Files may come now: they land in this cache.
        if (!m_session->fileList)
            m_session->fileList = std::make_unique<FileListCache>(resources());
        if (m_session->fileServerConnection && !m_session->fileServer) {
            FileListCache *fileList = m_session->fileList.get();
            m_session->fileServer = std::make_unique<FileServerClient>(
                resources(), std::move(m_session->fileServerConnection),
                [fileList](const std::string &name) { fileList->fileArrived(name); },
                [fileList] { fileList->flush(); });
            m_session->fileServer->start();
        }
    }

    ByteBuffer cached;
    if (resources().readFileUnderBase(kClientScriptFile, cached) && cached.size() > 0 &&
        crc32(cached.data(), cached.data() + cached.size()) == crc) {
        std::printf("BYTECODE IS GOOD USING IT\n");
        runClientScript(cached.data(), cached.size());
        sendLogin();
        return;
    }
    if (Connection *connection = mainConnection())
        connection->sendPacket(*makePacket(CLIENT_PACKET_REQUEST_SCRIPT), false);
}

void OrvikClient::onClientScript(ByteBuffer &reader)
{
    const uint32_t length = reader.remaining();
    if (length > 0) {
        const uint8_t *bytes = reader.data() + reader.readCursor();
        if (m_session && m_session->cacheReady && !resources().writeCacheFile(kClientScriptFile, bytes, length))
            std::fprintf(stderr, "Warning: the client script cannot be written to the server's cache\n");
        runClientScript(bytes, length);
    }
    sendLogin();
}

void OrvikClient::onFileList(ByteBuffer &reader)
{
    const std::string text = reader.readString(reader.remaining());
    if (!m_session || !m_session->fileList) {
        std::fprintf(stderr, "Warning: FILE_LIST message before the server's key: ignored\n");
        return;
    }
    for (const std::string &name : m_session->fileList->update(text)) {
        // Asked for once, however often it is listed; names that could
        // leave the cache are refused there.
        resources().requestFile(name);
        std::printf("NEW FILE: %s\n", printableName(name).c_str());
    }
}

void OrvikClient::onUdpSetup(ByteBuffer &reader)
{
    Connection *connection = mainConnection();
    if (!connection)
        return;
    if (reader.remaining() < kUdpTokenLength + 3) {
        std::fprintf(stderr, "Warning: UDP_SETUP message: %u bytes, too short for a token and a port; ignored\n",
                     reader.remaining());
        return;
    }
    const ByteBuffer token = reader.readBuffer(kUdpTokenLength);
    const uint32_t port = takeU24LE(reader);
    std::printf("!!!!!!!!!!!!!!!1Server udp port is!!!!!!!!!!!!: %u\n", port);
    // Without a UDP socket (none could be made while connecting) no
    // datagram could ever leave: unreliable messages stay on the game
    // connection.
    if (!udpSocket()) {
        std::fprintf(stderr, "Warning: UDP_SETUP message: the client has no UDP socket; unreliable messages stay "
                             "on the game connection\n");
    } else {
        connection->setUdpToken(token);
        connection->enableUdp(port);  // refuses a port past 65535
    }
    std::printf("UDP PORT: %i\n", m_session ? int(m_session->udpPort) : 0);
}

void OrvikClient::onDisconnect(ByteBuffer &reader)
{
    // Drawn every frame by the connecting screen: a reason of megabytes
    // would stall it, and no reason needs more than this.
    m_disconnectReason = reader.readString(std::min<uint32_t>(reader.remaining(), kMaxDisconnectReason));
    if (Connection *connection = mainConnection())
        connection->close();
}

}  // namespace OrvikOnline
