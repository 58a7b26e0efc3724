// Which levels are in an object's range and which objects know each other.
#include "engine/movable/advanced_level_object.h"

#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/level/level_world.h"
#include "engine/player/player.h"

#include <cstdio>
#include <vector>

namespace OrvikOnline {

void AdvancedLevelObject::setLevelsInRange(LevelSet levels)
{
    // The new set is in place before anybody is told, so that a handler
    // that asks again sees it and tells nobody twice.
    if (!m_levelsInRange)
        m_levelsInRange = std::make_unique<LevelSet>();
    LevelSet old = std::exchange(*m_levelsInRange, std::move(levels));
    const LevelSet now = *m_levelsInRange;
    for (Level *level : old)
        if (!now.count(level))
            level->notifyEntityLeft(this);
    for (Level *level : now)
        if (!old.count(level))
            level->notifyEntityEntered(this);
}

const AdvancedLevelObject::LevelSet &AdvancedLevelObject::updateLevelsInRange(bool recompute)
{
    Level *level = getLevel();
    if (!level || hasFlags(ENTITY_OUTSIDE_LEVELS | ENTITY_REMOVED)) {
        // Out of every level: each one the object was in range of is told,
        // so that its player count stays right.
        setLevelsInRange({});
        return *m_levelsInRange;
    }
    if (!recompute && m_levelsInRange)
        return *m_levelsInRange;
    LevelSet levels;
    if (LevelWorld *world = level->overworld())
        world->levelGrid().queryIntoSet(getRangeRect(), false, levels, nullptr, 0);
    else
        levels.insert(level);
    setLevelsInRange(std::move(levels));
    return *m_levelsInRange;
}

std::optional<double> AdvancedLevelObject::markKnown(AdvancedLevelObject *object)
{
    const double now = gameCycles();
    auto [it, added] = m_knownObjects.try_emplace(object, now);
    if (added) {
        object->m_knownBy.insert(this);
        return std::nullopt;
    }
    return std::exchange(it->second, now);
}

void AdvancedLevelObject::touchKnown(AdvancedLevelObject *object)
{
    auto it = m_knownObjects.find(object);
    if (it != m_knownObjects.end())
        it->second = gameCycles();
}

bool AdvancedLevelObject::forgetKnown(AdvancedLevelObject *object)
{
    if (!m_knownObjects.erase(object))
        return false;
    object->m_knownBy.erase(this);
    return true;
}

double AdvancedLevelObject::getKnownTime(AdvancedLevelObject *object) const
{
    auto it = m_knownObjects.find(object);
    return it == m_knownObjects.end() ? 0.0 : it->second;
}

void AdvancedLevelObject::sendToKnownPlayers(const ByteBuffer &buffer, bool unreliable)
{
    std::vector<Player *> players;
    for (const auto &[object, time] : m_knownObjects)
        if (object->getKind() == ENTITY_KIND_PLAYER)
            if (auto *player = dynamic_cast<Player *>(object))
                players.push_back(player);
    const bool fromPlayer = getKind() == ENTITY_KIND_PLAYER;
    for (Player *player : players) {
        if (fromPlayer)
            std::printf("Send to known\n");
        player->sendPacket(buffer, unreliable);
    }
}

}  // namespace OrvikOnline
