// Common methods: knock-back and hits, animation, creating objects,
// timers and body colours.
#include "bindings/common/level_object_natives.h"

#include "bindings/common/script_input.h"
#include "bindings/framework/level_object_method.h"
#include "bindings/types/level_object_types.h"
#include "core/render/colour_names.h"
#include "core/util/rectangle.h"
#include "engine/classes/npc_class.h"
#include "engine/classes/npc_class_registry.h"
#include "engine/core/orvik_engine.h"
#include "engine/explosion/kelvo_explosion.h"
#include "engine/level/level.h"
#include "engine/level/level_world.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/player/player.h"

#include <cmath>
#include <string>
#include <vector>

namespace OrvikOnline {

namespace {

using Object = AdvancedLevelObject;

// A position a script gives: finite and within what positions hold.
bool validPosition(double x, double y)
{
    // Both axes must pass, so a NaN or infinite coordinate fails here, before any level lookup
    // uses it.
    return withinLimit(x, Object::kMaxCoordinate) && withinLimit(y, Object::kMaxCoordinate);
}

// A script's power: finite and within a bound no game needs to pass.
constexpr double kPowerLimit = 1e6;

// The new NPC of createObject and createLocalObject: registered with
// deferred activation (its onCreated runs in the next tick). Null when the
// class is missing or the engine refuses it.
ScriptableLevelObject *createScriptedObject(vez_Context *C, Object *self, double x, double y, const char *className,
                                            int firstExtraArg)
{
    // The level is chosen by targetLevel, so a position off the creator's world-map level makes
    // the object in the neighbouring level and asks that level to load.
    OrvikEngine *engine = OrvikEngine::current();
    Level *level = targetLevel(self, x, y, TargetTest::Overlap32);
    if (!engine || !level)
        return nullptr;
    // A class whose file could not be read counts as none.
    NpcClass *npcClass = engine->getNpcClass(HashedString(className));
    if (!npcClass || isMissingNpcClass(*engine, npcClass))
        return nullptr;
    // A class without a shape makes an object without a size.
    const int32_t width = std::clamp(npcClass->shapeWidth(), 0, Object::kMaxSize);
    const int32_t height = std::clamp(npcClass->shapeHeight(), 0, Object::kMaxSize);
    auto object = std::make_unique<ScriptableLevelObject>(level, x, y, width, height, npcClass);
    std::vector<vez_Variable> args;
    // Every stack slot from firstExtraArg on is handed to the new object's constructor.
    // createObject's frame is this, x, y and class name, so its extras start at slot 4;
    // createLocalObject's target shifts them to 5.
    for (int i = firstExtraArg; i < vez_StackSize(C); ++i)
        args.push_back(C->frameBase[i]);
    object->setConstructorArgs(args);
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards.
    ScriptableLevelObject *made = object.get();
    if (!engine->addEntity(std::move(object), true))
        return nullptr;
    return made;
}

std::string timerName(vez_Context *C, const char *name)
{
    // The prefix keeps client and server timers of the same name apart: on the server, "tick"
    // becomes "$stick" and an empty name becomes the fixed "_servertimeout".
    const bool clientSide = C->scriptSide != 0;
    if (!*name)
        return clientSide ? "_clienttimeout" : "_servertimeout";
    return std::string(clientSide ? "$c" : "$s") + name;
}

// hurtPlayer's push away from `from` along one axis: 1 when `from` ends
// before the target starts, -1 when the target ends before `from` starts.
double pushAway(double fromStart, double fromSize, double targetStart, double targetSize)
{
    // Touching edges count as apart, so a target starting exactly where `from` ends is pushed.
    // When the ranges overlap on this axis the result is 0, and the push lies along the other axis
    // only.
    if (fromStart + fromSize <= targetStart)
        return 1;
    if (targetStart + targetSize <= fromStart)
        return -1;
    return 0;
}

}  // namespace

int levelObjectHurt(vez_Context *C)
{
    double dx = 0, dy = 0, power = 0;
    Object *self = beginLevelObjectMethod(C, "@vrr|r", &dx, &dy, &power);
    if (!self || !withinLimit(dx, Object::kMaxCoordinate) || !withinLimit(dy, Object::kMaxCoordinate) ||
        !withinLimit(power, kPowerLimit))
        return 0;
    // The direction is scaled to unit length so that only power sets the strength: (3, 4) has
    // length 5 and becomes (0.6, 0.8). A zero vector is passed on unchanged.
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length > 0) {
        dx /= length;
        dy /= length;
    }
    self->hurt(dx, dy, power);
    return 0;
}

