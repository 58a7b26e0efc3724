// The game-state core shared by online and offline play, and base of the
// application object OrvikClient. There is one engine in the process, made
// at start and never destroyed while the game runs; every part reaches it
// through OrvikEngine::current(). What only the client can do (the camera,
// drawing from the sprite sheet, showing a sign, knowing the local player)
// the engine asks for through virtual hooks that the client implements.
//
// What it owns, in construction order: the resource manager (its loader
// thread starts with the engine), the id pools and entity registries, the
// script engine (root context), the server user table, the CRC-32 table;
// and, empty at first, the level and world-map registries, the context
// pool, the game-event handlers and the sound queue. The running program
// never destroys the engine; when one is destroyed (tests), it deletes its
// entities, then its levels and world maps, while the script engine and
// the resource manager they use still exist.
//
// Contract:
// - Entities (orvik_engine_entities.cpp, orvik_engine_tick.cpp): an entity
//   given to addEntity belongs to the engine; it is deleted only by
//   flushRemovedEntities after removeEntity (or by addEntity itself when no
//   local id is free). An entity is on the wake queue exactly when
//   ENTITY_QUEUED is set, on the added list exactly while it waits for
//   deferred activation, and on the active list at most once. Only the
//   active list is walked by the tick. Entities that are not registered yet
//   are never put on a list.
// - Script calls (engine/script/): the caller takes a context, pushes the
//   function (and this) and the arguments, and calls; the call gives the
//   context back, or keeps it on the running list while it is paused, so
//   the caller must not use it afterwards. The root context is never
//   handed out; pooled contexts come back with an empty stack; at most 10
//   idle contexts are kept.
// - Levels and world maps are created by the engine and stay registered for
//   its life, keyed by the hash of their name alone (one hash, one entry).
//   The registry operations are defined with the level and world-map code;
//   level_membership.cpp is where entities meet their level.
// - The script engine runs with the untrusted-code setting on: scripts
//   reach no native module, command, outside file or process exit.
// - Time: the clock given to the constructor (SDL's millisecond tick
//   counter by default) drives the sound queue and the resource cache.
// Main thread only; the only lock taken is the resource manager's, during
// the tick's cache expiry.
#pragma once

#include "core/resource/resource_manager.h"
#include "core/resource/resource_ref.h"
#include "core/util/hashed_string.h"
#include "core/util/rectangle.h"
#include "engine/core/id_pool.h"
#include "engine/core/opaque_owner.h"
#include "engine/script/game_events.h"
#include "engine/script/reentry_guard.h"
#include "engine/script/script_value.h"
#include "engine/tables/table_callbacks.h"
#include "vezudozu/vezudozu.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace OrvikOnline {

class AbstractLevelEntity;
class ByteBuffer;
class Connection;
class DrawQueue;
class Level;
class NpcClass;
class NpcClassRegistry;
class Overworld;
class ScriptBindingState;
class Sound;
class UserTable;

class OrvikEngine : public IServerTableHost {
public:
    using Clock = ResourceManager::Clock;

    // Idle contexts kept for reuse.
    static constexpr size_t CONTEXT_POOL_LIMIT = 10;
    // Script calls the engine makes while scripts it called still run
    // (an event handler calling a native that fires another event, ...).
    // Deeper calls are refused, so that scripts that call each other
    // through natives without end cannot overflow the native stack.
    static constexpr int32_t MAX_NESTED_SCRIPT_CALLS = int32_t(ScriptReentryGuard::MAX_DEPTH);
    // Live script objects above which the tick first collects garbage.
    static constexpr double INITIAL_GC_THRESHOLD = 5000.0;
    // A queued sound whose file has not loaded by then is dropped.
    static constexpr uint64_t SOUND_QUEUE_TIMEOUT_MS = 5000;
    // Distance (pixels) at which a positional sound is silent.
    static constexpr double SOUND_SILENT_DISTANCE = 3000.0;

    // `localIdLimit` bounds the local ids (tests exhaust a small pool).
    explicit OrvikEngine(Clock clock = nullptr, int32_t localIdLimit = IdPool::DEFAULT_LIMIT);
    ~OrvikEngine() override;
    OrvikEngine(const OrvikEngine &) = delete;
    OrvikEngine &operator=(const OrvikEngine &) = delete;

    // The engine of the process (the most recently constructed one that
    // still exists), or null.
    static OrvikEngine *current();

