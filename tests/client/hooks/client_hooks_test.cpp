// The client's engine hooks: camera, sign text event, sprite-sheet parts
// and shadows, outlined and wrapped chat text, the local player.
#include "client/client_fixture.h"

#include "engine/script/game_events.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ClientTestSupport;

// requestSpriteSheet loads "sprites.png" through the client's resources. queued renders the draw
// queue as one text line per command, for whole-string comparison.
class ClientHooksTest : public testing::Test {
protected:
    void requestSpriteSheet() { client.spriteSheet = client.resources().get<Image>("sprites.png", true); }
    std::string queued() const { return describeQueue(client.drawQueue); }

    GuiContext gui;
    TestClient client;
};

TEST_F(ClientHooksTest, ViewRectIsTheCameraItself)
{
    client.camera.set(600, 400, 800, 600);
    const IRectangle &view = client.getViewRect();
    // getViewRect returns the camera object itself, so moving the camera moves the view.
    EXPECT_EQ(&view, &client.camera);
    EXPECT_EQ(view.getX(), 600);
    EXPECT_EQ(view.getWidth(), 800);
}

TEST_F(ClientHooksTest, ScriptsDrawIntoTheFramesQueue)
{
    EXPECT_EQ(client.scriptDrawQueue(), &client.drawQueue);
}

TEST_F(ClientHooksTest, LocalPlayerIsNullBeforeAGame)
{
    EXPECT_EQ(client.getLocalPlayer(), nullptr);
    EXPECT_EQ(ClientEngine::current(), &client);
}

TEST_F(ClientHooksTest, SignTextWithoutHandlerDoesNothing)
{
    client.showSignText(nullptr, 0, "Welcome");
    // With no handler for the sign event, showSignText runs no script and takes no script context.
    EXPECT_EQ(client.runningContextCount(), 0u);
    EXPECT_EQ(client.idleContextCount(), 0u);  // no context was even taken
}

TEST_F(ClientHooksTest, SignTextFiresTheShowSignEventWithTheText)
{
    vez_Context *C = client.scriptEngine();
    // The handler records the text it receives and counts its calls, so the check can see it ran
    // exactly once.
    ASSERT_TRUE(runScript(C, "global shown = null, calls = 0;"
                             "function onSign(text) { global shown, calls; shown = text; calls += 1; }"));
    vez_Variable handler = vez_MakeNull();
    ASSERT_TRUE(vez_GetGlobalByName(C, "onSign", &handler));
    client.setGameEventHandler(GAME_EVENT_SHOW_SIGN, handler);
    vez_ReleaseValue(C, &handler);

    // The text reaches the script unchanged, embedded newline included.
    client.showSignText(nullptr, 3, std::string("Line one\nline two"));

    vez_Variable shown = vez_MakeNull(), calls = vez_MakeNull();
    vez_GetGlobalByName(C, "shown", &shown);
    vez_GetGlobalByName(C, "calls", &calls);
    ASSERT_EQ(shown.type, VT_STRING);
    EXPECT_EQ(std::string(vez_StringBytes(shown.u.s), shown.u.s->length), "Line one\nline two");
    EXPECT_EQ(calls.u.i, 1);
    vez_ReleaseValue(C, &shown);
}

TEST_F(ClientHooksTest, SpritePartsWaitForTheSpriteSheetRequest)
{
    client.drawSpritePart(client.drawQueue, client.camera, 5, 6, 1, 2, 3, 4, 0);
    client.drawShadow(client.drawQueue, client.camera, 50, 50, 0, 0);
    // Until the sprite sheet is requested, sprite parts and shadows are dropped rather than
    // queued.
    EXPECT_EQ(client.drawQueue.count(), 0u);

    requestSpriteSheet();
    ASSERT_TRUE(client.spriteSheet);
    // The arguments are destination x and y, source x, y, width and height, then depth; the part
    // is queued in white with that depth.
    client.drawSpritePart(client.drawQueue, client.camera, 5, 6, 1, 2, 3, 4, 0.5);
    ASSERT_EQ(client.drawQueue.count(), 1u);
    EXPECT_EQ(client.drawQueue.command(0).imagePart.image, client.spriteSheet.get());
    EXPECT_EQ(queued(), "part 5 6 src 1 2 3 4 #FFFFFFFF\n");
    EXPECT_NEAR(client.drawQueue.command(0).depth, 0.5, 1e-6);
}

TEST_F(ClientHooksTest, ShadowsBySize)
{
    requestSpriteSheet();
    // From (100, 50), size 0 gives (88, 38) from the large piece and size 1 gives (92, 46) from
    // the small one. Any other size queues nothing.
    const struct {
        int32_t size;
        const char *queued;
    } cases[] = {
        {0, "part 88 38 src 0 0 24 12 #FFFFFFFF\n"},
        {1, "part 92 46 src 24 0 16 8 #FFFFFFFF\n"},
        {2, ""},
        {-1, ""},
    };
    for (const auto &c : cases) {
        client.drawQueue.clear();
        client.drawShadow(client.drawQueue, client.camera, 100, 50, c.size, 2.0);
        EXPECT_EQ(queued(), c.queued) << "size " << c.size;
    }
}

