// The application object's own settings operations: what start-up reads
// and what the program writes back.
#include "client/app/orvik_client.h"

#include "core/temp_folder.h"
#include "core/util/file_access.h"

#include <cJSON.h>
#include <gtest/gtest.h>

#include <memory>

using namespace OrvikOnline;

namespace {

// Lets each test build a client object of its own, apart from the one OrvikClient::instance()
// returns.
class TestClient : public OrvikClient {
public:
    TestClient() = default;
};

// Keys are matched without regard to case ("WINDOWWIDTH"). A fullScreen of 1 and a port of "99"
// have the wrong types, so false and 14804 stay. The unset height stays 600. The save then writes
// 16 keys, including the default host.
TEST(OrvikClientConfig, LoadSetsTheMembersAndSaveWritesThemAllBack)
{
    TempFolder folder;
    TestClient client;
    client.loadConfig(folder.write("clientConfig.json",
                                   "{\"WINDOWWIDTH\": 1024, \"maxFrameRate\": 60, \"fullScreen\": 1,"
                                   " \"nickname\": \"Ada\", \"port\": \"99\"}"));
    EXPECT_EQ(client.config().windowWidth, 1024);
    EXPECT_EQ(client.config().windowHeight, 600);
    EXPECT_FALSE(client.config().fullScreen);
    EXPECT_EQ(client.config().nickname, "Ada");
    EXPECT_EQ(client.config().port, 14804);
    EXPECT_EQ(client.config().frameTime(), 1000.0f / 60.0f);

    const std::string saved = folder.file("saved.json");
    ASSERT_TRUE(client.saveConfig(saved));
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(readWholeFile(saved).c_str()), cJSON_Delete);
    ASSERT_TRUE(cJSON_IsObject(root.get()));
    EXPECT_EQ(cJSON_GetArraySize(root.get()), 16);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(root.get(), "windowWidth")->valueint, 1024);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(root.get(), "maxFrameRate")->valueint, 60);
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(root.get(), "host")->valuestring, "127.0.0.1");
}

// Loading a missing file resets the port set beforehand to 14804, so the load replaces every
// member. A frame rate of 0 gives a frame time of 0.
TEST(OrvikClientConfig, AMissingFileGivesTheDefaults)
{
    TempFolder folder;
    TestClient client;
    client.config().port = 1;
    client.loadConfig(folder.file("absent.json"));
    EXPECT_EQ(client.config().port, 14804);
    EXPECT_EQ(client.config().movementTween, 2);
    EXPECT_EQ(client.config().frameTime(), 0.0f);
}

}  // namespace
