// A small engine for tests: no window, no client. Its hooks record what
// they are asked, its clock is driven by hand, and it has a view rectangle
// and a local player that tests set.
#pragma once

#include "engine/core/orvik_engine.h"
#include "engine/entity/abstract_level_entity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace EngineTestSupport {

using namespace OrvikOnline;

class TestEngine : public OrvikEngine {
public:
    explicit TestEngine(uint64_t *clock, int32_t localIdLimit = IdPool::DEFAULT_LIMIT)
        : OrvikEngine([clock] { return *clock; }, localIdLimit) {}

    int run(int, char **) override { return 0; }
    const IRectangle &getViewRect() override { return view; }
    DrawQueue *scriptDrawQueue() override { return drawQueue; }
    AbstractLevelEntity *getLocalPlayer() override { return localPlayer; }
    void onLevelLoaded(Level *level) override { loadedLevels.push_back(level); }
    void showSignText(AbstractLevelEntity *player, int32_t signIndex, const std::string &text) override
    {
        shownSigns.push_back({player, signIndex, text});
    }
    void onServerTableChanged(const vez_Variable &key, const vez_Variable &value) override
    {
        serverWrites.push_back({key, value});
    }

    struct Write {
        vez_Variable key;
        vez_Variable value;
    };
    // Copies without references: only read while the table holds them.
    std::vector<Write> serverWrites;
    struct ShownSign {
        AbstractLevelEntity *player;
        int32_t index;
        std::string text;
    };
    // Every sign text handed to showSignText, in order.
    std::vector<ShownSign> shownSigns;
    // Every level handed to onLevelLoaded, in order.
    std::vector<Level *> loadedLevels;
    Rectangle view;
    // The queue scripts draw into (none unless a test sets one).
    DrawQueue *drawQueue = nullptr;
    AbstractLevelEntity *localPlayer = nullptr;
};

// An entity whose update and notifications are steered by the test and
// recorded in a shared log.
class ProbeEntity : public AbstractLevelEntity {
public:
    using Update = std::function<bool(ProbeEntity &, double)>;

    ProbeEntity(std::vector<std::string> *log, std::string name, int32_t kind = ENTITY_KIND_NPC)
        : AbstractLevelEntity(nullptr, 0, 0), m_log(log), m_name(std::move(name)), m_kind(kind) {}
    ~ProbeEntity() override
    {
        record("deleted");
        if (onDelete)
            onDelete(*this);
    }

    int32_t getWidth() const override { return 32; }
    int32_t getHeight() const override { return 16; }
    int32_t getKind() const override { return m_kind; }
    void draw(DrawQueue &, const IRectangle &, double, double, double) override {}
    bool update(double step) override
    {
        record("update");
        ++updates;
        return onUpdate ? onUpdate(*this, step) : true;
    }
    void onActivated() override
    {
        record("activated");
        if (onActivate)
            onActivate(*this);
    }
    void onRemoved() override { record("removed"); }
    bool onTimer(const HashedString &name) override
    {
        record("timer " + name.text());
        if (onTimerFired)
            onTimerFired(*this, name);
        return true;
    }

    bool isNetworked() const override { return networked; }
    int32_t getNetworkId() const override { return networkId; }
    void setNetworkId(int32_t id) override { networkId = id; }

    void record(const std::string &what)
    {
        if (m_log)
            m_log->push_back(m_name + " " + what);
    }

    bool networked = false;
    int32_t networkId = 0;
    int updates = 0;
    Update onUpdate;
    std::function<void(ProbeEntity &)> onActivate;
    std::function<void(ProbeEntity &)> onDelete;
    std::function<void(ProbeEntity &, const HashedString &)> onTimerFired;

private:
    std::vector<std::string> *m_log;
    std::string m_name;
    int32_t m_kind;
};

class EngineTest : public ::testing::Test {
protected:
    // Registers a new probe; returns it (owned by the engine).
    ProbeEntity *add(const std::string &name, bool defer = false, bool active = false)
    {
        auto entity = std::make_unique<ProbeEntity>(&log, name);
        if (active)
            entity->setFlags(ENTITY_ACTIVE);
        ProbeEntity *raw = entity.get();
        EXPECT_TRUE(engine.addEntity(std::move(entity), defer));
        return raw;
    }
    // One frame's engine work.
    void frame(double step = 1.0)
    {
        engine.tick(step);
        engine.flushRemovedEntities();
    }

    // The log outlives the engine: entities still registered record their
    // deletion when the engine goes.
    std::vector<std::string> log;
    uint64_t clock = 1000;
    TestEngine engine{&clock};
};

} // namespace EngineTestSupport
