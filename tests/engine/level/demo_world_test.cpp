// The demo world as the engine reads it: its levels with their tiles,
// signs, links and NPCs (whose classes come from the class files), its
// tileset, the default ganis, the images and sounds they name, and the
// offline start script, which must at least compile.
#include "core/ani/ani.h"
#include "core/audio/sound.h"
#include "core/audio_fixture.h"
#include "core/render/image.h"
#include "engine/classes/npc_class.h"
#include "engine/engine_fixture.h"
#include "engine/level/level.h"
#include "engine/npc/scriptable_level_object.h"
#include "engine/tiles/tilemap.h"
#include "engine/tiles/tileset.h"
#include "engine/world/overworld.h"
#include "core/util/file_access.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace OrvikOnline;
using EngineTestSupport::TestEngine;

namespace {

// The demo folder is found from the test data folder by going three levels up and then into
// data/demo, so this layout must hold for any test here to run; the fixture makes it the current
// folder.
const std::filesystem::path kDemo = std::filesystem::path(ORVIK_TEST_DATA_DIR) / "../../../data/demo";

// The engine as offline play sets it up: the demo folder is the current
// folder (class files are read from "./world/npcs/") and "world" with its
// subfolders are the search folders.
class DemoWorldTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before the first fixture is built, so the sound resources
    // loaded in ImagesAndSoundsDecode have audio open to decode into.
    static void SetUpTestSuite() { openTestAudio(); }
    // The old folder is saved in the initializer list, before the body changes it, so the
    // destructor can put it back.
    DemoWorldTest() : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(kDemo);
        // "./world" is relative, so this scan only works because the current folder was switched
        // to the demo folder on the line before.
        engine.resources().scanFolderTree("./world");
        engine.setOffline();
    }
    // Restoring the folder keeps later suites in the same test binary from running inside the demo
    // folder.
    ~DemoWorldTest() override { std::filesystem::current_path(m_previous); }

    // The engine's output while loading is captured into printed and errors, so assertions can
    // show it only when they fail; each call overwrites both, so they hold the latest load's
    // output alone.
    Level *load(const std::string &name)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Level *level = engine.getLevel(name, "", true);
        printed = testing::internal::GetCapturedStdout();
        errors = testing::internal::GetCapturedStderr();
        return level;
    }
    // Keeps only the entities that are ScriptableLevelObject; every other kind of level entity is
    // skipped by the failed dynamic_cast.
    std::vector<ScriptableLevelObject *> npcs(Level *level)
    {
        std::vector<ScriptableLevelObject *> found;
        for (AbstractLevelEntity *entity : level->entities())
            if (auto *npc = dynamic_cast<ScriptableLevelObject *>(entity))
                found.push_back(npc);
        return found;
    }
    size_t countClass(Level *level, const char *name)
    {
        size_t count = 0;
        for (ScriptableLevelObject *npc : npcs(level))
            count += npc->npcClass() && npc->npcClass()->name().text() == name;
        return count;
    }
    // Every NPC's class code compiled (a class object exists) and every
    // NPC has the size of its image.
    void expectCompiled(Level *level)
    {
        for (ScriptableLevelObject *npc : npcs(level)) {
            // An ASSERT in a void helper returns from the helper only: the level's remaining NPCs
            // go unchecked, but the calling test keeps running.
            ASSERT_NE(npc->npcClass(), nullptr);
            EXPECT_EQ(npc->npcClass()->serverClass().type, static_cast<uint32_t>(VT_OBJECT))
                << level->name().text() << ": " << npc->npcClass()->name().text();
            // The image name is printed so a zero width points at the image that gave it.
            EXPECT_GT(npc->getWidth(), 0) << npc->imageName();
        }
    }
    // Reads layer 0 only; if the cell cannot be read the failure is recorded and 0 is returned.
    static TileCell cell(Level *level, int32_t column, int32_t row)
    {
        TileCell value = 0;
        EXPECT_TRUE(level->getTileLayer(0)->getCell(column, row, value));
        return value;
    }

    // The engine keeps a pointer to this clock, so it is declared first and is built before
    // engine; no test here moves it past 1000.
    uint64_t clock = 1000;
    TestEngine engine{&clock};
    std::string printed;
    std::string errors;

