// Drives the local player with what the server and scripts can feed it:
// property lists from the server, speeds, gravity, directions, actions,
// throws to any coordinates, hurts with any push, and ticks of any length,
// in a small walled level with objects to lift, push, hit and touch. Each
// input gets a fresh player and objects. Whatever arrives, positions stay
// finite and within the wire's range, carrying forms no cycle, and the
// movement and property messages keep their layout.
#include "core/util/byte_buffer.h"
#include "core/util/key_constants.h"
#include "engine/core/bare_engine.h"
#include "engine/level/level.h"
#include "engine/level/level_link.h"
#include "engine/movable/property_list.h"
#include "engine/player/player_client.h"
#include "engine/player/player_messages.h"
#include "engine/tables/user_table.h"
#include "engine/tiles/tile_cell.h"
#include "engine/tiles/tilemap.h"
#include "fuzz_mover.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace OrvikOnline;

namespace {

// An object in the player's way: liftable, pushable, touchable.
class FuzzObject : public fuzz_mover::FuzzMover {
public:
    FuzzObject(Level *level, double x, double y) : FuzzMover(level, x, y)
    {
        // Registers this object for the player-touches-me script event, which onPlayerTouchesMe
        // below answers with true.
        addEventMask(SCRIPT_EVENT_ON_PLAYER_TOUCHES_ME);
    }
    int32_t getCarryPower() const override { return -1; }
    int32_t getPushPower() const override { return -1; }
    bool onWasHit(const IRectangle &, AbstractLevelEntity *, double) override { return true; }
    bool onPlayerTouchesMe(AbstractLevelEntity *) override { return true; }
    // Unlike FuzzMover's update, this one moves a thrown object, advances a tween and runs timers,
    // in that order, on every tick and returns true.
    bool update(double dt) override
    {
        updateThrown(dt);
        updateTween(dt);
        updateTimers(dt);
        return true;
    }
};

// The engine and the two levels shared by every input; the levels are the pointers the engine's
// getLevel hands back.
struct World {
    BareEngine engine;
    Level *level = nullptr;
    Level *other = nullptr;
};

World &world()
{
    // Made once on first call and never freed; each input adds its own player and objects and
    // removes them again before returning. The SDL hint is set before new World builds the engine.
    static World *instance = [] {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        auto *made = new World;
        made->engine.setOffline();
        made->level = made->engine.getLevel("fuzz.nw", "", false);
        made->level->setLoadState(LEVEL_ACTIVE);
        Tilemap *tiles = made->level->getOrCreateTileLayer(0);
        // Row 3 becomes a blocking wall, column 3 jump tiles, and row 12 holds tile types 0 to 15,
        // one per column (cell (5, 12) gets type 5). At i = 3 cell (3, 3) is set blocking and then
        // jump, so it ends as jump.
        for (int i = 0; i < 16; ++i) {
            tiles->setCell(i, 3, makeTileCell(0, 0, TILE_TYPE_BLOCKING));
            tiles->setCell(3, i, makeTileCell(0, 0, TILE_TYPE_JUMP));
            tiles->setCell(i, 12, makeTileCell(0, 0, uint32_t(i)));
        }
        made->other = made->engine.getLevel("other.nw", "", false);
        made->other->setLoadState(LEVEL_ACTIVE);
        // A 32 by 32 link at (160, 160) leads from fuzz.nw to other.nw, so walking or being thrown
        // there can change level.
        auto link = std::make_unique<LevelLink>(160, 160, 32, 32, false);
        link->setTarget(HashedString("other.nw"), HashedString("playerx"), HashedString("+1"));
        made->level->addLink(std::move(link));
        return made;
    }();
    return *instance;
}

// Names the broken rule on standard error before aborting, so a crash report shows which check
// failed.
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Reads the input front to back; past its end every read gives zeros.
class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // The eight bytes are copied as a raw double in host byte order, so NaN, infinities and huge
    // values all reach the setters.
    double real()
    {
        uint8_t bytes[8] = {};
        for (uint8_t &b : bytes)
            b = byte();
        double value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    // Four bytes, most significant first: 00 00 01 02 gives 258, and a lone 01 before the end
    // gives 0x01000000 because the missing bytes read as zero.
    int32_t integer()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return int32_t(value);
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// count is the number of objects; a carrier chain longer than that, or one that comes back to the
// object, can only be a cycle.
void checkObject(const AdvancedLevelObject &object, size_t count)
{
    check(std::isfinite(object.getX()) && std::fabs(object.getX()) <= AdvancedLevelObject::kMaxCoordinate,
          "x in range");
    check(std::isfinite(object.getY()) && std::fabs(object.getY()) <= AdvancedLevelObject::kMaxCoordinate,
          "y in range");
    check(std::isfinite(object.hspeed()) && std::isfinite(object.vspeed()), "finite speeds");
    if (object.carried())
        check(object.carried()->carrier() == &object, "carried and carrier agree");
    size_t links = 0;
    for (const AdvancedLevelObject *up = object.carrier(); up; up = up->carrier())
        check(++links <= count && up != &object, "no carry cycle");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = world();
    OrvikEngine &engine = w.engine;
    std::vector<AdvancedLevelObject *> objects;
    // The player starts at (80, 80) with no connection; the engine takes ownership below, and
    // local stays the pointer used from then on.
    auto player = std::make_unique<PlayerClient>(nullptr, 80.0, 80.0);
    PlayerClient *local = player.get();
    local->setStatusFlags(PLAYER_STATUS_LOCAL);
    local->setLevel(w.level);
    engine.addEntity(std::move(player), false);
    // objects[0] is the player and objects[1] to objects[3] are the three FuzzObjects at x 60, 100
    // and 140, which case 15 relies on.
    objects.push_back(local);
    for (int i = 0; i < 3; ++i) {
        auto object = std::make_unique<FuzzObject>(w.level, 60.0 + 40 * i, 116.0);
        objects.push_back(object.get());
        engine.addEntity(std::move(object), false);
    }

    Input in(data, size);
    // At most 64 steps, ending early once the input is used up; an opcode byte of 17 falls to the
    // default case.
    for (int steps = 0; !in.done() && steps < 64; ++steps) {
        switch (in.byte() % 18) {
        case 0: {
            // A list of up to 255 bytes; bytes past the input's end are zeros.
            const uint8_t length = in.byte();
            ByteBuffer list;
            for (int i = 0; i < length; ++i) {
                const uint8_t b = in.byte();
                list.write(&b, 1);
            }
            readPropertyList(*local, list);
            break;
        }
        case 1:
            local->setHSpeed(in.real());
            break;
        case 2:
            local->setVSpeed(in.real());
            break;
        case 3:
            local->setGravity(in.real());
            local->setTerminalVelocity(in.real());
            break;
        case 4:
            local->setDir(in.integer());
            break;
        case 5:
            local->jump();
            break;
        case 6:
            local->grab();
            break;
        case 7:
            local->slay();
            break;
        case 8: {
            const double x = in.real(), y = in.real();
            local->throwCarriedFrom(x, y, in.integer());
            break;
        }
        case 9:
            local->pushObjectAhead();
            break;
        case 10:
            local->pull();
            break;
        case 11:
            local->setMovementFlags(int8_t(in.byte()));
            break;
        case 12:
            local->setAction(int8_t(in.byte()));
            break;
        case 13: {
            const double dx = in.real(), dy = in.real();
            local->hurt(dx, dy, in.real());
            break;
        }
        case 14:
            // Steps as the game screen makes them: up to 3 units.
            engine.tick(in.byte() / 85.0);
            break;
        case 15:
            // 1 + byte % 3 picks only objects[1] to objects[3], never the player itself.
            local->lift(objects[1 + in.byte() % 3]);
            break;
        case 16: {
            const double x = in.real(), y = in.real();
            local->startTween(x, y, in.real());
            break;
        }
        default:
            local->removeTimer(HS_FROZEN);
            break;
        }
        // Every object is checked after every step, so a broken state is caught at the step that
        // made it.
        for (AdvancedLevelObject *object : objects)
            checkObject(*object, objects.size());
    }

    // Making the property message must clear changedProperties, so that check comes after
    // makePlayerPropsMessage.
    check(makePlayerMoveMessage(*local)->size() == 13, "the movement message is 13 bytes");
    const std::unique_ptr<ByteBuffer> props = makePlayerPropsMessage(*local);
    check(props->size() >= 2 && props->data()[0] == 7, "the property message starts with its type");
    check(local->changedProperties().empty(), "the property message takes the changes");

    // All four entities, player included, leave the engine so the next input starts with fresh
    // ones; flushRemovedEntities completes the removal.
    for (AdvancedLevelObject *object : objects)
        engine.removeEntity(object);
    engine.flushRemovedEntities();
    // A tick of no time lets the collector run once enough script objects
    // have gone.
    engine.tick(0.0);
    return 0;
}
