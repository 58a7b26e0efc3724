// Client script functions whose effect lies outside the draw queue: tile
// animations, the mouse cursor and the game session.
#include "client/client_fixture.h"

#include "client/script/client_functions.h"
#include "client/script/image_type.h"

#include <gtest/gtest.h>

namespace {

using namespace ClientTestSupport;

// Each test owns a fresh TestClient whose script engine gets the client script functions in SetUp;
// tests run script text on it and read the client's state or script globals back.
class ClientFunctionsTest : public testing::Test {
protected:
    void SetUp() override { registerClientScriptFunctions(client.scriptEngine()); }
    void run(const std::string &source) { ASSERT_TRUE(runScript(client.scriptEngine(), source)) << source; }
    // Runs an assignment to the global `result` and reads it back; a result that is not an integer
    // comes back as -999, which no test expects, so a wrong type fails the comparison.
    int64_t evalInt(const std::string &expression)
    {
        run("global result = " + expression + ";");
        vez_Variable v = vez_MakeNull();
        vez_GetGlobalByName(client.scriptEngine(), "result", &v);
        const int64_t value = v.type == VT_INT ? v.u.i : -999;
        vez_ReleaseValue(client.scriptEngine(), &v);
        return value;
    }

    TestClient client;
};

TEST_F(ClientFunctionsTest, TileAnimationsKeepIntegerFramesOfOneRecord)
{
    // The tile 0x300005 is found below as tile 5, the frames 2.5 and "4" are dropped, and
    // 0x100000007 keeps its low 32 bits, 7, which gives {1, 3, 7}.
    run("addTileAnimation(\"pics1.png\", 0x300005, [1, 2.5, 3, \"4\", 0x100000007], 4);");
    const TileAnimation *anim = client.tileAnimations.find(HashedString("pics1.png"), 5);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->frames, (std::vector<int32_t>{1, 3, 7}));
    EXPECT_EQ(anim->speed, 4);

    // The same name and tile: the same record, frames and speed replaced.
    run("addTileAnimation(\"pics1.png\", 5, [9], 0.5);");
    // Pointer equality shows the first record is updated in place rather than replaced by a new
    // one.
    EXPECT_EQ(client.tileAnimations.find(HashedString("pics1.png"), 5), anim);
    EXPECT_EQ(anim->frames, (std::vector<int32_t>{9}));
    // A fractional speed is kept as given.
    EXPECT_EQ(anim->speed, 0.5);
    EXPECT_EQ(client.tileAnimations.recordCount(), 1u);

    // Frames that are not an array leave the list empty.
    run("addTileAnimation(\"pics1.png\", 5, 17, 2);");
    EXPECT_TRUE(anim->frames.empty());
    // A failed argument load stores nothing.
    run("addTileAnimation(\"pics1.png\", \"x\", [1], 2);");
    EXPECT_EQ(client.tileAnimations.recordCount(), 1u);
}

TEST_F(ClientFunctionsTest, GameSessionFollowsTheClient)
{
    // A new TestClient reports session 1.
    EXPECT_EQ(evalInt("gameSessionID()"), 1);
    client.gameSessionID = 3;
    EXPECT_EQ(evalInt("gameSessionID()"), 3);
}

TEST_F(ClientFunctionsTest, SystemCursorsByIndex)
{
    // Cursors are made through SDL's video subsystem, so it is started here with the software
    // render driver.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    client.systemCursors.create();
    // Index 11 is the cursor that SYSTEM_CURSOR_HAND selects, as the next check shows.
    SDL_Cursor *hand = client.systemCursors.get(11);
    ASSERT_NE(hand, nullptr);
    run("setSystemCursor(SYSTEM_CURSOR_HAND);");
    EXPECT_EQ(SDL_GetCursor(), hand);
    // After the out-of-range indices 12 and -1 and the 33-bit 0x10000000B, the hand cursor is
    // still the current one.
    run("setSystemCursor(12); setSystemCursor(-1); setSystemCursor(0x10000000B);");
    EXPECT_EQ(SDL_GetCursor(), hand);
    run("setSystemCursor(SYSTEM_CURSOR_ARROW);");
    EXPECT_EQ(SDL_GetCursor(), client.systemCursors.get(0));
    // Outside the created range the lookup returns null instead of a cursor.
    EXPECT_EQ(client.systemCursors.get(12), nullptr);
    EXPECT_EQ(client.systemCursors.get(-1), nullptr);
}

}  // namespace

namespace {

using namespace ClientTestSupport;

// While the image cannot load, its width reads 0 and loaded reads false, and 21 loads of one name
// leave a single script image.
TEST(ImageLoadTest, AnImageStillLoadingReadsAsEmptyAndOneReferenceIsKept)
{
    TestClient client;
    registerImageScriptType(client.scriptEngine());
    // Held, the manager's lock keeps the loader thread from loading.
    auto lock = client.resources().lock();
    ASSERT_TRUE(runScript(client.scriptEngine(), "global a = imageLoad(\"nowhere.png\");"
                                                 "global w = a.width, l = a.loaded;"
                                                 "for (i = 0; i < 20; i += 1) imageLoad(\"nowhere.png\");"));
    vez_Variable w = vez_MakeNull(), l = vez_MakeNull();
    vez_GetGlobalByName(client.scriptEngine(), "w", &w);
    vez_GetGlobalByName(client.scriptEngine(), "l", &l);
    EXPECT_EQ(w.type, VT_INT);
    EXPECT_EQ(w.u.i, 0);
    EXPECT_EQ(l.type, VT_BOOL);
    EXPECT_EQ(l.u.b, 0);
    EXPECT_EQ(client.scriptImageCount(), 1u);
}

}  // namespace

namespace {

using namespace ClientTestSupport;

// A frame queue holds at most kMaxScriptDrawCommands, so 70000 fills stop at that count; a long
// text is cut only at a whole UTF-8 character.
TEST(ScriptDrawLimitsTest, AFrameQueueAndATextAreBounded)
{
    TestClient client;
    registerClientScriptFunctions(client.scriptEngine());
    ASSERT_TRUE(runScript(client.scriptEngine(), "for (i = 0; i < 70000; i += 1) drawFillRect(0, 0, 1, 1);"));
    EXPECT_EQ(client.drawQueue.count(), kMaxScriptDrawCommands);
    client.drawQueue.clear();

    // 4095 'a' then a two-byte character: the cut falls before it.
    const std::string text = std::string(4095, 'a') + "\xC3\xA9" + std::string(100, 'b');
    ASSERT_TRUE(runScript(client.scriptEngine(), "drawText(\"" + text + "\", 0, 0);"));
    // The text is the second of the two commands that this drawText queues.
    ASSERT_EQ(client.drawQueue.count(), 2u);
    EXPECT_EQ(std::string(client.drawQueue.command(1).fontText.text), std::string(4095, 'a'));
}

}  // namespace