    // --- Hooks: the engine's own behaviour; the client overrides them ---
    // The application's main function.
    virtual int run(int argc, char **argv) = 0;
    // The camera rectangle; the engine alone has an empty one at (0, 0).
    virtual const IRectangle &getViewRect();
    // The draw queue of the frame being drawn, which the NPC script methods
    // draw and drawDefault queue into; the engine alone has none (null).
    virtual DrawQueue *scriptDrawQueue() { return nullptr; }
    // A level has finished loading (before its NPCs spawn).
    virtual void onLevelLoaded(Level *level);
    virtual void showSignText(AbstractLevelEntity *player, int32_t signIndex, const std::string &text);
    // Part of the client's sprite sheet at (x, y).
    virtual void drawSpritePart(DrawQueue &queue, const IRectangle &view, double x, double y, int32_t sourceX,
                                int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, double depth);
    virtual void drawShadow(DrawQueue &queue, const IRectangle &view, double x, double y, int32_t size,
                            double depth);
    // A chat text above an object.
    virtual void drawWrappedText(DrawQueue &queue, const IRectangle &view, const std::string &text, double x,
                                 double y, double depth);
    virtual void drawOutlinedText(DrawQueue &queue, const std::string &text, double x, double y, double depth,
                                  bool shadow, bool outline);
    // The local player; null until one exists.
    virtual AbstractLevelEntity *getLocalPlayer();
    // Queues a message on a game-server connection. The engine does not
    // know the network code: the local player's send operation comes here
    // with its connection, and the client sends (reliably, or unreliably
    // when asked). The engine alone drops the message.
    virtual void sendOnConnection(Connection &connection, const ByteBuffer &message, bool unreliable);
    // Every non-silent write to the server table (the client ignores them).
    void onServerTableChanged(const vez_Variable &key, const vez_Variable &value) override = 0;

    // --- Authority ---
    // Levels and classes come from disk, network ids are handed out here
    // and the server side of scripts runs here: true exactly offline.
    bool hasLocalAuthority() const { return m_isServer || m_isOffline; }
    bool isOffline() const { return m_isOffline; }
    void setOffline(bool offline = true) { m_isOffline = offline; }
    bool isServer() const { return m_isServer; }
    void setServer(bool server) { m_isServer = server; }

    // --- Entity registry and lifecycle ---
    // Registers the entity (the engine owns it from now on) and activates it
    // now or, deferred, in the next tick. False when no local id is free:
    // the entity has then been deleted.
    bool addEntity(std::unique_ptr<AbstractLevelEntity> entity, bool deferActivation);
    // Marks it removed (onRemoved is called) and takes it out of the
    // network-id map and its level; the next removal pass deletes it.
    void removeEntity(AbstractLevelEntity *entity);
    // Updated from the next tick on. An entity not registered yet only
    // gets ENTITY_ACTIVE, and is queued by its activation.
    void wakeEntity(AbstractLevelEntity *entity);
    AbstractLevelEntity *findEntityById(int32_t localId) const;
    AbstractLevelEntity *findEntityByNetworkId(int32_t networkId) const;
    // The entity with that network id when it is a scripted NPC.
    AbstractLevelEntity *findNpcByNetworkId(int32_t networkId) const;
    size_t entityCount() const { return m_entitiesById.size(); }

    // --- The tick (orvik_engine_tick.cpp) ---
    // One game tick; step = frame time in units of 50 ms.
    void tick(double step);
    // Deletes every removed entity (after the tick).
    void flushRemovedEntities();
    double gameCycles() const { return m_gameCycles; }
    double gcThreshold() const { return m_gcThreshold; }

    // --- Positional sound (orvik_engine_sound.cpp) ---
    // Plays the sound for its distance from the view's centre, or queues it
    // (holding its own reference) until it has loaded; nothing when it is in
    // another world than the local player, or when there is no local player
    // in a level. The caller keeps its reference.
    void playSound(Sound *sound, Level *level, double x, double y);
    void playSoundByName(const HashedString &name, Level *level, double x, double y);
    // Starts the sound (when it has decoded) with volume (1 - distance) x 128.
    void playSoundAtDistance(Sound *sound, double distance);
    size_t queuedSoundCount() const { return m_soundQueue.size(); }

    // --- Script contexts and calls (engine/script/script_calls.cpp) ---
    vez_Context *scriptEngine() const { return m_scriptEngine.get(); }
    // An idle context (a new fork when none is idle).
    vez_Context *takeScriptContext();
    void returnScriptContext(vez_Context *C);
    // Calls the function below argc arguments on C; true when it returned a
    // value. C is given back (or kept running while paused). Beyond
    // MAX_NESTED_SCRIPT_CALLS nested calls nothing is called: the line
    // "SCRIPT CALL REFUSED: nested too deep" is printed, the script that
    // asked is stopped with an error (ScriptReentryGuard) and C given back.
    bool callScript(vez_Context *C, int argc);
    // The same with a this value between the function and the arguments;
    // `thisValue` becomes the context's root this/caller and `clientSide`
    // its script side for the call.
    bool callScriptWithThis(const vez_Variable &thisValue, bool clientSide, vez_Context *C, int argc);
    // Reads, compiles and runs a script file on a pooled context (no this
    // value, server side); a script that pauses stays on the running list.
    // The script engine's status: negative when it did not run (-1: no such
    // file).
    int runScriptFile(const std::string &path);
    // Resumes every paused context once.
    void resumeScriptContexts();
    size_t idleContextCount() const { return m_contextPool.size(); }
    size_t runningContextCount() const { return m_runningContexts.size(); }
    // Bounds native-to-script nesting across every context (each call
    // above and the class and marker runs go through it).
    ScriptReentryGuard &scriptReentry() { return m_scriptReentry; }

