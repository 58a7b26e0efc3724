// The remote player: its start state, actions, timers and game events,
// the per-tick update with server moves and tick handlers, blinking and
// labels.
#include "../movable/movable_fixture.h"

#include "core/util/key_constants.h"
#include "core/render/draw_queue.h"
#include "engine/player/player.h"
#include "vezudozu/types/vez_dict.h"

#include <cstring>

using namespace MovableTestSupport;

namespace {

// Fixture for player tests. SetUp loads a fresh "room.nw" level for each test, and add<T> places
// entities into it. run compiles and runs source on the engine's root script context. globalText
// reads a global as text. handlePlayerTimers installs a script handler for the player-timer game
// event.
class PlayerTest : public MovableTest {
protected:
    void SetUp() override { room = level("room.nw"); }
    vez_Context *root() { return engine.scriptEngine(); }
    void run(const char *source)
    {
        // The ASSERT returns only from run, not from the whole test, and a failure prints the
        // source. The compile must not return a negative result.
        ASSERT_GE(vez_CompileOrLoad(root(), source, std::strlen(source)), 0) << source;
        vez_XFCall(root(), 0, 0);
        // Pops the root stack back to absolute 0, so no result of one run is left for the next
        // run.
        vez_PopToAbs(root(), 0);
    }
    std::string globalText(const char *name)
    {
        vez_Variable v = vez_MakeNull();
        vez_GetGlobalByName(root(), name, &v);
        ScriptValue held = ScriptValue::adopt(root(), v);
        return v.type == VT_STRING ? std::string(vez_StringBytes(v.u.s), v.u.s->length) : "<none>";
    }
    void handlePlayerTimers()
    {
        // Each timer that reaches scripts adds its name and a ';' to the global timers, so a test
        // can compare the exact order, for example "FROZEN;".
        run("global timers = ''; function onPlayerTimer(player, name) { global timers = timers $ name $ ';'; }");
        vez_Variable fn = vez_MakeNull();
        vez_GetGlobalByName(root(), "onPlayerTimer", &fn);
        ScriptValue held = ScriptValue::adopt(root(), fn);
        // The handler still fires after held is released at the end of this method, which
        // TimersHideTheNickAndReachScripts relies on.
        engine.setGameEventHandler(GAME_EVENT_PLAYER_TIMER, held.get());
    }

