// A small game server of the tests' own on 127.0.0.1, written from the
// protocol: it listens on an ephemeral TCP port (and, when asked, the file
// server's port + 1), has a UDP socket for the client's datagrams, and
// speaks the framing both ways: chunks [u24 n][u8 0][n] or
// [u24 n][u8 1][u24 m][zlib], holding records [u24 length][message].
//
// It runs on a thread of its own. Every record the client sends is kept
// and handed to the test's reply function, which may answer with send().
// The project includes no game server: this one exists only for tests.
#pragma once

#include "client/net/test_patience.h"
#include "client/net/wire_bytes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestServer {

using wire::Bytes;
using wire::putBytes;
using wire::putStr16;
using wire::putStr24;
using wire::putStr8;
using wire::putU16;
using wire::putU24;
using wire::putU32BE;
using wire::putU8;
using wire::record;

// Messages of the server (type byte first).
inline Bytes serverKey(const std::string &key, uint32_t crc)
{
    Bytes m{0};
    putStr8(m, key);
    putU32BE(m, crc);
    return m;
}
inline Bytes clientScript(const Bytes &byteCode)
{
    Bytes m{1};
    m.insert(m.end(), byteCode.begin(), byteCode.end());
    return m;
}
inline Bytes fileList(const std::string &text)
{
    Bytes m{2};
    putBytes(m, text);
    return m;
}
inline Bytes spawn(uint32_t id, const std::string &level, int32_t x, int32_t y, const Bytes &properties = {})
{
    Bytes m{3};
    putU24(m, id);
    putStr8(m, level);
    putU24(m, uint32_t(x) & 0xFFFFFF);
    putU24(m, uint32_t(y) & 0xFFFFFF);
    m.insert(m.end(), properties.begin(), properties.end());
    return m;
}
inline Bytes udpSetup(const std::string &token, uint32_t port)
{
    Bytes m{21};
    putBytes(m, token);
    putU24(m, port);
    return m;
}
inline Bytes playerListAdd(uint32_t id, const std::string &nickname, const std::string &headImage)
{
    Bytes m{39};
    putU24(m, id);
    putU8(m, 0);  // not read by the client
    putStr16(m, nickname);
    putStr8(m, headImage);
    return m;
}
inline Bytes disconnect(const std::string &reason)
{
    Bytes m{44};
    putBytes(m, reason);
    return m;
}

// Messages that create and update the world.
inline void putS24(Bytes &out, int32_t v)
{
    putU24(out, uint32_t(v) & 0xFFFFFF);
}

