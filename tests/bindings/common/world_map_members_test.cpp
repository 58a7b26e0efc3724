// Common members of objects in the levels of a world map: the target level
// of tiles and new objects is the map's level under the point, and objects
// in two levels of one map share an area.
#include "bindings/bindings_fixture.h"

#include "engine/world/overworld.h"

#include <gtest/gtest.h>

namespace {

using namespace BindingsTestSupport;

// 2 x 1 levels of 1024 x 1024 pixels: a.nw at (0, 0), b.nw at (1024, 0).
const char kGmap[] = "GMAP\nWIDTH 2\nHEIGHT 2\nLEVELNAMES\na.nw,b.nw\n,\nLEVELNAMESEND\n";

class WorldMapMembers : public BindingsTest {
protected:
    WorldMapMembers()
    {
        folder.write("world.gmap", kGmap);
        folder.write("a.nw", "GLEVNW01\nBOARD 0 0 1 0 AA\n");
        // A wall at column 3, row 2 of b.nw.
        folder.write("b.nw", "GLEVNW01\nBOARD 3 2 1 0 AB\n");
        testing::internal::CaptureStdout();
        engine.getOverworld("world.gmap", "");
        a = engine.findLevel("a.nw");
        if (a)
            engine.requestLevelLoad(a);
        testing::internal::GetCapturedStdout();
    }

    Level *a = nullptr;
};

TEST_F(WorldMapMembers, TilesAndNewObjectsGoToTheMapsLevelUnderThePoint)
{
    ASSERT_NE(a, nullptr);
    ScriptableLevelObject *inA = addNpc(a, nullptr, 1000, 100);
    vez_SetGlobalByName(engine.scriptEngine(), "wa", &inA->scriptSelf());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runSnippet("println(wa.isOnMap, \" \", wa.singleLevel);"
                           "println(wa.getTile(67, 2) == makeTile(1, 0, 1), \" \", wa.getTile(3, 2));"
                           "wa.setTile(66, 2, makeTile(4, 4));"
                           "println(wa.getTile(66, 2) == makeTile(4, 4), \" \", wa.getTile(6, 68));"
                           "made = wa.createObject(1100, 100, \"logger\");"
                           "println(made.levelName, \" \", wa.sameArea(made), \" \", this.sameArea(wa));"
                           "println(wa.createObject(100, 1100, \"logger\"));"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "true false\ntrue 1048575\ntrue null\nb.nw true false\nnull\n") << err;
    Level *b = engine.findLevel("b.nw");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->loadState(), LEVEL_ACTIVE) << "the target level was asked to load";
}

TEST_F(WorldMapMembers, LocalPositionsCountFromTheObjectsLevel)
{
    testing::internal::CaptureStdout();
    Level *b = engine.findLevel("b.nw");
    ASSERT_NE(b, nullptr);
    engine.requestLevelLoad(b);
    testing::internal::GetCapturedStdout();
    ScriptableLevelObject *inB = addNpc(b, nullptr, 1100, 40);
    vez_SetGlobalByName(engine.scriptEngine(), "wb", &inB->scriptSelf());
    ASSERT_TRUE(runSnippet("println(wb.localX, \" \", wb.localTileY);"
                           "wb.localTileX = 3; println(wb.x);"));
    EXPECT_EQ(out, "76 2.5\n1072\n") << err;
}

}  // namespace
