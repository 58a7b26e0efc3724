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

// Each NPC of "spawner" makes the next one as it is created, in the same
// call: the engine's limit on nested script calls ends the chain.
const std::vector<std::string> kSpawnerClass = {
    "NPC001",
    "CLIENTCODE",
    "function onCreated() { global spawned = spawned + 1; this.level.createObject(0, 0, \"spawner\"); }",
    "CLIENTCODEEND",
};

TEST_F(LevelType, NpcsMadeWhileCreatedEndAtTheNestingLimit)
{
    auto spawner = std::make_unique<NpcClass>(HashedString("spawner"));
    spawner->loadLines(engine, kSpawnerClass);
    engine.registerNpcClass(std::move(spawner));
    const size_t before = engine.entityCount();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runSnippet("global spawned = 0; level.createObject(0, 0, \"spawner\"); println(spawned);"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SCRIPT CALL REFUSED"), std::string::npos);
    // The snippet is the first nested call, each onCreated one more.
    EXPECT_EQ(out, std::to_string(OrvikEngine::MAX_NESTED_SCRIPT_CALLS - 1) + "\n");
    EXPECT_EQ(engine.entityCount(), before + OrvikEngine::MAX_NESTED_SCRIPT_CALLS);
}

} // namespace
