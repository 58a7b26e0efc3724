// Feeds arbitrary property lists from the server to movable objects and
// players: the first byte picks the object, the rest is [id][value] pairs.
// Whatever arrives, positions stay finite and in range, carrying stays a
// set of chains without cycles, every property still writes, and a player's
// changed properties and its two messages still build.
#include "core/util/byte_buffer.h"
#include "engine/core/bare_engine.h"
#include "engine/level/level.h"
#include "engine/movable/property_list.h"
#include "engine/netprops/property_codec.h"
#include "engine/player/player.h"
#include "engine/player/player_client_server.h"
#include "engine/player/player_messages.h"
#include "engine/tables/user_table.h"
#include "fuzz_mover.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace OrvikOnline;

namespace {

using fuzz_mover::FuzzMover;

// Keeps one world for the whole run: three FuzzMovers, then a Player, then a PlayerClientServer,
// in that order in objects; the engine owns them and objects holds raw pointers.
struct World {
    BareEngine engine;
    Level *level = nullptr;
    std::vector<AdvancedLevelObject *> objects;
};

World &world()
{
    // Built on first use and never freed, so property changes from one input stay in place for the
    // next.
    static World *instance = [] {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        auto *made = new World;
        made->engine.setOffline();  // network ids 1, 2, 3, 4
        made->level = made->engine.getLevel("fuzz.nw", "", false);
        made->level->setLoadState(LEVEL_ACTIVE);
        made->level->getOrCreateTileLayer(0);
        for (int i = 0; i < 3; ++i) {
            auto mover = std::make_unique<FuzzMover>(made->level, 10.0 * i, 20.0);
            made->objects.push_back(mover.get());
            made->engine.addEntity(std::move(mover), false);
        }
        auto player = std::make_unique<Player>(made->level, 50.0, 50.0);
        made->objects.push_back(player.get());
        made->engine.addEntity(std::move(player), false);
        // Made without a level and placed with setLevel afterwards, unlike the other objects.
        auto local = std::make_unique<PlayerClientServer>(nullptr, 70.0, 70.0);
        local->setLevel(made->level);
        made->objects.push_back(local.get());
        made->engine.addEntity(std::move(local), false);
        return made;
    }();
    return *instance;
}

// Prints which promise broke before aborting, so a crash input names its check.
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = world();
    // The world is built even for an empty input, which is then ignored.
    if (size == 0)
        return 0;
    // With five objects, a first byte of 7 picks index 2 (the last mover), 3 picks the Player and
    // 4 the PlayerClientServer.
    AdvancedLevelObject *object = w.objects[data[0] % w.objects.size()];
    ByteBuffer list;
    list.write(data + 1, uint32_t(size - 1));
    readPropertyList(*object, list);
    // Leftover bytes mean the reader stopped early on some pair.
    check(list.remaining() == 0, "the list is read to its end");

    // Every object is checked, not only the one fed, since carrying links one object to another.
    for (AdvancedLevelObject *each : w.objects) {
        check(std::isfinite(each->getX()) && std::fabs(each->getX()) <= AdvancedLevelObject::kMaxCoordinate,
              "x in range");
        check(std::isfinite(each->getY()) && std::fabs(each->getY()) <= AdvancedLevelObject::kMaxCoordinate,
              "y in range");
        if (each->carried())
            check(each->carried()->carrier() == each, "carried and carrier agree");
        size_t links = 0;
        // Walks up the carrier chain; reaching the object itself, or more links than there are
        // objects (a sixth with five), means a cycle.
        for (const AdvancedLevelObject *up = each->carrier(); up; up = up->carrier())
            check(++links <= w.objects.size() && up != each, "no carry cycle");
        for (int i = 0; i < kBasePropertyCount; ++i) {
            ByteBuffer out;
            check(each->writeProperty(kBasePropertyEncodings[i].id, out), "every base id writes");
        }
        if (auto *player = dynamic_cast<Player *>(each)) {
            for (int32_t id : {NETPROP_STATUS, NETPROP_NICKNAME, NETPROP_ACTION, NETPROP_GANI, NETPROP_BODY_COLOURS,
                               NETPROP_SYNC}) {
                ByteBuffer out;
                check(player->writeProperty(id, out), "every player id writes");
            }
            // Marks two properties changed so the message has content; building it must then leave
            // no changes behind.
            player->markChanged(NETPROP_CHAT, false);
            player->markChanged(NETPROP_GANI, false);
            check(makePlayerPropsMessage(*player)->size() >= 2 + 3 + 2, "the property message builds");
            check(player->changedProperties().empty(), "and empties the changes");
            check(makePlayerMoveMessage(*player)->size() == 13, "the movement message is 13 bytes");
        }
        // Advances time on each object, and the engine tick after the loop does the same, so state
        // built by this input carries into the next.
        each->updateTween(1.0);
        each->updateHurt(1.0, true);
    }
    w.engine.tick(1.0);
    return 0;
}
