// The player with a connection: construction, sending, weapons and flags.
// Damage, death and respawn are in player_health.cpp.
#include "engine/player/player_client_server.h"

#include "engine/classes/npc_class.h"
#include "engine/classes/npc_class_registry.h"
#include "engine/core/orvik_engine.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/tables/user_table.h"

#include <algorithm>
#include <cctype>

namespace OrvikOnline {

PlayerClientServer::PlayerClientServer(Connection *connection, double x, double y)
    : Player(nullptr, x, y), m_connection(connection),
      m_playerTable(std::make_unique<UserTable>(OrvikEngine::current()->scriptEngine(), nullptr))
{
}

PlayerClientServer::~PlayerClientServer()
{
    // The weapons go with their player. While the engine itself is being
    // torn down (no current engine) it deletes them on its own.
    OrvikEngine *engine = OrvikEngine::current();
    for (ScriptableLevelObject *weapon : std::vector<ScriptableLevelObject *>(m_weapons)) {
        weapon->setOwner(nullptr);
        if (engine)
            engine->removeEntity(weapon);
    }
    m_weapons.clear();
    m_playerTable.reset();
}

void PlayerClientServer::sendPacket(const ByteBuffer &message, bool unreliable)
{
    if (m_connection)
        OrvikEngine::current()->sendOnConnection(*m_connection, message, unreliable);
}

void PlayerClientServer::setUsername(const HashedString &name)
{
    Player::setUsername(name);
    std::string lower = name.text();
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    m_lowercaseName = HashedString(lower);
}

int32_t PlayerClientServer::addWeapon(ScriptableLevelObject *weapon)
{
    if (!weapon)
        return -1;
    // Held once, by one player: the owner link is what takes a weapon off
    // the list when it leaves the world.
    auto held = std::find(m_weapons.begin(), m_weapons.end(), weapon);
    if (held != m_weapons.end())
        return int32_t(held - m_weapons.begin());
    if (weapon->owner() && weapon->owner() != this)
        weapon->owner()->removeWeapon(weapon);
    weapon->setOwner(this);
    const int32_t index = int32_t(m_weapons.size());
    weapon->setWeaponIndex(uint32_t(index));
    m_weapons.push_back(weapon);
    return index;
}

ScriptableLevelObject *PlayerClientServer::addWeaponByClass(const HashedString &className)
{
    OrvikEngine &engine = *OrvikEngine::current();
    NpcClass *npcClass = engine.getNpcClass(className);
    // A class whose file could not be read is kept as missing: no class.
    if (!npcClass || isMissingNpcClass(engine, npcClass))
        return nullptr;
    auto weapon = std::make_unique<ScriptableLevelObject>(nullptr, 0.0, 0.0, npcClass->shapeWidth(),
                                                          npcClass->shapeHeight(), npcClass);
    weapon->setFlags(ENTITY_OUTSIDE_LEVELS);
    weapon->setOwner(this);
    weapon->setWeaponName(npcClass->weaponName());
    ScriptableLevelObject *held = weapon.get();
    // A failed registration has deleted the weapon: it is not held.
    if (!engine.addEntity(std::move(weapon), true))
        return nullptr;
    addWeapon(held);
    return held;
}

void PlayerClientServer::removeWeapon(ScriptableLevelObject *weapon)
{
    auto it = std::find(m_weapons.begin(), m_weapons.end(), weapon);
    if (it != m_weapons.end())
        m_weapons.erase(it);
}

ScriptableLevelObject *PlayerClientServer::getWeapon(int32_t index) const
{
    if (index < 0 || index >= int32_t(m_weapons.size()))
        return nullptr;
    return m_weapons[size_t(index)];
}

bool PlayerClientServer::hasWeapon(const HashedString &className) const
{
    return std::any_of(m_weapons.begin(), m_weapons.end(), [&](const ScriptableLevelObject *weapon) {
        return weapon->npcClass() && weapon->npcClass()->name().hash() == className.hash();
    });
}

void PlayerClientServer::fireWeapon(int32_t index)
{
    if (ScriptableLevelObject *weapon = getWeapon(index))
        weapon->fireWeaponFired(this);
}

}  // namespace OrvikOnline
