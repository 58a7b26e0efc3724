// The local player: its ganis per action, its tick (gravity, movement with
// and without blocking, knock-back, level links, crossing into neighbour
// levels), the levels it asks for, and the messages it sends online and
// drops offline.
#include "player_fixture.h"

#include "client/net/connection.h"
#include "core/util/key_constants.h"
#include "engine/level/level_link.h"
#include "engine/player/player_client.h"
#include "engine/tiles/tile_cell.h"
#include "vezudozu/types/vez_array.h"

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

using namespace PlayerTestSupport;

namespace {

// Adds to the action fixture a local player that joins the engine, a reader and a builder for
// script arrays of gani names, and a way to drain the messages the engine recorded. Online players
// get the address of the `connection` member, and the throw test shows that address recorded with
// the message.
class LocalPlayerTest : public PlayerActionTest {
protected:
    // The local player in `in` at (x, y), online unless told otherwise.
    PlayerClient *local(Level *in, double x, double y, bool online = true)
    {
        // With `online` false the player has no connection. The offline tests rely on this: a
        // cycle report then builds nothing, and the moved bit stays set.
        auto made = std::make_unique<PlayerClient>(online ? &connection : nullptr, x, y);
        made->setStatusFlags(PLAYER_STATUS_LOCAL);
        made->setLevel(in);
        // The pointer is taken before the move. Once `addEntity` holds the unique_ptr, the engine
        // owns the player and the test keeps only this borrowed pointer.
        PlayerClient *raw = made.get();
        EXPECT_TRUE(engine.addEntity(std::move(made), false));
        return raw;
    }
    // Returns the gani names in array order. A value that is not an array gives an empty list, and
    // every entry that is not text reads as "<other>". That is how the integer made by `array`
    // shows up.
    std::vector<std::string> anisOf(const PlayerClient &player)
    {
        std::vector<std::string> names;
        const vez_Variable anis = player.getAnis();
        if (!vez_IsArrayVar(anis))
            return names;
        const vez_ArrayData *data = vez_GetArrayData(anis.u.o);
        for (int32_t i = 0; i < data->size; ++i) {
            const vez_Variable &item = data->items[i];
            // The text is copied using its stored length, so it does not depend on a terminating
            // zero byte.
            names.push_back(item.type == VT_STRING ? std::string(vez_StringBytes(item.u.s), item.u.s->length)
                                                   : "<other>");
        }
        return names;
    }
    // An array of the given texts (and one integer for "<int>").
    ScriptValue array(const std::vector<std::string> &items)
    {
        vez_Context *C = engine.scriptEngine();
        for (const std::string &item : items) {
            if (item == "<int>") {
                vez_Variable number = vez_MakeNull();
                number.type = VT_INT;
                number.u.i = 7;
                vez_PushVariable(C, &number);
            } else {
                vez_PushCString(C, item.c_str());
            }
        }
        vez_Variable made = vez_MakeNull();
        vez_CreateArray(C, &made, int32_t(items.size()));
        return ScriptValue::adopt(C, made);
    }
    // The messages sent so far, as byte lists, and forgets them.
    std::vector<Bytes> takeSent()
    {
        std::vector<Bytes> taken;
        for (const HookEngine::Sent &sent : engine.sent)
            taken.push_back(sent.bytes);
        engine.sent.clear();
        return taken;
    }

