// The server list screen, in this process on a real window: signing in at
// a login service of the test's own (the token kept, the list shown), a
// sign-in that fails or is refused (its error shown, an earlier token kept,
// the manual join still working), selecting a row, the listed and the manual Join and
// what each writes, and the same through pushed mouse clicks.
#include "client/screens/server_list_screen.h"

#include "client/net/test_login_service.h"
#include "client/gui/gui_text.h"
#include "screen_fixture.h"

#include <climits>

using namespace OrvikOnline;
using namespace ScreenFixture;

namespace {

// The two servers give their ports in different forms: the first as a JSON string, the second as a
// JSON number, which the first test expects to be read as port 0.
const char *const kTwoServers = R"({"success": true, "token": "tok-123", "servers": [
  {"name": "Main", "players": "12", "description": "The **main** world", "host": "127.0.0.1", "port": "14805"},
  {"name": "Test", "players": "0", "description": "For testing", "host": "test.example", "port": 14806}
]})";

// Reads the settings file from the current folder, which the fixture's SetUp has moved into the
// test's own temporary folder, so only this test's writes are seen.
ClientConfig readConfig()
{
    return ClientConfig::load(CLIENT_CONFIG_FILE);
}

TEST_F(ScreenTest, SigningInKeepsTheTokenAndListsTheServers)
{
    TestLogin::LoginService service(kTwoServers);
    // Points the screen at this test's login service instead of the fixture's closed port, so
    // enter() gets the two-server reply.
    setenv("ORVIK_LOGIN_URL", service.url().c_str(), 1);
    ServerListScreen screen(*client);
    screen.enter();
    EXPECT_EQ(screen.loginError(), "");
    EXPECT_EQ(client->loginToken, "tok-123");
    ASSERT_EQ(screen.servers().size(), 2u);
    EXPECT_EQ(screen.servers()[0].name, "Main");
    EXPECT_EQ(screen.servers()[0].port, 14805);
    // Only a string port is read, so the number 14806 gives 0.
    EXPECT_EQ(screen.servers()[1].port, 0) << "a port given as a number is no port";
    EXPECT_EQ(screen.selected(), -1);
    ASSERT_EQ(service.requests().size(), 1u);
    // rfind at position 0 checks that the request starts with this text; the password's form after
    // it is not checked.
    EXPECT_EQ(service.requests()[0].rfind("GET /verifylogin.php?username=tester&password=", 0), 0u)
        << service.requests()[0];
    // A frame with nothing selected must still draw, and must not give the row-bound Join button a
    // rectangle.
    EXPECT_TRUE(screen.frame());
    EXPECT_EQ(screen.widgetRects().count("joinServer"), 0u) << "no Join beside the table without a selection";
}

TEST_F(ScreenTest, AFailedSignInShowsWhyKeepsTheTokenAndTheManualJoinWorks)
{
    // Set before the sign-in so that the failure can be shown to leave an existing token
    // untouched.
    client->loginToken = "earlier";
    ServerListScreen screen(*client);
    screen.enter();  // the login service's port is closed
    EXPECT_NE(screen.loginError(), "");
    EXPECT_TRUE(screen.servers().empty());
    EXPECT_EQ(client->loginToken, "earlier");
    EXPECT_TRUE(screen.frame());

    // A reply that signs in nobody still lists its servers.
    WebLoginReply refused;
    // The reply leaves signedIn at its default, so the list is taken without a sign-in; port 1 is
    // a plain number here, since this is the parsed form, not JSON.
    refused.servers.push_back({"Open", "3", "", "127.0.0.1", 1});
    screen.takeReply(refused);
    EXPECT_EQ(screen.loginError(), "");
    EXPECT_EQ(screen.servers().size(), 1u);
    EXPECT_EQ(client->loginToken, "earlier");

    // With nothing typed, the manual fields still hold the settings' host and port, so the join
    // goes to the values in the fixture's settings.
    screen.joinManual();
    // The frame returns false because the screen has handed over to the connecting screen.
    EXPECT_FALSE(screen.frame());
    EXPECT_EQ(client->currentScreen(), &OrvikClient::connectingScreen);
    EXPECT_EQ(client->joinHost(), "10.0.0.1");
    EXPECT_EQ(client->joinPort(), 14900);
    EXPECT_TRUE(client->connectPending());
}

