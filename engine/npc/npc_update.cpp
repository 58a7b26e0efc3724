// The per-tick update of scripted NPCs, their actions and ganis, tweens and
// drawing.
#include "engine/npc/scriptable_level_object.h"

#include "core/render/draw_queue.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/player/player.h"
#include "engine/tiles/tile_cell.h"
#include "engine/world/link_following.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace OrvikOnline {

namespace {

// The number of entries in defaultActionAnis. It bounds both default-gani lookups in setAction and
// sets the length of the array getAnis builds, so an action at or above it never gets a default
// gani.
constexpr int32_t kActionCount = sizeof(defaultActionAnis) / sizeof(defaultActionAnis[0]);

// The default gani of each action as hashed names, built once.
const std::vector<HashedString> &defaultActionAniNames()
{
    // A function-local static, so the hashed names are built on the first call and shared by every
    // later call.
    static const std::vector<HashedString> names(std::begin(defaultActionAnis), std::end(defaultActionAnis));
    return names;
}

// Returns -1, 0 or 1 from the sign of the value, so a speed of -3.5 gives -1. It turns speeds into
// fixed probe offsets: 1 pixel for touching and 8 pixels for link following.
int sign(double value)
{
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

// A filter for the grid query that keeps only players. The second argument is ignored.
bool isPlayer(AbstractLevelEntity *entity, uint64_t)
{
    return entity->getKind() == ENTITY_KIND_PLAYER;
}

} // namespace

// Runs only while the NPC is in a level and not flagged outside levels. Gravity adds dt times
// gravity to the vertical speed, capped at terminalVelocity(): with vspeed 2, gravity 10 and dt
// 0.5 the new speed is min(7, terminalVelocity()). The return value is staysActive(), which
// decides whether the NPC stays in the active set.
bool ScriptableLevelObject::update(double dt)
{
    Level *level = getLevel();
    if (level && !hasFlags(ENTITY_OUTSIDE_LEVELS)) {
        if (gravity() != 0)
            setVSpeed(std::min(vspeed() + dt * gravity(), terminalVelocity()));
        updateTimers(dt);
        updateTween(dt);

        const bool noBlocking = (movementFlags() & MOVEMENT_FLAG_NO_BLOCKING) != 0;
        const bool sliding = (movementFlags() & MOVEMENT_FLAG_SLIDING) != 0;
        if (!noBlocking) {
            moveWithCollision(dt, hspeed(), vspeed(), sliding);
        } else if (hspeed() != 0 || vspeed() != 0) {
            // Without blocking, the move is clamped so the whole box stays inside the level. With
            // bounds x 0, width 64 and an NPC 32 wide, x is kept in [0, 32]. The std::max keeps
            // the upper limit from dropping below the lower one when the NPC is wider than the
            // level, so it sticks to the left or top edge.
            const Rectangle bounds = level->getBounds();
            const double x = std::clamp(getX() + dt * hspeed(), bounds.getX(),
                                        std::max(bounds.getX(), bounds.getX() + bounds.getWidth() - getWidth()));
            const double y = std::clamp(getY() + dt * vspeed(), bounds.getY(),
                                        std::max(bounds.getY(), bounds.getY() + bounds.getHeight() - getHeight()));
            setX(x);
            setY(y);
        }

        updateThrown(dt);
        updateHurt(dt, true);

        // The timed move counts its time down by dt before moving, so it still moves on the tick
        // where time reaches zero. Its deltas are per second, like the speeds. The no-blocking
        // branch here is not clamped to the level bounds.
        TimedMove &move = timedMove();
        if (move.time > 0) {
            move.time -= dt;
            if (noBlocking) {
                setX(getX() + dt * move.deltaX);
                setY(getY() + dt * move.deltaY);
            } else {
                moveWithCollision(dt, move.deltaX, move.deltaY, sliding);
            }
        }

        // If any step above removed the NPC, the tick ends here and reports it inactive, without
        // clearing changed properties.
        if (hasFlags(ENTITY_REMOVED))
            return false;
        if (m_characterMode)
            chooseCharacterAction();
        // The moved flag is cleared here so each move is handled once. The grid place and link
        // following run only when crossIntoNeighbour() returns false.
        if (hasFlags(ENTITY_MOVED)) {
            clearFlags(ENTITY_MOVED);
            if (!crossIntoNeighbour()) {
                updateGridPlace();
                // With local authority an NPC that follows links takes the
                // one it moved onto (probed 8 pixels ahead).
                OrvikEngine *engine = OrvikEngine::current();
                if (m_followLinks && engine && !hasFlags(ENTITY_REMOVED))
                    followLevelLink(*engine, *this, 8.0 * sign(hspeed()), 8.0 * sign(vspeed()));
            }
            // Touch checks use the position after this tick's moves.
            if (hasEventMask(SCRIPT_EVENT_ON_PLAYER_TOUCHES_ME))
                touchPlayers();
        }
    }
    // This client sends no property changes of NPCs it does not own.
    if (!changedProperties().empty())
        clearChangedProperties();
    return staysActive();
}

// Order matters here. A timed move, a throw or a hurt timer keep the NPC active even in an empty
// level. Only after those checks does an empty level suspend an NPC that may suspend. Any nonzero
// gravity keeps the NPC active for good.
bool ScriptableLevelObject::staysActive()
{
    if (timedMove().time > 0 || thrown() || hurtTimer() > 0)
        return true;
    Level *level = getLevel();
    if (level && level->playerCount() == 0 && m_canSuspend) {
        setFlags(ENTITY_SUSPENDED);
        return false;
    }
    return hasTimers() || hspeed() != 0 || vspeed() != 0 || gravity() != 0 || tween();
}

void ScriptableLevelObject::touchPlayers()
{
    Level *level = getLevel();
    EntitySpatialGrid<AbstractLevelEntity> *grid = level ? level->entityGrid() : nullptr;
    if (!grid)
        return;
    // The box is shifted 1 pixel toward the motion, so a player just ahead counts as touched. With
    // hspeed -3 the box starts at getX() - 1.
    const Rectangle area(getX() + sign(hspeed()), getY() + sign(vspeed()), getWidth(), getHeight());
    std::vector<AbstractLevelEntity *> players;
    grid->queryIntoList(area, true, players, isPlayer, 0);
    for (AbstractLevelEntity *player : players) {
        // The timer name holds the player's local id, so each player has its own cooldown. The
        // timer is set only when the event returns true, and then that player fires at most once
        // every kTouchTimerMs (200 ms).
        const HashedString timer("__ptouched" + std::to_string(player->localId()));
        if (!hasTimer(timer) && onPlayerTouchesMe(player))
            setTimer(timer, kTouchTimerMs);
    }
}

// Samples the tile at (x+16, y+18), the point under the character. Tests run in this order: water,
// lava, hurt, chair, bed, carrying, walking. When none matches, such as standing still on ordinary
// ground, the action is left as it is.
void ScriptableLevelObject::chooseCharacterAction()
{
    const uint32_t under = tileTypeBit(tileCellType(getTileCellAt(layer(), getX() + 16, getY() + 18)));
    const bool moving = hspeed() != 0 || vspeed() != 0;
    if (under == tileTypeBit(TILE_TYPE_WATER)) {
        setAction(ACTION_SWIM);
    } else if (under == tileTypeBit(TILE_TYPE_LAVA)) {
        setAction(ACTION_SWIM_LAVA);
    } else if (hurtTimer() > 0) {
        setAction(ACTION_HURT);
    } else if (under == tileTypeBit(TILE_TYPE_CHAIR)) {
        setAction(ACTION_SIT);
    } else if (under == tileTypeBit(TILE_TYPE_BED) &&
               tileCellType(getTileCellAt(layer(), getX() + 16, getY() - 1)) == TILE_TYPE_BED_HEAD) {
        // A bed also needs a bed-head tile just above the NPC's top. The NPC snaps so its point
        // under the feet sits in the tile row below. With y 40: floor(58 * 0.0625) = 3, times 16
        // is 48, minus 16 gives y 32.
        setY(std::floor((getY() + 18) * 0.0625) * 16 - 16);
        setAction(ACTION_BED);
    } else if (carried()) {
        setAction(moving ? ACTION_CARRY : ACTION_CARRYSTILL);
    } else if (moving) {
        setAction(ACTION_WALK);
    }
}

// --- Actions and ganis ---

void ScriptableLevelObject::setAction(int32_t action)
{
    // setAni sets m_action to -1, so after a direct setAni even the previous action passes this
    // check and replays.
    if (action == m_action)
        return;
    // With an anis array, an index inside the array uses that entry only when it is a string;
    // other entries leave the gani unchanged. Indexes past the array but under kActionCount fall
    // back to the defaults. A negative action changes no gani but is still stored and marked.
    if (!m_anis.isNull()) {
        vez_ArrayData *anis = vez_GetArrayData(m_anis.get().u.o);
        if (action >= 0 && action < anis->size) {
            const vez_Variable &entry = anis->items[action];
            if (entry.type == VT_STRING)
                setAni(HashedString(std::string(vez_StringBytes(entry.u.s), entry.u.s->length)));
        } else if (action >= 0 && action < kActionCount) {
            setAni(defaultActionAniNames()[action]);
        }
    } else if (action >= 0 && action < kActionCount) {
        setAni(defaultActionAniNames()[action]);
    }
    // This must come after setAni, which resets m_action to -1.
    m_action = action;
    markChanged(NETPROP_GANI);
}

// When the gani instance rejects the spec, the call returns false and the action is kept.
bool ScriptableLevelObject::setAni(const HashedString &spec)
{
    if (!getAniInstance()->setAni(spec))
        return false;
    m_action = -1;
    markChanged(NETPROP_GANI);
    return true;
}

// The array is made from the kActionCount default names pushed onto the script stack.
// ScriptValue::adopt takes over the reference made here.
const vez_Variable &ScriptableLevelObject::getAnis()
{
    if (m_anis.isNull()) {
        vez_Context *root = engine().scriptEngine();
        for (const char *gani : defaultActionAnis)
            vez_PushCString(root, gani);
        vez_Variable array = vez_MakeNull();
        vez_CreateArray(root, &array, kActionCount);
        m_anis = ScriptValue::adopt(root, array);
    }
    return m_anis.get();
}

// Non-arrays are ignored. The target keeps its identity, so scripts that hold the getAnis() array
// see the new items. The current gani is not replayed; the new names apply from the next setAction
// to a different action.
void ScriptableLevelObject::setAnis(const vez_Variable &array)
{
    if (!vez_IsArrayVar(array))
        return;
    vez_Context *root = engine().scriptEngine();
    vez_ArrayData *target = vez_GetArrayData(getAnis().u.o);
    // Copied first: the given array may be the anis array itself.
    std::vector<ScriptValue> items;
    const vez_ArrayData *source = vez_GetArrayData(array.u.o);
    for (int32_t i = 0; i < source->size; ++i)
        items.emplace_back(root, source->items[i]);
    vez_ArrayClear(root, target);
    for (const ScriptValue &item : items)
        vez_ArrayInsertValue(root, target, target->size, &item.get());
}

// "ended" is computed before the base update advances elapsed. With elapsed 0.9, duration 1 and dt
// 0.15, 1.05 >= 1, so the tween and the final x and y are marked for sending. Returns true
// whenever a tween ran.
bool ScriptableLevelObject::updateTween(double dt)
{
    if (!getLevel() || !tween())
        return false;
    const bool ended = tween()->elapsed + dt >= tween()->duration;
    AdvancedLevelObject::updateTween(dt);
    if (ended) {
        markChanged(NETPROP_TWEEN);
        markChanged(NETPROP_X);
        markChanged(NETPROP_Y);
    }
    return true;
}

// --- Drawing ---

void ScriptableLevelObject::draw(DrawQueue &queue, const IRectangle &view, double x, double y, double depth)
{
    if (!isVisible())
        return;
    // A client-side onDraw function of the class replaces the default drawing. It gets x, y and
    // depth as reals. The key and function are held by ScriptValue, so both are released when the
    // scope exits.
    if (hasEventMask(SCRIPT_EVENT_ON_DRAW) && m_npcClass) {
        vez_Context *root = engine().scriptEngine();
        vez_Variable key = vez_MakeNull(), function = vez_MakeNull();
        vez_MakeString(root, &key, "onDraw", 6);
        ScriptValue heldKey = ScriptValue::adopt(root, key);
        const vez_Variable &client = m_npcClass->clientClass();
        if (client.type != VT_NULL && vez_GetIndexQuiet(root, &client, &key, &function, 1) > 0) {
            ScriptValue held = ScriptValue::adopt(root, function);
            if (function.type == VT_FUNC) {
                callWithThis(ClassSide::Client, function, {vez_MakeReal(x), vez_MakeReal(y), vez_MakeReal(depth)});
                return;
            }
        }
    }
    drawDefault(queue, view, x, y, depth);
}

void ScriptableLevelObject::drawDefault(DrawQueue &queue, const IRectangle &view, double x, double y, double depth)
{
    // The light colour and additive blend stay on the shared queue for everything drawn below
    // them.
    if (m_lightEnabled) {
        queue.colour = kLightColour;
        queue.blendMode = SDL_BLENDMODE_ADD;
    }
    // A size of -1, the default, means no shadow. The shadow is centred under the bottom edge,
    // just above the layer's depth.
    if (m_shadowSize >= 0)
        engine().drawShadow(queue, view, x + getWidth() / 2, y + getHeight(), m_shadowSize, layer() + 0.01);
    if (m_aniInstance) {
        // The gani is drawn in two passes: one at layer() + 0.01 and one at the given depth, with
        // the last two flags swapped.
        m_aniInstance->drawDirection(queue, x, y, getDir(), layer() + 0.01, false, true);
        m_aniInstance->drawDirection(queue, x, y, getDir(), depth, true, false);
    } else if (Image *image = getImage()) {
        // The image part is x, y, width, height in m_imagePart. A higher m_z raises the image on
        // screen.
        if (m_imagePartEnabled)
            queue.pushImagePart(image, x, y - m_z, m_imagePart[0], m_imagePart[1], m_imagePart[2], m_imagePart[3],
                                depth);
        else
            queue.pushImage(image, x, y - m_z, depth);
    }
    // Resets the queue to white and normal blending, so a lit NPC does not tint the entities drawn
    // after it.
    queue.colour = 0xFFFFFFFF;
    queue.blendMode = SDL_BLENDMODE_BLEND;
}

} // namespace OrvikOnline