    // Shared by every online player the fixture makes.
    Connection connection;
};

// The ani array holds one entry per action, indexed by action number: 17 entries, from idle at
// index 0 to dead at the end. Hearts are a real value, while full hearts must stay an integer
// stat.
TEST_F(LocalPlayerTest, ANewLocalPlayerHasItsHeartsAndTheDefaultGanis)
{
    PlayerClient *player = local(room, 0, 0);
    EXPECT_EQ(player->getStatReal(STAT_HASH_HEARTS, 0), 4.5);
    ASSERT_NE(player->findStat(STAT_HASH_FULLHEARTS), nullptr);
    EXPECT_EQ(player->findStat(STAT_HASH_FULLHEARTS)->type, VT_INT);
    EXPECT_EQ(player->getStatInt(STAT_HASH_FULLHEARTS), 6);
    const std::vector<std::string> anis = anisOf(*player);
    ASSERT_EQ(anis.size(), 17u);
    EXPECT_EQ(anis.front(), "idle.gani");
    EXPECT_EQ(anis[ACTION_SWIM_LAVA], "lava.gani");
    EXPECT_EQ(anis.back(), "dead.gani");
}

// `setAction` reports true only when the action changes, and then marks both the action and the
// gani. Repeating the current action marks nothing. Dying also stops the horizontal speed.
TEST_F(LocalPlayerTest, SettingAnActionShowsItsGaniAndMarksBoth)
{
    PlayerClient *player = local(room, 0, 0);
    player->clearChangedProperties();
    EXPECT_TRUE(player->setAction(ACTION_WALK));
    EXPECT_EQ(player->getAction(), ACTION_WALK);
    EXPECT_EQ(player->getAniInstance()->spec().text(), "walk.gani");
    EXPECT_EQ(player->changedProperties(), (std::map<int32_t, bool>{{NETPROP_ACTION, false}, {NETPROP_GANI, false}}));

    player->clearChangedProperties();
    EXPECT_FALSE(player->setAction(ACTION_WALK));
    EXPECT_TRUE(player->changedProperties().empty());

    player->setHSpeed(2);
    EXPECT_TRUE(player->setAction(ACTION_DIE));
    EXPECT_EQ(player->hspeed(), 0);
    EXPECT_EQ(player->getAniInstance()->spec().text(), "dead.gani");
}

// `setAnis` copies the items into the array the player already holds; it does not swap the object.
// With three entries, walk takes "b.gani" at index 1. Swim has no entry and slice's entry is the
// integer, so in both cases the action changes but the shown gani stays.
TEST_F(LocalPlayerTest, ReplacedGanisKeepTheArrayAndMissingOnesKeepTheGani)
{
    PlayerClient *player = local(room, 0, 0);
    const vez_Variable before = player->getAnis();
    ScriptValue three = array({"a.gani", "b.gani", "<int>"});
    player->setAnis(three.get());
    EXPECT_EQ(player->getAnis().u.o, before.u.o) << "the same array object";
    EXPECT_EQ(anisOf(*player), (std::vector<std::string>{"a.gani", "b.gani", "<other>"}));

    player->clearChangedProperties();
    EXPECT_TRUE(player->setAction(ACTION_WALK));
    EXPECT_EQ(player->getAniInstance()->spec().text(), "b.gani");
    EXPECT_TRUE(player->setAction(ACTION_SWIM));
    EXPECT_EQ(player->getAction(), ACTION_SWIM);
    EXPECT_EQ(player->getAniInstance()->spec().text(), "b.gani") << "no entry for it: the gani stays";
    EXPECT_TRUE(player->setAction(ACTION_SLICE));
    EXPECT_EQ(player->getAniInstance()->spec().text(), "b.gani") << "a non-text entry";
    EXPECT_FALSE(player->applyActionAni(-1));

    // Source and destination are one object here, and all three items survive the copy.
    player->setAnis(player->getAnis());
    EXPECT_EQ(anisOf(*player).size(), 3u) << "given its own array it keeps its items";
    player->setAnis(vez_MakeNull());
    EXPECT_EQ(anisOf(*player).size(), 3u) << "anything but an array changes nothing";
}

// The wire holds the same action twice, one byte per read. The first read changes the action and
// marks only the gani, not the action. The second finds the action unchanged and marks nothing,
// and both bytes end up consumed.
TEST_F(LocalPlayerTest, TheServersActionMarksOnlyTheGani)
{
    PlayerClient *player = local(room, 0, 0);
    player->clearChangedProperties();
    ByteBuffer wire;
    writeU8(wire, ACTION_PULL);
    writeU8(wire, ACTION_PULL);
    player->readProperty(NETPROP_ACTION, wire);
    EXPECT_EQ(player->getAction(), ACTION_PULL);
    EXPECT_EQ(player->getAniInstance()->spec().text(), "pull.gani");
    EXPECT_EQ(player->changedProperties(), (std::map<int32_t, bool>{{NETPROP_GANI, false}}));
    player->clearChangedProperties();
    player->readProperty(NETPROP_ACTION, wire);
    EXPECT_TRUE(player->changedProperties().empty()) << "the same action changes nothing";
    EXPECT_EQ(wire.remaining(), 0u);
}

// A speed setter returns true only when the value really changes, and only then sets both the
// player's moved status and the entity's moved flag. NaN and either infinity are refused with
// false, and the speed keeps its last value, 3.
TEST_F(LocalPlayerTest, SpeedsMarkTheMovementOnlyWhenTheyChange)
{
    PlayerClient *player = local(room, 0, 0);
    player->clearStatusFlags(PLAYER_STATUS_MOVED);
    player->clearFlags(ENTITY_MOVED);
    EXPECT_FALSE(player->setHSpeed(0));
    EXPECT_FALSE(player->statusFlags() & PLAYER_STATUS_MOVED);
    EXPECT_FALSE(player->hasFlags(ENTITY_MOVED));
    EXPECT_TRUE(player->setHSpeed(3));
    EXPECT_TRUE(player->statusFlags() & PLAYER_STATUS_MOVED);
    EXPECT_TRUE(player->hasFlags(ENTITY_MOVED));

    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        EXPECT_FALSE(player->setHSpeed(bad));
        EXPECT_FALSE(player->setVSpeed(bad));
    }
    EXPECT_EQ(player->hspeed(), 3);
    EXPECT_EQ(player->vspeed(), 0);
}