int levelObjectHitObjects(vez_Context *C)
{
    double power = 0, x = 0, y = 0;
    // The box defaults to 16 by 16. A -1 for either side takes the caller's own size, and any
    // other negative is refused below.
    int64_t w = 16, h = 16;
    Object *self = beginLevelObjectMethod(C, "@vrrr|ii", &power, &x, &y, &w, &h);
    if (!self || !validPosition(x, y) || !withinLimit(power, kPowerLimit))
        return 0;
    if (w == -1)
        w = self->getWidth();
    if (h == -1)
        h = self->getHeight();
    if (w < 0 || h < 0 || w > Object::kMaxSize || h > Object::kMaxSize)
        return 0;
    Level *level = self->getLevel();
    EntitySpatialGrid<AbstractLevelEntity> *grid = level ? level->entityGrid() : nullptr;
    if (!grid)
        return 0;
    std::vector<AbstractLevelEntity *> found;
    grid->queryIntoList(Rectangle(x, y, static_cast<int32_t>(w), static_cast<int32_t>(h)), true, found, nullptr, 0);
    // Each hit entity gets the overlap of the caller's own box with that entity, not the overlap
    // with the queried box.
    const Rectangle own(self->getX(), self->getY(), self->getWidth(), self->getHeight());
    for (AbstractLevelEntity *entity : found) {
        // A hit that removed an entity leaves it registered until the
        // removal pass, so the list stays valid; removed ones are skipped.
        if (entity == self || entity->hasFlags(ENTITY_REMOVED))
            continue;
        Rectangle hit;
        intersectRectangles(own, *entity, hit);
        entity->onWasHit(hit, self, power);
    }
    return 0;
}

int levelObjectSetAni(vez_Context *C)
{
    const char *name = "";
    const char *params = nullptr;
    Object *self = beginLevelObjectMethod(C, "@vs|s", &name, &params);
    if (!self)
        return 0;
    // Parameters are appended after a comma: "walk" with "a,b" becomes "walk,a,b". The change is
    // marked for the network only when setAni reports one.
    std::string spec = name;
    if (params)
        spec += std::string(",") + params;
    if (self->setAni(HashedString(spec)))
        self->markChanged(NETPROP_GANI);
    return 0;
}

int levelObjectSetAniAttribs(vez_Context *C)
{
    const char *text = "";
    beginLevelObjectMethod(C, "@vs", &text);
    return 0;
}

int levelObjectHurtPlayer(vez_Context *C)
{
    vez_Variable target = vez_MakeNull();
    double power = 0;
    Object *self = beginLevelObjectMethod(C, "@vvr", &target, &power);
    if (!self || !withinLimit(power, kPowerLimit))
        return 0;
    // The exact-type test accepts only player objects, so passing an NPC hurts nothing.
    auto *player = static_cast<Object *>(nativeOfExactType(target, &PlayerScriptInterface));
    if (!player)
        return 0;
    const double hx = pushAway(self->getX(), self->getWidth(), player->getX(), player->getWidth());
    const double hy = pushAway(self->getY(), self->getHeight(), player->getY(), player->getHeight());
    player->hurt(hx, hy, power);
    return 0;
}

int levelObjectCreateObject(vez_Context *C)
{
    double x = 0, y = 0;
    const char *className = "";
    Object *self = beginLevelObjectMethod(C, "@vrrs", &x, &y, &className);
    if (!self || !validPosition(x, y))
        return 0;
    ScriptableLevelObject *made = createScriptedObject(C, self, x, y, className, 4);
    if (!made)
        return 0;
    // The new object's script value is returned at once, although its onCreated runs only in the
    // next tick.
    vez_PushVariable(C, &made->scriptSelf());
    return 1;
}

int levelObjectCreateLocalObject(vez_Context *C)
{
    vez_Variable target = vez_MakeNull();
    double x = 0, y = 0;
    const char *className = "";
    Object *self = beginLevelObjectMethod(C, "@vvrrs", &target, &x, &y, &className);
    if (!self || !validPosition(x, y))
        return 0;
    auto *player = static_cast<Object *>(nativeOfExactType(target, &PlayerScriptInterface));
    OrvikEngine *engine = OrvikEngine::current();
    // Only the engine's own local player qualifies. The object is made but, unlike createObject,
    // nothing is returned.
    if (!player || !engine || engine->getLocalPlayer() != player)
        return 0;
    createScriptedObject(C, self, x, y, className, 5);
    return 0;
}

