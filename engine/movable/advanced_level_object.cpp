// The movable object's state: construction and removal, stats, tweens,
// timed moves, knock-back, chat and drawing depth.
#include "engine/movable/advanced_level_object.h"

#include "engine/core/orvik_engine.h"
#include "engine/level/level.h"

#include <algorithm>
#include <cmath>

namespace OrvikOnline {

namespace {

// Timer names are compared by hash only: the first is handled in onTimer, the second in hurt.
const HashedString kClearChatTimer("_clearChat");
const HashedString kInvulnerableTimer("__invulerable");

}  // namespace

AdvancedLevelObject::AdvancedLevelObject(Level *level, double x, double y, int32_t width, int32_t height)
    : AbstractLevelEntity(level, x, y), m_width(width), m_height(height)
{
}

AdvancedLevelObject::~AdvancedLevelObject() = default;

bool AdvancedLevelObject::isBlocking() const
{
    // A carried or thrown object never blocks, whatever isSolid says.
    return !m_carrier && !m_thrown && isSolid();
}

void AdvancedLevelObject::onRemoved()
{
    // Each loop runs over a copy, because forgetting a link changes the containers that hold it.
    for (AdvancedLevelObject *other : std::vector<AdvancedLevelObject *>(m_knownBy.begin(), m_knownBy.end()))
        other->forgetKnown(this);
    for (auto &[other, time] : std::unordered_map<AdvancedLevelObject *, double>(m_knownObjects))
        forgetKnown(other);
    // The object is dropped by its carrier first, then it drops what it carries, so both carrying
    // links are cut.
    if (m_carrier)
        m_carrier->setCarriedObject(nullptr);
    setCarriedObject(nullptr);
    if (m_levelsInRange) {
        // The set is moved out and the member reset before any level is told, so the object
        // reports no levels in range while the notifications run.
        LevelSet left = std::move(*m_levelsInRange);
        m_levelsInRange.reset();
        for (Level *level : left)
            level->notifyEntityLeft(this);
    }
}

bool AdvancedLevelObject::onTimer(const HashedString &name)
{
    if (name.hash() != kClearChatTimer.hash())
        return false;
    setChat("");
    return true;
}

void AdvancedLevelObject::drawLabels(DrawQueue &queue, const IRectangle &view, double x, double y)
{
    if (m_chat.empty())
        return;
    if (OrvikEngine *engine = OrvikEngine::current())
        engine->drawWrappedText(queue, view, m_chat, x + m_width / 2, y - 16, 9.0);
}

double AdvancedLevelObject::getDrawDepth() const
{
    // A carried object ignores its depth offset and sorts 0.9 above its layer. For example, layer
    // 1 and y 320 give 1.90032, so a lower y still draws first within a layer.
    if (m_carrier)
        return m_layer + 0.9 + getY() / 1000000.0;
    return getDepthOffset() + m_layer + getY() / 1000000.0;
}

void AdvancedLevelObject::wake()
{
    if (OrvikEngine *engine = OrvikEngine::current())
        engine->wakeEntity(this);
}

double AdvancedLevelObject::gameCycles() const
{
    OrvikEngine *engine = OrvikEngine::current();
    return engine ? engine->gameCycles() : 0.0;
}

// --- Stats ---

const vez_Variable *AdvancedLevelObject::findStat(uint32_t hash) const
{
    auto it = m_stats.find(hash);
    return it == m_stats.end() ? nullptr : &it->second;
}

int64_t AdvancedLevelObject::getStatInt(uint32_t hash) const
{
    const vez_Variable *stat = findStat(hash);
    if (!stat)
        return 0;
    switch (stat->type) {
    case VT_INT:
        return stat->u.i;
    case VT_BOOL:
        return stat->u.b ? 1 : 0;
    case VT_REAL: {
        // 9.2e18 keeps the cast within int64 range. NaN and infinities fail the test and give 0,
        // and -2.7 truncates to -2.
        const double truncated = std::trunc(stat->u.r);
        if (!(std::fabs(truncated) < 9.2e18))
            return 0;
        return int64_t(truncated);
    }
    default:
        return 0;
    }
}

double AdvancedLevelObject::getStatReal(uint32_t hash, double defaultValue) const
{
    const vez_Variable *stat = findStat(hash);
    if (!stat)
        return defaultValue;
    switch (stat->type) {
    case VT_INT:
        return double(stat->u.i);
    case VT_BOOL:
        return stat->u.b ? 1.0 : 0.0;
    case VT_REAL:
        return stat->u.r;
    default:
        return defaultValue;
    }
}

void AdvancedLevelObject::setStatInt(uint32_t hash, int64_t value)
{
    m_stats[hash] = vez_MakeInt(value);
}

void AdvancedLevelObject::setStatReal(uint32_t hash, double value)
{
    m_stats[hash] = vez_MakeReal(value);
}

// --- Speeds, tweens, timed moves ---

bool AdvancedLevelObject::setHSpeed(double v)
{
    // Exact comparison: only a different value marks the object moved.
    if (v == m_hspeed)
        return false;
    setFlags(ENTITY_MOVED);
    m_hspeed = v;
    return true;
}

bool AdvancedLevelObject::setVSpeed(double v)
{
    if (v == m_vspeed)
        return false;
    setFlags(ENTITY_MOVED);
    m_vspeed = v;
    return true;
}

void AdvancedLevelObject::startTween(double vx, double vy, double duration)
{
    // The start position is kept so that each update sets an absolute position rather than adding
    // to the last one.
    m_tween = std::make_unique<TweenRecord>(TweenRecord{getX(), getY(), 0, vx, vy, duration});
    wake();
}

bool AdvancedLevelObject::updateTween(double dt)
{
    if (!getLevel() || !m_tween)
        return false;
    TweenRecord &tween = *m_tween;
    tween.elapsed += dt;
    // Elapsed is held at the duration, so the last position is exact. For example, start 100, vx
    // 2, duration 5 and elapsed reaching 6 give x = 110.
    const bool ended = !(tween.elapsed < tween.duration);
    if (ended)
        tween.elapsed = tween.duration;
    const double x = tween.startX + tween.vx * tween.elapsed;
    const double y = tween.startY + tween.vy * tween.elapsed;
    // The tween is cleared before the position is set, so the object no longer reports a tween
    // when the setters run.
    if (ended)
        m_tween.reset();
    setSafeX(x);
    setSafeY(y);
    return true;
}

void AdvancedLevelObject::startMoveTo(double time, double targetX, double targetY)
{
    // The delta is taken from the position at the time of the call.
    m_timedMove = TimedMove{TIMED_MOVE_LINEAR, time, targetX, targetY, targetX - getX(), targetY - getY()};
}

void AdvancedLevelObject::updateTimedMove(double dt)
{
    TimedMove &move = m_timedMove;
    // A time or step that is zero, negative or NaN does nothing.
    if (!(move.time > 0) || !(dt > 0))
        return;
    // The step is capped by the time left: time 0.5 and dt 1 give a step of 0.5 and leave time 0.
    const double step = std::min(dt, move.time);
    if (move.mode == TIMED_MOVE_SYNCED) {
        // Only synced moves test collisions; linear moves go through.
        moveWithCollision(step, move.deltaX, move.deltaY, false);
    } else if (move.mode == TIMED_MOVE_LINEAR) {
        setSafeX(getX() + step * move.deltaX);
        setSafeY(getY() + step * move.deltaY);
    }
    move.time -= step;
    if (move.time <= 0 && move.mode == TIMED_MOVE_LINEAR) {
        setSafeX(move.targetX);
        setSafeY(move.targetY);
    }
}

// --- Knock-back ---

bool AdvancedLevelObject::hurt(double dx, double dy, double)
{
    // The hurt is refused during knock-back, and for kInvulnerableMs after the last one started.
    if (m_hurtTimer > 0 || hasTimer(kInvulnerableTimer))
        return false;
    m_hurtTimer = kHurtTime;
    m_pushX = dx;
    m_pushY = dy;
    wake();
    setTimer(kInvulnerableTimer, kInvulnerableMs);
    return true;
}

bool AdvancedLevelObject::hurtFrom(double x, double y, double power)
{
    // The direction runs from the point to the box centre and is normalised. For a 32 x 32 box at
    // (0, 0) and the point (16, 0), it is (0, 1), a push downward.
    double dx = getX() + m_width * 0.5 - x;
    double dy = getY() + m_height * 0.5 - y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length > 0 && std::isfinite(length)) {
        dx /= length;
        dy /= length;
    } else {
        // A point on the centre, or a non-finite distance, still hurts but gives no push.
        dx = dy = 0;
    }
    return hurt(dx, dy, power);
}