TEST_F(ClientHooksTest, OutlinedTextCopiesAndColours)
{
    const struct {
        bool shadow, outline;
        // A shadow is one black copy at (+1, +1). An outline is four copies at the diagonal
        // offsets in black with alpha 0x7D, and it replaces the shadow. The white text always
        // comes last.
        const char *queued;
    } cases[] = {
        {false, false, "text 10 20 \"hi\" #FFFFFFFF\n"},
        {true, false, "text 11 21 \"hi\" #000000FF\ntext 10 20 \"hi\" #FFFFFFFF\n"},
        {false, true,
         "text 9 19 \"hi\" #0000007D\ntext 11 19 \"hi\" #0000007D\ntext 11 21 \"hi\" #0000007D\n"
         "text 9 21 \"hi\" #0000007D\ntext 10 20 \"hi\" #FFFFFFFF\n"},
        // The outline wins: no shadow copy.
        {true, true,
         "text 9 19 \"hi\" #0000007D\ntext 11 19 \"hi\" #0000007D\ntext 11 21 \"hi\" #0000007D\n"
         "text 9 21 \"hi\" #0000007D\ntext 10 20 \"hi\" #FFFFFFFF\n"},
    };
    for (const auto &c : cases) {
        client.drawQueue.clear();
        client.drawQueue.colour = 0xFF0000FF;
        client.drawOutlinedText(client.drawQueue, "hi", 10, 20, 1.0, c.shadow, c.outline);
        EXPECT_EQ(queued(), c.queued) << c.shadow << c.outline;
        // Whatever colour the queue held beforehand (red here), it is white after the call.
        EXPECT_EQ(client.drawQueue.colour, 0xFFFFFFFFu);
        for (size_t i = 0; i < client.drawQueue.count(); ++i)
            EXPECT_EQ(client.drawQueue.command(i).fontText.font, client.chatFont);
    }
}

class WrappedTextTest : public ClientHooksTest {
protected:
    // Wrapped text needs the chat font; each test in this group starts with the GUI's font set.
    void SetUp() override { client.chatFont = gui.chatFont; }
    // The x of every queued white (final) copy, and their texts.
    std::vector<std::pair<double, std::string>> whiteLines() const
    {
        std::vector<std::pair<double, std::string>> lines;
        for (size_t i = 0; i < client.drawQueue.count(); ++i) {
            const DrawCommand &c = client.drawQueue.command(i);
            // The white copies are the line texts themselves, since every outline copy has colour
            // 0x0000007D.
            if (c.colour == 0xFFFFFFFF)
                lines.emplace_back(c.fontText.x, c.fontText.text);
        }
        return lines;
    }
};

TEST_F(WrappedTextTest, NothingWithoutTheChatFont)
{
    client.chatFont = nullptr;
    client.drawWrappedText(client.drawQueue, Rectangle(0, 0, 800, 600), "hello", 400, 300, 0);
    EXPECT_EQ(client.drawQueue.count(), 0u);
}

TEST_F(WrappedTextTest, EmptyTextDrawsNothing)
{
    client.drawWrappedText(client.drawQueue, Rectangle(0, 0, 800, 600), "", 400, 300, 0);
    EXPECT_EQ(client.drawQueue.count(), 0u);
}

TEST_F(WrappedTextTest, ShortWordsShareOneCentredLineEndingAtY)
{
    const Rectangle view(0, 0, 800, 600);
    client.drawWrappedText(client.drawQueue, view, "ab cd", 400, 300, 0);
    // Four outline copies and the white text.
    ASSERT_EQ(client.drawQueue.count(), 5u);
    const auto lines = whiteLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "ab cd");
    const double width = client.chatTextWidth("ab cd");
    EXPECT_DOUBLE_EQ(lines[0].first, 400 - width / 2);
    // The line's left edge is centred on x (400 - width/2), and its top is one font height above
    // y, so the line ends at y.
    EXPECT_DOUBLE_EQ(client.drawQueue.command(4).fontText.y, 300 - gui.chatFont->FontSize);
}

TEST_F(WrappedTextTest, SingleWordWiderThanTheLimitStaysOneLine)
{
    // The wrap limit is the view width less 100: 120 - 100 = 20 px here, 1000 - 100 = 900 in the
    // next test.
    const Rectangle view(0, 0, 120, 100);  // limit 20 px
    client.drawWrappedText(client.drawQueue, view, "Unbreakable", 60, 80, 0);
    const auto lines = whiteLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "Unbreakable");
}

TEST_F(WrappedTextTest, LinesStackUpwardsAndEndAtTheTooWideWord)
{
    const Rectangle view(0, 0, 1000, 600);
    // Limit 900: one word of ~ 1000 px of 'W's ends a line at the next space.
    const std::string wide(60, 'W');
    client.drawWrappedText(client.drawQueue, view, wide + " x y", 500, 300, 0);
    const auto lines = whiteLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, wide);
    EXPECT_EQ(lines[1].second, "x y");
    const double h = gui.chatFont->FontSize;
    // Lines stack upward from y: the first white copy (command 4) is two font heights above y and
    // the second (command 9) is one height above.
    EXPECT_DOUBLE_EQ(client.drawQueue.command(4).fontText.y, 300 - 2 * h);
    EXPECT_DOUBLE_EQ(client.drawQueue.command(9).fontText.y, 300 - h);
}

TEST_F(WrappedTextTest, LinesAreKeptInsideTheView)
{
    const Rectangle view(100, 0, 400, 300);
    const double w = client.chatTextWidth("hello");
    client.drawWrappedText(client.drawQueue, view, "hello", 105, 100, 0);
    client.drawWrappedText(client.drawQueue, view, "hello", 495, 100, 0);
    const auto lines = whiteLines();
    ASSERT_EQ(lines.size(), 2u);
    // At x = 105 the left edge becomes min(105 - 32, 100) = 73; near the right edge the max rule
    // applies instead.
    EXPECT_DOUBLE_EQ(lines[0].first, std::min(105.0 - 32, 100.0));
    EXPECT_DOUBLE_EQ(lines[1].first, std::max(495 - w + 32, 500 - w));
}

}  // namespace