int levelObjectCreateExplosion(vez_Context *C)
{
    int64_t power = 0, pieces = 31;
    double x = 0, y = 0;
    Object *self = beginLevelObjectMethod(C, "@virr|i", &power, &x, &y, &pieces);
    OrvikEngine *engine = OrvikEngine::current();
    // The piece count is range-checked while still 64-bit so the narrowing cast below cannot wrap.
    if (!self || !engine || !validPosition(x, y) || pieces < INT32_MIN || pieces > INT32_MAX)
        return 0;
    Level *level = targetLevel(self, x, y, TargetTest::Overlap32);
    if (!level)
        return 0;
    // Centred on (x, y) with the power the blast will have.
    const double offset = 32.0 * KelvoExplosion::clampPower(power);
    engine->addEntity(
        std::make_unique<KelvoExplosion>(level, x - offset, y - offset, power, static_cast<int32_t>(pieces)), true);
    return 0;
}

int levelObjectWarp(vez_Context *C)
{
    const char *levelName = "";
    double x = 0, y = 0;
    Object *self = beginLevelObjectMethod(C, "@vsrr", &levelName, &x, &y);
    OrvikEngine *engine = OrvikEngine::current();
    if (!self || !engine || !validPosition(x, y))
        return 0;
    engine->warpEntity(self, HashedString(levelName), x, y, false);
    return 0;
}

int levelObjectSetTimer(vez_Context *C)
{
    double seconds = 0;
    const char *name = "";
    Object *self = beginLevelObjectMethod(C, "@vr|s", &seconds, &name);
    // Timers count milliseconds in 32 bits.
    if (!self || !withinLimit(seconds * 1000.0, 2147483647.0))
        return 0;
    // The seconds become whole milliseconds, truncated: 1.5 becomes 1500 and 0.0004 becomes 0.
    self->setTimer(HashedString(timerName(C, name)), static_cast<int32_t>(seconds * 1000.0));
    return 0;
}

int levelObjectRemoveTimer(vez_Context *C)
{
    const char *name = "";
    Object *self = beginLevelObjectMethod(C, "@v|s", &name);
    if (!self)
        return 0;
    // The name goes through the same mapping as in setTimer, so removeTimer("tick") finds the
    // timer that setTimer(s, "tick") made on the same side.
    self->removeTimer(HashedString(timerName(C, name)));
    return 0;
}

template <int Index>
int levelObjectSetColour(vez_Context *C)
{
    // A colour name, or r, g, b and an optional alpha. The form is chosen
    // by the first argument, so that the other form reports nothing.
    vez_UnlockThis(C);
    // Slot 1 is the first argument, slot 0 being this; a string there selects the name form.
    const bool byName = vez_StackSize(C) > 1 && C->frameBase[1].type == VT_STRING;
    uint32_t colour = 0;
    Object *self = nullptr;
    if (byName) {
        const char *name = "";
        self = beginLevelObjectMethod(C, "@vs", &name);
        if (!self || !lookupColourName(HashedString(name), colour))
            return 0;
    } else {
        int64_t r = 0, g = 0, b = 0, a = 255;
        self = beginLevelObjectMethod(C, "@viii|i", &r, &g, &b, &a);
        if (!self)
            return 0;
        // Components are taken as they come, in unsigned arithmetic.
        colour = static_cast<uint32_t>(r) << 24 | static_cast<uint32_t>(g) << 16 | static_cast<uint32_t>(b) << 8 |
                 static_cast<uint32_t>(a);
    }
    // applyColours runs after the store, so it sees the new entry.
    self->setColour(Index, colour);
    self->applyColours();
    return 0;
}

// Explicit instantiations for the five palette entries the member table refers to, since the
// template's body is only in this file.
template int levelObjectSetColour<1>(vez_Context *C);
template int levelObjectSetColour<2>(vez_Context *C);
template int levelObjectSetColour<3>(vez_Context *C);
template int levelObjectSetColour<4>(vez_Context *C);
template int levelObjectSetColour<5>(vez_Context *C);

Level *targetLevel(AdvancedLevelObject *object, double px, double py, TargetTest test)
{
    Level *level = object->getLevel();
    // An object without a level, or in a level outside any world map, always works in its own
    // level.
    if (!level || !level->overworld())
        return level;
    // Overlap32 accepts a 32-by-32 box that overlaps the level; Contain16 needs a 16-by-16 box
    // wholly inside it.
    const bool inside = test == TargetTest::Overlap32 ? rectanglesOverlap(Rectangle(px, py, 32, 32), *level)
                                                      : rectangleContains(*level, Rectangle(px, py, 16, 16));
    if (inside)
        return level;
    Level *found = level->overworld()->levelGrid().findAt(px, py);
    // A load is requested only when the world map has a level at that point. Otherwise null is
    // returned and callers do nothing.
    if (found)
        if (OrvikEngine *engine = OrvikEngine::current())
            engine->requestLevelLoad(found);
    return found;
}

}  // namespace OrvikOnline
