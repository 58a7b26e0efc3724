// The events of scripted NPCs, their timers and calls of class functions.
//
// An event is a function of a class object under the event's name. A hook
// checks the event mask (filled from the class objects at activation) and
// calls the client side, then, with local authority, the server side, each
// on a pooled context with the NPC's script object as `this`.
#include "engine/npc/scriptable_level_object.h"

#include "engine/core/orvik_engine.h"
#include "engine/npc/script_iteration.h"
#include "engine/player/player.h"

#include <cstring>

namespace OrvikOnline {

namespace {

// Timers set by setTimer without a name, per side.
const HashedString kClientTimeout("_clienttimeout");
const HashedString kServerTimeout("_servertimeout");

// obj[name] as a property, with a reference (null when missing).
ScriptValue classMember(vez_Context *root, const vez_Variable &object, const vez_Variable &key)
{
    vez_Variable out = vez_MakeNull();
    if (object.type == VT_NULL || vez_GetIndexQuiet(root, &object, &key, &out, 1) <= 0)
        return ScriptValue();
    return ScriptValue::adopt(root, out);
}

ScriptValue makeString(vez_Context *root, const char *text, size_t length)
{
    vez_Variable key = vez_MakeNull();
    vez_MakeString(root, &key, text, static_cast<uint32_t>(length));
    return ScriptValue::adopt(root, key);
}

vez_Variable real(double value)
{
    return vez_MakeReal(value);
}

} // namespace

// Gives the script object of a player entity. It gives null for a null entity, for any other kind,
// or for an entity that reports the player kind but is not a Player. The event hooks pass this as
// their player argument, so scripts see null wherever no player is involved.
vez_Variable ScriptableLevelObject::scriptObjectOf(AbstractLevelEntity *entity)
{
    if (entity && entity->getKind() == ENTITY_KIND_PLAYER)
        if (auto *player = dynamic_cast<Player *>(entity))
            return player->scriptObject();
    return vez_MakeNull();
}

// Gives the client or server class object of the NPC's class. Without a class it gives a
// function-local static null, so the reference stays valid after the call returns.
const vez_Variable &ScriptableLevelObject::classObject(ClassSide side) const
{
    static const vez_Variable null = vez_MakeNull();
    return m_npcClass ? m_npcClass->classObject(side) : null;
}

// Pushes the function, then the NPC's script object as `this`, then each argument in order, onto a
// context taken from the engine's pool. callScriptWithThis gets only the argument count, not
// counting the function and `this`, plus whether this is the client side.
bool ScriptableLevelObject::callWithThis(ClassSide side, const vez_Variable &function,
                                         const std::vector<vez_Variable> &args)
{
    vez_Context *C = engine().takeScriptContext();
    vez_PushVariable(C, &function);
    vez_PushVariable(C, &m_scriptSelf.get());
    for (const vez_Variable &arg : args)
        vez_PushVariable(C, &arg);
    return engine().callScriptWithThis(m_scriptSelf.get(), side == ClassSide::Client, C,
                                       static_cast<int>(args.size()));
}

// Looks up the event name on that side's class object. It returns false when that member is not a
// function. Otherwise it calls the function and returns true, whatever the call itself returns.
bool ScriptableLevelObject::fireEvent(ClassSide side, const char *event, const std::vector<vez_Variable> &args)
{
    vez_Context *root = engine().scriptEngine();
    ScriptValue key = makeString(root, event, std::strlen(event));
    ScriptValue function = classMember(root, classObject(side), key.get());
    if (function.get().type != VT_FUNC)
        return false;
    callWithThis(side, function.get(), args);
    return true;
}

// The client side always fires before the server side, and the server side fires only with local
// authority. The result is true once the mask bit is set and a class exists, even if neither side
// defines the function.
bool ScriptableLevelObject::fireEventBothSides(uint32_t bit, const char *event, const std::vector<vez_Variable> &args)
{
    if (!hasEventMask(bit) || !m_npcClass)
        return false;
    fireEvent(ClassSide::Client, event, args);
    if (engine().hasLocalAuthority())
        fireEvent(ClassSide::Server, event, args);
    return true;
}

// Sets the bit of each entry in SCRIPT_EVENT_NAMES whose name equals a string key of the class
// object. The length test comes before memcmp, so a key such as "onCreatedX" does not match
// "onCreated". A class value that is not an object leaves the mask untouched.
void ScriptableLevelObject::loadEventMask(const vez_Variable &object)
{
    if (object.type != VT_OBJECT)
        return;
    forEachEntry(engine().scriptEngine(), object, [&](const vez_Variable &key, const vez_Variable &) {
        if (key.type != VT_STRING)
            return;
        const char *text = vez_StringBytes(key.u.s);
        for (const ScriptEventName &event : SCRIPT_EVENT_NAMES)
            if (key.u.s->length == std::strlen(event.name) && std::memcmp(text, event.name, key.u.s->length) == 0)
                addEventMask(event.bit);
    });
}

// The mask must be filled before onCreated and onEnterLevel run, because fireEventBothSides checks
// it. The server class adds its events only with local authority, the same condition under which
// server sides fire.
void ScriptableLevelObject::onActivated()
{
    if (m_npcClass) {
        loadEventMask(m_npcClass->clientClass());
        if (engine().hasLocalAuthority())
            loadEventMask(m_npcClass->serverClass());
    }
    onCreated();
    onEnterLevel();
}

bool ScriptableLevelObject::onCreated()
{
    std::vector<vez_Variable> args;
    for (const ScriptValue &arg : m_constructorArgs)
        args.push_back(arg.get());
    // The stored constructor arguments are handed over once and then cleared, so any later
    // onCreated call fires with no arguments.
    const bool fired = fireEventBothSides(SCRIPT_EVENT_ON_CREATED, "onCreated", args);
    m_constructorArgs.clear();
    return fired;
}

bool ScriptableLevelObject::onDestroyed()
{
    return fireEventBothSides(SCRIPT_EVENT_ON_DESTROYED, "onDestroyed", {});
}

bool ScriptableLevelObject::onPlayerEnters(AbstractLevelEntity *player)
{
    return fireEventBothSides(SCRIPT_EVENT_ON_PLAYER_ENTERS, "onPlayerEnters", {scriptObjectOf(player)});
}

bool ScriptableLevelObject::onPlayerLeaves(AbstractLevelEntity *player)
{
    return fireEventBothSides(SCRIPT_EVENT_ON_PLAYER_LEAVES, "onPlayerLeaves", {scriptObjectOf(player)});
}

bool ScriptableLevelObject::onPlayerTouchesMe(AbstractLevelEntity *player)
{
    return fireEventBothSides(SCRIPT_EVENT_ON_PLAYER_TOUCHES_ME, "onPlayerTouchesMe", {scriptObjectOf(player)});
}

bool ScriptableLevelObject::onWasThrown()
{
    return fireEventBothSides(SCRIPT_EVENT_ON_WAS_THROWN, "onWasThrown", {});
}

// The attacker comes first only when it is a player, so the argument positions shift. A player
// attacker gives (player, power, cx, cy); any other attacker gives (power, cx, cy). The centre is
// origin plus half the size: x 10 and width 4 give cx 12.
bool ScriptableLevelObject::onWasHit(const IRectangle &hit, AbstractLevelEntity *attacker, double power)
{
    std::vector<vez_Variable> args;
    if (attacker && attacker->getKind() == ENTITY_KIND_PLAYER)
        args.push_back(scriptObjectOf(attacker));
    args.push_back(real(power));
    args.push_back(real(hit.getX() + hit.getWidth() * 0.5));
    args.push_back(real(hit.getY() + hit.getHeight() * 0.5));
    return fireEventBothSides(SCRIPT_EVENT_ON_WAS_HIT, "onWasHit", args);
}

bool ScriptableLevelObject::onWasGrabbed(AbstractLevelEntity *player)
{
    return fireEventBothSides(SCRIPT_EVENT_ON_WAS_GRABBED, "onWasGrabbed", {scriptObjectOf(player)});
}

bool ScriptableLevelObject::onWasExploded(KelvoExplosion *, const IRectangle &area)
{
    // The explosion pointer is ignored. Power is always 1.0, followed by the centre of the
    // affected area.
    return fireEventBothSides(SCRIPT_EVENT_ON_WAS_EXPLODED, "onWasExploded",
                              {real(1.0), real(area.getX() + area.getWidth() * 0.5),
                               real(area.getY() + area.getHeight() * 0.5)});
}

bool ScriptableLevelObject::onWasPelt(AbstractLevelEntity *thrown, AbstractLevelEntity *thrower)
{
    vez_Variable thrownSelf = vez_MakeNull();
    // The thrown object is passed only when it is itself a scripted NPC; anything else is passed
    // as null.
    if (auto *npc = dynamic_cast<ScriptableLevelObject *>(thrown))
        thrownSelf = npc->scriptSelf();
    return fireEventBothSides(SCRIPT_EVENT_ON_WAS_PELT, "onWasPelt", {thrownSelf, scriptObjectOf(thrower)});
}

// Unlike the other hooks this one checks no event-mask bit. It fires on whichever sides define
// onWeaponFired.
void ScriptableLevelObject::fireWeaponFired(AbstractLevelEntity *player)
{
    if (!m_npcClass)
        return;
    fireEvent(ClassSide::Client, "onWeaponFired", {scriptObjectOf(player)});
    if (engine().hasLocalAuthority())
        fireEvent(ClassSide::Server, "onWeaponFired", {scriptObjectOf(player)});
}

// Fires a single side, chosen by which timeout timer ran, gated by the onTimeout mask bit.
bool ScriptableLevelObject::onTimeoutSide(ClassSide side)
{
    if (!hasEventMask(SCRIPT_EVENT_ON_TIMEOUT) || !m_npcClass)
        return false;
    return fireEvent(side, "onTimeout", {});
}

bool ScriptableLevelObject::onTimer(const HashedString &name)
{
    // The base class handles every timer first. The two unnamed timeouts then return true.
    AdvancedLevelObject::onTimer(name);
    if (name == kClientTimeout) {
        onTimeoutSide(ClassSide::Client);
        return true;
    }
    if (name == kServerTimeout) {
        onTimeoutSide(ClassSide::Server);
        return true;
    }
    // A named timer is stored as '$', a side letter, then the name. 'c' means client and any other
    // letter means server, so "$sblink" fires the server's onTimer with "blink". Names of two
    // characters or fewer are ignored.
    const std::string &text = name.text();
    if (!hasEventMask(SCRIPT_EVENT_ON_TIMER) || text.size() <= 2 || text[0] != '$' || !m_npcClass)
        return false;
    const ClassSide side = text[1] == 'c' ? ClassSide::Client : ClassSide::Server;
    vez_Context *root = engine().scriptEngine();
    ScriptValue event = makeString(root, text.data() + 2, text.size() - 2);
    fireEvent(side, "onTimer", {event.get()});
    return false;
}

bool ScriptableLevelObject::callFunction(ClassSide side, const std::string &name, const std::vector<vez_Variable> &args)
{
    if (!m_npcClass)
        return false;
    // Turns the name into a script string key so the lookup is the same as for a key given as a
    // script value.
    ScriptValue key = makeString(engine().scriptEngine(), name.data(), name.size());
    return callFunctionByValue(side, key.get(), args);
}

bool ScriptableLevelObject::callFunctionByValue(ClassSide side, const vez_Variable &name,
                                                const std::vector<vez_Variable> &args)
{
    if (!m_npcClass)
        return false;
    ScriptValue function = classMember(engine().scriptEngine(), classObject(side), name);
    if (function.get().type != VT_FUNC)
        return false;
    callWithThis(side, function.get(), args);
    return true;
}

// Performs the same lookup as callFunctionByValue but calls nothing.
bool ScriptableLevelObject::hasClassFunction(ClassSide side, const vez_Variable &name) const
{
    if (!m_npcClass)
        return false;
    return classMember(m_engine->scriptEngine(), classObject(side), name).get().type == VT_FUNC;
}

} // namespace OrvikOnline
