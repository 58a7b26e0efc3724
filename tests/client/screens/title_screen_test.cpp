// The title screen, in this process on a real window: what a start without
// a file shows, the fields filled from the settings, Login and Play and
// what they write, a file that cannot be played, Browse through the file
// dialog's test seam, the Options window's Save, closing the window, and
// the same through pushed keys, text and mouse clicks.
#include "client/screens/title_screen.h"

#include "client/config/client_config.h"
#include "engine/player/player.h"
#include "client/gui/gui_text.h"
#include "screen_fixture.h"

#include <cstdlib>
#include <sys/stat.h>

using namespace OrvikOnline;
using namespace ScreenFixture;

namespace {

ClientConfig readConfig()
{
    return ClientConfig::load(CLIENT_CONFIG_FILE);
}

// The fixture starts the client without a file, so it is on the title screen and has no player
// yet.
TEST_F(ScreenTest, AStartWithoutAFileShowsTheTitleScreenFilledFromTheSettings)
{
    EXPECT_EQ(client->currentScreen(), &OrvikClient::titleScreen);
    EXPECT_EQ(client->localPlayer, nullptr);

    // Set before the screen is made, because the screen fills its fields from the settings when it
    // is constructed.
    client->config().offlineStartX = 2.5;
    client->config().maxFrameRate = 60;
    TitleScreen screen(*client);
    EXPECT_STREQ(screen.fields().username.data(), "tester");
    EXPECT_STREQ(screen.fields().password.data(), "secret");
    EXPECT_STREQ(screen.fields().nickname.data(), "Testy");
    // Tile coordinates are shown with six decimals, so 2.5 appears as "2.500000" and the untouched
    // 0 as "0.000000".
    EXPECT_STREQ(screen.fields().tileX.data(), "2.500000");
    EXPECT_STREQ(screen.fields().tileY.data(), "0.000000");
    EXPECT_STREQ(screen.fields().maxFrameRate.data(), "60");
    EXPECT_EQ(screen.fields().movementTween, 2);
    // The test folder holds only the level files and settings, so no background picture can be
    // loaded.
    EXPECT_FALSE(screen.hasBackground()) << "no title.png here";
    EXPECT_TRUE(screen.frame()) << "the windows work without the picture";
}

TEST_F(ScreenTest, LoginTakesTheTypedTextsAndLeadsToTheServerList)
{
    TitleScreen screen(*client);
    copyToTextBuffer(screen.fields().username.data(), TitleScreen::kFieldBytes, "ann");
    copyToTextBuffer(screen.fields().password.data(), TitleScreen::kFieldBytes, "pw");
    copyToTextBuffer(screen.fields().nickname.data(), TitleScreen::kFieldBytes, "Annie");
    // A file name is typed too, so the test can show that Login does not save it.
    copyToTextBuffer(screen.fields().fileName.data(), TitleScreen::kFileFieldBytes, "not copied.nw");
    screen.login();
    EXPECT_FALSE(screen.frame()) << "the screen is left after this frame";
    EXPECT_EQ(client->currentScreen(), &OrvikClient::serverListScreen);
    // Leaving runs after the frame that chose the next screen; the settings are read back only
    // after this.
    screen.leave();

    const ClientConfig saved = readConfig();
    EXPECT_EQ(saved.username, "ann");
    EXPECT_EQ(saved.password, "pw");
    EXPECT_EQ(saved.nickname, "Annie");
    EXPECT_EQ(saved.offlineLevel, "") << "only Play takes the file";
    // It holds the password: readable by its owner only.
    struct stat info {};
    ASSERT_EQ(stat(CLIENT_CONFIG_FILE, &info), 0);
    // Masking with 0777 keeps only the permission bits, which must be read and write for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Tile coordinates are multiplied by 16 to give the start position: tile 10 and 5 become 160 and
// 80.
TEST_F(ScreenTest, PlayStartsOfflineAtTheTileTimesSixteen)
{
    TitleScreen screen(*client);
    copyToTextBuffer(screen.fields().fileName.data(), TitleScreen::kFileFieldBytes, "levels/field.nw");
    copyToTextBuffer(screen.fields().tileX.data(), TitleScreen::kFieldBytes, "10");
    copyToTextBuffer(screen.fields().tileY.data(), TitleScreen::kFieldBytes, "5");
    // On failure the message shows why the level could not be played.
    ASSERT_TRUE(screen.play()) << screen.offlineError();
    EXPECT_FALSE(screen.frame());
    screen.leave();
    EXPECT_EQ(client->currentScreen(), &OrvikClient::gameScreen);
    ASSERT_NE(client->localPlayer, nullptr);
    EXPECT_EQ(client->localPlayer->getX(), 160);
    EXPECT_EQ(client->localPlayer->getY(), 80);

    const ClientConfig saved = readConfig();
    EXPECT_EQ(saved.offlineLevel, "levels/field.nw");
    EXPECT_EQ(saved.offlineStartX, 10);
    EXPECT_EQ(saved.offlineStartY, 5);
}

TEST_F(ScreenTest, PlayRefusesAFileThatCannotBePlayedAndStays)
{
    struct Case {
        const char *file;
        const char *tileX;
    };
    // The refused cases are an empty name, a missing file, a folder, and a file that exists but is
    // not a level.
    const Case cases[] = {{"", "0"}, {"levels/missing.nw", "0"}, {"levels", "0"}, {"offlinescript.vez", "0"}};
    // One screen is used for every case, so each refusal must also leave the screen able to try
    // again.
    TitleScreen screen(*client);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        copyToTextBuffer(screen.fields().fileName.data(), TitleScreen::kFileFieldBytes, c.file);
        copyToTextBuffer(screen.fields().tileX.data(), TitleScreen::kFieldBytes, c.tileX);
        EXPECT_FALSE(screen.play());
        EXPECT_NE(screen.offlineError(), "");
        // After a refusal the frame keeps running, the screen and the client's screen stay on the
        // title, and no player is made.
        EXPECT_TRUE(screen.frame()) << "the title screen stays";
        EXPECT_EQ(client->currentScreen(), &OrvikClient::titleScreen);
        EXPECT_EQ(client->localPlayer, nullptr);
    }
    // Numbers that cannot be read are 0.
    copyToTextBuffer(screen.fields().fileName.data(), TitleScreen::kFileFieldBytes, "levels/field.nw");
    // "east" and an empty field have no number to read, so the player starts at 0 and 0.
    copyToTextBuffer(screen.fields().tileX.data(), TitleScreen::kFieldBytes, "east");
    copyToTextBuffer(screen.fields().tileY.data(), TitleScreen::kFieldBytes, "");
    ASSERT_TRUE(screen.play());
    EXPECT_EQ(screen.offlineError(), "");
    screen.leave();
    ASSERT_NE(client->localPlayer, nullptr);
    EXPECT_EQ(client->localPlayer->getX(), 0);
    EXPECT_EQ(client->localPlayer->getY(), 0);
}

TEST_F(ScreenTest, ARefusedPlayLeavesTheSettingsAsTheyWere)
{
    // These settings are in place before the refusals so the test can show that a refused Play
    // does not overwrite them.
    client->config().offlineLevel = "levels/field.nw";
    client->config().offlineStartX = 3;
    client->config().offlineStartY = 4;
    TitleScreen screen(*client);
    for (const char *file : {"", "levels/missing.nw", "levels", "offlinescript.vez"}) {
        SCOPED_TRACE(file);
        copyToTextBuffer(screen.fields().fileName.data(), TitleScreen::kFileFieldBytes, file);
        copyToTextBuffer(screen.fields().tileX.data(), TitleScreen::kFieldBytes, "7");
        copyToTextBuffer(screen.fields().tileY.data(), TitleScreen::kFieldBytes, "8");
        ASSERT_FALSE(screen.play());
        EXPECT_EQ(client->config().offlineLevel, "levels/field.nw");
        EXPECT_EQ(client->config().offlineStartX, 3);
        EXPECT_EQ(client->config().offlineStartY, 4);
    }
    // Closing the window writes the settings held, not the refused file.
    pushClose();
    EXPECT_FALSE(screen.frame());
    screen.leave();
    const ClientConfig saved = readConfig();
    EXPECT_EQ(saved.offlineLevel, "levels/field.nw");
    EXPECT_EQ(saved.offlineStartX, 3);
    EXPECT_EQ(saved.offlineStartY, 4);
    EXPECT_EQ(client->localPlayer, nullptr);
}

TEST_F(ScreenTest, BrowseFillsTheFileFieldOnlyWhenAFileWasChosen)
{
    TitleScreen screen(*client);
    copyToTextBuffer(screen.fields().fileName.data(), TitleScreen::kFileFieldBytes, "before.nw");
    // The test seam's answers "cancel" and "error" must both leave the typed name untouched.
    for (const char *answer : {"cancel", "error"}) {
        setenv("ORVIK_FILE_DIALOG_RESULT", answer, 1);
        screen.browse();
        EXPECT_STREQ(screen.fields().fileName.data(), "before.nw") << answer;
    }
    // The last answer was "error", so its message is the one shown.
    EXPECT_EQ(screen.offlineError(), "Browse: File dialog box show failed.") << "the failure shows in the tab";
    // A path with non-ASCII letters is taken byte for byte after "choose:".
    setenv("ORVIK_FILE_DIALOG_RESULT", "choose:/home/åsa/världar/öst.gmap", 1);
    screen.browse();
    EXPECT_STREQ(screen.fields().fileName.data(), "/home/åsa/världar/öst.gmap");

    // A path too long for the field is cut to whole characters.
    const std::string longPath = "/" + std::string(1997, 'a') + "ö";
    setenv("ORVIK_FILE_DIALOG_RESULT", ("choose:" + longPath).c_str(), 1);
    screen.browse();
    EXPECT_EQ(std::string(screen.fields().fileName.data()), longPath.substr(0, 1998));
}

TEST_F(ScreenTest, SaveAppliesTheOptionsAndWritesThem)
{
    TitleScreen screen(*client);
    // The Options window is opened first, so the test can show that Save closes it.
    screen.setOptionsOpen(true);
    screen.fields().vsync = true;
    screen.fields().movementTween = 1;
    copyToTextBuffer(screen.fields().maxFrameRate.data(), TitleScreen::kFieldBytes, "0");
    // A login text typed before Save must not reach the file, which keeps the settings' user name.
    copyToTextBuffer(screen.fields().username.data(), TitleScreen::kFieldBytes, "typed, not saved");
    screen.saveOptions();
    EXPECT_FALSE(screen.optionsOpen());
    ClientConfig saved = readConfig();
    EXPECT_TRUE(saved.vsync);
    EXPECT_EQ(saved.movementTween, 1);
    EXPECT_EQ(saved.maxFrameRate, 0);
    EXPECT_EQ(saved.username, "tester") << "Save writes the options, not the login texts";

    copyToTextBuffer(screen.fields().maxFrameRate.data(), TitleScreen::kFieldBytes, "59.9");
    screen.saveOptions();
    // The frame-rate text is read as a whole number, so 59.9 is saved as 59.
    EXPECT_EQ(readConfig().maxFrameRate, 59) << "truncated";
}

TEST_F(ScreenTest, FullScreenAndBackReturnsTheWindowToItsSize)
{
    // The size is read before full screen so the window can be compared with it after returning.
    SDL_Window *window = client->gameRenderer()->window;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    TitleScreen screen(*client);
    screen.fields().fullScreen = true;
    screen.saveOptions();
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    screen.saveOptions();  // a second Save in full screen keeps the size to return to
    screen.fields().fullScreen = false;
    screen.saveOptions();
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    int nowWidth = 0, nowHeight = 0;
    SDL_GetWindowSize(window, &nowWidth, &nowHeight);
    EXPECT_EQ(nowWidth, width);
    EXPECT_EQ(nowHeight, height);
    EXPECT_FALSE(readConfig().fullScreen);
}

TEST_F(ScreenTest, ClosingTheWindowWritesTheSettingsHeldNotTheTypedTexts)
{
    // The file is removed so that what is read afterwards can only have been written on close.
    std::filesystem::remove(folder.file("clientConfig.json"));
    TitleScreen screen(*client);
    copyToTextBuffer(screen.fields().username.data(), TitleScreen::kFieldBytes, "typed");
    pushClose();
    EXPECT_FALSE(screen.frame());
    // The close event stops the client as well as ending the screen's frames.
    EXPECT_FALSE(client->running());
    screen.leave();
    const ClientConfig saved = readConfig();
    EXPECT_EQ(saved.username, "tester");
    EXPECT_EQ(saved.host, "10.0.0.1");
    EXPECT_EQ(client->localPlayer, nullptr);
}

// --- In the window, with pushed events ---

TEST_F(ScreenTest, ReturnInTheFocusedUserNameFieldLogsIn)
{
    // With no saved user name, the user-name field takes the focus, so the pushed text and Return
    // go to it.
    client->config().username = "";
    TitleScreen screen(*client);
    ASSERT_TRUE(screen.frame());  // the user-name field takes the focus
    ASSERT_TRUE(screen.frame());
    pushText("ann");
    ASSERT_TRUE(screen.frame());
    // Return in the focused user-name field acts as Login, so this frame leaves for the server
    // list.
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    EXPECT_FALSE(screen.frame());
    EXPECT_EQ(client->currentScreen(), &OrvikClient::serverListScreen);
    screen.leave();
    EXPECT_EQ(readConfig().username, "ann");
}

TEST_F(ScreenTest, PlayClickedWithTileTenAndFiveStartsAt160And80)
{
    TitleScreen screen(*client);
    ASSERT_TRUE(screen.frame());
    ASSERT_TRUE(screen.frame());  // the GUI lays new windows out in their first frame
    auto frame = [&] { return screen.frame(); };
    // The Offline tab's button must have been laid out before it can be clicked.
    ASSERT_TRUE(screen.widgetRects().count("Offline"));
    click(screen.widgetRects().at("Offline"), frame);
    ASSERT_TRUE(screen.frame());
    // The Play button is drawn only once the Offline tab is showing.
    ASSERT_TRUE(screen.widgetRects().count("Play")) << "the Offline tab shows";
    copyToTextBuffer(screen.fields().fileName.data(), TitleScreen::kFileFieldBytes, "levels/field.nw");
    copyToTextBuffer(screen.fields().tileX.data(), TitleScreen::kFieldBytes, "10");
    copyToTextBuffer(screen.fields().tileY.data(), TitleScreen::kFieldBytes, "5");
    // The tile 10 and 5 typed give the start position 160 and 80, as with the direct Play call.
    click(screen.widgetRects().at("Play"), frame);
    EXPECT_FALSE(screen.frame());
    screen.leave();
    ASSERT_NE(client->localPlayer, nullptr);
    EXPECT_EQ(client->localPlayer->getX(), 160);
    EXPECT_EQ(client->localPlayer->getY(), 80);
}

TEST_F(ScreenTest, ReturnInTheOfflineFieldsDoesNothing)
{
    TitleScreen screen(*client);
    auto frame = [&] { return screen.frame(); };
    ASSERT_TRUE(screen.frame());
    ASSERT_TRUE(screen.frame());  // the GUI lays new windows out in their first frame
    click(screen.widgetRects().at("Offline"), frame);
    ASSERT_TRUE(screen.frame());
    // Focuses the widget named "x" on the Offline tab, so Return goes to an offline field.
    click(screen.widgetRects().at("x"), frame);
    ASSERT_TRUE(screen.frame());
    // Both the press and the release are pushed; neither may start Play or leave the title screen.
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    EXPECT_TRUE(screen.frame());
    pushKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
    EXPECT_TRUE(screen.frame());
    EXPECT_EQ(client->currentScreen(), &OrvikClient::titleScreen);
}

TEST_F(ScreenTest, WithoutADesktopDialogBrowseOpensTheGuisOwnBrowser)
{
    // The current PATH is saved to be restored once Browse has run.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // A PATH holding only the levels folder lets no desktop dialog program be found, so Browse
    // falls back to the GUI's own browser.
    setenv("PATH", folder.file("levels").c_str(), 1);  // no zenity, no kdialog
    TitleScreen screen(*client);
    auto frame = [&] { return screen.frame(); };
    ASSERT_TRUE(screen.frame());
    ASSERT_TRUE(screen.frame());
    click(screen.widgetRects().at("Offline"), frame);
    ASSERT_TRUE(screen.frame());
    click(screen.widgetRects().at("Browse"), frame);
    ASSERT_TRUE(screen.frame());
    // PATH is restored before the assertions, which could end the test early and leave it changed.
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(screen.fileBrowser().isOpen());
    ASSERT_TRUE(screen.frame());  // laid out

    // The file browser records its own widget rectangles, named after its entries.
    click(screen.fileBrowser().widgetRects().at("entry levels"), frame);
    ASSERT_TRUE(screen.frame());  // the click enters the folder
    ASSERT_TRUE(screen.frame());  // its entries are drawn
    ASSERT_TRUE(screen.fileBrowser().widgetRects().count("entry field.nw")) << "inside levels/";
    // The file lies where the folder was: a click at once would be a double
    // click (which chooses at once).
    SDL_Delay(500);
    click(screen.fileBrowser().widgetRects().at("entry field.nw"), frame);
    ASSERT_TRUE(screen.frame());
    click(screen.fileBrowser().widgetRects().at("Open"), frame);
    ASSERT_TRUE(screen.frame());
    EXPECT_FALSE(screen.fileBrowser().isOpen());
    // The browser gives the chosen file's full path, built from the folder's canonical path.
    EXPECT_EQ(std::string(screen.fields().fileName.data()),
              (std::filesystem::canonical(folder.path()) / "levels/field.nw").string());
}

}  // namespace