private:
    std::filesystem::path m_previous;
};

TEST_F(DemoWorldTest, TheStartLevel)
{
    Level *start = load("start.nw");
    ASSERT_EQ(start->loadState(), LEVEL_ACTIVE) << printed << errors;
    EXPECT_EQ(start->tilesetImageName().text(), "pics1.png");
    // The house's wall, the pond's deep water and the grass at the start.
    EXPECT_EQ(tileCellType(cell(start, 46, 45)), TILE_TYPE_BLOCKING);
    EXPECT_EQ(tileCellType(cell(start, 33, 38)), TILE_TYPE_WATER);
    EXPECT_EQ(tileCellType(cell(start, 62, 62)), TILE_TYPE_NON_BLOCKING);
    EXPECT_EQ(start->signs().size(), 3u);
    ASSERT_EQ(start->links().size(), 2u);
    EXPECT_EQ(start->links()[0]->targetLevel().text(), "house.nw");
    // Loaded on its own, the start level keeps its east edge link; inside the world map test the
    // same level has only the house link.
    EXPECT_TRUE(start->links()[1]->isEdgeLink());
    // Classes from the class files.
    EXPECT_EQ(countClass(start, "Door"), 1u);
    EXPECT_EQ(countClass(start, "Bush"), 10u);
    EXPECT_EQ(countClass(start, "Chest"), 1u);
    expectCompiled(start);
}

TEST_F(DemoWorldTest, TheHouseAndTheEastMeadow)
{
    Level *house = load("house.nw");
    ASSERT_EQ(house->loadState(), LEVEL_ACTIVE) << printed << errors;
    EXPECT_EQ(tileCellType(cell(house, 40, 24)), TILE_TYPE_BED_HEAD);
    EXPECT_EQ(tileCellType(cell(house, 29, 30)), TILE_TYPE_CHAIR);
    EXPECT_EQ(house->links()[0]->targetLevel().text(), "start.nw");

    Level *east = load("east.lvl");
    ASSERT_EQ(east->loadState(), LEVEL_ACTIVE) << printed << errors;
    // 1024 pixels wide, which matches the world map test, where the east meadow sits at x 1024.
    EXPECT_EQ(east->getWidth(), 1024);
    EXPECT_EQ(east->tilesetImageName().text(), "pics1.png");
    EXPECT_EQ(tileCellType(cell(east, 5, 22)), TILE_TYPE_WATER);
    EXPECT_EQ(tileCellType(cell(east, 47, 45)), TILE_TYPE_LAVA);
    EXPECT_EQ(east->signs().size(), 1u);
    EXPECT_EQ(east->links().size(), 1u);
    EXPECT_EQ(countClass(east, "Bush"), 4u);
    EXPECT_EQ(npcs(east).size(), 6u);
    expectCompiled(house);
    expectCompiled(east);
}

TEST_F(DemoWorldTest, EveryLinkLeadsOntoOpenGround)
{
    // A player (32 x 32) taking each link stands inside the target level on
    // tiles that do not block it, and off the target's own links.
    for (const char *name : {"start.nw", "house.nw", "east.lvl"}) {
        Level *from = load(name);
        ASSERT_EQ(from->loadState(), LEVEL_ACTIVE) << name;
        for (const auto &link : from->links()) {
            Level *to = load(link->targetLevel().text());
            ASSERT_EQ(to->loadState(), LEVEL_ACTIVE) << link->targetLevel().text();
            // Destinations may name playerx or playery: playerx is evaluated as 0 and playery as
            // the link's top relative to its own level, so "playery" keeps the row the player
            // entered at.
            const double localY = link->getY() - from->getY();
            const double x = LevelLink::evaluateDestination(link->destXText().text(), "playerx", 0);
            const double y = LevelLink::evaluateDestination(link->destYText().text(), "playery", localY);
            SCOPED_TRACE(std::string(name) + " -> " + link->targetLevel().text() + " at " + std::to_string(x) + ", " +
                         std::to_string(y));
            // The whole 32 by 32 player box must fit within the target level's width and height.
            EXPECT_GE(x, 0);
            EXPECT_GE(y, 0);
            EXPECT_LE(x + 32, to->getWidth());
            EXPECT_LE(y + 32, to->getHeight());
            CollisionQuery query;
            // Local destination plus the target level's origin gives the box in world coordinates,
            // which the collision test takes.
            query.area = Rectangle(to->getX() + x, to->getY() + y, 32, 32);
            EXPECT_FALSE(
                Level::testTileCollisionLocal(*to, query, kDefaultMoverTileMask | tileTypeBit(TILE_TYPE_WATER)));
            for (const auto &there : to->links())
                EXPECT_FALSE(rectanglesOverlap(*there, query.area)) << "lands on a link";
        }
    }
}

