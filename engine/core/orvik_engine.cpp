#include "engine/core/orvik_engine.h"

#include "core/audio/sound.h"
#include "core/resource/resource_types.h"
#include "engine/tiles/tileset.h"
#include "engine/entity/abstract_level_entity.h"
#include "engine/script/script_memory_budget.h"
#include "engine/tables/user_table.h"

#include <SDL.h>

namespace OrvikOnline {

namespace {

OrvikEngine *g_currentEngine = nullptr;

} // namespace

OrvikEngine::OrvikEngine(Clock clock, int32_t localIdLimit)
    : m_clock(clock ? std::move(clock) : Clock([] { return static_cast<uint64_t>(SDL_GetTicks64()); })),
      m_resources(m_clock), m_localIds(localIdLimit)
{
    // The resource manager is a member: its loader thread is running by now.
    registerCoreResourceTypes(m_resources);
    registerTilesetType(m_resources);

    m_scriptEngine.reset(vez_NewEngine());
    // Every script the engine runs comes from outside the program: level
    // and class files and the game server. Their doors to the process, the
    // shell and outside files stay shut for the life of the engine.
    vez_SetUntrusted(m_scriptEngine.get(), true);
    // Nor may they take all the memory of the machine.
    vez_SetMemoryBudget(m_scriptEngine.get(), SCRIPT_MEMORY_BUDGET);

    m_resources.setBaseDirectory("./");
    m_resources.addSearchFolder(".");

    m_serverTable = std::make_unique<UserTable>(m_scriptEngine.get(), std::make_unique<ServerTableCallback>(this));

    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        m_crcTable[i] = c;
    }
    g_currentEngine = this;
}

OrvikEngine::~OrvikEngine()
{
    if (g_currentEngine == this)
        g_currentEngine = nullptr;

    // Entities and levels hold script values and resources: they go while
    // the script engine and the resource manager still exist. Entities are
    // moved out first, so that a destructor that reaches back into the
    // engine finds empty lists.
    m_addedEntities.clear();
    m_wakeQueue.clear();
    m_activeEntities.clear();
    m_removedEntities.clear();
    m_entitiesByNetworkId.clear();
    m_entitiesAwaitingLevel.clear();
    auto entities = std::move(m_entitiesById);
    m_entitiesById.clear();
    entities.clear();
    m_levels.clear();
    if (!m_overworlds.empty()) {
        // World maps are resources the manager may still hold for the file
        // server or its loader thread: those hands let go before they go.
        m_resources.setFileServerConnection(nullptr);
        while (!m_resources.loaderIdle())
            SDL_Delay(1);
    }
    m_overworlds.clear();
    m_npcClasses.reset();

    m_soundQueue.clear();

    m_serverTable.reset();
    m_gameEventHandlers.clear();
    m_runningContexts.clear();
    m_contextPool.clear();
}

OrvikEngine *OrvikEngine::current()
{
    return g_currentEngine;
}

const IRectangle &OrvikEngine::getViewRect()
{
    static const Rectangle empty;
    return empty;
}

void OrvikEngine::onLevelLoaded(Level *) {}

void OrvikEngine::showSignText(AbstractLevelEntity *, int32_t, const std::string &) {}

void OrvikEngine::drawSpritePart(DrawQueue &, const IRectangle &, double, double, int32_t, int32_t, int32_t,
                                 int32_t, double)
{
}

void OrvikEngine::drawShadow(DrawQueue &, const IRectangle &, double, double, int32_t, double) {}

void OrvikEngine::drawWrappedText(DrawQueue &, const IRectangle &, const std::string &, double, double, double) {}

void OrvikEngine::drawOutlinedText(DrawQueue &, const std::string &, double, double, double, bool, bool) {}

AbstractLevelEntity *OrvikEngine::getLocalPlayer()
{
    return nullptr;
}

void OrvikEngine::sendOnConnection(Connection &, const ByteBuffer &, bool)
{
}

uint32_t OrvikEngine::crc32(const uint8_t *begin, const uint8_t *end) const
{
    uint32_t c = 0xFFFFFFFFu;
    for (const uint8_t *p = begin; p < end; ++p)
        c = (c >> 8) ^ m_crcTable[(c ^ *p) & 0xFF];
    return ~c;
}

uint64_t OrvikEngine::now() const
{
    return m_clock();
}

} // namespace OrvikOnline
