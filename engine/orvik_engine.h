// The game-state core shared by online and offline play, and base of the
// application object. There is one engine in the process, made at start
// and never destroyed while the game runs.
//
// So far it owns the resource manager (whose loader thread starts with the
// engine) and the CRC-32 table; the script engine, registries, entity lists
// and the tick join it as they are built.
#pragma once

#include "core/resource/resource_manager.h"

#include <cstdint>

namespace OrvikOnline {

class OrvikEngine {
public:
    OrvikEngine();
    virtual ~OrvikEngine() = default;
    OrvikEngine(const OrvikEngine &) = delete;
    OrvikEngine &operator=(const OrvikEngine &) = delete;

    ResourceManager &resources() { return m_resources; }

    // Levels and classes come from disk and the server side of scripts runs
    // here: true exactly in offline play.
    bool hasLocalAuthority() const { return m_isServer || m_isOffline; }
    bool isOffline() const { return m_isOffline; }
    void setOffline() { m_isOffline = true; }

    // CRC-32 (ISO-HDLC, as zlib and PNG) of the bytes in [begin, end).
    uint32_t crc32(const uint8_t *begin, const uint8_t *end) const;

    double gameCycles() const { return m_gameCycles; }

private:
    uint32_t m_crcTable[256];
    bool m_isServer = false;
    bool m_isOffline = false;
    ResourceManager m_resources;
    double m_gameCycles = 0;
};

} // namespace OrvikOnline
