// A player as every client sees it: the entity of kind 1. The client makes
// a plain Player for every other player the server announces (a remote
// player) and a local player class, derived from this one, for the user.
//
// A remote player is moved by the server (timed moves of its position
// messages), runs its timers and tick handlers, blinks while hurt and
// draws its gani with its nickname and chat. The actions (jump, grab,
// lift, throw, slash, pull, push, touch) and the player's own property
// encodings are added by the derived and action code through the virtual
// operations declared here.
//
// Ownership: the engine owns the player from its registration. The player
// owns its client table, its gani playback and its two script values; its
// script object outlives it only as an empty shell (its native part is
// cleared first when the player goes).
// Main thread only.
#pragma once

#include "core/ani/ani_instance.h"
#include "core/util/byte_buffer.h"
#include "engine/movable/advanced_level_object.h"
#include "engine/script/script_value.h"
#include "engine/tables/table_callbacks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OrvikOnline {

class ScriptableLevelObject;

enum PlayerStatusFlags : uint32_t {
    PLAYER_STATUS_MOVED = 1,         // the local player's movement is to be sent
    PLAYER_STATUS_LOCAL = 2,         // the user's own player
    PLAYER_STATUS_SHOW_NICK = 0x20,  // the nickname is drawn
};

// value, name, the gani each action shows by default
#define ORVIK_PLAYER_ACTIONS(X)          \
    X(0, IDLE, "idle.gani")              \
    X(1, WALK, "walk.gani")              \
    X(2, SLICE, "sword.gani")            \
    X(3, PULL, "pull.gani")              \
    X(4, PUSH, "push.gani")              \
    X(5, JUMP, "jump.gani")              \
    X(6, SWIM, "swim.gani")              \
    X(7, GRAB, "grab.gani")              \
    X(8, SIT, "sit.gani")                \
    X(9, LIFT, "lift.gani")              \
    X(10, CARRY, "carry.gani")           \
    X(11, CARRYSTILL, "carrystill.gani") \
    X(12, HURT, "hurt.gani")             \
    X(13, SHOOT, "shoot.gani")           \
    X(14, SWIM_LAVA, "lava.gani")        \
    X(15, BED, "sleep.gani")             \
    X(16, DIE, "dead.gani")

enum PlayerAction : int32_t {
#define ORVIK_PLAYER_ACTION_ID(value, name, gani) ACTION_##name = value,
    ORVIK_PLAYER_ACTIONS(ORVIK_PLAYER_ACTION_ID)
#undef ORVIK_PLAYER_ACTION_ID
};

// The default gani of each action, indexed by the action.
inline constexpr const char *defaultActionAnis[] = {
#define ORVIK_PLAYER_ACTION_GANI(value, name, gani) gani,
    ORVIK_PLAYER_ACTIONS(ORVIK_PLAYER_ACTION_GANI)
#undef ORVIK_PLAYER_ACTION_GANI
};

class Player : public AdvancedLevelObject, public IClientTableHost {
public:
    using TickHandler = void (Player::*)(double);

    static constexpr int32_t kSize = 32;
    static constexpr int32_t kHideNickTimerMs = 5000;
    static constexpr int32_t kAiTimerMs = 2000;
    // Palette entries 0..5 of the body image: (unused), sleeves, shirt,
    // skin, belt, shoes.
    static constexpr uint32_t kDefaultBodyColours[6] = {0x000000FF, 0xFF0000FF, 0xFFFFFFFF,
                                                        0xFFAD6BFF, 0x0000FFFF, 0xCE1829FF};

    // level may be null. Needs the engine (its resources and script engine).
    Player(Level *level, double x, double y);
    ~Player() override;

    // --- The player's own operations ---
    virtual void setUsername(const HashedString &name) { m_username = name; }
    // While "FROZEN" runs, in a jump, dead, or in a tween.
    virtual bool isFrozen() const;
    virtual void freeze(uint32_t ms);
    // False when it is the current action; else shows its gani, stores it,
    // and stops the player when it dies.
    virtual bool setAction(int32_t action);
    virtual int32_t getAction() const { return m_action; }
    virtual void setNickname(const std::string &nickname) { m_nickname = nickname; }
    virtual const std::string &getNickname() const { return m_nickname; }
    virtual void stand();
    // The HEAD attribute, marked changed.
    virtual void setHeadImage(const HashedString &image);
    // Shows the action's gani; nothing for a plain player.
    virtual bool applyActionAni(int32_t) { return false; }
    virtual bool loadFromFile(const std::string &) { return false; }
    virtual bool saveToFile(const std::string &) { return false; }
    // Only the local player has a connection to send on.
    virtual void sendPacket(const ByteBuffer &, bool) {}