struct LayerRecord {
    int8_t index;
    uint32_t x, y, width, height;  // position in pixels, size in tiles
    std::vector<uint32_t> cells;   // row by row
};
struct SignRecord {
    int32_t x, y;
    uint32_t width, height;
    std::string text;
};
struct NpcRecord {
    std::string className;
    int32_t x, y;
    uint32_t width, height;
    std::string image;
};
inline Bytes level(const std::string &name, const std::string &world, uint32_t x, uint32_t y, uint32_t width,
                   uint32_t height, const std::string &tileset, const std::vector<LayerRecord> &layers,
                   const std::vector<SignRecord> &signs = {}, const std::vector<NpcRecord> &npcs = {})
{
    Bytes m{4};
    putStr8(m, name);
    putStr8(m, world);
    for (uint32_t v : {x, y, width, height})
        putU24(m, v);
    putStr8(m, tileset);
    putU8(m, uint32_t(layers.size()));
    for (const LayerRecord &layer : layers) {
        putU8(m, uint8_t(layer.index));
        for (uint32_t v : {layer.x, layer.y, layer.width, layer.height})
            putU24(m, v);
        for (uint32_t cell : layer.cells) {
            putU16(m, cell);
            putU16(m, cell >> 16);
        }
    }
    putU16(m, uint32_t(signs.size()));
    for (const SignRecord &sign : signs) {
        putS24(m, sign.x);
        putS24(m, sign.y);
        putU24(m, sign.width);
        putU24(m, sign.height);
        putStr24(m, sign.text);
    }
    putU16(m, uint32_t(npcs.size()));
    for (const NpcRecord &npc : npcs) {
        putStr8(m, npc.className);
        putS24(m, npc.x);
        putS24(m, npc.y);
        putU16(m, npc.width);
        putU16(m, npc.height);
        putStr8(m, npc.image);
    }
    return m;
}
inline Bytes npcClass(const std::string &name, const Bytes &byteCode, const std::vector<uint16_t> &shape = {})
{
    Bytes m{14};
    putStr8(m, name);
    putU8(m, shape.empty() ? 0 : 1);
    for (uint16_t v : shape)
        putU16(m, v);
    putU24(m, uint32_t(byteCode.size()));
    m.insert(m.end(), byteCode.begin(), byteCode.end());
    return m;
}
inline Bytes addPlayer(uint32_t id, const std::string &level, int32_t x, int32_t y, const Bytes &properties = {})
{
    Bytes m{16, 1};
    putU24(m, id);
    putStr8(m, level);
    putS24(m, x);
    putS24(m, y);
    m.insert(m.end(), properties.begin(), properties.end());
    return m;
}
// `arguments`: serialized script values.
inline Bytes addNpc(uint32_t id, const std::string &level, int32_t x, int32_t y, uint32_t width, uint32_t height,
                    const std::string &className, const std::vector<Bytes> &arguments = {},
                    const Bytes &properties = {})
{
    Bytes m{16, 2};
    putU24(m, id);
    putStr8(m, level);
    putS24(m, x);
    putS24(m, y);
    putU16(m, width);
    putU16(m, height);
    putStr8(m, className);
    putU8(m, uint32_t(arguments.size()));
    for (const Bytes &argument : arguments) {
        putU16(m, uint32_t(argument.size()));
        m.insert(m.end(), argument.begin(), argument.end());
    }
    m.insert(m.end(), properties.begin(), properties.end());
    return m;
}
inline Bytes weapon(const std::string &name, uint8_t kind, uint32_t id = 0, const std::string &className = "",
                    const Bytes &properties = {})
{
    Bytes m{18};
    putU16(m, 0);
    putStr8(m, name);
    putU8(m, kind);
    if (kind != 2)
        return m;
    putU24(m, id);
    putStr8(m, "unused.nw");
    putS24(m, 0);
    putS24(m, 0);
    putU16(m, 16);
    putU16(m, 16);
    putStr8(m, className);
    putU8(m, 0);
    m.insert(m.end(), properties.begin(), properties.end());
    return m;
}
inline Bytes removeObject(uint32_t id)
{
    Bytes m{23};
    putU24(m, id);
    return m;
}
inline Bytes explosion(const std::string &level, uint8_t power, int32_t x, int32_t y, uint8_t pieces)
{
    Bytes m{30};
    putStr8(m, level);
    putU8(m, power);
    putS24(m, x);
    putS24(m, y);
    putU8(m, pieces);
    return m;
}
inline Bytes spriteExplosion(const std::string &level, int32_t x, int32_t y, uint8_t power)
{
    Bytes m{31};
    putStr8(m, level);
    putS24(m, x);
    putS24(m, y);
    putU8(m, power);
    return m;
}
// x, y in pixels, speeds in pixels per step unit (sent x 100).
inline Bytes playerMove(uint32_t id, int32_t x, int32_t y, double hspeed, double vspeed, uint8_t dir)
{
    Bytes m{6};
    putU24(m, id);
    putS24(m, x);
    putS24(m, y);
    putU16(m, uint32_t(int32_t(hspeed * 100)) & 0xFFFF);
    putU16(m, uint32_t(int32_t(vspeed * 100)) & 0xFFFF);
    putU8(m, dir);
    return m;
}
inline Bytes playerProps(uint32_t id, const Bytes &properties)
{
    Bytes m{7};
    putU24(m, id);
    m.insert(m.end(), properties.begin(), properties.end());
    return m;
}
inline Bytes objectProps(uint32_t id, const Bytes &properties)
{
    Bytes m{17};
    putU24(m, id);
    m.insert(m.end(), properties.begin(), properties.end());
    return m;
}
inline Bytes lift(uint32_t playerId, uint32_t objectId)
{
    Bytes m{8};
    putU24(m, playerId);
    putU24(m, objectId);
    return m;
}
inline Bytes throwCarried()
{
    return Bytes{9};
}
inline Bytes npcMove(uint32_t id, int32_t x, int32_t y, uint8_t dir)
{
    Bytes m{10};
    putU24(m, id);
    putS24(m, x);
    putS24(m, y);
    putU8(m, dir);
    return m;
}
inline Bytes warp(uint32_t id, const std::string &level, bool keepIfClose, int32_t x, int32_t y)
{
    Bytes m{11};
    putU24(m, id);
    putStr8(m, level);
    putU8(m, keepIfClose ? 1 : 0);
    putS24(m, x);
    putS24(m, y);
    return m;
}
// To the object `id`, or with `weaponIndex` >= 0 to the local player's
// weapon at that index; `arguments`: serialized script values.
inline Bytes scriptEvent(int32_t weaponIndex, uint32_t id, const std::string &event,
                         const std::vector<Bytes> &arguments = {})
{
    Bytes m{20};
    putU8(m, weaponIndex >= 0 ? 1 : 0);
    if (weaponIndex >= 0)
        putU16(m, uint32_t(weaponIndex));
    else
        putU24(m, id);
    putStr8(m, event);
    putU8(m, uint32_t(arguments.size()));
    for (const Bytes &argument : arguments) {
        putU24(m, uint32_t(argument.size()));
        m.insert(m.end(), argument.begin(), argument.end());
    }
    return m;
}
inline Bytes playSound(uint32_t id, const std::string &sound)
{
    Bytes m{29};
    putU24(m, id);
    putStr8(m, sound);
    return m;
}
inline Bytes flagList(const std::vector<std::string> &names)
{
    Bytes m{33};
    putU16(m, uint32_t(names.size()));
    for (const std::string &name : names)
        putStr16(m, name);
    return m;
}
inline Bytes flag(bool set, const std::string &name)
{
    Bytes m{36};
    putU8(m, set ? 1 : 0);
    putStr16(m, name);
    return m;
}
inline Bytes objectTableValue(uint32_t id, const std::string &key, const Bytes &value)
{
    Bytes m{34};
    putU24(m, id);
    putStr8(m, key);
    m.insert(m.end(), value.begin(), value.end());
    return m;
}
inline Bytes npcVariable(uint32_t id, const std::string &name, const Bytes &value)
{
    Bytes m{35};
    putU24(m, id);
    putStr8(m, name);
    m.insert(m.end(), value.begin(), value.end());
    return m;
}
inline Bytes serverTableValue(const std::string &key, const Bytes &value)
{
    Bytes m{37};
    putStr8(m, key);
    m.insert(m.end(), value.begin(), value.end());
    return m;
}

