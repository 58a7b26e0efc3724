// A small world map on disk: "world.gmap" of 3 x 2 levels,
//     row 0:  a.nw   b.nw   c.nw
//     row 1:  (none) e.nw   (none)
// with a junk first line, and the text levels a, b, c and e beside it (each
// an empty "GLEVNW01" file unless the test writes its own first).
#pragma once

#include "engine/level/level_fixture.h"
#include "engine/world/overworld.h"

#include <string>
#include <vector>

namespace WorldTestSupport {

using namespace OrvikOnline;
using LevelTestSupport::Actor;

inline const char kWorldGmap[] = "\x7f any header at all\n"
                                 "WIDTH 3\n"
                                 "HEIGHT 2\n"
                                 "TILESETIMAGE world.png\n"
                                 "LEVELNAMES\n"
                                 "a.nw, \"b.nw\" ,c.nw\n"
                                 ",e.nw,\n"
                                 "LEVELNAMESEND\n";

class WorldTest : public LevelTestSupport::LevelTest {
protected:
    // Writes the fixture's files; a level already written keeps its text.
    void writeWorld(const std::string &gmap = kWorldGmap)
    {
        folder.write("world.gmap", gmap);
        for (const char *name : {"a.nw", "b.nw", "c.nw", "e.nw"})
            if (!std::filesystem::exists(folder.file(name)))
                folder.write(name, "GLEVNW01\n");
    }
    // The fixture read offline through the engine's registry (lines the
    // engine prints are swallowed).
    Overworld *loadWorld(const std::string &gmap = kWorldGmap)
    {
        writeWorld(gmap);
        engine.setOffline();
        testing::internal::CaptureStdout();
        Overworld *world = engine.getOverworld("world.gmap", "");
        printed = testing::internal::GetCapturedStdout();
        return world;
    }
    // A registered actor placed in `level` at world (x, y).
    Actor *actorIn(Level *level, const std::string &name, double x, double y, int32_t kind = ENTITY_KIND_NPC)
    {
        return addActor(level, name, kind, x, y);
    }
    // Runs `call` with standard output captured into `printed`.
    template <typename Call>
    auto quietly(Call call)
    {
        testing::internal::CaptureStdout();
        auto result = call();
        printed = testing::internal::GetCapturedStdout();
        return result;
    }

    std::string printed;
};

}  // namespace WorldTestSupport
