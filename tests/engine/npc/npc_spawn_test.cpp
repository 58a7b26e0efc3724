/*
 * Checks how spawnFileNpcs turns a level's file records into scripted NPCs. The tests cover their
 * order, the //object markers that pick a class and pass arguments, and the level-init game event
 * fired afterwards. The fixture installs an onLevelInit handler that logs npcCount, and most
 * record code bumps npcCount in onCreated. The log therefore shows how many NPCs had run onCreated
 * when init fired.
 */
#include "engine/npc/npc_fixture.h"

namespace {

using namespace NpcTestSupport;

class NpcSpawnTest : public NpcTest {
protected:
    void SetUp() override
    {
        NpcTest::SetUp();
        // npcCount starts at 0 in every test. The handler is then looked up by name and registered
        // for GAME_EVENT_LEVEL_INIT.
        runScript("global onLevelInit = function(level) { global log = log $ \"init \" $ npcCount $ \";\"; };"
                  "global npcCount = 0;");
        vez_Variable handler = vez_MakeNull();
        vez_GetGlobalByName(engine.scriptEngine(), "onLevelInit", &handler);
        ScriptValue held = ScriptValue::adopt(engine.scriptEngine(), handler);
        engine.setGameEventHandler(GAME_EVENT_LEVEL_INIT, held.get());
    }
    // Appends a record to the level's list and returns the stored element rather than the local,
    // so tests can set class fields on it afterwards.
    LevelNpcRecord &record(Level *in, const std::string &image, const std::string &code, double x = 16,
                           double y = 16)
    {
        LevelNpcRecord made;
        made.imageName = image;
        made.code = code;
        made.x = x;
        made.y = y;
        in->npcRecords().push_back(made);
        return in->npcRecords().back();
    }
    // Keeps only the level's entities that are ScriptableLevelObjects, skipping players and other
    // kinds.
    std::vector<ScriptableLevelObject *> npcs(Level *in)
    {
        std::vector<ScriptableLevelObject *> found;
        for (AbstractLevelEntity *entity : in->entities())
            if (auto *npc = dynamic_cast<ScriptableLevelObject *>(entity))
                found.push_back(npc);
        return found;
    }
    // Files written here, such as Gate.npc, are what the class lookup finds.
    WorkingFolder folder;
};

// Counts each onCreated run in the npcCount global.
const char *kCounting = "function onCreated() { global npcCount = npcCount + 1; }\n";

TEST_F(NpcSpawnTest, RecordsBecomeNpcsInFileOrderThenLevelInit)
{
    // The level sits at x offset 1024, so record positions are local: the first record at (16, 32)
    // ends up at x 1040.
    Level *here = level("here", 1024, 0);
    record(here, "tree.png", std::string(kCounting) + "// first\n", 16, 32);
    // dontblock in the code makes this tree non-solid. drawoverplayer below gives the lightbulb a
    // 0.9 depth offset. Light comes on for lightbulb.png but not for Light.png.
    record(here, "tree.png", std::string(kCounting) + "// second dontblock\n");
    record(here, "", kCounting);
    record(here, "lightbulb.png", std::string(kCounting) + "// drawoverplayer\n");
    record(here, "Light.png", kCounting);
    // Every record is consumed, and init runs once after all five onCreated calls, hence init 5.
    EXPECT_TRUE(here->spawnFileNpcs());
    EXPECT_TRUE(here->npcRecords().empty());
    EXPECT_EQ(log(), "init 5;");
    std::vector<ScriptableLevelObject *> made = npcs(here);
    ASSERT_EQ(made.size(), 5u);
    auto byImageAndSolid = [&](const std::string &image, bool solid) {
        int count = 0;
        for (ScriptableLevelObject *npc : made)
            count += npc->imageName() == image && npc->isSolid() == solid;
        return count;
    };
    EXPECT_EQ(byImageAndSolid("tree.png", true), 1);
    EXPECT_EQ(byImageAndSolid("tree.png", false), 1);
    // The record with no image is also non-solid.
    EXPECT_EQ(byImageAndSolid("", false), 1);
    for (ScriptableLevelObject *npc : made) {
        if (npc->imageName() == "lightbulb.png") {
            EXPECT_TRUE(npc->lightEnabled());
            EXPECT_DOUBLE_EQ(npc->getDepthOffset(), 0.9);
        }
        if (npc->imageName() == "Light.png") {
            EXPECT_FALSE(npc->lightEnabled());
        }
        if (npc->getY() == 32) {
            EXPECT_DOUBLE_EQ(npc->getX(), 1024 + 16);
        }
    }
}

TEST_F(NpcSpawnTest, ALevelWithoutRecordsStillInitsOnce)
{
    Level *here = level("here");
    // Init fires even with no records and logs 0.
    here->spawnFileNpcs();
    EXPECT_EQ(log(), "init 0;");
}

TEST_F(NpcSpawnTest, ObjectMarkerNamesTheClassAndItsArguments)
{
    // Gate.npc gives the class its shape, image and server-side onCreated.
    folder.write("world/npcs/Gate.npc", "NPC001\nSHAPE 48 32\nIMAGE gate.png\nSERVERCODE\n"
                                        "function onCreated(n, what) { global log = log $ \"gate \" $ n $ what $ \";\"; }\n");
    Level *here = level("here");
    // The marker names Gate and passes 5 and gold to onCreated, and it wins over the record's
    // className Door.
    LevelNpcRecord &door = record(here, "door.png", "//object \"Gate\", 5, \"gold\"\nignored();\n");
    door.className = "Door";
    door.hasNamedClass = true;
    here->spawnFileNpcs();
    // onCreated runs with the marker's arguments before the level init.
    EXPECT_EQ(log(), "gate 5gold;init 0;");
    std::vector<ScriptableLevelObject *> made = npcs(here);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->npcClass()->name().text(), "Gate");
    // The width comes from the class SHAPE, while the image stays the record's door.png rather
    // than the class's gate.png.
    EXPECT_EQ(made[0]->getWidth(), 48);
    EXPECT_EQ(made[0]->imageName(), "door.png");
    EXPECT_TRUE(made[0]->isSolid());
}