// With gravity 1 and terminal velocity 4, six ticks of dt 1 give vspeed 1, 2, 3, 4, 4, 4. With
// gravity -1 starting from 0, the same six ticks reach -6, because the terminal velocity caps only
// downward speed. A NaN gravity then leaves vspeed and y untouched.
TEST_F(LocalPlayerTest, GravityIsCappedOnlyFromAbove)
{
    PlayerClient *player = local(room, 100, 20);
    player->setGravity(1);
    player->setTerminalVelocity(4);
    for (int i = 0; i < 6; ++i)
        player->update(1.0);
    EXPECT_EQ(player->vspeed(), 4);
    EXPECT_GT(player->getY(), 20);

    player->setGravity(-1);
    player->setVSpeed(0);
    for (int i = 0; i < 6; ++i)
        player->update(1.0);
    EXPECT_EQ(player->vspeed(), -6) << "no lower cap";

    player->setGravity(std::nan(""));
    player->update(1.0);
    EXPECT_EQ(player->vspeed(), -6) << "a NaN gravity changes nothing";
    EXPECT_TRUE(std::isfinite(player->getY()));
}

// Column 12 is a wall on all 16 rows. Without blocking, 100 + 100 = 200 passes it. The next step,
// to 300, is held at 224, so the 32-wide player's right side sits on the level's 256 edge. A move
// of -1000 on both axes stops at 0, 0.
TEST_F(LocalPlayerTest, WithoutBlockingWallsAreIgnoredButTheEdgeHolds)
{
    for (int row = 0; row < 16; ++row)
        wall(room, 12, row);
    PlayerClient *player = local(room, 100, 100);
    player->setMovementFlags(MOVEMENT_FLAG_NO_BLOCKING);
    player->setHSpeed(100);
    player->update(1.0);
    EXPECT_EQ(player->getX(), 200) << "through the wall";
    player->update(1.0);
    EXPECT_EQ(player->getX(), 256 - 32) << "the right side on the level's edge";
    player->setHSpeed(-1000);
    player->setVSpeed(-1000);
    player->update(1.0);
    EXPECT_EQ(player->getX(), 0);
    EXPECT_EQ(player->getY(), 0);

    player->setHSpeed(0);
    player->setVSpeed(0);
    player->hurt(1, 0, 1);
    player->update(1.0);
    EXPECT_EQ(player->getX(), 0) << "no knock-back while moving without blocking";
    EXPECT_EQ(player->hurtTimer(), 48) << "nor does it run down";
}