    // --- Flags and weapons: a plain (remote) player keeps none; the local
    // player's classes hold them (player_client_server.h) ---
    // Flags are keyed by the hashString of their name.
    virtual void setFlag(uint32_t, const std::string &) {}
    virtual void unsetFlag(uint32_t) {}
    virtual bool isFlagSet(uint32_t) const { return false; }
    virtual void fireSelectedWeapon() { fireWeapon(getSelectedWeapon()); }
    // Whether a held weapon's class has that name (compared by hash).
    virtual bool hasWeapon(const HashedString &) const { return false; }
    // The weapon's place in the list; -1 when the player keeps no weapons.
    virtual int32_t addWeapon(ScriptableLevelObject *) { return -1; }
    virtual void removeWeapon(ScriptableLevelObject *) {}
    // A new weapon of that class, registered and held; null when none is made.
    virtual ScriptableLevelObject *addWeaponByClass(const HashedString &) { return nullptr; }
    virtual void setSelectedWeapon(int32_t) {}
    virtual int32_t getSelectedWeapon() const { return 0; }
    virtual void fireWeapon(int32_t) {}
    virtual int32_t getWeaponCount() const { return 0; }
    // Null for an index outside the list.
    virtual ScriptableLevelObject *getWeapon(int32_t) const { return nullptr; }

    // --- Property codec (player_properties.cpp) ---
    // [u8 id][value] for every changed property the player encodes, then
    // the changes are forgotten. Empty (and nothing forgotten) without
    // changes.
    virtual ByteBuffer writeChangedProperties();
    // The value of one property as writeProperty writes it (no id byte).
    virtual ByteBuffer makePropertyPacket(int32_t id);
    // The player's own encodings (status, nickname, action, gani, chat,
    // body colours, sync byte); every other id goes to the base codec.
    bool writeProperty(int32_t id, ByteBuffer &buffer) override;
    bool readProperty(int32_t id, ByteBuffer &buffer) override;
    std::optional<uint32_t> propertyValueLength(int32_t id, const uint8_t *bytes, uint32_t available) const override;

    // --- Actions (player_actions.cpp) ---
    // Over the edge of a jump tile ahead (tile layer 0) when the landing
    // place is free; the flight is the tick handler updateJump.
    virtual bool jump();
    // Lifts a liftable object ahead, else takes the grab pose against what
    // blocks the way; false with nothing ahead to hold on to.
    virtual bool grab();
    // Starts carrying the object (a carried one is thrown first).
    virtual void lift(AdvancedLevelObject *object);
    // A sword slash; its hits are the tick handler updateSlash.
    virtual void slay();
    // A grab becomes a pull.
    virtual void pull();
    // Tells the objects the player moves into that it touches them (each
    // at most every 100 ms).
    virtual void touchObjects(double dt);
    // The gani of each action, for the players that keep one (null here).
    virtual vez_Variable getAnis() const { return vez_MakeNull(); }
    virtual void setAnis(const vez_Variable &) {}
    // Throws the carried object from (x, y) in direction dir; false when
    // nothing is carried or the player has no level.
    virtual bool throwCarriedFrom(double x, double y, int32_t dir);
    // Throws the carried object from where it is, in the player's direction.
    void throwCarried();
    // Pushes the object ahead one tile; false when nothing pushable is
    // ahead or its way is blocked.
    bool pushObjectAhead();
    // The knock-back of a hit; a hurt player drops what it carries.
    bool hurt(double dx, double dy, double power) override;
    // Places the carried object on its lift arc or on the head.
    virtual void updateCarriedPlacement(double dt);
    // The one-pixel strip along the side the player faces (empty for a
    // direction outside 0..3).
    Rectangle getFrontEdge() const;
    // The sword's rectangle, snapped to the tile grid; false (out untouched)
    // for a direction outside 0..3.
    bool getSlashRect(Rectangle &out) const;
    // Tick handlers of the jump flight and of the slash hits.
    void updateJump(double dt);
    void updateSlash(double dt);

