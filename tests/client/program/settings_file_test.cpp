// The built program and a clientConfig.json it cannot use as it stands,
// headless on the fixture level: a damaged file is moved aside (never
// replacing an older one) and named with where parsing stopped; a file it
// cannot read or that its owner made read-only is left as it is; a save
// that fails is reported and leaves the old file whole. Each is one
// "Warning: " line.
#include "client/headless/screenshot.h"

#include "core/temp_folder.h"
#include "program_run.h"

#include <cJSON.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using program_run::ProgramRun;
using program_run::runProgram;

namespace {

const std::string kFixture = std::string(ORVIK_TEST_DATA_DIR) + "/program";

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy(kFixture, m_folder.path(), std::filesystem::copy_options::recursive);
        std::filesystem::remove(file("clientConfig.json"));
        // The level's tileset picture (the fixture has no fonts: their two
        // warnings are not what these tests look at).
        std::vector<uint8_t> rgba(16 * 16 * 4, 0xFF);
        std::ofstream(file("levels/pics1.png"), std::ios::binary) << OrvikOnline::encodePng(16, 16, rgba);
    }

    std::string file(const std::string &name) const { return m_folder.file(name); }
    std::string read(const std::string &name) const { return TempFolder::read(file(name)); }
    void write(const std::string &name, const std::string &text) const { m_folder.write(name, text); }

    ProgramRun play(const std::function<void()> &inChild = {}) const
    {
        return runProgram(m_folder.path().string(), {{"ORVIK_FRAMES", "3"}}, {"levels/field.nw"}, ORVIK_PROGRAM,
                          inChild);
    }

    // The warning lines that are not about the fixture's missing fonts.
    static std::vector<std::string> warnings(const ProgramRun &run)
    {
        std::vector<std::string> found;
        for (const std::string &line : run.errLines)
            if (line.rfind("Warning: ", 0) == 0 && line.find("Fonts/") == std::string::npos)
                found.push_back(line);
        return found;
    }

    static mode_t modeOf(const std::string &path)
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    // Whether the file holds the program's settings: all sixteen keys.
    static bool isWrittenSettings(const std::string &text, const std::string &host)
    {
        std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(text.c_str()), cJSON_Delete);
        const cJSON *hostItem = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "host") : nullptr;
        return root && cJSON_GetArraySize(root.get()) == 16 && cJSON_IsString(hostItem) &&
               hostItem->valuestring == host;
    }

    TempFolder m_folder;
};

TEST_F(SettingsFile, ADamagedFileIsMovedAsideAndNamedWithWhereParsingStopped)
{
    // One trailing comma: host, user name and password would be lost.
    const struct {
        std::string text;
        std::string warning;
    } cases[] = {
        {R"({"host":"h","username":"me","password":"p",})",
         "Warning: clientConfig.json is not valid JSON (parsing stopped at line 1, column 44); it was moved to "
         "clientConfig.json.bad and the default settings are used"},
        // The next one does not replace the first: it takes the next name.
        {"{\n  \"host\": \"h\",\n  \"port\": 14804\n  \"nickname\": \"kit\"\n}\n",
         "Warning: clientConfig.json is not valid JSON (parsing stopped at line 4, column 3); it was moved to "
         "clientConfig.json.bad.2 and the default settings are used"},
        {R"(["host", "h"])", "Warning: clientConfig.json is not a JSON object; it was moved to clientConfig.json.bad.3 "
                             "and the default settings are used"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.warning);
        write("clientConfig.json", c.text);
        const ProgramRun run = play();
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(warnings(run), std::vector<std::string>{c.warning}) << run.err;
        // The new file holds the defaults, readable by its owner only.
        EXPECT_TRUE(isWrittenSettings(read("clientConfig.json"), "127.0.0.1"));
        EXPECT_EQ(modeOf(file("clientConfig.json")), 0600u);
    }
    // Every damaged file is kept as it was.
    EXPECT_EQ(read("clientConfig.json.bad"), cases[0].text);
    EXPECT_EQ(read("clientConfig.json.bad.2"), cases[1].text);
    EXPECT_EQ(read("clientConfig.json.bad.3"), cases[2].text);
}

TEST_F(SettingsFile, AFileThatCannotBeReadIsLeftAsItIs)
{
    // A folder where the file should be.
    std::filesystem::create_directory(file("clientConfig.json"));
    ProgramRun run = play();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(warnings(run),
              std::vector<std::string>{"Warning: clientConfig.json is a folder, not a settings file; the "
                                       "default settings are used, and the file is left as it is "
                                       "(settings are not saved)"});
    EXPECT_TRUE(std::filesystem::is_directory(file("clientConfig.json")));
    EXPECT_TRUE(std::filesystem::is_empty(file("clientConfig.json")));
    std::filesystem::remove(file("clientConfig.json"));

    // A file its user may not read (the superuser reads every file).
    if (::geteuid() == 0)
        return;
    const std::string text = R"({"host": "h", "password": "p"})";
    write("clientConfig.json", text);
    ASSERT_EQ(::chmod(file("clientConfig.json").c_str(), 0200), 0);
    run = play();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(warnings(run),
              std::vector<std::string>{"Warning: clientConfig.json cannot be read (Permission denied); the default "
                                       "settings are used, and the file is left as it is (settings are not saved)"});
    ASSERT_EQ(::chmod(file("clientConfig.json").c_str(), 0600), 0);
    EXPECT_EQ(read("clientConfig.json"), text);
}

TEST_F(SettingsFile, AReadOnlyFileIsNotReplaced)
{
    const std::string text = R"({"host": "game.example", "username": "me", "password": "p"})";
    write("clientConfig.json", text);
    ASSERT_EQ(::chmod(file("clientConfig.json").c_str(), 0400), 0);
    const ProgramRun run = play();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(warnings(run),
              std::vector<std::string>{"Warning: the settings were not saved: clientConfig.json is read-only"});
    EXPECT_EQ(read("clientConfig.json"), text);
    EXPECT_EQ(modeOf(file("clientConfig.json")), 0400u);
}

TEST_F(SettingsFile, AFailedSaveIsReportedAndLeavesTheOldFileWhole)
{
    // The old settings are longer than the program may write: every write
    // of a file beyond 2000 bytes fails (the error, not the signal).
    const std::string nickname(3000, 'k');
    const std::string text = R"({"host": "game.example", "nickname": ")" + nickname + "\"}";
    write("clientConfig.json", text);
    const ProgramRun run = play([] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(warnings(run), std::vector<std::string>{"Warning: the settings were not saved to clientConfig.json (File "
                                                      "too large)"});
    EXPECT_EQ(read("clientConfig.json"), text);
    // No half-written file is left beside it.
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(m_folder.path()))
        if (entry.path().filename().string().rfind("clientConfig.json", 0) == 0)
            names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"clientConfig.json"});
}

}  // namespace
