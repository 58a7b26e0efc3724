/*
 * Implements the plain player's behaviour. The constructor wires the player to the engine's
 * resources and script engine: its gani playback, its client table, an optional script object and
 * an empty variables dictionary. update runs each tick in a fixed order: timed move, touches, tick
 * handlers, then tween or hurt blink, then grid placement, timers, the tile underfoot and the
 * carried object's placement. Tick handlers are member-function pointers in a list without
 * duplicates, which the actions add and remove. setAction shows an action's gani before storing
 * it, and draw uses the jump state and the hurt timer for the shadow and the blink.
 */
#include "engine/player/player.h"

#include "core/util/key_constants.h"
#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"
#include "engine/script/game_events.h"
#include "engine/tables/user_table.h"

#include <algorithm>
#include <cmath>

namespace OrvikOnline {

// Both hooks stay null until the script bindings set them, and the constructor and destructor
// check them first, so a player can exist without a script object.
ScriptValue (*Player::makeScriptObject)(Player &player) = nullptr;
void (*Player::detachScriptObject)(Player &player) = nullptr;

namespace {

OrvikEngine &engine()
{
    return *OrvikEngine::current();
}

}  // namespace

Player::Player(Level *level, double x, double y)
    : AdvancedLevelObject(level, x, y, kSize, kSize), m_ani(engine().resources())
{
    setMovementFlags(MOVEMENT_FLAG_SLIDING);
    setDir(2);
    // Active from the start: activation puts it straight on the wake queue.
    setFlags(ENTITY_ACTIVE);
    // Above the NPCs of its layer.
    setDepthOffset(0.1);
    setTimer(HS_AI, kAiTimerMs);
    // The colours are copied and then pushed to the gani. setColour alone changes only the array,
    // so a later change also needs applyColours.
    std::copy(std::begin(kDefaultBodyColours), std::end(kDefaultBodyColours), m_bodyColours);
    applyColours();
    addEventMask(SCRIPT_EVENT_ON_WAS_PELT);

    vez_Context *C = engine().scriptEngine();
    m_clientTable = std::make_unique<UserTable>(C, std::make_unique<ClientTableCallback>(this));
    if (makeScriptObject)
        m_scriptObject = makeScriptObject(*this);
    // An empty dictionary is created in the script context and adopted, so the ScriptValue holds
    // it from here on.
    vez_Variable variables = vez_MakeNull();
    vez_CreateDict(C, &variables, 0);
    m_scriptVariables = ScriptValue::adopt(C, variables);
}

Player::~Player()
{
    // The script object is detached while the player is still whole. Then the object, the
    // variables and the client table are released, in that order.
    if (detachScriptObject && !m_scriptObject.isNull())
        detachScriptObject(*this);
    m_scriptObject.reset();
    m_scriptVariables.reset();
    m_clientTable.reset();
}

bool Player::isFrozen() const
{
    return hasTimer(HS_FROZEN) || m_jumpHeight > 0 || m_action == ACTION_DIE || tween() != nullptr;
}

void Player::freeze(uint32_t ms)
{
    // Timers take a signed 32-bit count, so larger values are clamped: freeze(3000000000) sets
    // 2147483647 ms.
    setTimer(HS_FROZEN, int32_t(std::min<uint32_t>(ms, INT32_MAX)));
}

bool Player::setAction(int32_t action)
{
    // Repeating the current action neither reshows its gani nor returns true. setAni resets
    // m_action to -1, so the next setAction always goes through.
    if (action == m_action)
        return false;
    applyActionAni(action);
    m_action = action;
    if (action == ACTION_DIE) {
        setHSpeed(0);
        setVSpeed(0);
    }
    return true;
}

void Player::stand()
{
    setHSpeed(0);
    setVSpeed(0);
    setAction(ACTION_IDLE);
}

void Player::setHeadImage(const HashedString &image)
{
    m_ani.setAttribute(HS_HEAD, image);
    markChanged(NETPROP_HEAD_IMAGE, true);
}

void Player::startJumpState(double height, int32_t dir, double startX, double startY)
{
    m_jumpHeight = height;
    m_jumpDir = dir;
    m_jumpStartX = startX;
    m_jumpStartY = startY;
}

void Player::addTickHandler(TickHandler handler)
{
    // Duplicates are refused, so a handler added on every jump start still runs once per tick.
    if (std::find(m_tickHandlers.begin(), m_tickHandlers.end(), handler) == m_tickHandlers.end())
        m_tickHandlers.push_back(handler);
}

void Player::removeTickHandler(TickHandler handler)
{
    std::erase(m_tickHandlers, handler);
}

bool Player::isBlocking() const
{
    return !carrier() && !thrown() && isSolid() && !(hurtTimer() > 0) && m_action != ACTION_DIE;
}

bool Player::onTimer(const HashedString &name)
{
    // Timers are matched by hash. HIDE_NICK hides the nickname, and HS_AI is swallowed with no
    // work, so it never reaches the base class or the scripts.
    if (name.hash() == HS_HIDE_NICK.hash()) {
        clearStatusFlags(PLAYER_STATUS_SHOW_NICK);
        return true;
    }
    if (name.hash() == HS_AI.hash())
        return true;
    if (AdvancedLevelObject::onTimer(name))
        return true;
    // Any other timer the base class does not handle goes to the scripts as PLAYER_TIMER(player
    // object, timer name). Without a handler it is reported as unhandled.
    if (!engine().hasGameEventHandler(GAME_EVENT_PLAYER_TIMER))
        return false;
    vez_Context *C = engine().scriptEngine();
    vez_Variable text = vez_MakeNull();
    vez_MakeStringBuf(C, &text, name.text().data(), int(name.text().size()));
    // heldName keeps the name string alive until fireGameEvent returns.
    ScriptValue heldName = ScriptValue::adopt(C, text);
    const vez_Variable arguments[2] = {m_scriptObject.get(), heldName.get()};
    engine().fireGameEvent(GAME_EVENT_PLAYER_TIMER, 2, arguments);
    return true;
}

bool Player::update(double dt)
{
    if (!getLevel())
        return false;
    updateTimedMove(dt);
    touchObjects(dt);
    runTickHandlers(dt);
    // The server places a remote player: a hurt one only blinks.
    if (!updateTween(dt))
        updateHurt(dt, false);
    // The grid is touched only after a move. When crossIntoNeighbour returns false, the player is
    // re-placed in this level's grid.
    if (hasFlags(ENTITY_MOVED)) {
        clearFlags(ENTITY_MOVED);
        if (!crossIntoNeighbour())
            updateGridPlace();
    }
    updateTimers(dt);
    // Samples the tile at 16 px right of and 22 px below the top-left corner, the horizontal
    // middle of the 32 px box.
    m_underTile = getTileCellAt(layer(), getX() + 16, getY() + 22);
    updateCarriedPlacement(dt);
    return true;
}

void Player::runTickHandlers(double dt)
{
    // Iterates over a copy so that a handler can remove itself or others. The membership check
    // skips a handler removed earlier in the same pass, and a handler added during the pass first
    // runs on the next tick.
    for (TickHandler handler : std::vector<TickHandler>(m_tickHandlers))
        if (std::find(m_tickHandlers.begin(), m_tickHandlers.end(), handler) != m_tickHandlers.end())
            (this->*handler)(dt);
}

void Player::onEnterLevel()
{
    if (!getLevel())
        return;
    engine().wakeEntity(this);
    updateLevelsInRange(true);
}

void Player::draw(DrawQueue &queue, const IRectangle &view, double x, double y, double depth)
{
    // The shadow shows during a jump, except that on an upward jump (dir 0) it shows only once the
    // height is down to 16. Its y is the landing row, start y plus the jump's vertical offset plus
    // the height: a downward jump from y 100 gives 100 + 112 + 32 = 244.
    if (m_jumpHeight > 0 && (m_jumpDir != 0 || m_jumpHeight <= 16)) {
        const double landing = m_jumpDir == 1 || m_jumpDir == 3 ? 32 : m_jumpDir == 2 ? 112 : m_jumpDir == 0 ? -80 : 0;
        const double shadowX = (m_jumpDir == 2 ? m_jumpStartX : x) + getWidth() / 2;
        const double shadowY = m_jumpStartY + landing + getHeight();
        engine().drawShadow(queue, view, shadowX, shadowY, 1, depth);
    }
    if (isBodyShown())
        m_ani.drawDirection(queue, x, y, getDir(), depth, true, false);
    // This second pass, at depth layer() + 0.01 with the two flags swapped, runs whether or not
    // the body is shown.
    m_ani.drawDirection(queue, x, y, getDir(), layer() + 0.01, false, true);
}

bool Player::isBodyShown() const
{
    // The body shows when floor(cycles / 2) is odd: cycles 2 and 3 are shown, 4 and 5 hidden, 6
    // and 7 shown, so the blink flips every two cycles.
    return !(hurtTimer() > 0) || std::fmod(std::floor(engine().gameCycles() * 0.5), 2.0) != 0;
}

void Player::drawLabels(DrawQueue &queue, const IRectangle &view, double x, double y)
{
    AdvancedLevelObject::drawLabels(queue, view, x, y);
    if ((m_statusFlags & PLAYER_STATUS_SHOW_NICK) && !m_nickname.empty())
        engine().drawWrappedText(queue, view, m_nickname, x + getWidth() / 2, y + 48, 9.0);
}

void Player::setColour(int32_t index, uint32_t rgba)
{
    // Only stores the colour; the gani sees it after applyColours.
    if (index >= 0 && index < 6)
        m_bodyColours[index] = rgba;
}

void Player::applyColours()
{
    m_ani.setBodyColours(m_bodyColours);
}

bool Player::setAni(const HashedString &spec)
{
    m_action = -1;
    return m_ani.setAni(spec);
}

}  // namespace OrvikOnline