// The wall in column 12 starts at x 192. The first tick moves the player from 100 to 130. The
// second adds another 30 and reaches 160, where the 32-wide player's right side meets the wall.
TEST_F(LocalPlayerTest, WallsStopTheMoveAndTheMoveIsMarked)
{
    for (int row = 0; row < 16; ++row)
        wall(room, 12, row);
    PlayerClient *player = local(room, 100, 100);
    player->setHSpeed(30);
    player->clearStatusFlags(PLAYER_STATUS_MOVED);
    player->update(1.0);
    EXPECT_EQ(player->getX(), 130);
    EXPECT_TRUE(player->statusFlags() & PLAYER_STATUS_MOVED);
    player->update(1.0);
    EXPECT_EQ(player->getX(), 192 - 32) << "against the wall";
    std::vector<AbstractLevelEntity *> found;
    // This point is one pixel inside the player's new box at (160, 100). Finding the player there
    // shows the move updated its entity grid place, not just its coordinates.
    room->entityGrid()->queryIntoList(Rectangle(161, 101, 1, 1), true, found, nullptr, 0);
    EXPECT_EQ(found, std::vector<AbstractLevelEntity *>{player}) << "its grid place follows";

    // Without a level, update returns false.
    PlayerClient levelless(nullptr, 0, 0);
    EXPECT_FALSE(levelless.update(1.0));
}

// The hurt timer starts at 48. While the player is frozen it still falls 7.5 per tick of dt 1, to
// 40.5, and the moved bit is set even though x stays 100. Once the frozen timer is removed, the
// knock-back moves the player 15 px, to 115.
TEST_F(LocalPlayerTest, AFrozenPlayerIsNotPushedButItsHurtRunsDown)
{
    PlayerClient *player = local(room, 100, 100);
    player->freeze(1000);
    ASSERT_TRUE(player->hurt(1, 0, 1));
    player->clearStatusFlags(PLAYER_STATUS_MOVED);
    player->update(1.0);
    EXPECT_EQ(player->getX(), 100);
    EXPECT_EQ(player->hurtTimer(), 48 - 7.5);
    EXPECT_TRUE(player->statusFlags() & PLAYER_STATUS_MOVED);

    player->removeTimer(HS_FROZEN);
    player->update(1.0);
    EXPECT_EQ(player->getX(), 115) << "15 px per step unit once free";
}

// The probe point is (x + 16, snapped y + 18). An x of 16 falls in column 1, and from y 10 the
// probe lands in row 1, the water, not row 2's swamp.
TEST_F(LocalPlayerTest, TheTileUnderTheFeetIsReadOnTheTileRow)
{
    wall(room, 1, 1, TILE_TYPE_WATER);
    wall(room, 1, 2, TILE_TYPE_SWAMP);
    PlayerClient *player = local(room, 0, 10);
    player->update(1.0);
    EXPECT_EQ(tileCellType(player->underTile()), TILE_TYPE_WATER) << "(x + 16, snapped y + 18)";
}

// --- Links ---

class LocalPlayerLinks : public LocalPlayerTest {
protected:
    // Link targets give the arrival spot in tiles of 16 px. "2", "3" becomes (32, 48), which is
    // exactly where dest's return link lies. "0", "10" back in room becomes y 160.
    void SetUp() override
    {
        LocalPlayerTest::SetUp();
        dest = level("dest.nw");
        link(room, 128, 0, "dest.nw", "2", "3");
        link(dest, 32, 48, "room.nw", "0", "10");
    }
    static void link(Level *in, double x, double y, const char *target, const char *destX, const char *destY)
    {
        // Every link is a 16 by 16 box.
        auto made = std::make_unique<LevelLink>(x, y, 16, 16, false);
        made->setTarget(HashedString(target), HashedString(destX), HashedString(destY));
        in->addLink(std::move(made));
    }
    // The level both link tests travel to and back from.
    Level *dest = nullptr;
};

// Offline, the player warps itself. It arrives at (32, 48), standing on dest's return link. The
// warped flag keeps that link from sending it back until the player has left every link (x 73
// after +40) and walked onto one again (x 33).
TEST_F(LocalPlayerLinks, StepOffALinkBeforeTakingTheNextOne)
{
    engine.setOffline();
    PlayerClient *player = local(room, 100, 0);
    player->setHSpeed(4);
    player->update(1.0);
    EXPECT_EQ(player->getLevel(), dest) << "stepped on the link";
    EXPECT_EQ(player->getX(), 32);
    EXPECT_EQ(player->getY(), 48);
    EXPECT_TRUE(player->hasFlags(ENTITY_WARPED));

    player->setHSpeed(1);
    player->update(1.0);
    EXPECT_EQ(player->getLevel(), dest) << "arrived on a link: not sent on";
    player->setHSpeed(40);
    player->update(1.0);
    EXPECT_FALSE(player->hasFlags(ENTITY_WARPED)) << "off every link";
    player->setHSpeed(-40);
    player->update(1.0);
    EXPECT_EQ(player->getLevel(), room) << "back on: warped again";
    EXPECT_EQ(player->getY(), 160);
}