    Level *room = nullptr;
};

// Records its tick handlers' calls; the second one takes itself off.
class Ticking : public Player {
public:
    using Player::Player;
    void first(double) { calls.push_back("first"); }
    void once(double)
    {
        calls.push_back("once");
        // The handler takes itself off while it is running.
        // TickHandlersRunInOrderOnceEachAndMayLeave expects it to run once, while first goes on
        // being called.
        removeTickHandler(static_cast<TickHandler>(&Ticking::once));
    }
    std::vector<std::string> calls;
};

TEST_F(PlayerTest, ANewPlayerStandsFacingDownWithItsNicknameShown)
{
    Player *player = add<Player>(room, 10.0, 20.0);
    EXPECT_EQ(player->getKind(), ENTITY_KIND_PLAYER);
    EXPECT_EQ(player->getAction(), ACTION_IDLE);
    EXPECT_EQ(player->getDir(), 2);
    EXPECT_EQ(player->getWidth(), 32);
    EXPECT_EQ(player->getHeight(), 32);
    EXPECT_EQ(player->hspeed(), 0);
    EXPECT_EQ(player->vspeed(), 0);
    EXPECT_TRUE(player->statusFlags() & PLAYER_STATUS_SHOW_NICK);
    EXPECT_EQ(player->movementFlags(), MOVEMENT_FLAG_SLIDING);
    // Depth is 0.1 plus y divided by a million: at y = 20 it is 0.1 + 0.00002 = 0.10002.
    EXPECT_DOUBLE_EQ(player->getDrawDepth(), 0.1 + 20 / 1e6) << "above the layer's NPCs";
    EXPECT_TRUE(player->hasEventMask(SCRIPT_EVENT_ON_WAS_PELT));
    EXPECT_TRUE(player->hasFlags(ENTITY_QUEUED)) << "active from the start";
    EXPECT_EQ(player->bodyColour(3), 0xFFAD6BFFu);
    EXPECT_NE(player->getClientTable(), nullptr);
    EXPECT_TRUE(vez_IsDictVar(player->scriptVariables()));
    EXPECT_EQ(room->playerCount(), 1) << "activation entered the level";
    EXPECT_STREQ(defaultActionAnis[ACTION_DIE], "dead.gani");
}

TEST_F(PlayerTest, TimersHideTheNickAndReachScripts)
{
    handlePlayerTimers();
    Player *player = add<Player>(room, 0.0, 0.0);
    // After 39 the AI timer is still set. One more unit, 40 in all, ends it.
    player->update(39.0);
    EXPECT_TRUE(player->hasTimer(HS_AI));
    player->update(1.0);
    EXPECT_FALSE(player->hasTimer(HS_AI));
    EXPECT_EQ(globalText("timers"), "") << "the AI timer ends without reaching scripts";

    // The hide-nick timer and the 100-unit freeze both run out in the single update of 100. Only
    // the freeze's end reaches the script handler.
    player->setTimer(HS_HIDE_NICK, Player::kHideNickTimerMs);
    player->freeze(100);
    EXPECT_TRUE(player->isFrozen());
    player->update(100.0);
    EXPECT_FALSE(player->statusFlags() & PLAYER_STATUS_SHOW_NICK);
    EXPECT_FALSE(player->isFrozen());
    EXPECT_EQ(globalText("timers"), "FROZEN;");

    // Installing null removes the handler, so onTimer reports the timer as not handled.
    engine.setGameEventHandler(GAME_EVENT_PLAYER_TIMER, vez_MakeNull());
    EXPECT_FALSE(player->onTimer(HashedString("custom"))) << "no handler: not handled";
}

TEST_F(PlayerTest, ActionsChangeOnlyWhenNew)
{
    Player *player = add<Player>(room, 0.0, 0.0);
    // The player already stands idle, so setting ACTION_IDLE changes nothing and returns false.
    EXPECT_FALSE(player->setAction(ACTION_IDLE));
    player->setHSpeed(3);
    player->setVSpeed(-2);
    // Nonzero speeds make the player blocking until the death below.
    EXPECT_TRUE(player->isBlocking());
    EXPECT_TRUE(player->setAction(ACTION_DIE));
    EXPECT_EQ(player->hspeed(), 0);
    EXPECT_EQ(player->vspeed(), 0);
    EXPECT_TRUE(player->isFrozen());
    EXPECT_FALSE(player->isBlocking()) << "the dead never block";
    player->stand();
    EXPECT_EQ(player->getAction(), ACTION_IDLE);
    // An animation spec that is not one of the default action files sets the action to -1, and the
    // spec keeps its full text with its parameters.
    player->setAni("walk.gani,a,b");
    EXPECT_EQ(player->getAction(), -1);
    EXPECT_EQ(player->getAniInstance()->spec().text(), "walk.gani,a,b");

    player->hurt(1, 0, 1);
    EXPECT_FALSE(player->isBlocking()) << "nor the hurt";
    player->startJumpState(90, 1, 0, 0);
    EXPECT_TRUE(player->isFrozen()) << "in a jump";
    player->onLeaveLevel();
    EXPECT_EQ(player->jumpHeight(), 0) << "a level change ends a jump";
}

TEST_F(PlayerTest, RemoteUpdateFollowsTheServersMoveAndItsGrid)
{
    wall(room, 2, 3, TILE_TYPE_WATER);
    Player *player = add<Player>(room, 100.0, 100.0);
    // Starting at (100, 100), the test sets the per-unit deltas by hand below. A step of 1.0 gives
    // x = 100 - 40 = 60. A step of 5 would reach -140, past the target, so the player is set onto
    // (20, 30).
    player->startMoveTo(2.0, 20, 30);
    TimedMove &move = player->timedMove();
    move.deltaX = -40;  // per step unit
    move.deltaY = -35;
    EXPECT_TRUE(player->update(1.0));
    EXPECT_EQ(player->getX(), 60);
    EXPECT_TRUE(player->update(0.0)) << "a step of 0 moves nothing and returns";
    EXPECT_EQ(player->getX(), 60);
    EXPECT_TRUE(player->update(5.0));
    EXPECT_EQ(player->getX(), 20) << "set onto the target";
    EXPECT_EQ(player->getY(), 30);
    // The moved flag is clear after the update. The entity grid query at (20, 30) finds only this
    // player, so the grid follows the move.
    EXPECT_FALSE(player->hasFlags(ENTITY_MOVED));
    EXPECT_EQ(tileCellType(player->underTile()), TILE_TYPE_WATER) << "under (x + 16, y + 22)";
    std::vector<AbstractLevelEntity *> found;
    room->entityGrid()->queryIntoList(Rectangle(20, 30, 1, 1), true, found, nullptr, 0);
    EXPECT_EQ(found, std::vector<AbstractLevelEntity *>{player});

    player->hurt(1, 0, 1);
    player->update(1.0);
    EXPECT_EQ(player->getX(), 20) << "a remote player's knock-back only counts down";
    // A step of 1.0 takes 7.5 off the hurt timer, from 48 to 40.5, and leaves x unchanged.
    EXPECT_EQ(player->hurtTimer(), 48 - 7.5);

    Player levelless(nullptr, 0, 0);
    // A player without a level is not updated, and update reports false.
    EXPECT_FALSE(levelless.update(1.0));
}

TEST_F(PlayerTest, TickHandlersRunInOrderOnceEachAndMayLeave)
{
    Ticking *player = add<Ticking>(room, 0.0, 0.0);
    player->addTickHandler(static_cast<Player::TickHandler>(&Ticking::first));
    player->addTickHandler(static_cast<Player::TickHandler>(&Ticking::once));
    player->addTickHandler(static_cast<Player::TickHandler>(&Ticking::first));
    // Adding first a second time does not add it again, so there are two handlers. The first
    // update calls first then once, and once removes itself. The second update calls only first.
    EXPECT_EQ(player->tickHandlerCount(), 2u);
    player->update(1.0);
    player->update(1.0);
    EXPECT_EQ(player->calls, (std::vector<std::string>{"first", "once", "first"}));
}

TEST_F(PlayerTest, AHurtPlayerBlinks)
{
    Player *player = add<Player>(room, 0.0, 0.0);
    EXPECT_TRUE(player->isBodyShown());
    player->hurt(0, 1, 1);
    std::vector<bool> shown;
    // The body is sampled before each engine tick of 1.0. It is hidden on the first two frames and
    // shown on the next two.
    for (int frame = 0; frame < 4; ++frame) {
        shown.push_back(player->isBodyShown());
        engine.tick(1.0);
    }
    EXPECT_EQ(shown, (std::vector<bool>{false, false, true, true})) << "odd halves of the game cycles";
}

TEST_F(PlayerTest, LabelsShowChatAndNickname)
{
    Player *player = add<Player>(room, 0.0, 0.0);
    DrawQueue queue;
    Rectangle view;
    // Labels for a player at (100, 200). With no chat and no nickname, nothing is drawn.
    player->drawLabels(queue, view, 100, 200);
    EXPECT_TRUE(engine.texts.empty()) << "neither chat nor nickname";
    player->setChat("hello");
    player->setNickname("Bob");
    player->drawLabels(queue, view, 100, 200);
    ASSERT_EQ(engine.texts.size(), 2u);
    EXPECT_EQ(engine.texts[0].text, "hello");
    // The chat text goes at x + 16, y - 16, that is (116, 184). The nickname goes 48 below y, at
    // 248, with depth 9.
    EXPECT_EQ(engine.texts[0].x, 116);
    EXPECT_EQ(engine.texts[0].y, 184);
    EXPECT_EQ(engine.texts[1].text, "Bob");
    EXPECT_EQ(engine.texts[1].y, 248);
    EXPECT_EQ(engine.texts[1].depth, 9.0);
    player->clearStatusFlags(PLAYER_STATUS_SHOW_NICK);
    player->drawLabels(queue, view, 100, 200);
    // engine.texts is not cleared between calls. Once the nick flag is cleared, the call adds only
    // the chat text, so the size goes from 2 to 3.
    EXPECT_EQ(engine.texts.size(), 3u);
}

TEST_F(PlayerTest, ColoursAndHeadImage)
{
    Player *player = add<Player>(room, 0.0, 0.0);
    // Only index 5 is checked after the writes at 6 and -1.
    player->setColour(6, 0x12345678);
    player->setColour(-1, 0x12345678);
    player->setColour(5, 0x11223344);
    EXPECT_EQ(player->bodyColour(5), 0x11223344u);
    player->applyColours();
    // applyColours gives the animation the stored colour, and its green channel is the second byte
    // of 0x11223344, which is 0x22.
    EXPECT_EQ(player->getAniInstance()->bodyColour(5).g, 0x22);
    player->setHeadImage("head9.png");
    EXPECT_EQ(player->getAniInstance()->getAttribute(HS_HEAD).text(), "head9.png");
    // Setting the head image also marks the head-image network property as changed.
    EXPECT_EQ(player->changedProperties().count(NETPROP_HEAD_IMAGE), 1u);
}

}  // namespace