// One chunk of the given payload (records), plain or zlib-compressed.
inline Bytes chunk(const Bytes &payload, bool compressed)
{
    return compressed ? wire::compressedChunk(payload) : wire::plainChunk(payload);
}

// Unpacks whole chunks from the front of `stream` into `records`; bytes of
// an unfinished chunk or record stay for later. False on a broken stream.
inline bool unpack(Bytes &stream, Bytes &payload, std::vector<Bytes> &records)
{
    while (stream.size() >= 4) {
        const uint32_t n = stream[0] | stream[1] << 8 | stream[2] << 16;
        const uint8_t flag = stream[3];
        if (flag == 0) {
            if (stream.size() < n + 4)
                break;
            payload.insert(payload.end(), stream.begin() + 4, stream.begin() + 4 + n);
            stream.erase(stream.begin(), stream.begin() + 4 + n);
        } else if (flag == 1) {
            if (stream.size() < n + 7)
                break;
            const uint32_t m = stream[4] | stream[5] << 8 | stream[6] << 16;
            Bytes inflated(m);
            uLongf size = m;
            if (uncompress(inflated.data(), &size, stream.data() + 7, n) != Z_OK || size != m)
                return false;
            payload.insert(payload.end(), inflated.begin(), inflated.end());
            stream.erase(stream.begin(), stream.begin() + 7 + n);
        } else {
            return false;
        }
    }
    while (payload.size() >= 3) {
        const uint32_t length = payload[0] | payload[1] << 8 | payload[2] << 16;
        if (payload.size() < length + 3)
            break;
        records.emplace_back(payload.begin() + 3, payload.begin() + 3 + length);
        payload.erase(payload.begin(), payload.begin() + 3 + length);
    }
    return true;
}

