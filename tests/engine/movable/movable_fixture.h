// Movable objects in small hand-made levels: a test object with its own
// gani playback and client table that records pelts and landings, levels
// of 256 x 256 pixels whose walls the test places tile by tile, and a
// world map of two such levels side by side.
#pragma once

#include "engine/engine_fixture.h"
#include "engine/level/level.h"
#include "engine/level/level_world.h"
#include "engine/movable/advanced_level_object.h"
#include "engine/tables/user_table.h"
#include "engine/tiles/tilemap.h"
#include "core/ani/ani_instance.h"
#include "core/util/byte_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace MovableTestSupport {

using namespace OrvikOnline;

// The test engine, also recording the labels and shadows it is asked to
// draw.
class HookEngine : public EngineTestSupport::TestEngine {
public:
    using TestEngine::TestEngine;
    struct Drawn {
        std::string text;
        double x, y, depth;
    };
    void drawWrappedText(DrawQueue &, const IRectangle &, const std::string &text, double x, double y,
                         double depth) override
    {
        texts.push_back({text, x, y, depth});
    }
    void drawShadow(DrawQueue &, const IRectangle &, double x, double y, int32_t, double depth) override
    {
        shadows.push_back({"", x, y, depth});
    }
    // What the local player sends on its connection.
    struct Sent {
        Connection *connection;
        std::vector<uint8_t> bytes;
        bool unreliable;
    };
    void sendOnConnection(Connection &connection, const ByteBuffer &message, bool unreliable) override
    {
        sent.push_back(
            {&connection, std::vector<uint8_t>(message.data(), message.data() + message.size()), unreliable});
    }
    std::vector<Drawn> texts;
    std::vector<Drawn> shadows;
    std::vector<Sent> sent;
};

class Mover : public AdvancedLevelObject {
public:
    Mover(Level *level, double x, double y, int32_t width = 16, int32_t height = 16, int32_t kind = ENTITY_KIND_NPC)
        : AdvancedLevelObject(level, x, y, width, height), ani(OrvikEngine::current()->resources()),
          table(OrvikEngine::current()->scriptEngine(), nullptr), m_kind(kind)
    {
    }

    AniInstance *getAniInstance() override { return &ani; }
    UserTable *getClientTable() override { return &table; }
    int32_t getKind() const override { return m_kind; }
    void draw(DrawQueue &, const IRectangle &, double, double, double) override {}
    bool update(double) override { return false; }
    bool onWasPelt(AbstractLevelEntity *thrown, AbstractLevelEntity *thrower) override
    {
        pelts.push_back({thrown, thrower});
        return peltTakesHit;
    }
    void onThrowLanded(AbstractLevelEntity *thrower) override
    {
        ++landings;
        landedThrower = thrower;
    }

    struct Pelt {
        AbstractLevelEntity *thrown;
        AbstractLevelEntity *thrower;
    };
    AniInstance ani;
    UserTable table;
    std::vector<Pelt> pelts;
    bool peltTakesHit = true;
    int landings = 0;
    AbstractLevelEntity *landedThrower = nullptr;

private:
    int32_t m_kind;
};

// Two levels of 256 x 256 side by side: (0, 0) and (256, 0).
class TwoLevelWorld : public LevelWorld {
public:
    EntitySpatialGrid<AbstractLevelEntity> &entityGrid() override { return entities; }
    IEntitySpatialMap<Level> &levelGrid() override { return levels; }
    Rectangle worldArea() const override { return Rectangle(0, 0, 512, 256); }
    bool hasLoaded() const override { return true; }
    Image *tilesetImageForDrawing() override { return nullptr; }

    EntitySpatialGrid<AbstractLevelEntity> entities{0, 0, 512, 256};
    EntitySpatialGrid<Level> levels{0, 0, 512, 256, 256, 256};
};

class MovableTest : public ::testing::Test {
protected:
    // An active level of 256 x 256 at (x, y) with an empty layer 0.
    Level *level(const std::string &name, double x = 0, double y = 0)
    {
        Level *made = engine.getLevel(name, "", false);
        made->setArea(x, y, 256, 256);
        made->setLoadState(LEVEL_ACTIVE);
        made->getOrCreateTileLayer(0);
        return made;
    }
    // A wall tile at (column, row) of layer 0.
    static void wall(Level *level, int32_t column, int32_t row, TileType type = TILE_TYPE_BLOCKING)
    {
        level->getTileLayer(0)->setCell(column, row, makeTileCell(0, 0, type));
    }
    // Two levels joined in a world map.
    void joinWorld(Level *left, Level *right)
    {
        left->attachToOverworld(&world, 0, 0);
        right->attachToOverworld(&world, 256, 0);
        world.levels.insert(left);
        world.levels.insert(right);
    }
    template <typename T = Mover, typename... Args>
    T *add(Level *in, Args &&...args)
    {
        auto object = std::make_unique<T>(in, std::forward<Args>(args)...);
        T *raw = object.get();
        EXPECT_TRUE(engine.addEntity(std::move(object), false));
        return raw;
    }

    // The world map outlives the engine: the engine's levels and entities
    // leave its grids when they go.
    TwoLevelWorld world;
    uint64_t clock = 1000;
    HookEngine engine{&clock};
};

}  // namespace MovableTestSupport
