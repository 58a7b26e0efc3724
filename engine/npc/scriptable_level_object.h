// The scripted NPC of the world, and the object a player holds as a weapon:
// a movable object bound to an NPC class, whose client-side and server-side
// class objects hold its event functions and class members.
//
// Every script call runs one side. The client side always runs; with local
// authority (offline) the server side runs too: events go to both class
// objects (client first), server-side variables exist and server-side
// timers run. Online the server owns the NPC and sends its properties.
//
// The NPC owns its "Npc" script object (the `this` of every class-function
// call), its two variable dicts, its per-player tables, its client and
// player tables and its gani playback. The script object is detached from
// the NPC when the NPC goes: scripts that still hold it find no object.
//
// Per-player tables: one table per player, made on demand. A table never
// outlives its player: the NPC keeps the player among its known objects
// while the table exists (without counting that as a contact for
// onPlayerKnown), so the player's removal makes the NPC forget it, and
// forgetting a player deletes its table.
//
// Main thread only. Made with new, registered with the engine, which owns
// it from then on.
#pragma once

#include "core/ani/ani_instance.h"
#include "core/render/image.h"
#include "core/resource/resource_ref.h"
#include "engine/classes/npc_class.h"
#include "engine/movable/advanced_level_object.h"
#include "engine/script/script_value.h"
#include "engine/tables/table_callbacks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace OrvikOnline {

class OrvikEngine;
class Player;

class ScriptableLevelObject : public AdvancedLevelObject, public IPlayerTableHost, public IClientTableHost {
public:
    // Drawn additively with this colour while its light is on.
    static constexpr uint32_t kLightColour = 0xff780078;
    static constexpr double kDefaultDepthOffset = 0.1;
    static constexpr double kThrownDepthOffset = 0.9;
    // A player that touched the NPC does not touch it again for this long.
    static constexpr int32_t kTouchTimerMs = 200;

    // The "Npc" script type's interface; the script bindings put theirs in
    // place. The default one has no members.
    static const vez_ObjInterface *scriptInterface;

    // Without a class. Registers nothing: the caller registers the object.
    ScriptableLevelObject(Level *level, double x, double y, int32_t width, int32_t height);
    // With a class (may be null): its image and image part.
    ScriptableLevelObject(Level *level, double x, double y, int32_t width, int32_t height, NpcClass *npcClass);
    ~ScriptableLevelObject() override;

    // --- Class, script values ---
    NpcClass *npcClass() const { return m_npcClass.get(); }
    const vez_Variable &scriptSelf() const { return m_scriptSelf.get(); }
    const vez_Variable &serverVars() const { return m_serverVars.get(); }
    const vez_Variable &clientVars() const { return m_clientVars.get(); }
    // The variables of that side (null when they were not made).
    const vez_Variable &sideVars(ClassSide side) const;
    // Replaces the constructor arguments by copies of the values.
    void setConstructorArgs(const std::vector<vez_Variable> &args);
    size_t constructorArgCount() const { return m_constructorArgs.size(); }
    // Sets every key of the dict in the client-side variables.
    void mergeClientVars(const vez_Variable &dict);
    bool fromLevelData() const { return m_fromLevelData; }
    void setFromLevelData(bool fromLevelData) { m_fromLevelData = fromLevelData; }

    // --- Image, gani and look ---
    // The image, asked for on first use; null until the manager has one.
    Image *getImage();
    const std::string &imageName() const { return m_imageName; }
    // Nothing when unchanged; else the new name (the old image is given
    // back), property 47 marked changed.
    void setImageName(const std::string &name);
    void setImagePart(int32_t x, int32_t y, int32_t width, int32_t height);
    bool imagePartEnabled() const { return m_imagePartEnabled; }
    void setImagePartEnabled(bool enabled) { m_imagePartEnabled = enabled; }
    const int32_t *imagePart() const { return m_imagePart; }
    double z() const { return m_z; }
    void setZ(double z) { m_z = z; }
    double propertySyncTime() const { return m_propertySyncTime; }
    void setPropertySyncTime(double ticks) { m_propertySyncTime = ticks; }
    bool lightEnabled() const { return m_lightEnabled; }
    void setLightEnabled(bool on) { m_lightEnabled = on; }
    int32_t shadowSize() const { return m_shadowSize; }
    void setShadowSize(int32_t size) { m_shadowSize = size; }
    bool characterMode() const { return m_characterMode; }
    void setCharacterMode(bool on) { m_characterMode = on; }
    bool canSuspend() const { return m_canSuspend; }
    void setCanSuspend(bool on) { m_canSuspend = on; }
    bool followLinks() const { return m_followLinks; }
    void setFollowLinks(bool on) { m_followLinks = on; }
    const std::string &name() const { return m_name; }
    uint32_t nameHash() const { return m_nameHash; }
    void setName(const std::string &name);
    const std::string &weaponName() const { return m_weaponName; }
    void setWeaponName(const std::string &name) { m_weaponName = name; }
    uint32_t weaponIndex() const { return m_weaponIndex; }
    void setWeaponIndex(uint32_t index) { m_weaponIndex = index; }
    Player *owner() const { return m_owner; }
    void setOwner(Player *owner) { m_owner = owner; }