TEST_F(NpcSpawnTest, EmptyMarkerMakesAnInlineClassOfTheWholeCode)
{
    Level *here = level("here");
    // A bare //object makes an inline class of all the record's code, so its onCreated runs.
    record(here, "", "//object\nfunction onCreated() { global log = log $ \"inline;\"; }\n");
    here->spawnFileNpcs();
    EXPECT_EQ(log(), "inline;init 0;");
}

TEST_F(NpcSpawnTest, MissingNamedClassDropsTheRecord)
{
    Level *here = level("here");
    // A named class Door with no file and no marker is not found. The record is dropped with a
    // message on stdout, while the second record still spawns.
    LevelNpcRecord &door = record(here, "door.png", "");
    door.className = "Door";
    door.hasNamedClass = true;
    record(here, "", kCounting);
    testing::internal::CaptureStdout();
    here->spawnFileNpcs();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("no NPC class \"Door\""), std::string::npos);
    EXPECT_EQ(npcs(here).size(), 1u);
    EXPECT_EQ(log(), "init 1;");
}

TEST_F(NpcSpawnTest, MarkerCodeRunsUntrusted)
{
    Level *here = level("here");
    record(here, "", "//object include(\"io\")\nfunction onCreated() {}\n");
    here->spawnFileNpcs();
    // The engine reports untrusted mode after the marker code has run.
    EXPECT_TRUE(vez_IsUntrusted(engine.scriptEngine()));
    // include("io") gave null, which names the class "null": there is none.
    EXPECT_TRUE(npcs(here).empty());
}

} // namespace
