// What one online game holds open: the game-server connection, the client's
// UDP socket and the file-server connection. The application object owns
// one session per game; joining another server (or starting offline) ends
// the old session first, so at most one connection of each kind exists and
// nothing of an earlier game keeps a socket open.
//
// Invariants:
// - `main` exists for the whole session (the connect sequence makes the
//   session only once the game server accepted the TCP connection).
// - `udp` is the socket of the last bind attempt; `udpPort` the port drawn
//   for it (0 when it was left to the system). When no socket could be made
//   it stays invalid, and the server's UDP set-up is not taken: unreliable
//   messages then stay on the game connection.
// - `cacheReady` is set once the server's key named a usable cache folder;
//   nothing is written into the cache before that. The file-server
//   connection waits in `fileServerConnection` until then; from the key on
//   `fileServer` owns it and serves it on its thread (downloads must land
//   in that server's cache, nowhere else).
// - Destroying the session ends the file-server thread (joined) before the
//   connections close and before the file list it reports to goes.
#pragma once

#include "client/net/connection.h"
#include "client/net/file_list_cache.h"
#include "client/net/file_server_client.h"
#include "client/net/socket.h"

#include <cstdint>
#include <memory>
#include <string>

namespace OrvikOnline {

struct NetworkSession {
    std::unique_ptr<Connection> main;
    std::unique_ptr<Connection> fileServerConnection;
    // The server's file list as far as its files arrived (from the key on);
    // declared before the file server, whose thread reports to it.
    std::unique_ptr<FileListCache> fileList;
    std::unique_ptr<FileServerClient> fileServer;
    Socket udp;
    uint16_t udpPort = 0;
    bool udpBound = false;
    bool cacheReady = false;
};

// The client's UDP port for one bind attempt: min + r mod (max - min), the
// remainder taking r's sign (r is never negative), so a maximum below the
// minimum still gives ports from the minimum upwards. Equal bounds give the
// minimum; a result outside 1..65535 gives 0 (the system picks the port).
uint16_t drawUdpPort(int32_t minPort, int32_t maxPort, int r);

}  // namespace OrvikOnline
