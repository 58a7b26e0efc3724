// Construction, destruction, tables and the entity operations of scripted
// NPCs that are neither events, update, drawing nor the property codec.
#include "engine/npc/scriptable_level_object.h"

#include "engine/npc/script_iteration.h"

#include "core/util/key_constants.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/player/player.h"
#include "engine/tables/user_table.h"

namespace OrvikOnline {

namespace {

// The "Npc" type until the script bindings put theirs in place.
const vez_ObjInterface kBareNpcInterface = {"Npc", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr};

// Returns an empty dict owned by the returned ScriptValue.
ScriptValue newDict(vez_Context *root)
{
    vez_Variable dict = vez_MakeNull();
    vez_CreateDict(root, &dict, 0);
    return ScriptValue::adopt(root, dict);
}

// Hashed once at static initialisation; the stat getters below look up these keys.
const uint32_t kCarryPowerHash = hashString(Stats::CARRY_POWER);
const uint32_t kPushPowerHash = hashString(Stats::PUSH_POWER);
const uint32_t kPullPowerHash = hashString(Stats::PULL_POWER);

} // namespace

// Read by each constructor when it makes the script object, so objects made before the bindings
// set theirs keep the bare interface.
const vez_ObjInterface *ScriptableLevelObject::scriptInterface = &kBareNpcInterface;

// Dereferences OrvikEngine::current(), so an engine must exist. The script object carries this NPC
// as its data. Server-side variables exist only with local authority and client-side ones only off
// the server; otherwise they stay null, which sideVars then returns.
ScriptableLevelObject::ScriptableLevelObject(Level *level, double x, double y, int32_t width, int32_t height)
    : AdvancedLevelObject(level, x, y, width, height), m_engine(OrvikEngine::current()), m_nameHash(hashString(""))
{
    setDepthOffset(kDefaultDepthOffset);
    vez_Context *root = m_engine->scriptEngine();
    vez_Variable self = vez_MakeNull();
    vez_NewObject(root, &self, this, scriptInterface, 0);
    m_scriptSelf = ScriptValue::adopt(root, self);
    if (m_engine->hasLocalAuthority())
        m_serverVars = newDict(root);
    if (!m_engine->isServer())
        m_clientVars = newDict(root);
}

ScriptableLevelObject::ScriptableLevelObject(Level *level, double x, double y, int32_t width, int32_t height,
                                             NpcClass *npcClass)
    : ScriptableLevelObject(level, x, y, width, height)
{
    // The class use is stored even when the class is null; the image setup below is skipped then.
    m_npcClass = NpcClassUse(npcClass);
    if (!npcClass)
        return;
    setImageName(npcClass->image());
    m_imagePartEnabled = npcClass->hasImageShape();
    if (m_imagePartEnabled)
        for (int i = 0; i < 4; ++i)
            m_imagePart[i] = npcClass->imageShape()[i];
}

// leaveOwner runs first, so the owner's weapon list loses the NPC before anything is torn down.
// The gani's resources are released before the instance is destroyed.
ScriptableLevelObject::~ScriptableLevelObject()
{
    leaveOwner();
    // Scripts that still hold the object find no NPC behind it.
    if (m_scriptSelf.get().type == VT_OBJECT)
        m_scriptSelf.get().u.o->data = nullptr;
    m_image.reset();
    if (m_aniInstance)
        m_aniInstance->releaseResources();
    m_clientTable.reset();
    m_playerTables.clear();
    m_aniInstance.reset();
    m_anis.reset();
    m_playerTable.reset();
    m_scriptSelf.reset();
    m_serverVars.reset();
    m_clientVars.reset();
    m_constructorArgs.clear();
}

const vez_Variable &ScriptableLevelObject::sideVars(ClassSide side) const
{
    return side == ClassSide::Client ? m_clientVars.get() : m_serverVars.get();
}

void ScriptableLevelObject::setConstructorArgs(const std::vector<vez_Variable> &args)
{
    vez_Context *root = engine().scriptEngine();
    // Each copy is a ScriptValue holding its own reference; the old copies are released first.
    m_constructorArgs.clear();
    for (const vez_Variable &value : args)
        m_constructorArgs.emplace_back(root, value);
}

void ScriptableLevelObject::mergeClientVars(const vez_Variable &dict)
{
    // Does nothing on the server, where there are no client-side variables, or when the value is
    // not an object. Keys already present are overwritten and all others are kept.
    if (m_clientVars.isNull() || dict.type != VT_OBJECT)
        return;
    vez_Context *root = engine().scriptEngine();
    forEachEntry(root, dict, [&](const vez_Variable &key, const vez_Variable &value) {
        vez_SetIndex(root, &m_clientVars.get(), &key, &value, VEZ_ACCESS_INDEX);
    });
}

Image *ScriptableLevelObject::getImage()
{
    // While the resource manager returns null, each call asks again. An empty name always gives
    // null.
    if (!m_image && !m_imageName.empty())
        m_image = engine().resources().get<Image>(HashedString(m_imageName), true);
    return m_image.get();
}

// The old image is dropped, so the next getImage() loads the new name.
void ScriptableLevelObject::setImageName(const std::string &name)
{
    if (m_imageName == name)
        return;
    m_imageName = name;
    m_image.reset();
    markChanged(NETPROP_IMAGE);
}

// Marks the part changed even when the values are the same.
void ScriptableLevelObject::setImagePart(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_imagePart[0] = x;
    m_imagePart[1] = y;
    m_imagePart[2] = width;
    m_imagePart[3] = height;
    m_imagePartEnabled = true;
    markChanged(NETPROP_IMAGE_PART);
}

void ScriptableLevelObject::setName(const std::string &name)
{
    // Not marked changed. The hash is recomputed from the new bytes each time.
    m_name = name;
    m_nameHash = hashBytes(name.data(), name.size());
}

// --- Tables ---

UserTable *ScriptableLevelObject::getPlayerTableOf(AdvancedLevelObject *player)
{
    if (!player)
        return nullptr;
    auto it = m_playerTables.find(player);
    if (it != m_playerTables.end())
        return it->second.get();
    // Knowing the player ties the table to its life: its removal makes
    // this NPC forget it, which deletes the table.
    if (!knownObjects().count(player)) {
        // Calls the base markKnown, skipping this class's override, so no onPlayerKnown fires for
        // a table alone.
        AdvancedLevelObject::markKnown(player);
        m_knownForTable.insert(player);
    }
    // The callback holds this NPC and the player, so table changes reach onPlayerTableChanged.
    auto table = std::make_unique<UserTable>(engine().scriptEngine(),
                                             std::make_unique<PlayerTableCallback>(this, player));
    UserTable *held = table.get();
    m_playerTables.emplace(player, std::move(table));
    return held;
}

void ScriptableLevelObject::onPlayerTableChanged(vez_Context *C, AbstractLevelEntity *player,
                                                 const vez_Variable &key, const vez_Variable &value)
{
    // Only the local player's table is mirrored, and only where client-side variables exist.
    if (player != engine().getLocalPlayer() || m_clientVars.isNull())
        return;
    vez_SetIndex(C, &m_clientVars.get(), &key, &value, VEZ_ACCESS_INDEX);
}

UserTable *ScriptableLevelObject::getClientTable()
{
    if (!m_clientTable)
        m_clientTable = std::make_unique<UserTable>(engine().scriptEngine(), std::make_unique<ClientTableCallback>(this));
    return m_clientTable.get();
}

UserTable *ScriptableLevelObject::getPlayerTable()
{
    // Unlike the client table, this one has no callback.
    if (!m_playerTable)
        m_playerTable = std::make_unique<UserTable>(engine().scriptEngine(), nullptr);
    return m_playerTable.get();
}

std::optional<double> ScriptableLevelObject::markKnown(AdvancedLevelObject *object)
{
    // A player known only for its table meets the NPC for the first time.
    if (m_knownForTable.erase(object))
        AdvancedLevelObject::forgetKnown(object);
    // Because a player known only for its table was forgotten above, its first real contact passes
    // this check and fires onPlayerKnown.
    if (!knownObjects().count(object) && object->getKind() == ENTITY_KIND_PLAYER)
        fireEventBothSides(SCRIPT_EVENT_ON_PLAYER_KNOWN, "onPlayerKnown",
                           {scriptObjectOf(object)});
    return AdvancedLevelObject::markKnown(object);
}

bool ScriptableLevelObject::forgetKnown(AdvancedLevelObject *object)
{
    // Erasing the entry destroys the player's table.
    if (object->getKind() == ENTITY_KIND_PLAYER)
        m_playerTables.erase(object);
    m_knownForTable.erase(object);
    return AdvancedLevelObject::forgetKnown(object);
}

// --- Entity operations ---

void ScriptableLevelObject::setTimer(const HashedString &name, int32_t ms)
{
    AdvancedLevelObject::setTimer(name, ms);
    // An NPC held by a player is not woken; an unowned one is, so its update runs the new timer.
    if (!isOwnedByPlayer())
        engine().wakeEntity(this);
}

void ScriptableLevelObject::onRemoved()
{
    // The destroyed event runs while the NPC is still in the level. The base removal follows, then
    // the weapon leaves its owner.
    onDestroyed();
    AdvancedLevelObject::onRemoved();
    leaveOwner();
}

void ScriptableLevelObject::leaveOwner()
{
    // A weapon that leaves the world is no longer held.
    if (Player *owner = m_owner) {
        // m_owner is cleared before removeWeapon, so any call back into this NPC finds no owner.
        m_owner = nullptr;
        owner->removeWeapon(this);
    }
}

void ScriptableLevelObject::releaseResources()
{
    // The image is loaded again by the next getImage().
    m_image.reset();
    if (m_aniInstance)
        m_aniInstance->releaseResources();
}

void ScriptableLevelObject::setSolid(bool solid)
{
    // The check reads the old state, so it must come before the base call.
    if (solid != isSolid())
        markChanged(NETPROP_STATUS);
    AdvancedLevelObject::setSolid(solid);
}

void ScriptableLevelObject::setVisible(bool visible)
{
    if (visible != isVisible())
        markChanged(NETPROP_STATUS);
    AdvancedLevelObject::setVisible(visible);
}

Level *ScriptableLevelObject::getLevel() const
{
    // A held weapon reports its owner's level, so update, touching and tweens run in the player's
    // level.
    if (m_owner)
        return m_owner->getLevel();
    return AdvancedLevelObject::getLevel();
}

int32_t ScriptableLevelObject::getPushPower() const
{
    // The stat is read as an integer and narrowed to 32 bits.
    return static_cast<int32_t>(getStatInt(kPushPowerHash));
}

int32_t ScriptableLevelObject::getPullPower() const
{
    return static_cast<int32_t>(getStatInt(kPullPowerHash));
}

int32_t ScriptableLevelObject::getCarryPower() const
{
    return static_cast<int32_t>(getStatInt(kCarryPowerHash));
}

AniInstance *ScriptableLevelObject::getAniInstance()
{
    // Made on first use; until then updateAni and drawDefault skip the gani.
    if (!m_aniInstance)
        m_aniInstance = std::make_unique<AniInstance>(engine().resources());
    return m_aniInstance.get();
}

void ScriptableLevelObject::updateAni(double dt)
{
    if (m_aniInstance)
        m_aniInstance->update(dt);
}

const AdvancedLevelObject::LevelSet &ScriptableLevelObject::updateLevelsInRange(bool recompute)
{
    // A held weapon shares its owner's levels in range.
    if (m_owner)
        return m_owner->updateLevelsInRange(recompute);
    return AdvancedLevelObject::updateLevelsInRange(recompute);
}

double ScriptableLevelObject::getDepthOffset() const
{
    // While thrown, the NPC uses the thrown depth offset in place of its usual one.
    return hasFlags(ENTITY_THROWN) ? kThrownDepthOffset : AdvancedLevelObject::getDepthOffset();
}

} // namespace OrvikOnline

namespace OrvikOnline {
namespace {
// Levels turn their NPC records into NPCs through this class.
const bool kSpawnerInstalled = (Level::npcSpawner = &ScriptableLevelObject::spawnLevelNpcs, true);
} // namespace
} // namespace OrvikOnline
