// Client script tests: every tests/client/scripts/*.vez runs on a client
// engine with the client's script functions, input constants, Event and
// Font types, and its standard output must be the script's
// "// expect: TEXT" lines in order; each "// expect error: TEXT" must be
// part of the script messages, in order.
//
// Test functions the scripts get besides the client's own:
//   queued()                 prints the draw queue's commands, one a line
//                            ("part x y src sx sy sw sh #RRGGBBAA", ...),
//                            and clears it
//   testImage(w, h, loaded)  an Image object of a w x h image ("loaded"
//                            default true)
//   setKey(scancode, down)   the keyboard state the client reads
//   setCamera(x, y, w, h)    the client's camera
//   onEvent(id, function)    sets the handler of a game event
//   sendKey(type, scancode, repeat), sendMouse(type, button, clicks, x, y),
//   sendText(text), sendRepeat(x, y)
//                            hand one SDL event to GAME_EVENT_SYSTEM_EVENT
//   chatFontWidth(text)      the chat font's width of a text
//   waitForLoads()           waits until the resource loader is idle
// The chat font is Liberation Sans at 26 px. Scripts run in an empty
// folder of their own holding "Fonts/sans.ttf" (Liberation Sans), "Fonts/
// notafont.ttf" (text), "Fonts/empty.ttf" (no bytes) and
// "cache/server/resources/sans.ttf" (a font in the download cache); the
// folder "Images" is the resource search folder, with "red.png" (8 x 4)
// and "broken.png" (not an image).
#include "client/client_fixture.h"
#include "bindings/framework/image_script_object.h"
#include "core/temp_folder.h"
#include "vezudozu/vez_script_expectations.h"

#include "client/script/client_functions.h"
#include "client/script/event_type.h"
#include "client/script/font_type.h"
#include "client/script/image_type.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace ClientTestSupport;
namespace fs = std::filesystem;

// ORVIK_TEST_DATA_DIR is tests/client/data (absolute).
const fs::path kScripts = fs::path(ORVIK_TEST_DATA_DIR).parent_path() / "scripts";

// The state the test functions reach.
struct ScriptWorld {
    TestClient *client = nullptr;
    std::vector<std::unique_ptr<Image>> images;
    Uint8 keys[SDL_NUM_SCANCODES] = {};
    std::string out;
};
ScriptWorld *g_world = nullptr;

int testQueued(vez_Context *C)
{
    const std::string text = describeQueue(g_world->client->drawQueue);
    g_world->client->drawQueue.clear();
    vez_PushBytes(C, text.data(), static_cast<int>(text.size()));
    vez_CallGlobalByName(C, "print", 1);
    return 0;
}

int testImage(vez_Context *C)
{
    int64_t w = 0, h = 0;
    int loaded = 1;
    if (!vez_LoadArgs(C, "ii|b", &w, &h, &loaded))
        return 0;
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, int(w), int(h), 32, SDL_PIXELFORMAT_RGBA8888);
    SDL_FillRect(surface, nullptr, 0xFF0000FF);
    auto image = std::make_unique<Image>(HashedString("test.png"), surface, false, "");
    image->setLoaded(loaded != 0);
    // The image's own object: detached when the test's image goes first.
    pushImageScriptObject(image.get(), C);
    g_world->images.push_back(std::move(image));
    return 1;
}

int testSetKey(vez_Context *C)
{
    int64_t key = 0;
    int down = 0;
    if (vez_LoadArgs(C, "ib", &key, &down) && key >= 0 && key < SDL_NUM_SCANCODES)
        g_world->keys[key] = down ? 1 : 0;
    return 0;
}

int testSetCamera(vez_Context *C)
{
    int64_t x = 0, y = 0, w = 0, h = 0;
    if (vez_LoadArgs(C, "iiii", &x, &y, &w, &h))
        g_world->client->camera.set(double(x), double(y), int32_t(w), int32_t(h));
    return 0;
}

int testOnEvent(vez_Context *C)
{
    int64_t id = 0;
    vez_Variable handler = vez_MakeNull();
    if (vez_LoadArgs(C, "iv", &id, &handler))
        g_world->client->setGameEventHandler(int32_t(id), handler);
    return 0;
}

int testSendKey(vez_Context *C)
{
    int64_t type = 0, scancode = 0, repeat = 0;
    if (!vez_LoadArgs(C, "iii", &type, &scancode, &repeat))
        return 0;
    SDL_Event event{};
    event.type = uint32_t(type);
    event.key.keysym.scancode = SDL_Scancode(scancode);
    event.key.repeat = uint8_t(repeat);
    fireSystemEvent(*g_world->client, event);
    return 0;
}

int testSendMouse(vez_Context *C)
{
    int64_t type = 0, button = 0, clicks = 0, x = 0, y = 0;
    if (!vez_LoadArgs(C, "iiiii", &type, &button, &clicks, &x, &y))
        return 0;
    SDL_Event event{};
    event.type = uint32_t(type);
    if (event.type == SDL_MOUSEMOTION) {
        event.motion.x = int32_t(x);
        event.motion.y = int32_t(y);
    } else {
        event.button.button = uint8_t(button);
        event.button.clicks = uint8_t(clicks);
        event.button.x = int32_t(x);
        event.button.y = int32_t(y);
    }
    fireSystemEvent(*g_world->client, event);
    return 0;
}

