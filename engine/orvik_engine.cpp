#include "engine/orvik_engine.h"

#include "core/resource/resource_types.h"

namespace OrvikOnline {

OrvikEngine::OrvikEngine()
{
    // The resource manager is a member: its loader thread is running by now.
    registerCoreResourceTypes(m_resources);

    // The script engine is created here, after the resource manager, once
    // it exists (root context, collector threshold, context pool).

    m_resources.setBaseDirectory("./");
    m_resources.addSearchFolder(".");

    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        m_crcTable[i] = c;
    }
}

uint32_t OrvikEngine::crc32(const uint8_t *begin, const uint8_t *end) const
{
    uint32_t c = 0xFFFFFFFFu;
    for (const uint8_t *p = begin; p < end; ++p)
        c = (c >> 8) ^ m_crcTable[(c ^ *p) & 0xFF];
    return ~c;
}

} // namespace OrvikOnline