// Online, touching the same link neither changes the level nor sets the warped flag.
TEST_F(LocalPlayerLinks, OnlineTheServerMovesThePlayerAcrossLinks)
{
    PlayerClient *player = local(room, 100, 0);
    player->setHSpeed(4);
    player->update(1.0);
    EXPECT_EQ(player->getLevel(), room);
    EXPECT_FALSE(player->hasFlags(ENTITY_WARPED));
}

// --- Level requests and crossing ---

TEST_F(LocalPlayerTest, EnteringAWorldMapLevelAsksForTheLevelsInRangeOnce)
{
    // With room and right joined in a world map, making the player sends one request per level.
    // Each request is message type 6, a one-byte name length (7 for "room.nw", 8 for "right.nw")
    // and the name. The requests are compared as a set, so their order is not checked. Entering
    // again sends nothing, and crossing into right sends no request because right was already
    // asked for.
    Level *right = level("right.nw");
    joinWorld(room, right);
    PlayerClient *player = local(room, 200, 100);
    std::set<Bytes> asked;
    for (const Bytes &sent : takeSent())
        asked.insert(sent);
    EXPECT_EQ(asked, (std::set<Bytes>{{6, 7, 'r', 'o', 'o', 'm', '.', 'n', 'w'},
                                      {6, 8, 'r', 'i', 'g', 'h', 't', '.', 'n', 'w'}}));
    EXPECT_EQ(player->requestedLevels().size(), 2u);

    player->onEnterLevel();
    EXPECT_TRUE(takeSent().empty()) << "asked once per level";

    player->setMovementFlags(MOVEMENT_FLAG_NO_BLOCKING);
    player->setHSpeed(60);
    player->update(1.0);
    EXPECT_EQ(player->getLevel(), right) << "crossed into the neighbour";
    EXPECT_EQ(player->getX(), 260);
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(LocalPlayerTest, ALevelOutsideAWorldMapAsksForNothing)
{
    // Only the requests matter here, so the returned player is not kept.
    local(room, 0, 0);
    EXPECT_TRUE(takeSent().empty());
}

// --- Messages ---

TEST_F(LocalPlayerTest, ChangedPropertiesGoOutAtTheEndOfTheTick)
{
    // The chat setter marks its own property; the sync byte is not marked. At the end of the tick
    // the pending property goes out once, reliably. The message is type 7, the sync byte 9, the
    // chat id, a two-byte little-endian length of 2, and the text. After that the pending set is
    // empty.
    PlayerClient *player = local(room, 0, 0);
    player->clearChangedProperties();
    player->setSyncByte(9);
    player->setChat("hi");
    EXPECT_EQ(player->changedProperties(), (std::map<int32_t, bool>{{NETPROP_CHAT, false}}));
    player->update(1.0);
    ASSERT_FALSE(engine.sent.empty());
    EXPECT_FALSE(engine.sent[0].unreliable);
    const std::vector<Bytes> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{7, 9, NETPROP_CHAT, 2, 0, 'h', 'i'}));
    EXPECT_TRUE(player->changedProperties().empty());
    player->update(1.0);
    EXPECT_TRUE(takeSent().empty()) << "nothing pending, nothing sent";
}