    // --- Game events ---
    // Calls the event's handler with the arguments (the caller keeps its
    // references); false when no script function is registered.
    bool fireGameEvent(int32_t id, int32_t argc, const vez_Variable *argv);
    bool hasGameEventHandler(int32_t id) const { return m_gameEventHandlers.count(id) != 0; }
    // Replaces the handler (null removes it) and hands back the previous
    // one (null for none).
    ScriptValue setGameEventHandler(int32_t id, const vez_Variable &handler);

    // --- Tables ---
    UserTable &serverTable() { return *m_serverTable; }

    // --- Script interface (defined by the script bindings, orvik_bindings) ---
    // Publishes the script types, user tables, JSON functions, time globals,
    // constants, the global `server`, the engine's script functions and the
    // standard libraries string, fmt, re and math. Once, at start-up.
    void initScripting();
    // The bindings' state of this engine (script-added methods), made on
    // first use; it goes before the script engine.
    ScriptBindingState &scriptBindings();

    // --- Levels and world maps ---
    // Defined with the level code (getLevel, requestLevelLoad) and the
    // world-map code (getOverworld), which own the classes they make;
    // entries go into m_levels and m_overworlds under the name's hash.
    //
    // getLevel: the registered level (after requestLevelLoad on it), else a
    // new Level at (0, 0) registered under the name; without `load` it stays
    // new (state 0). With `load`, the path (or, when empty, the file found
    // by ResourceManager::locateFile, or "") is printed as "PATH: %s\n",
    // stored and read; a level that reads (state 3) is handed to
    // onLevelLoaded, spawns its file's NPCs and becomes active (state 4);
    // one that fails stays registered in state 1 and is never read again.
    // Never null.
    Level *getLevel(const HashedString &name, const std::string &path, bool load);
    // With local authority only: a new level (state 0) is looked up and
    // read; a loaded one (state 3) goes to onLevelLoaded, spawns its NPCs
    // and becomes active. Failed and active levels are left alone.
    void requestLevelLoad(Level *level);
    // The registered world map (with or without content), else a new one:
    // its file is found (and the file server asked for a newer copy) or
    // requested from the file server, and read when a path is known. A
    // read that fails unregisters and deletes it and gives null, unless the
    // resource manager still waits for its file for it (then it stays,
    // empty, to be filled on delivery).
    Overworld *getOverworld(const HashedString &name, const std::string &path);
    // The registered level or world map of that name, or null; nothing is
    // made or read.
    Level *findLevel(const HashedString &name) const;
    Overworld *findOverworld(const HashedString &name) const;
    size_t levelCount() const { return m_levels.size(); }
    // The sum of the registered levels' areas (square pixels).
    uint64_t levelArea() const;
    // Reads the world maps whose files the file server delivered since the
    // last call (the loader thread only marks them); the tick calls it.
    void readArrivedOverworlds();

    // --- Level changes and warps (engine/world/level_change.cpp) ---
    // Both refuse (false, nothing changed) an entity that is removed or
    // outside levels; warpEntity also a target level that failed to load.
    //
    // changeEntityLevel: moves the entity out of its level (onLeaveLevel,
    // then out of the level's sets and grid) or out of the set of entities
    // waiting for its level name, into `level` at world (x, y) (then
    // onEnterLevel). With a level, the entities parked under its name are
    // adopted first: each joins the level at the level's position plus the
    // level-local position it was parked with, and is woken. Without a level
    // (online, a level not heard of yet) the entity is parked under `name`
    // with (x, y) kept as level-local. keepIfClose keeps each coordinate
    // that is within 64 pixels of the target; otherwise the position is set
    // outright, ENTITY_WARPED set and a timed move ended. An object the
    // entity carries follows it.
    bool changeEntityLevel(AbstractLevelEntity *entity, const HashedString &name, Level *level, double x, double y,
                           bool keepIfClose);
    // warpEntity: to (x, y) local to the named level, or, for a name ending
    // in ".gmap", to world-map pixels, resolved once to the level under the
    // point (a map whose cell names a ".gmap" again is not followed). The
    // level is read when missing under local authority; online an unknown
    // level parks the entity. Within the entity's own level only the
    // position changes (keepIfClose: within 128 pixels nothing changes).
    bool warpEntity(AbstractLevelEntity *entity, const HashedString &name, double x, double y, bool keepIfClose);
    // The entities parked under a level name (none: empty).
    std::vector<AbstractLevelEntity *> entitiesAwaiting(const HashedString &levelName) const;
    // The entities parked under `name` join `level` (their parked positions
    // are local to it), and are woken; the name's entry goes.
    void adoptEntitiesAwaiting(const HashedString &name, Level *level);