    // --- Actions and ganis (npc_update.cpp) ---
    int32_t action() const { return m_action; }
    // The action's gani (from the anis array, else the default one), the
    // action stored, property 36 marked changed.
    void setAction(int32_t action);
    // The gani names by action, made on first use from the defaults.
    const vez_Variable &getAnis();
    // Empties the anis array (the same array object) and appends the items.
    void setAnis(const vez_Variable &array);
    void drawDefault(DrawQueue &queue, const IRectangle &view, double x, double y, double depth);

    // --- Tables ---
    // The table of that player (an advanced object), made on first use.
    UserTable *getPlayerTableOf(AdvancedLevelObject *player);
    bool hasPlayerTableOf(AdvancedLevelObject *player) const { return m_playerTables.count(player) != 0; }
    void onPlayerTableChanged(vez_Context *C, AbstractLevelEntity *player, const vez_Variable &key,
                              const vez_Variable &value) override;
    void onClientTableChanged(vez_Context *, const vez_Variable &, const vez_Variable &) override {}

    // --- Class functions and events (npc_events.cpp) ---
    // Calls the side's class function with the arguments; false when there
    // is no class or no such function.
    bool callFunction(ClassSide side, const std::string &name, const std::vector<vez_Variable> &args);
    bool callFunctionByValue(ClassSide side, const vez_Variable &name, const std::vector<vez_Variable> &args);
    bool hasClassFunction(ClassSide side, const vez_Variable &name) const;
    void fireWeaponFired(AbstractLevelEntity *player);
    // Adds the mask bits of the event functions the class object defines.
    void loadEventMask(const vez_Variable &classObject);
    // The timeout of one side only; true when a function was called.
    bool onTimeoutSide(ClassSide side);

    // --- Entity operations ---
    int32_t getKind() const override { return ENTITY_KIND_NPC; }
    void setTimer(const HashedString &name, int32_t ms) override;
    void onRemoved() override;
    void onActivated() override;
    bool onTimer(const HashedString &name) override;
    void draw(DrawQueue &queue, const IRectangle &view, double x, double y, double depth) override;
    bool isNetworked() const override { return !m_fromLevelData; }
    bool update(double dt) override;
    void updateAni(double dt) override;
    void releaseResources() override;
    void onEnterLevel() override { updateLevelsInRange(true); }
    bool onWasExploded(KelvoExplosion *explosion, const IRectangle &area) override;
    bool onCreated() override;
    bool onDestroyed() override;
    bool onPlayerEnters(AbstractLevelEntity *player) override;
    bool onPlayerLeaves(AbstractLevelEntity *player) override;
    bool onPlayerTouchesMe(AbstractLevelEntity *player) override;
    bool onTimeout() override { return onTimeoutSide(ClassSide::Client); }
    bool onWasThrown() override;
    bool onWasHit(const IRectangle &hit, AbstractLevelEntity *attacker, double power) override;
    bool onWasGrabbed(AbstractLevelEntity *player) override;
    bool onWasPelt(AbstractLevelEntity *thrown, AbstractLevelEntity *thrower) override;
    void setSolid(bool solid) override;
    Level *getLevel() const override;
    void setVisible(bool visible) override;
    int32_t getPushPower() const override;
    int32_t getPullPower() const override;
    int32_t getCarryPower() const override;