class GameServer {
public:
    using Reply = std::function<void(GameServer &server, const Bytes &record)>;

    // withFileServer: also listen on the port after the game server's.
    explicit GameServer(bool withFileServer = false)
    {
        for (int attempt = 0; attempt < 50 && m_port == 0; ++attempt) {
            int game = listenOn(0);
            if (game < 0)
                continue;
            const uint16_t port = localPort(game);
            if (withFileServer) {
                int files = port < 65535 ? listenOn(uint16_t(port + 1)) : -1;
                if (files < 0) {
                    ::close(game);
                    continue;
                }
                m_fileListener = files;
            }
            m_listener = game;
            m_port = port;
        }
        m_udp = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = loopback(0);
        ::bind(m_udp, reinterpret_cast<sockaddr *>(&address), sizeof address);
        m_udpPort = localPort(m_udp);
    }

    ~GameServer()
    {
        stop();
        for (int fd : {m_client, m_listener, m_fileClient.load(), m_fileListener, m_udp})
            if (fd >= 0)
                ::close(fd);
    }

    GameServer(const GameServer &) = delete;
    GameServer &operator=(const GameServer &) = delete;

    uint16_t port() const { return m_port; }
    uint16_t udpPort() const { return m_udpPort; }

    // Serves on a thread of its own until stop(): accepts the client, keeps
    // its records and datagrams, and hands each record to `reply`.
    void start(Reply reply = nullptr)
    {
        m_reply = std::move(reply);
        m_running = true;
        m_thread = std::thread([this] { serve(); });
    }
    void stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }

    // The message as one record in one chunk of its own.
    void send(const Bytes &message, bool compressed = false) { sendRaw(chunk(record(message), compressed)); }
    // Bytes as they stand on the wire (queued until the client is there).
    void sendRaw(const Bytes &bytes)
    {
        std::lock_guard lock(m_mutex);
        m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    }
    // Closes the client's connection once what was queued is sent.
    void closeClient()
    {
        std::lock_guard lock(m_mutex);
        m_closeAfterSend = true;
    }

    std::vector<Bytes> records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    std::vector<Bytes> datagrams() const
    {
        std::lock_guard lock(m_mutex);
        return m_datagrams;
    }
    bool fileServerConnected() const { return m_fileClient >= 0; }
    // Whether the client closed its game connection.
    bool clientGone() const { return m_clientGone; }
    // The raw bytes the client sent on the game connection.
    Bytes received() const
    {
        std::lock_guard lock(m_mutex);
        return m_raw;
    }

    // Waits until `done` holds (checked whenever something arrives) or the
    // time runs out.
    bool waitFor(const std::function<bool()> &done, int timeoutMs = TestPatience::kWaitMs)
    {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            lock.unlock();
            const bool result = done();
            lock.lock();
            return result;
        });
    }
    bool waitForRecords(size_t count, int timeoutMs = TestPatience::kWaitMs)
    {
        return waitFor([&] { return records().size() >= count; }, timeoutMs);
    }
    bool waitForDatagrams(size_t count, int timeoutMs = TestPatience::kWaitMs)
    {
        return waitFor([&] { return datagrams().size() >= count; }, timeoutMs);
    }