    // --- NPC classes ---
    // Defined with the class code (engine/classes/), which owns the
    // registry; classes live as long as the engine, also those replaced.
    //
    // getNpcClass: the class registered under the name's hash; with local
    // authority a class not held yet is read from its class file and kept,
    // whatever the read gave; without it, null.
    NpcClass *getNpcClass(const HashedString &name);
    // The class made from a piece of inline NPC code of a level file: one
    // per distinct code text.
    NpcClass *getInlineNpcClass(const std::string &code);
    // Stores a class received from the server under its name's hash.
    NpcClass *registerNpcClass(std::unique_ptr<NpcClass> npcClass);
    // The registry itself, made on first use.
    NpcClassRegistry &npcClassRegistry();

    // --- Resources and checksums ---
    ResourceManager &resources() { return m_resources; }
    // CRC-32 (ISO-HDLC, as zlib and PNG) of the bytes in [begin, end).
    uint32_t crc32(const uint8_t *begin, const uint8_t *end) const;
    // The engine's clock, milliseconds.
    uint64_t now() const;

protected:
    struct LevelEntry {
        HashedString name;
        OpaqueOwner<Level> level;
    };
    struct OverworldEntry {
        HashedString name;
        OpaqueOwner<Overworld> overworld;
    };
    struct AwaitingLevel {
        HashedString levelName;
        std::unordered_set<AbstractLevelEntity *> entities;
    };

    // Levels and world maps by name hash; entities placed on a level the
    // engine does not hold yet, by that level's name hash.
    std::unordered_map<uint32_t, LevelEntry> m_levels;
    std::unordered_map<uint32_t, OverworldEntry> m_overworlds;
    std::unordered_map<uint32_t, AwaitingLevel> m_entitiesAwaitingLevel;
    // Made on first use by the class code; goes before the script engine.
    OpaqueOwner<NpcClassRegistry> m_npcClasses{nullptr, nullptr};

private:
    struct QueuedSound {
        ResourceRef<Sound> sound;
        double distance;
        uint64_t expiry;
    };

    void activate(AbstractLevelEntity *entity);
    void queueForWake(AbstractLevelEntity *entity);
    // The level side of registration and removal (level_membership.cpp).
    void enterLevelOnRegistration(AbstractLevelEntity *entity);
    void leaveLevelOnRemoval(AbstractLevelEntity *entity);
    // Whether a sound in `soundLevel` is heard by a player in `playerLevel`.
    static bool inSameWorld(const Level *soundLevel, const Level *playerLevel);
    void playQueuedSounds(uint64_t time);
    void collectGarbageIfDue();
    bool finishCall(vez_Context *C, int results);
    bool callNested(vez_Context *C, int argc, int withThis);

    Clock m_clock;
    uint32_t m_crcTable[256];
    bool m_isServer = false;
    bool m_isOffline = false;

    ResourceManager m_resources;
    IdPool m_localIds;
    IdPool m_networkIds;
    std::unordered_map<int32_t, std::unique_ptr<AbstractLevelEntity>> m_entitiesById;
    std::unordered_map<int32_t, AbstractLevelEntity *> m_entitiesByNetworkId;
    std::deque<AbstractLevelEntity *> m_addedEntities;
    std::deque<AbstractLevelEntity *> m_wakeQueue;
    std::vector<AbstractLevelEntity *> m_activeEntities;
    std::deque<AbstractLevelEntity *> m_removedEntities;
    std::deque<QueuedSound> m_soundQueue;
    double m_gcThreshold = INITIAL_GC_THRESHOLD;
    double m_gameCycles = 0;

    // The script engine outlives everything below that holds its values.
    RootScriptEngine m_scriptEngine;
    std::deque<ScriptContextRef> m_contextPool;
    std::vector<ScriptContextRef> m_runningContexts;
    ScriptReentryGuard m_scriptReentry;
    std::unordered_map<int32_t, ScriptValue> m_gameEventHandlers;
    std::unique_ptr<UserTable> m_serverTable;
    // Holds script values: declared last, so it goes first.
    OpaqueOwner<ScriptBindingState> m_scriptBindings{nullptr, nullptr};
};

} // namespace OrvikOnline