    // --- Tick handlers: extra per-tick work, run in order by update ---
    // Appends `handler` unless it is in the list already.
    void addTickHandler(TickHandler handler);
    void removeTickHandler(TickHandler handler);
    size_t tickHandlerCount() const { return m_tickHandlers.size(); }

    // --- Entity and movable-object operations ---
    int32_t getKind() const override { return ENTITY_KIND_PLAYER; }
    // Not while carried, flying, hurt or dead; else when solid.
    bool isBlocking() const override;
    void onActivated() override { onEnterLevel(); }
    bool onTimer(const HashedString &name) override;
    void draw(DrawQueue &queue, const IRectangle &view, double x, double y, double depth) override;
    void drawLabels(DrawQueue &queue, const IRectangle &view, double x, double y) override;
    // A hurt player blinks: its body shows on odd halves of the game-cycle
    // count only (its shadow always).
    bool isBodyShown() const;
    // The remote player's tick; false (sleep) without a level.
    bool update(double dt) override;
    void updateAni(double dt) override { m_ani.update(dt); }
    void releaseResources() override { m_ani.releaseResources(); }
    void onLeaveLevel() override { m_jumpHeight = 0; }
    void onEnterLevel() override;
    bool onWasHit(const IRectangle &, AbstractLevelEntity *, double) override { return true; }
    AniInstance *getAniInstance() override { return &m_ani; }
    // Indexes 0..5; others are ignored.
    void setColour(int32_t index, uint32_t rgba) override;
    void applyColours() override;
    // action -1, then the gani; true when it changed.
    bool setAni(const HashedString &spec) override;
    UserTable *getClientTable() override { return m_clientTable.get(); }
    void onClientTableChanged(vez_Context *, const vez_Variable &, const vez_Variable &) override {}

    // --- State ---
    const HashedString &username() const { return m_username; }
    uint32_t statusFlags() const { return m_statusFlags; }
    void setStatusFlags(uint32_t bits) { m_statusFlags |= bits; }
    void clearStatusFlags(uint32_t bits) { m_statusFlags &= ~bits; }
    uint32_t underTile() const { return m_underTile; }
    double jumpHeight() const { return m_jumpHeight; }
    void startJumpState(double height, int32_t dir, double startX, double startY);
    double liftAngle() const { return m_liftAngle; }
    void setLiftAngle(double angle) { m_liftAngle = angle; }
    uint32_t bodyColour(int index) const { return m_bodyColours[index]; }
    uint8_t syncByte() const { return m_syncByte; }
    void setSyncByte(uint8_t value) { m_syncByte = value; }
    const vez_Variable &scriptObject() const { return m_scriptObject.get(); }
    const vez_Variable &scriptVariables() const { return m_scriptVariables.get(); }

    // Set by the script bindings: makes the player's "Player" script
    // object, and lets it go (clearing its native part) when the player
    // goes.
    static ScriptValue (*makeScriptObject)(Player &player);
    static void (*detachScriptObject)(Player &player);

protected:
    // Runs the tick handlers in list order; a handler may take itself (or
    // another) off the list while it runs.
    void runTickHandlers(double dt);
    // Stores the action without showing its gani.
    void storeAction(int32_t action) { m_action = action; }
    void setUnderTile(uint32_t cell) { m_underTile = cell; }

private:
    HashedString m_username;
    std::string m_nickname;
    AniInstance m_ani;
    int32_t m_action = ACTION_IDLE;
    uint32_t m_underTile = 0;
    uint32_t m_statusFlags = PLAYER_STATUS_SHOW_NICK;
    double m_jumpHeight = 0;
    double m_liftAngle = 0;
    uint32_t m_bodyColours[6];
    uint8_t m_syncByte = 0;
    int32_t m_jumpDir = 0;
    double m_jumpStartX = 0;
    double m_jumpStartY = 0;
    std::unique_ptr<UserTable> m_clientTable;
    std::vector<TickHandler> m_tickHandlers;
    ScriptValue m_scriptObject;
    ScriptValue m_scriptVariables;
};

}  // namespace OrvikOnline
