// A test engine with a search folder holding the text levels' tileset, and
// an entity whose size, kind and blocking the test sets and whose
// notifications are recorded.
#pragma once

#include "core/temp_folder.h"
#include "engine/engine_fixture.h"
#include "engine/level/level.h"
#include "engine/level/level_world.h"
#include "vezudozu/serial/vez_vezon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LevelTestSupport {

using namespace OrvikOnline;
using EngineTestSupport::TestEngine;

// The types of the tileset's first four tiles (row 0): grass, wall, water,
// ledge; every other tile is type 0.
inline const char kTilesetJson[] =
    R"({"defaultImage": "pics1.png", "hcount": 128, "vcount": 32, "defaultTileTypes": "0 1 3 5"})";

class Actor : public AbstractLevelEntity {
public:
    Actor(std::vector<std::string> *log, std::string name, int32_t kind, double x = 0, double y = 0, int32_t width = 16,
          int32_t height = 16)
        : AbstractLevelEntity(nullptr, x, y), m_log(log), m_name(std::move(name)), m_kind(kind), m_width(width),
          m_height(height)
    {
    }

    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    int32_t getKind() const override { return m_kind; }
    void draw(DrawQueue &, const IRectangle &, double, double, double) override {}
    bool update(double) override { return false; }
    bool isBlocking() const override { return blocking; }
    bool onPlayerEnters(AbstractLevelEntity *player) override
    {
        record("sees " + static_cast<Actor *>(player)->m_name + " enter");
        return true;
    }
    bool onPlayerLeaves(AbstractLevelEntity *player) override
    {
        record("sees " + static_cast<Actor *>(player)->m_name + " leave");
        return true;
    }
    void releaseResources() override { record("releases resources"); }

    bool blocking = true;

private:
    void record(const std::string &what) { m_log->push_back(m_name + " " + what); }

    std::vector<std::string> *m_log;
    std::string m_name;
    int32_t m_kind;
    int32_t m_width;
    int32_t m_height;
};

// A world map of width x height pixels with 1024-pixel level cells.
class FakeWorld : public LevelWorld {
public:
    FakeWorld(int32_t width, int32_t height)
        : entities(0, 0, width, height), levels(0, 0, width, height, 1024, 1024), m_width(width), m_height(height)
    {
    }
    EntitySpatialGrid<AbstractLevelEntity> &entityGrid() override { return entities; }
    IEntitySpatialMap<Level> &levelGrid() override { return levels; }
    Rectangle worldArea() const override { return Rectangle(0, 0, m_width, m_height); }
    bool hasLoaded() const override { return loaded; }
    Image *tilesetImageForDrawing() override { return nullptr; }

    EntitySpatialGrid<AbstractLevelEntity> entities;
    EntitySpatialGrid<Level> levels;
    bool loaded = true;

private:
    int32_t m_width;
    int32_t m_height;
};

class LevelTest : public ::testing::Test {
protected:
    LevelTest()
    {
        folder.write("pics1.json", kTilesetJson);
        engine.resources().addSearchFolder(folder.path().string());
    }

    // A registered actor (owned by the engine) placed in `level`.
    Actor *addActor(Level *level, const std::string &name, int32_t kind, double x = 0, double y = 0, int32_t width = 16,
                    int32_t height = 16)
    {
        auto actor = std::make_unique<Actor>(&log, name, kind, x, y, width, height);
        actor->setLevel(level);
        Actor *raw = actor.get();
        EXPECT_TRUE(engine.addEntity(std::move(actor), false));
        return raw;
    }

    // A level read from text lines written to the search folder.
    Level *textLevel(const std::string &name, const std::vector<std::string> &lines)
    {
        std::string text;
        for (const std::string &line : lines)
            text += line + "\n";
        folder.write(name, text);
        engine.setOffline();
        return engine.getLevel(name, "", true);
    }

    // The VEZON text of a script value.
    std::string vezon(const vez_Variable &value)
    {
        vez_Context *C = engine.scriptEngine();
        vez_SerializeMode3(C, &value, nullptr, 0);
        vez_Variable text;
        vez_PopVariable(C, &text);
        std::string s = text.type == VT_STRING ? std::string(vez_StringBytes(text.u.s), text.u.s->length) : "?";
        vez_ReleaseValue(C, &text);
        return s;
    }

    // A member (by name) or item (by index) of a script value.
    ScriptValue member(const vez_Variable &container, const char *name)
    {
        vez_Context *C = engine.scriptEngine();
        vez_PushPropertyByName(C, &container, name);
        vez_Variable out;
        vez_PopVariable(C, &out);
        return ScriptValue::adopt(C, out);
    }
    ScriptValue item(const vez_Variable &container, int64_t index)
    {
        vez_Context *C = engine.scriptEngine();
        vez_PushIndexInt(C, &container, index);
        vez_Variable out;
        vez_PopVariable(C, &out);
        return ScriptValue::adopt(C, out);
    }

    uint64_t clock = 1000;
    TempFolder folder;
    TestEngine engine{&clock};
    std::vector<std::string> log;
};

}  // namespace LevelTestSupport
