/*
 * Tests ConfigFile, which loads and saves a ClientConfig at one path. A blank file loads the
 * defaults and is then overwritten without a warning or a ".bad" copy. A file past
 * kMaxConfigFileBytes is not parsed, the save on it is refused, its text is left intact, and one
 * warning on stderr explains both.
 */
#include "client/config/config_file.h"

#include "core/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace OrvikOnline;

namespace {

TEST(ConfigFile, ABlankFileHoldsNothingToKeepAndIsReplacedQuietly)
{
    // Both an empty file and one of whitespace only count as blank.
    for (const std::string text : {"", " \n\t\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        TempFolder folder;
        const std::string path = folder.write("clientConfig.json", text);
        ConfigFile file(path);
        testing::internal::CaptureStderr();
        ClientConfig config = file.load();
        config.nickname = "kit";
        EXPECT_TRUE(file.save(config));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
        EXPECT_EQ(ConfigFile(path).load().nickname, "kit");
    }
}

TEST(ConfigFile, AnOversizedFileIsNeitherReadNorWrittenOver)
{
    TempFolder folder;
    // The host text alone is kMaxConfigFileBytes long, so the whole file is over the limit.
    const std::string text = "{\"host\": \"" + std::string(kMaxConfigFileBytes, 'h') + "\"}";
    const std::string path = folder.write("clientConfig.json", text);
    ConfigFile file(path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.load().host, "127.0.0.1");
    // The same ConfigFile refuses to save, and the single warning line expected below covers both
    // the load and this refusal.
    EXPECT_FALSE(file.save(ClientConfig()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: " + path +
                  " is larger than 1048576 bytes; the default settings are used, and the file is left as it is "
                  "(settings are not saved)\n");
    EXPECT_EQ(TempFolder::read(path), text);
}

}  // namespace