int testSendText(vez_Context *C)
{
    const char *text = nullptr;
    if (!vez_LoadArgs(C, "s", &text))
        return 0;
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    fireSystemEvent(*g_world->client, event);
    return 0;
}

int testSendRepeat(vez_Context *C)
{
    int64_t x = 0, y = 0;
    if (!vez_LoadArgs(C, "ii", &x, &y))
        return 0;
    const SDL_Event event = makeMouseRepeatEvent(int32_t(x), int32_t(y));
    fireSystemEvent(*g_world->client, event);
    return 0;
}

int testWaitForLoads(vez_Context *)
{
    for (int i = 0; i < 2000 && !g_world->client->resources().loaderIdle(); ++i)
        SDL_Delay(1);
    return 0;
}

int testChatFontWidth(vez_Context *C)
{
    const char *text = nullptr;
    if (!vez_LoadArgs(C, "s", &text))
        return 0;
    const vez_Variable width = vez_MakeReal(g_world->client->chatTextWidth(text));
    vez_PushVariable(C, &width);
    return 1;
}

class ClientScriptTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        fs::create_directories(folder.path() / "Fonts");
        fs::create_directories(folder.path() / "cache/server/resources");
        fs::copy_file(kFontPath, folder.path() / "Fonts/sans.ttf");
        fs::copy_file(kFontPath, folder.path() / "cache/server/resources/sans.ttf");
        folder.write("Fonts/notafont.ttf", "This is not a TrueType font, only some text.");
        folder.write("Fonts/empty.ttf", "");
        fs::create_directories(folder.path() / "Images");
        SDL_Surface *red = SDL_CreateRGBSurfaceWithFormat(0, 8, 4, 32, SDL_PIXELFORMAT_RGBA8888);
        SDL_FillRect(red, nullptr, 0xFF0000FF);
        ASSERT_EQ(SDL_SaveBMP(red, folder.file("Images/red.png").c_str()), 0);
        SDL_FreeSurface(red);
        folder.write("Images/broken.png", "not an image");
        client.resources().addSearchFolder(folder.file("Images"));
        ASSERT_TRUE(getcwd(previousFolder, sizeof previousFolder));
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        world.client = &client;
        g_world = &world;
        client.chatFont = gui.chatFont;
        client.keyboardState = world.keys;
        client.keyboardKeys = SDL_NUM_SCANCODES;
        client.systemCursors.create();

        vez_Context *C = client.scriptEngine();
        C->shared->output = [](void *user, vez_Context *, const char *bytes, size_t n) {
            static_cast<std::string *>(user)->append(bytes, n);
        };
        C->shared->outputUser = &world.out;
        C->shared->errOutput = [](void *user, vez_Context *, const char *bytes, size_t n) {
            static_cast<std::string *>(user)->append(bytes, n);
        };
        C->shared->errOutputUser = &messages;

        registerClientScriptFunctions(C);
        registerInputScriptApi(C);
        registerFontScriptType(C);
        registerImageScriptType(C);
        const struct {
            const char *name;
            vez_CFunc function;
        } tests[] = {
            {"queued", testQueued},
            {"testImage", testImage},
            {"setKey", testSetKey},
            {"setCamera", testSetCamera},
            {"onEvent", testOnEvent},
            {"sendKey", testSendKey},
            {"sendMouse", testSendMouse},
            {"sendText", testSendText},
            {"sendRepeat", testSendRepeat},
            {"chatFontWidth", testChatFontWidth},
            {"waitForLoads", testWaitForLoads},
        };
        for (const auto &t : tests) {
            const vez_Variable f = vez_MakeCFunc(t.function);
            vez_SetGlobalByName(C, t.name, &f);
        }
    }
    void TearDown() override
    {
        client.drawQueue.clear();
        g_world = nullptr;
        EXPECT_EQ(chdir(previousFolder), 0);
    }

    TempFolder folder;
    char previousFolder[4096] = {};
    GuiContext gui;
    TestClient client;
    ScriptWorld world;
    std::string messages;
};

TEST_P(ClientScriptTest, Runs)
{
    const std::string source = VezScriptTests::readFile(kScripts / GetParam());
    const VezScriptTests::ScriptExpectation want = VezScriptTests::readScriptExpectation(source);
    ASSERT_TRUE(runScript(client.scriptEngine(), source)) << messages;
    EXPECT_EQ(world.out, want.out) << messages;
    EXPECT_TRUE(VezScriptTests::messagesInOrder(messages, want.errors));
}

INSTANTIATE_TEST_SUITE_P(Scripts, ClientScriptTest, testing::ValuesIn(VezScriptTests::scriptNames(kScripts)),
                         VezScriptTests::scriptTestName);

}  // namespace
