/*
 * Checks InputScript::parse, which turns a text script into timed input events, and makeSdlEvent,
 * which builds an SDL event from one of them for a given window id. Each script line is "frame
 * event arguments". Comment lines and blank lines are skipped, and spaces, tabs and a trailing
 * carriage return are tolerated. Every parse failure is reported as a single message that starts
 * with its line number. Line numbers count the blank and comment lines too.
 */
#include "client/headless/input_script.h"

#include <gtest/gtest.h>

using namespace OrvikOnline;

namespace {

TEST(InputScript, EveryFormOfLineBecomesItsEvent)
{
    InputScript script;
    std::string error;
    // Nine lines give seven events, since the comment and the blank line yield none. A key name
    // may contain a space ("Left Shift"), and text keeps its inner spaces.
    ASSERT_TRUE(InputScript::parse("# a comment\n"
                                   "\n"
                                   "2 keydown Left\n"
                                   "  5\tkeyup   Left  \n"
                                   "6 text hello world\n"
                                   "7 mousedown 1 100 120\n"
                                   "8 mouseup 3 -4 5\n"
                                   "9 mousemove 640 480\r\n"
                                   "10 keydown Left Shift\n",
                                   script, error))
        << error;
    ASSERT_EQ(script.events.size(), 7u);
    const auto &e = script.events;
    EXPECT_EQ(e[0].frame, 2u);
    EXPECT_EQ(e[0].kind, InputKind::KeyDown);
    EXPECT_EQ(e[0].scancode, SDL_SCANCODE_LEFT);
    EXPECT_EQ(e[1].frame, 5u);
    EXPECT_EQ(e[1].kind, InputKind::KeyUp);
    EXPECT_EQ(e[1].scancode, SDL_SCANCODE_LEFT);
    EXPECT_EQ(e[2].kind, InputKind::Text);
    EXPECT_EQ(e[2].text, "hello world");
    EXPECT_EQ(e[3].kind, InputKind::MouseDown);
    EXPECT_EQ(e[3].button, 1);
    EXPECT_EQ(e[3].x, 100);
    EXPECT_EQ(e[3].y, 120);
    EXPECT_EQ(e[4].kind, InputKind::MouseUp);
    EXPECT_EQ(e[4].button, 3);
    // Mouse coordinates may be negative: -4 parses as given.
    EXPECT_EQ(e[4].x, -4);
    EXPECT_EQ(e[5].kind, InputKind::MouseMove);
    EXPECT_EQ(e[5].x, 640);
    EXPECT_EQ(e[5].y, 480);
    EXPECT_EQ(e[6].scancode, SDL_SCANCODE_LSHIFT);
}

TEST(InputScript, MalformedLinesAreReportedWithTheirNumber)
{
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"1 keydown Left\nx keydown Left\n", "line 2: bad frame number 'x' (frames count from 1)"},
        {"0 keydown Left\n", "line 1: bad frame number '0' (frames count from 1)"},
        {"-3 keydown Left\n", "line 1: bad frame number '-3' (frames count from 1)"},
        {"99999999999999999999 keydown Left\n",
         "line 1: bad frame number '99999999999999999999' (frames count from 1)"},
        {"\n\n3 keydown NoSuchKey\n", "line 3: unknown key 'NoSuchKey'"},
        {"3 keydown\n", "line 1: missing key name"},
        {"3\n", "line 1: missing event"},
        {"3 jump\n", "line 1: unknown event 'jump' (keydown, keyup, text, mousedown, mouseup, mousemove)"},
        {"3 text\n", "line 1: missing text"},
        {"3 mousedown 9 1 1\n", "line 1: bad mouse button '9'"},
        {"3 mousedown 1 1\n", "line 1: missing y"},
        {"3 mousemove 1 2 3\n", "line 1: unexpected '3' at the end"},
        {"3 mousemove 1 2000000000\n", "line 1: bad y '2000000000'"},
        {"3 mousemove 1x 2\n", "line 1: bad x '1x'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        InputScript script;
        std::string error;
        EXPECT_FALSE(InputScript::parse(c.text, script, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(InputScript, ANulByteIsRefused)
{
    InputScript script;
    std::string error;
    EXPECT_FALSE(InputScript::parse(std::string("1 keydown A\n2 text a\0b\n", 23), script, error));
    EXPECT_EQ(error, "line 2: a NUL byte");
}

// A text line longer than one event holds becomes several events on the same frame. Each split
// falls on a character boundary, and the pieces join back to the original bytes.
TEST(InputScript, LongTextIsSplitBetweenCharacters)
{
    // 20 two-byte characters: 40 bytes, more than one text event holds.
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "\xc3\xa9";
    InputScript script;
    std::string error;
    ASSERT_TRUE(InputScript::parse("4 text " + text + "\n", script, error)) << error;
    ASSERT_EQ(script.events.size(), 2u);
    EXPECT_EQ(script.events[0].text.size(), 30u);  // 31 would cut a character
    EXPECT_EQ(script.events[0].text + script.events[1].text, text);
    EXPECT_EQ(script.events[1].frame, 4u);
}

TEST(InputScript, EventsAreAddressedToTheWindow)
{
    ScriptedInput key;
    key.kind = InputKind::KeyDown;
    key.scancode = SDL_SCANCODE_RIGHT;
    // 7 is the window id placed in the event; key events come out as fresh presses with repeat 0.
    SDL_Event event = makeSdlEvent(key, 7);
    EXPECT_EQ(event.type, SDL_KEYDOWN);
    EXPECT_EQ(event.key.windowID, 7u);
    EXPECT_EQ(event.key.state, SDL_PRESSED);
    EXPECT_EQ(event.key.repeat, 0);
    EXPECT_EQ(event.key.keysym.scancode, SDL_SCANCODE_RIGHT);

    ScriptedInput text;
    text.kind = InputKind::Text;
    text.text = "hi";
    event = makeSdlEvent(text, 7);
    EXPECT_EQ(event.type, SDL_TEXTINPUT);
    EXPECT_STREQ(event.text.text, "hi");

    ScriptedInput press;
    press.kind = InputKind::MouseDown;
    press.button = 1;
    press.x = 10;
    press.y = 20;
    event = makeSdlEvent(press, 7);
    EXPECT_EQ(event.type, SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(event.button.button, 1);
    EXPECT_EQ(event.button.x, 10);
    EXPECT_EQ(event.button.y, 20);
}

}  // namespace