bool AdvancedLevelObject::updateHurt(double dt, bool collide)
{
    if (!(m_hurtTimer > 0))
        return false;
    Level *level = getLevel();
    // Without `collide` or a level, the object does not move but the timer still runs down.
    if (collide && level) {
        auto blocked = [&](double x, double y) {
            CollisionQuery query;
            query.layer = m_layer;
            query.area.set(x, y, m_width, m_height);
            // The object itself is passed as the filter argument so that it never counts as its
            // own obstacle.
            return level->findEntityInRect(query, blocksMoverFilter, reinterpret_cast<uint64_t>(this)) ||
                   level->testTileCollision(query, m_tileMask);
        };
        // The axes are tried one after the other, so a wall in x still lets y move.
        if (m_pushX != 0) {
            const double x = getX() + dt * m_pushX * kHurtPushSpeed;
            if (std::isfinite(x) && !blocked(x, getY()))
                setSafeX(x);
        }
        if (m_pushY != 0) {
            const double y = getY() + dt * m_pushY * kHurtPushSpeed;
            if (std::isfinite(y) && !blocked(getX(), y))
                setSafeY(y);
        }
        setFlags(ENTITY_MOVED);
    }
    m_hurtTimer = std::max(0.0, m_hurtTimer - dt * kHurtDecay);
    return true;
}

// --- Outside input ---

namespace {

double clampCoordinate(double value)
{
    return std::clamp(value, -AdvancedLevelObject::kMaxCoordinate, AdvancedLevelObject::kMaxCoordinate);
}

}  // namespace

bool AdvancedLevelObject::setSafeX(double x)
{
    // Infinities are not refused here; they clamp to ±kMaxCoordinate.
    if (std::isnan(x))
        return false;
    return setX(clampCoordinate(x));
}

bool AdvancedLevelObject::setSafeY(double y)
{
    if (std::isnan(y))
        return false;
    return setY(clampCoordinate(y));
}

void AdvancedLevelObject::setSize(int32_t width, int32_t height)
{
    // Negative sizes become 0.
    m_width = std::clamp(width, 0, kMaxSize);
    m_height = std::clamp(height, 0, kMaxSize);
    setFlags(ENTITY_MOVED);
}

}  // namespace OrvikOnline
