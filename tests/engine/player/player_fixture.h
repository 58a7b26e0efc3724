// Players acting in a hand-made level: a player that records the messages
// it would send, and a target object whose carry and push powers, answers
// and the events it received are set and read by the test.
#pragma once

#include "../movable/movable_fixture.h"

#include "core/ani/ani.h"
#include "core/resource/resource_ref.h"
#include "core/temp_folder.h"
#include "core/util/byte_buffer.h"
#include "engine/player/player.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PlayerTestSupport {

using namespace MovableTestSupport;
using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const ByteBuffer &buffer)
{
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

struct SentMessage {
    Bytes bytes;
    bool unreliable;
};

// A player whose send operation keeps what it is given.
class Actor : public Player {
public:
    using Player::Player;
    void sendPacket(const ByteBuffer &message, bool unreliable) override
    {
        sent.push_back({bytesOf(message), unreliable});
    }
    std::vector<SentMessage> sent;
};

// An object in the player's way.
class Target : public Mover {
public:
    Target(Level *level, double x, double y, int32_t width = 16, int32_t height = 16, int32_t kind = ENTITY_KIND_NPC)
        : Mover(level, x, y, width, height, kind)
    {
    }
    int32_t getCarryPower() const override { return carryPower; }
    int32_t getPushPower() const override { return pushPower; }
    bool onWasGrabbed(AbstractLevelEntity *player) override
    {
        grabbedBy.push_back(player);
        return true;
    }
    bool onWasHit(const IRectangle &hit, AbstractLevelEntity *attacker, double power) override
    {
        hits.push_back({Rectangle(hit.getX(), hit.getY(), hit.getWidth(), hit.getHeight()), attacker, power});
        return takesHits;
    }
    bool onPlayerTouchesMe(AbstractLevelEntity *player) override
    {
        touchedBy.push_back(player);
        return true;
    }

    struct Hit {
        Rectangle area;
        AbstractLevelEntity *attacker;
        double power;
    };
    int32_t carryPower = -1;
    int32_t pushPower = -1;
    bool takesHits = true;
    std::vector<AbstractLevelEntity *> grabbedBy;
    std::vector<Hit> hits;
    std::vector<AbstractLevelEntity *> touchedBy;
};

class PlayerActionTest : public MovableTest {
protected:
    void SetUp() override { room = level("room.nw"); }
    void TearDown() override { ganis.clear(); }

    // A player placed at (x, y) facing `dir`.
    template <typename T = Actor>
    T *player(double x, double y, int32_t dir)
    {
        T *made = add<T>(room, x, y);
        made->setDir(dir);
        return made;
    }
    // One step of the player and of the timers of the objects around it
    // (which have no update of their own here).
    static void tick(Player &who, const std::vector<AbstractLevelEntity *> &others, double dt = 1.0)
    {
        who.update(dt);
        for (AbstractLevelEntity *other : others)
            other->updateTimers(dt);
    }
    // Plays a gani whose every direction puts a HEAD sprite at (0, headY).
    // The search folders list their files when added: each gani gets a
    // folder of its own.
    void playHeadGani(Player &who, int headY)
    {
        static int serial = 0;
        const std::string name = "head" + std::to_string(++serial) + ".gani";
        // A direction line needs two entries to place anything.
        const std::string head = "1 0 " + std::to_string(headY);
        const std::string placement = head + ", " + head + "\n";
        folders.push_back(std::make_unique<TempFolder>());
        folders.back()->write(name, "SPRITE 1 HEAD 0 0 32 16\nANI\n" + placement + placement + placement + placement +
                                        "\nANIEND\n");
        engine.resources().addSearchFolder(folders.back()->path().string());
        ganis.push_back(engine.resources().get<Ani>(HashedString(name), false));
        ASSERT_TRUE(ganis.back());
        who.getAniInstance()->setAni(HashedString(name));
        ASSERT_NE(who.getAniInstance()->getAni(), nullptr);
    }

    Level *room = nullptr;
    std::vector<std::unique_ptr<TempFolder>> folders;
    std::vector<ResourceRef<Ani>> ganis;
};

}  // namespace PlayerTestSupport
