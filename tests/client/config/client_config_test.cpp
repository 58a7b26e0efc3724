/*
 * Tests ClientConfig's settings round trip. Loading from a file or from JSON text falls back to
 * the defaults on missing, broken or wrongly typed values, and keys match in any case. Numbers are
 * converted to each field's type, with saturation and float-range checks. frameTime is derived
 * from maxFrameRate. Saving writes all sixteen keys in a fixed order to a file only its owner can
 * read, and what is saved loads back unchanged.
 */
#include "client/config/client_config.h"

#include "core/temp_folder.h"

#include <cJSON.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

using namespace OrvikOnline;

namespace {

// Each text is one way to fail: empty, not JSON, an array, a bare string, cut off, and an empty
// object. Every field must come back at its default.
TEST(ClientConfig, MissingEmptyOrBrokenFilesGiveTheDefaults)
{
    TempFolder folder;
    const std::vector<std::string> texts = {"", "not json", "[1, 2]", "\"text\"", "{\"port\": ", "{}"};
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        const ClientConfig config = ClientConfig::load(folder.write("c.json", text));
        EXPECT_EQ(config.host, "127.0.0.1");
        EXPECT_EQ(config.port, 14804);
        EXPECT_FALSE(config.fullScreen);
        EXPECT_FALSE(config.vsync);
        EXPECT_EQ(config.windowWidth, 800);
        EXPECT_EQ(config.windowHeight, 600);
        EXPECT_EQ(config.minUDPPort, 14804);
        EXPECT_EQ(config.maxUDPPort, 2000);
        EXPECT_EQ(config.username, "");
        EXPECT_EQ(config.password, "");
        EXPECT_EQ(config.nickname, "");
        EXPECT_EQ(config.offlineLevel, "");
        EXPECT_EQ(config.offlineStartX, 0.0);
        EXPECT_EQ(config.offlineStartY, 0.0);
        EXPECT_EQ(config.maxFrameRate, 0);
        EXPECT_EQ(config.movementTween, 2);
    }
    // A path with no file behaves like a broken one.
    EXPECT_EQ(ClientConfig::load(folder.file("absent.json")).port, 14804);
}

TEST(ClientConfig, KeysMatchWithoutRegardToCase)
{
    // Keys spelled in upper, lower or mixed case still set their fields.
    const ClientConfig config = ClientConfig::fromJson(
        R"({"HOST": "example.org", "windowwidth": 1024, "WindowHeight": 700, "FULLSCREEN": true,
            "NickName": "kit", "MAXframeRATE": 30})");
    EXPECT_EQ(config.host, "example.org");
    EXPECT_EQ(config.windowWidth, 1024);
    EXPECT_EQ(config.windowHeight, 700);
    EXPECT_TRUE(config.fullScreen);
    EXPECT_EQ(config.nickname, "kit");
    EXPECT_EQ(config.maxFrameRate, 30);
}

TEST(ClientConfig, ValuesOfTheWrongTypeCountAsMissing)
{
    struct Case {
        const char *json;
        const char *what;
    };
    const Case cases[] = {
        {R"({"port": "15000"})", "a number written as a string"},
        {R"({"fullScreen": 1})", "a flag written as a number"},
        {R"({"vsync": "true"})", "a flag written as a string"},
        {R"({"host": 12})", "a text written as a number"},
        {R"({"windowWidth": null})", "null"},
        {R"({"offlineStartX": [3]})", "an array"},
    };
    // The whole output of toJson is compared with a default-constructed config, so any field the
    // wrong-typed value changed would show.
    const ClientConfig defaults;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ClientConfig config = ClientConfig::fromJson(c.json);
        EXPECT_EQ(config.toJson(), defaults.toJson());
    }
}

TEST(ClientConfig, NumbersTakeTheirKindsPrecision)
{
    const ClientConfig config = ClientConfig::fromJson(
        R"({"port": 15000.9, "offlineStartX": 0.1, "offlineStartY": -2.5, "movementTween": 0,
            "minUDPPort": 1e12})");
    EXPECT_EQ(config.port, 15000);
    EXPECT_EQ(config.offlineStartX, static_cast<double>(0.1f));
    EXPECT_EQ(config.offlineStartX, 0.10000000149011612);
    EXPECT_EQ(config.offlineStartY, -2.5);
    EXPECT_EQ(config.movementTween, 0);
    // Out of the int range: saturated, not undefined.
    EXPECT_EQ(config.minUDPPort, INT32_MAX);
}

