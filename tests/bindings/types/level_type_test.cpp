// The Level type on a JSON level: its tile counts are the file's own.
#include "bindings/bindings_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace BindingsTestSupport;

const std::filesystem::path kLevels = std::filesystem::path(__FILE__).parent_path() / "../../engine/data/levels";

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using LevelType = BindingsTest;

TEST_F(LevelType, AJsonLevelCountsItsOwnTiles)
{
    for (const char *name : {"sample.lvl", "jsontiles.json"}) {
        const std::string text = readFile(kLevels / name);
        ASSERT_FALSE(text.empty()) << name;
        folder.write(name, text);
    }
    Level *json = engine.getLevel(HashedString("sample.lvl"), "", true);
    ASSERT_EQ(json->loadState(), LEVEL_ACTIVE);
    vez_SetGlobalByName(engine.scriptEngine(), "json", &json->scriptObject());
    ASSERT_TRUE(runSnippet("println(json.hcount, \" \", json.vcount, \" \", json.width, \" \", level.hcount);"));
    EXPECT_EQ(out, "40 30 640 64\n");
}

} // namespace