TEST_F(ScreenTest, ARefusedSignInShowsWhyKeepsTheTokenAndListsTheServers)
{
    // A reply that says false and one that gives no success at all must both count as a refusal,
    // even though each carries a token.
    const struct {
        const char *name;
        const char *json;
    } cases[] = {
        {"success false", R"({"success": false, "token": "not-this", "servers": [{"name": "Open", "port": "1"}]})"},
        {"success missing", R"({"token": "not-this", "servers": [{"name": "Open", "port": "1"}]})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestLogin::LoginService service(c.json);
        setenv("ORVIK_LOGIN_URL", service.url().c_str(), 1);
        client->loginToken = "earlier";
        ServerListScreen screen(*client);
        // Standard error is captured so the printed message can be checked: one line, starting
        // with "Error: ", and without the settings' password.
        testing::internal::CaptureStderr();
        screen.enter();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(screen.loginError().find("refused the sign-in"), std::string::npos) << screen.loginError();
        EXPECT_EQ(printed.rfind("Error: ", 0), 0u) << printed;
        // Searching again from position 1 finds any second "Error: ", which would mean more than
        // one message was printed.
        EXPECT_EQ(printed.find("Error: ", 1), std::string::npos) << "one line: " << printed;
        EXPECT_EQ(printed.find("secret"), std::string::npos) << "no password: " << printed;
        EXPECT_EQ(client->loginToken, "earlier");
        ASSERT_EQ(screen.servers().size(), 1u);
        EXPECT_EQ(screen.servers()[0].name, "Open");
        // The frame must draw both the error and the list; the widget rectangles it records show
        // which were laid out.
        ASSERT_TRUE(screen.frame());
        EXPECT_EQ(screen.widgetRects().count("loginError"), 1u) << "the window shows why";
        EXPECT_EQ(screen.widgetRects().count("row 0"), 1u) << "and the list";
    }
}

TEST_F(ScreenTest, TheListedJoinUsesTheRowAndWritesNothing)
{
    ServerListScreen screen(*client);
    WebLoginReply reply;
    reply.signedIn = true;
    reply.servers = {{"Main", "12", "The main world", "127.0.0.2", 14805}, {"B", "", "", "b.example", 7}};
    screen.takeReply(reply);
    // Without a selection there is no row to join, so the call refuses and leaves the screen where
    // it is.
    EXPECT_FALSE(screen.joinListed()) << "no row selected";
    // Selecting 1 and then 0 checks that the description follows the latest selection, not the
    // first one.
    screen.select(1);
    screen.select(0);
    EXPECT_EQ(screen.description(), "The main world");
    // An index past the two rows clears the selection and empties the description rather than
    // keeping row 0.
    screen.select(5);
    EXPECT_EQ(screen.selected(), -1);
    EXPECT_EQ(screen.description(), "");
    screen.select(0);

    // With the file gone, its absence after the join proves that the listed Join wrote nothing.
    std::filesystem::remove(folder.file("clientConfig.json"));
    EXPECT_TRUE(screen.joinListed());
    EXPECT_EQ(client->joinHost(), "127.0.0.2");
    EXPECT_EQ(client->joinPort(), 14805);
    EXPECT_EQ(client->currentScreen(), &OrvikClient::connectingScreen);
    EXPECT_FALSE(std::filesystem::exists(folder.file("clientConfig.json"))) << "the listed Join writes nothing";
    // The settings held in memory also keep their host, so the row's host is used for this join
    // only.
    EXPECT_EQ(client->config().host, "10.0.0.1");
}

TEST_F(ScreenTest, TheManualJoinWritesTheTypedHostAndPort)
{
    ServerListScreen screen(*client);
    // The manual fields start filled from the settings, the port written as text.
    EXPECT_STREQ(screen.hostField().data(), "10.0.0.1");
    EXPECT_STREQ(screen.portField().data(), "14900");
    // The fields are written directly in their buffers, with each buffer's size as the limit.
    copyToTextBuffer(screen.hostField().data(), screen.hostField().size(), "play.example");
    copyToTextBuffer(screen.portField().data(), screen.portField().size(), "15000");
    screen.joinManual();
    EXPECT_EQ(client->joinHost(), "play.example");
    EXPECT_EQ(client->joinPort(), 15000);
    const ClientConfig saved = readConfig();
    EXPECT_EQ(saved.host, "play.example");
    EXPECT_EQ(saved.port, 15000);
}

// The cases cover the expected reading: leading spaces skipped, a sign taken, digits read up to
// the first non-digit, no digits giving 0, and values that overflow held at INT_MAX or INT_MIN.
TEST(PortFromText, ReadsLeadingDigitsAsAtoiDoes)
{
    struct Case {
        const char *text;
        int32_t port;
    };
    const Case cases[] = {
        {"14804", 14804},         {"", 0}, {"abc", 0}, {"12ab", 12}, {" 7", 7}, {"-3", -3}, {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN}};
    for (const Case &c : cases)
        EXPECT_EQ(portFromText(c.text), c.port) << c.text;
}

// --- In the window, with pushed events ---

TEST_F(ScreenTest, ClickingARowShowsItsDescriptionAndTheListedJoinLeaves)
{
    ServerListScreen screen(*client);
    WebLoginReply reply;
    reply.servers = {{"Main", "12", "The main world", "127.0.0.2", 14805}, {"Second", "1", "Two", "b.example", 7}};
    screen.takeReply(reply);
    // The fixture's click runs this between the pushed events so the GUI handles each one in its
    // own frame.
    auto frame = [&] { return screen.frame(); };
    ASSERT_TRUE(screen.frame());
    ASSERT_TRUE(screen.frame());  // the GUI lays new windows out in their first frame
    // Checked first so that a missing row fails the test instead of at() throwing.
    ASSERT_TRUE(screen.widgetRects().count("row 1"));
    // The fixture's click leaves the release queued, so the next frame handles it and completes
    // the click.
    click(screen.widgetRects().at("row 1"), frame);
    ASSERT_TRUE(screen.frame());
    EXPECT_EQ(screen.selected(), 1);
    EXPECT_EQ(screen.description(), "Two");
    // The row-bound Join appears only once a row is selected.
    ASSERT_TRUE(screen.widgetRects().count("joinServer"));

    std::filesystem::remove(folder.file("clientConfig.json"));
    click(screen.widgetRects().at("joinServer"), frame);
    // This frame handles the queued release on Join; it returns false because the screen leaves.
    EXPECT_FALSE(screen.frame());
    EXPECT_EQ(client->joinHost(), "b.example");
    EXPECT_EQ(client->joinPort(), 7);
    EXPECT_FALSE(std::filesystem::exists(folder.file("clientConfig.json")));
}

TEST_F(ScreenTest, TheManualJoinClickedWritesHostAndPort)
{
    ServerListScreen screen(*client);
    auto frame = [&] { return screen.frame(); };
    ASSERT_TRUE(screen.frame());
    ASSERT_TRUE(screen.frame());  // the GUI lays new windows out in their first frame
    // The port field is emptied first so that only the pushed text ends up in it.
    copyToTextBuffer(screen.portField().data(), screen.portField().size(), "");
    // The click gives the port field the keyboard focus that the pushed text needs.
    click(screen.widgetRects().at("inputPort"), frame);
    // The letter is dropped, so "15a01" becomes 1501.
    pushText("15a01");  // digits only
    ASSERT_TRUE(screen.frame());
    ASSERT_TRUE(screen.frame());
    click(screen.widgetRects().at("joinManualServer"), frame);
    EXPECT_FALSE(screen.frame());
    EXPECT_EQ(client->currentScreen(), &OrvikClient::connectingScreen);
    const ClientConfig saved = readConfig();
    // The host was not typed, so the saved host is still the one from the settings.
    EXPECT_EQ(saved.host, "10.0.0.1");
    EXPECT_EQ(saved.port, 1501);
    EXPECT_EQ(client->joinPort(), 1501);
}

}  // namespace