TEST(ClientConfig, StartPositionsBeyondSinglePrecisionCountAsMissing)
{
    // 1e39 lies past the float range, and 0.1e3081 and -1e400 lie past the double range as well.
    // All of them leave the positions at 0. The config written afterwards must read back to the
    // same text.
    for (const char *json : {R"({"offlineStartX": 1e39, "offlineStartY": -1e39})",
                             R"({"offlineStartX": 0.1e3081, "offlineStartY": -1e400})"}) {
        SCOPED_TRACE(json);
        const ClientConfig config = ClientConfig::fromJson(json);
        EXPECT_EQ(config.offlineStartX, 0.0);
        EXPECT_EQ(config.offlineStartY, 0.0);
        // What is written reads back the same.
        EXPECT_EQ(ClientConfig::fromJson(config.toJson()).toJson(), config.toJson());
    }
    // 3.0e38 is within the float range, so it is kept, rounded to float.
    EXPECT_EQ(ClientConfig::fromJson(R"({"offlineStartX": 3.0e38})").offlineStartX, static_cast<double>(3.0e38f));
}

// Frame time is 1000 / rate milliseconds. A rate of 60 gives about 16.67, a rate of 1 gives 1000,
// and 0 or a negative rate gives 0.
TEST(ClientConfig, FrameTimeFollowsTheFrameRate)
{
    const struct {
        int32_t rate;
        float ms;
    } cases[] = {{60, 1000.0f / 60.0f}, {1, 1000.0f}, {0, 0.0f}, {-5, 0.0f}};
    for (const auto &c : cases) {
        ClientConfig config;
        config.maxFrameRate = c.rate;
        EXPECT_EQ(config.frameTime(), c.ms) << c.rate;
    }
    ClientConfig sixty;
    sixty.maxFrameRate = 60;
    EXPECT_NEAR(sixty.frameTime(), 16.666666, 1e-5);
}

TEST(ClientConfig, SavingWritesAllSixteenKeysInOrder)
{
    TempFolder folder;
    const std::string path = folder.write("clientConfig.json", R"({"nickname": "kit", "vsync": true})");
    // Loads and saves to the same path. The two keys read are kept, and every other key is written
    // with its default, such as port 14804.
    ASSERT_TRUE(ClientConfig::load(path).save(path));

    const std::string text = TempFolder::read(path);
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(text.c_str()), cJSON_Delete);
    ASSERT_TRUE(root);
    const std::vector<std::string> expected = {"host",          "port",          "fullScreen",   "vsync",
                                               "windowWidth",   "windowHeight",  "minUDPPort",   "maxUDPPort",
                                               "username",      "password",      "nickname",     "offlineLevel",
                                               "offlineStartX", "offlineStartY", "maxFrameRate", "movementTween"};
    std::vector<std::string> keys;
    // Walks cJSON's child list because it keeps the file's key order, which lookups by name would
    // not show.
    for (const cJSON *item = root->child; item; item = item->next)
        keys.push_back(item->string);
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(root.get(), "vsync")));
    EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItemCaseSensitive(root.get(), "fullScreen")));
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(root.get(), "nickname")->valuestring, "kit");
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(root.get(), "port")->valueint, 14804);
}

// Every field gets a non-default value, including quotes, a backslash and multi-byte UTF-8 text,
// and all of them must survive a save and a load.
TEST(ClientConfig, WriteBackKeepsEveryValue)
{
    TempFolder folder;
    ClientConfig config;
    config.host = "game.example";
    config.port = 2000;
    config.fullScreen = true;
    config.vsync = true;
    config.windowWidth = 640;
    config.windowHeight = 480;
    config.minUDPPort = 100;
    config.maxUDPPort = 200;
    config.username = "user \"quoted\"";
    config.password = "p\\w";
    config.nickname = "\xc3\xa9l\xc3\xa8ve";
    config.offlineLevel = "data/demo/world.gmap";
    config.offlineStartX = 30.5;
    config.offlineStartY = 31.25;
    config.maxFrameRate = 75;
    config.movementTween = 1;
    const std::string path = folder.file("clientConfig.json");
    ASSERT_TRUE(config.save(path));
    EXPECT_EQ(ClientConfig::load(path).toJson(), config.toJson());
}

TEST(ClientConfig, TheFileIsReadableByItsOwnerOnly)
{
    TempFolder folder;
    // Also a file that others could read before: it holds a password.
    const std::string path = folder.write("clientConfig.json", "{}");
    // The file starts readable by others (0644). After the save it must be 0600, and a newly
    // created file must be 0600 too.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ClientConfig config;
    config.password = "secret";
    ASSERT_TRUE(config.save(path));
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string fresh = folder.file("new.json");
    ASSERT_TRUE(config.save(fresh));
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ClientConfig, AnUnwritableFileIsReportedAsNotSaved)
{
    TempFolder folder;
    // The folder in the path does not exist, so the save reports false.
    EXPECT_FALSE(ClientConfig().save(folder.file("missing-folder/clientConfig.json")));
}

}  // namespace