TEST_F(DemoWorldTest, TheWorldMapJoinsTheStartTheEastMeadowAndTwoLevelsSouth)
{
    testing::internal::CaptureStdout();
    Overworld *world = engine.getOverworld("demo.gmap", "");
    ASSERT_NE(world, nullptr) << testing::internal::GetCapturedStdout();
    // 2048 square: two levels of 1024 on each axis, as the positions checked below show.
    EXPECT_EQ(world->width(), 2048);
    EXPECT_EQ(world->height(), 2048);
    // 1000 and 1100 lie on either side of 1024, so these points fall in the first and second
    // column of levels.
    Level *start = world->levelAt(1000, 1000);
    Level *east = world->levelAt(1100, 1000);
    ASSERT_TRUE(start && east);
    EXPECT_EQ(start->name().text(), "start.nw");
    EXPECT_EQ(east->name().text(), "east.lvl");
    // The load states are checked directly after these calls, so the requests must finish loading
    // before they return.
    engine.requestLevelLoad(start);
    engine.requestLevelLoad(east);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(start->loadState(), LEVEL_ACTIVE);
    EXPECT_EQ(east->loadState(), LEVEL_ACTIVE);
    EXPECT_EQ(east->getX(), 1024);
    // Inside the map the east border's edge link gives way to walking across.
    ASSERT_EQ(start->links().size(), 1u);
    EXPECT_EQ(start->links()[0]->targetLevel().text(), "house.nw");
    expectCompiled(east);

    // The row south of them fills the view around the start.
    Level *south = world->levelAt(1000, 1100);
    Level *southEast = world->levelAt(1100, 1100);
    ASSERT_TRUE(south && southEast);
    EXPECT_EQ(south->name().text(), "south.nw");
    EXPECT_EQ(southEast->name().text(), "southeast.nw");
    testing::internal::CaptureStdout();
    engine.requestLevelLoad(south);
    engine.requestLevelLoad(southEast);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(south->loadState(), LEVEL_ACTIVE);
    ASSERT_EQ(southEast->loadState(), LEVEL_ACTIVE);
    EXPECT_EQ(south->getY(), 1024);
    EXPECT_EQ(southEast->getX(), 1024);
    EXPECT_EQ(south->signs().size(), 1u);
    EXPECT_EQ(countClass(south, "Bush"), 3u);
    EXPECT_EQ(countClass(southEast, "Bush"), 3u);
    expectCompiled(south);
    expectCompiled(southEast);
}

TEST_F(DemoWorldTest, TheTilesetTypesEveryTileItDraws)
{
    ResourceRef<Tileset> tileset = engine.resources().get<Tileset>(HashedString("pics1.json"), false);
    ASSERT_TRUE(tileset);
    EXPECT_EQ(tileset->defaultImage(), "pics1.png");
    // One tile type for each tile of the tileset grid, hcount times vcount.
    EXPECT_EQ(tileset->tileTypes().size(), size_t(tileset->hcount()) * size_t(tileset->vcount()));
    ResourceRef<Image> image = engine.resources().get<Image>(HashedString("pics1.png"), false);
    ASSERT_TRUE(image && image->isLoaded());
    // Tiles are 16 pixels square, so the image must be exactly the grid size times 16 on each
    // axis.
    EXPECT_EQ(image->width(), tileset->hcount() * 16);
    EXPECT_EQ(image->height(), tileset->vcount() * 16);
}