// When nothing moved and nothing is pending, no message is sent at all. The movement message
// carries sync 4, then x 100 and y 50 in three bytes each. Next comes hspeed -1.5 as hundredths:
// -150 is 0xFF6A, sent little-endian as 0x6A 0xFF. It ends with vspeed 0 and the direction 2 that
// the new player faces.
TEST_F(LocalPlayerTest, TheCycleReportCarriesTheMovementAndThePendingProperties)
{
    PlayerClient *player = local(room, 100, 50);
    player->clearChangedProperties();
    player->clearStatusFlags(PLAYER_STATUS_MOVED);
    takeSent();
    player->sendCycleReport();
    EXPECT_TRUE(takeSent().empty()) << "nothing moved, nothing pending";

    player->setSyncByte(4);
    player->setHSpeed(-1.5);
    player->setNickname("n");
    player->markChanged(NETPROP_NICKNAME, false);
    player->sendCycleReport();
    ASSERT_EQ(engine.sent.size(), 2u);
    EXPECT_EQ(engine.sent[0].bytes, (Bytes{4, 4, 100, 0, 0, 50, 0, 0, 0x6A, 0xFF, 0, 0, 2}));
    EXPECT_EQ(engine.sent[1].bytes, (Bytes{7, 4, NETPROP_NICKNAME, 1, 0, 'n'}));
    EXPECT_TRUE(engine.sent[0].unreliable) << "a lost movement is made good by the next one";
    EXPECT_FALSE(engine.sent[1].unreliable) << "a lost chat line or action would be lost for good";
    EXPECT_FALSE(player->statusFlags() & PLAYER_STATUS_MOVED);
    EXPECT_TRUE(player->changedProperties().empty());

    // Without a connection the report is not built, so the moved bit it would clear stays set.
    PlayerClient *offline = local(room, 0, 0, false);
    offline->setHSpeed(1);
    offline->sendCycleReport();
    EXPECT_TRUE(offline->statusFlags() & PLAYER_STATUS_MOVED) << "without a connection nothing is built";
}

// Throw coordinates are cut toward zero into three signed little-endian bytes. -5.9 becomes -5
// (0xFB 0xFF 0xFF) and 70000.2 becomes 70000 (0x70 0x11 0x01); the last byte is the third
// argument, 3. A second throw finds nothing carried, returns false and sends nothing.
TEST_F(LocalPlayerTest, ThrowsAndWeaponFireAreSent)
{
    PlayerClient *player = local(room, 96, 96);
    player->clearChangedProperties();
    Target *pot = add<Target>(room, 104.0, 128.0);
    player->lift(pot);
    takeSent();
    EXPECT_TRUE(player->throwCarriedFrom(-5.9, 70000.2, 3));
    ASSERT_EQ(engine.sent.size(), 1u);
    EXPECT_EQ(engine.sent[0].bytes, (Bytes{13, 0xFB, 0xFF, 0xFF, 0x70, 0x11, 0x01, 3}));
    EXPECT_TRUE(engine.sent[0].unreliable);
    EXPECT_EQ(engine.sent[0].connection, &connection);
    takeSent();
    EXPECT_FALSE(player->throwCarriedFrom(1, 2, 3));
    EXPECT_TRUE(takeSent().empty()) << "no throw, no message";

    player->setDir(1);
    // The weapon message holds the direction, 1, then the weapon number in two little-endian
    // bytes, so 0x0102 is sent as 0x02 0x01. It goes out reliably.
    player->fireWeapon(0x0102);
    ASSERT_EQ(engine.sent.size(), 1u);
    EXPECT_EQ(engine.sent[0].bytes, (Bytes{9, 1, 0x02, 0x01}));
    EXPECT_FALSE(engine.sent[0].unreliable);
}

// What each action of the local player tells the server, and how.
struct ActionMessageCase {
    const char *action;
    std::function<void(LocalPlayerTest &, PlayerClient &)> run;
    std::vector<Bytes> sent;  // empty: nothing is sent
    // Checked only against the last message sent, and only when the case expects any.
    bool unreliable;
};