    // --- Movable-object operations ---
    bool isOwnedByPlayer() const override { return m_owner != nullptr; }
    AniInstance *getAniInstance() override;
    AniInstance *aniInstance() const { return m_aniInstance.get(); }
    bool setAni(const HashedString &spec) override;
    UserTable *getClientTable() override;
    UserTable *getPlayerTable() override;
    bool updateTween(double dt) override;
    const LevelSet &updateLevelsInRange(bool recompute) override;
    std::optional<double> markKnown(AdvancedLevelObject *object) override;
    bool forgetKnown(AdvancedLevelObject *object) override;
    void onThrowLanded(AbstractLevelEntity *) override { onWasThrown(); }
    double getDepthOffset() const override;

    // --- Property codec (npc_properties.cpp) ---
    bool writeProperty(int32_t id, ByteBuffer &buffer) override { return writeProperty(id, buffer, nullptr); }
    bool readProperty(int32_t id, ByteBuffer &buffer) override { return readProperty(id, buffer, false, nullptr); }
    bool writeProperty(int32_t id, ByteBuffer &buffer, AbstractLevelEntity *player);
    bool readProperty(int32_t id, ByteBuffer &buffer, bool skip, AbstractLevelEntity *player);
    std::optional<uint32_t> propertyValueLength(int32_t id, const uint8_t *bytes, uint32_t available) const override;
    void writeSpawnData(AbstractLevelEntity *player, ByteBuffer &buffer) override;
    void writeSyncedProperties(AbstractLevelEntity *player, ByteBuffer &buffer, double since) override;
    void writePropertiesSince(AbstractLevelEntity *player, ByteBuffer &buffer, double since) override;
    void sendChangedProperties() override;

    // Set by the level code: the NPC records of a level become NPCs.
    static bool spawnLevelNpcs(Level &level);
    // A player's "Player" script object (null for anything else, or while
    // the player has none).
    static vez_Variable scriptObjectOf(AbstractLevelEntity *entity);

private:
    // The class object of a side; null without class.
    const vez_Variable &classObject(ClassSide side) const;
    // One side of an event: false when that side has no such function.
    bool fireEvent(ClassSide side, const char *event, const std::vector<vez_Variable> &args);
    // Both sides (server side with local authority) unless the mask lacks
    // the bit or there is no class.
    bool fireEventBothSides(uint32_t bit, const char *event, const std::vector<vez_Variable> &args);
    bool callWithThis(ClassSide side, const vez_Variable &function, const std::vector<vez_Variable> &args);
    void chooseCharacterAction();
    void touchPlayers();
    bool staysActive();
    // A received per-player table: merged into the client-side variables
    // when it reads as a dict.
    void mergeSerializedClientVars(const std::string &serialized);
    OrvikEngine &engine() const { return *m_engine; }
    // A weapon leaves its owner's list (removal or deletion).
    void leaveOwner();

    OrvikEngine *m_engine;
    ScriptValue m_scriptSelf;
    ScriptValue m_serverVars;
    ScriptValue m_clientVars;
    std::unordered_map<AdvancedLevelObject *, std::unique_ptr<UserTable>> m_playerTables;
    // Players the NPC knows only because it holds a table of theirs.
    std::unordered_set<AdvancedLevelObject *> m_knownForTable;
    NpcClassUse m_npcClass;
    std::vector<ScriptValue> m_constructorArgs;
    bool m_fromLevelData = false;
    std::string m_imageName;
    ResourceRef<Image> m_image;
    std::unique_ptr<AniInstance> m_aniInstance;
    double m_z = 0;
    double m_propertySyncTime = 1.0;
    uint32_t m_weaponIndex = 0;
    std::string m_name;
    uint32_t m_nameHash;
    std::string m_weaponName;
    bool m_followLinks = false;
    bool m_imagePartEnabled = false;
    bool m_canSuspend = true;
    bool m_lightEnabled = false;
    int32_t m_shadowSize = -1;
    bool m_characterMode = false;
    int32_t m_action = -1;
    Player *m_owner = nullptr;
    ScriptValue m_anis;
    std::unique_ptr<UserTable> m_playerTable;
    std::unique_ptr<UserTable> m_clientTable;
    int32_t m_imagePart[4] = {};
};

} // namespace OrvikOnline