TEST_F(DemoWorldTest, TheDefaultGanisAndWhatTheyName)
{
    // The default animations the engine asks for by name; each must load from the demo folders.
    const char *names[] = {"idle.gani", "walk.gani",  "sword.gani", "pull.gani",  "push.gani",  "jump.gani",
                           "swim.gani", "grab.gani",  "sit.gani",   "lift.gani",  "carry.gani", "carrystill.gani",
                           "hurt.gani", "shoot.gani", "lava.gani",  "sleep.gani", "dead.gani",  "lay.gani"};
    for (const char *name : names) {
        ResourceRef<Ani> ani = engine.resources().get<Ani>(HashedString(name), false);
        ASSERT_TRUE(ani) << name;
        EXPECT_GT(ani->frameCount(), 0u) << name;
        // Every frame places something in each direction, and every
        // placement names a sprite of the file.
        for (size_t f = 0; f < ani->frameCount(); ++f)
            for (const auto &direction : ani->frame(f)->directions) {
                EXPECT_FALSE(direction.empty()) << name << " frame " << f;
                for (const AniPlacement &placement : direction)
                    EXPECT_NE(ani->findSprite(placement.sprite), nullptr) << name;
            }
        // Every default gani must use the body image.
        EXPECT_TRUE(ani->usesBody()) << name;
    }
    ResourceRef<Ani> sword = engine.resources().get<Ani>(HashedString("sword.gani"), false);
    // After a sword swing the animation goes back to idle, while walking repeats.
    EXPECT_EQ(sword->setBackTo().text(), "idle.gani");
    EXPECT_TRUE(engine.resources().get<Ani>(HashedString("walk.gani"), false)->loop());
}

TEST_F(DemoWorldTest, ImagesAndSoundsDecode)
{
    // Each image must be found, decoded and have a width, so a bad or unsupported file fails by
    // name.
    for (const char *name :
         {"sprites.png", "state.png", "title.png", "bomb1.png", "head1.gif", "body1.png", "sword1.gif", "shield1.gif",
          "bush.png", "door.png", "chest.png", "pot.png", "sign.png", "villager.png"}) {
        ResourceRef<Image> image = engine.resources().get<Image>(HashedString(name), false);
        ASSERT_TRUE(image) << name;
        EXPECT_TRUE(image->isLoaded()) << name;
        EXPECT_GT(image->width(), 0) << name;
    }
    // The places other code reads from.
    ResourceRef<Image> sprites = engine.resources().get<Image>(HashedString("sprites.png"), false);
    // Only lower bounds: larger images still pass.
    EXPECT_GE(sprites->width(), 88);
    EXPECT_GE(sprites->height(), 114);
    ResourceRef<Image> state = engine.resources().get<Image>(HashedString("state.png"), false);
    EXPECT_GE(state->width(), 158);
    EXPECT_GE(state->height(), 32);
    ResourceRef<Image> bomb = engine.resources().get<Image>(HashedString("bomb1.png"), false);
    EXPECT_GE(bomb->width(), 128);
    EXPECT_GE(bomb->height(), 320);
    for (const char *name : {"bomb.wav", "crush.wav", "sword.wav", "hurt.wav", "jump.wav", "lift.wav", "throw.wav",
                             "door.wav", "chest.wav", "step.wav"}) {
        ResourceRef<Sound> sound = engine.resources().get<Sound>(HashedString(name), false);
        ASSERT_TRUE(sound) << name;
        // A null chunk means the sound file was found but not decoded.
        EXPECT_NE(sound->chunk(), nullptr) << name;
    }
}

TEST_F(DemoWorldTest, TheOfflineScriptCompiles)
{
    // Read relative to the current folder, which the fixture set to the demo folder; an empty text
    // means the file is missing or empty.
    const std::string text = readWholeFile("offlinescript.vez");
    ASSERT_FALSE(text.empty());
    vez_Context *C = engine.scriptEngine();
    testing::internal::CaptureStderr();
    // A negative status is a failed compile; stderr is captured so the compiler's messages appear
    // in the failure.
    const int status = vez_CompileOrLoad(C, text.data(), text.size());
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_GE(status, 0) << errors;
    // On success the compile leaves one value on the context's stack; popping it leaves the
    // engine's script context as it was.
    vez_Pop(C, 1);
}

}  // namespace