TEST_F(LocalPlayerTest, EachActionSendsItsMessage)
{
    // The player stands at (96, 96) facing right, a networked pot (id
    // 0x000102) just ahead, a jump tile ahead of it further down.
    const ActionMessageCase cases[] = {
        {"slay", [](LocalPlayerTest &, PlayerClient &p) { p.slay(); }, {{10}}, true},
        {"grab lifts the pot", [](LocalPlayerTest &, PlayerClient &p) { p.grab(); }, {{12, 2, 1, 0}}, false},
        {"push",
         [](LocalPlayerTest &, PlayerClient &p) { p.pushObjectAhead(); },
         {{14, 0, 2, 1, 0, 3, 96, 0, 0, 96, 0, 0}},
         false},
        {"throw",
         [](LocalPlayerTest &, PlayerClient &p) {
             // The grab's own message comes first. The throw then reports x 10 and y 20 in three
             // bytes each, followed by the third argument, 0.
             p.grab();
             p.throwCarriedFrom(10, 20, 0);
         },
         {{12, 2, 1, 0}, {13, 10, 0, 0, 20, 0, 0, 0}},
         true},
        {"fire weapon 5", [](LocalPlayerTest &, PlayerClient &p) { p.fireWeapon(5); }, {{9, 3, 5, 0}}, false},
        {"pull", [](LocalPlayerTest &, PlayerClient &p) { p.pull(); }, {}, false},
        {"jump",
         [](LocalPlayerTest &, PlayerClient &p) {
             // Facing down (2) turns the player toward the jump tile at column 6, row 8, which is
             // directly below (96, 96).
             p.setDir(2);
             p.jump();
         },
         {},
         false},
        {"touch",
         [](LocalPlayerTest &, PlayerClient &p) {
             p.setHSpeed(1);
             p.touchObjects(1.0);
         },
         {},
         false},
    };
    int serial = 0;
    for (const ActionMessageCase &c : cases) {
        SCOPED_TRACE(c.action);
        // Each case gets a fresh level, named by the counter, so a pot lifted or pushed in one
        // case is not in the next case's way.
        Level *here = level("messages" + std::to_string(++serial) + ".nw");
        wall(here, 6, 8, TILE_TYPE_JUMP);
        PlayerClient *player = local(here, 96, 96);
        player->setDir(3);
        Target *pot = add<Target>(here, 128.0, 104.0);
        pot->setNetworkId(0x000102);
        pot->addEventMask(SCRIPT_EVENT_ON_PLAYER_TOUCHES_ME);
        player->clearChangedProperties();
        // Drops anything the setup sent, so only the case's own messages are counted.
        engine.sent.clear();
        c.run(*this, *player);
        ASSERT_EQ(engine.sent.size(), c.sent.size());
        for (size_t i = 0; i < c.sent.size(); ++i)
            EXPECT_EQ(engine.sent[i].bytes, c.sent[i]) << "message " << i;
        if (!c.sent.empty()) {
            // For the throw case, the last message is the throw, not the grab before it.
            EXPECT_EQ(engine.sent.back().unreliable, c.unreliable);
        }
    }
}

// Offline, the rules run as usual: the pot is carried and slaying switches to the slice action. No
// message reaches the engine, yet the pending chat is emptied all the same.
TEST_F(LocalPlayerTest, OfflineEveryMessageIsDroppedAndTheRulesStillRun)
{
    engine.setOffline();
    PlayerClient *player = local(room, 96, 96, false);
    Target *pot = add<Target>(room, 104.0, 128.0);
    player->lift(pot);
    EXPECT_EQ(player->carried(), pot);
    player->removeTimer(HS_FROZEN);
    player->slay();
    EXPECT_EQ(player->getAction(), ACTION_SLICE);
    player->setChat("x");
    player->update(1.0);
    player->fireWeapon(0);
    EXPECT_TRUE(engine.sent.empty());
    EXPECT_TRUE(player->changedProperties().empty()) << "built, then dropped";
}

// Online, a hit is left to the server: the handler returns false and the hurt timer stays 0.
// Offline, the hit hurts. The timer becomes 48, the push points away from the hit's centre, and
// hearts drop from 4.5 to 3.5 because the power applied is 1, not the 3 given.
TEST_F(LocalPlayerTest, HitsHurtThePlayerOnlyWithLocalAuthority)
{
    PlayerClient *player = local(room, 100, 100);
    const Rectangle hit(90, 110, 10, 4);
    EXPECT_FALSE(player->onWasHit(hit, nullptr, 3)) << "online the server decides";
    EXPECT_EQ(player->hurtTimer(), 0);

    engine.setOffline();
    EXPECT_TRUE(player->onWasHit(hit, nullptr, 3));
    EXPECT_EQ(player->hurtTimer(), 48);
    EXPECT_GT(player->pushX(), 0) << "away from the hit's centre (95, 112)";
    EXPECT_EQ(player->getStatReal(STAT_HASH_HEARTS, 0), 3.5) << "power 1, whatever the attacker's";
}

}  // namespace