private:
    static sockaddr_in loopback(uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static int listenOn(uint16_t port)
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(port);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        return fd;
    }
    static uint16_t localPort(int fd)
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        return ntohs(address.sin_port);
    }

    void serve()
    {
        Bytes stream, payload;
        while (m_running) {
            std::vector<pollfd> fds;
            fds.push_back({m_client >= 0 ? m_client : m_listener, POLLIN, 0});
            fds.push_back({m_udp, POLLIN, 0});
            if (m_fileListener >= 0 && m_fileClient < 0)
                fds.push_back({m_fileListener, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 5);

            // The poll's answer for the listener says nothing about the
            // connection just accepted: it is read from the next pass on,
            // so that a client that connects and sends nothing cannot
            // leave this thread blocked in recv.
            const bool accepted = m_client < 0 && (fds[0].revents & POLLIN);
            if (accepted)
                m_client = ::accept(m_listener, nullptr, nullptr);
            if (fds.size() > 2 && (fds[2].revents & POLLIN))
                m_fileClient = ::accept(m_fileListener, nullptr, nullptr);
            if (fds[1].revents & POLLIN) {
                uint8_t datagram[2048];
                const ssize_t n = ::recv(m_udp, datagram, sizeof datagram, 0);
                if (n >= 0) {
                    std::lock_guard lock(m_mutex);
                    m_datagrams.emplace_back(datagram, datagram + n);
                }
                m_arrived.notify_all();
            }
            if (!accepted && m_client >= 0 && (fds[0].revents & (POLLIN | POLLHUP))) {
                uint8_t buffer[65536];
                const ssize_t n = ::recv(m_client, buffer, sizeof buffer, 0);
                if (n > 0) {
                    std::vector<Bytes> records;
                    {
                        std::lock_guard lock(m_mutex);
                        m_raw.insert(m_raw.end(), buffer, buffer + n);
                    }
                    stream.insert(stream.end(), buffer, buffer + n);
                    unpack(stream, payload, records);
                    for (const Bytes &r : records) {
                        {
                            std::lock_guard lock(m_mutex);
                            m_records.push_back(r);
                        }
                        if (m_reply)
                            m_reply(*this, r);
                    }
                    m_arrived.notify_all();
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // The client went: wait for the next one.
                    ::close(m_client);
                    m_client = -1;
                    stream.clear();
                    payload.clear();
                    m_clientGone = true;
                    m_arrived.notify_all();
                }
            }
            flushOut();
        }
    }

    void flushOut()
    {
        if (m_client < 0)
            return;
        std::lock_guard lock(m_mutex);
        while (!m_out.empty()) {
            const ssize_t n = ::send(m_client, m_out.data(), m_out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                break;
            m_out.erase(m_out.begin(), m_out.begin() + n);
        }
        if (m_out.empty() && m_closeAfterSend) {
            ::shutdown(m_client, SHUT_RDWR);
            m_closeAfterSend = false;
        }
    }

    int m_listener = -1;
    int m_fileListener = -1;
    int m_client = -1;
    std::atomic<int> m_fileClient{-1};
    int m_udp = -1;
    uint16_t m_port = 0;
    uint16_t m_udpPort = 0;
    Reply m_reply;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_clientGone{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    Bytes m_out;
    bool m_closeAfterSend = false;
    std::vector<Bytes> m_records;
    std::vector<Bytes> m_datagrams;
    Bytes m_raw;
};

// The greeting a client opens its connection with.
inline const Bytes kClientGreeting = {'Y', 'Z', 'O', 'W', 'I', '9', '6', '3', '8', '7'};

// The reply of a server that lets a client in: its key (with CRC 0) for
// the greeting, an empty client script when asked, and `afterLogin` (the
// spawn among them) once the login arrives.
inline GameServer::Reply admittingServer(const std::string &key, std::vector<Bytes> afterLogin)
{
    return [key, afterLogin = std::move(afterLogin)](GameServer &s, const Bytes &record) {
        if (record == kClientGreeting) {
            s.send(serverKey(key, 0));
        } else if (record == Bytes{1}) {
            s.send(clientScript({}));
        } else if (!record.empty() && record[0] == 0) {
            for (const Bytes &message : afterLogin)
                s.send(message, message.size() > 2000);
        }
    };
}

}  // namespace TestServer
