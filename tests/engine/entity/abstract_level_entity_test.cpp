// The entity base: construction, flags, position changes and timers.
#include "engine/engine_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace EngineTestSupport;

namespace {

// A probe built with no log and no level: the test expects exactly SOLID and VISIBLE set, a local
// id of -1 until an engine registers it, no timers, an empty level name and no grid.
TEST(AbstractLevelEntity, StartsSolidVisibleUnregisteredWithoutTimers)
{
    ProbeEntity e(nullptr, "e");
    EXPECT_TRUE(e.hasFlags(ENTITY_SOLID));
    EXPECT_TRUE(e.hasFlags(ENTITY_VISIBLE));
    EXPECT_TRUE(e.isBlocking());
    // Comparing the whole flag word catches any extra bit that the two hasFlags checks above would
    // miss.
    EXPECT_EQ(e.flags(), uint32_t(ENTITY_SOLID | ENTITY_VISIBLE));
    EXPECT_EQ(e.localId(), -1);
    EXPECT_FALSE(e.hasTimers());
    EXPECT_EQ(e.getLevel(), nullptr);
    EXPECT_EQ(e.getLevelName().text(), "");
    EXPECT_EQ(e.count, 0);
    EXPECT_FALSE(e.isInGrid());
}

// hasFlags with a mask of several bits is true as soon as any one of them is set, not only when
// all are.
TEST(AbstractLevelEntity, HasFlagsIsTrueWhenAnyBitIsSet)
{
    ProbeEntity e(nullptr, "e");
    EXPECT_FALSE(e.hasFlags(ENTITY_REMOVED | ENTITY_ACTIVE));
    e.setFlags(ENTITY_ACTIVE);
    EXPECT_TRUE(e.hasFlags(ENTITY_REMOVED | ENTITY_ACTIVE));
    // Clearing SOLID along with ACTIVE leaves VISIBLE untouched, so isSolid turns false while
    // isVisible stays true.
    e.clearFlags(ENTITY_ACTIVE | ENTITY_SOLID);
    EXPECT_FALSE(e.hasFlags(ENTITY_REMOVED | ENTITY_ACTIVE));
    EXPECT_FALSE(e.isSolid());
    EXPECT_TRUE(e.isVisible());

    e.setVisible(false);
    EXPECT_FALSE(e.isVisible());
    e.setSolid(true);
    EXPECT_TRUE(e.isBlocking());

    // The event mask is a separate word from the flags: addEventMask ORs bits in, and hasEventMask
    // is checked here one bit at a time.
    e.addEventMask(SCRIPT_EVENT_ON_TIMEOUT | SCRIPT_EVENT_ON_DRAW);
    EXPECT_TRUE(e.hasEventMask(SCRIPT_EVENT_ON_DRAW));
    EXPECT_FALSE(e.hasEventMask(SCRIPT_EVENT_ON_CREATED));
}

// setX and setY report whether the stored value changed and set ENTITY_MOVED only then; writing
// the starting 0.0 counts as no change.
TEST(AbstractLevelEntity, SetXAndSetYMarkAMoveOnlyWhenTheValueChanges)
{
    ProbeEntity e(nullptr, "e");
    EXPECT_FALSE(e.setX(0.0));
    EXPECT_FALSE(e.setY(0.0));
    EXPECT_FALSE(e.hasFlags(ENTITY_MOVED));

    EXPECT_TRUE(e.setY(-2.5));
    EXPECT_TRUE(e.hasFlags(ENTITY_MOVED));
    EXPECT_EQ(e.getY(), -2.5);

    // NaN never equals itself: every NaN write is a change.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both writes report a change, because the comparison with the old value is false for NaN.
    EXPECT_TRUE(e.setX(nan));
    EXPECT_TRUE(e.setX(nan));
    EXPECT_TRUE(std::isnan(e.getX()));
}

// setLevel(nullptr) drops the level pointer but keeps the name set before it.
TEST(AbstractLevelEntity, SetLevelWithNullKeepsTheLevelName)
{
    ProbeEntity e(nullptr, "e");
    e.setLevelName("cave.nw");
    e.setLevel(nullptr);
    EXPECT_EQ(e.getLevelName().text(), "cave.nw");
    EXPECT_EQ(e.getLevel(), nullptr);
}

// Each entry must add a bit not seen before (its AND with the running union is zero), and the
// union must equal 16383, the low 14 bits, so entries 0 to 13 cover those bits once each.
TEST(AbstractLevelEntity, ScriptEventTableCoversEveryBitOnce)
{
    uint32_t all = 0;
    for (const ScriptEventName &event : SCRIPT_EVENT_NAMES) {
        EXPECT_EQ(all & event.bit, 0u) << event.name;
        all |= event.bit;
    }
    EXPECT_EQ(all, 16383u);
    EXPECT_STREQ(SCRIPT_EVENT_NAMES[0].name, "onCreated");
    EXPECT_STREQ(SCRIPT_EVENT_NAMES[13].name, "onTimer");
}

// No engine is needed: the tests call updateTimers themselves, and the probe writes each firing to
// the log as "e timer <name>".
class EntityTimers : public ::testing::Test {
protected:
    std::vector<std::string> log;
    ProbeEntity e{&log, "e"};
};

// One step of 1.0 takes 50 ms off: 100 becomes 50, then 0 on the second pass, which fires the
// timer and removes it; getTimer on a missing name gives 0, and a third pass fires nothing.
TEST_F(EntityTimers, CountDownFiftyMillisecondsPerStepAndFireOnce)
{
    e.setTimer("wait", 100);
    e.updateTimers(1.0);
    EXPECT_EQ(e.getTimer("wait"), 50.0);
    EXPECT_TRUE(log.empty());
    e.updateTimers(1.0);
    EXPECT_EQ(log, std::vector<std::string>{"e timer wait"});
    EXPECT_FALSE(e.hasTimer("wait"));
    EXPECT_EQ(e.getTimer("wait"), 0.0);
    e.updateTimers(1.0);
    EXPECT_EQ(log.size(), 1u);
}

// Each step removes step × 50 ms: 60 − 20 = 40, then 40 − 15 = 25, and a step of 0.5 takes the
// last 25 and fires; DOUBLE_EQ allows for the rounding of fractional steps.
TEST_F(EntityTimers, FractionalStepsAddUp)
{
    e.setTimer("t", 60);
    e.updateTimers(0.4); // 40 left
    e.updateTimers(0.3); // 25 left
    EXPECT_DOUBLE_EQ(e.getTimer("t"), 40.0 - 15.0);
    EXPECT_TRUE(log.empty());
    e.updateTimers(0.5);
    EXPECT_EQ(log, std::vector<std::string>{"e timer t"});
}

// A step of 0 takes nothing off, yet timers already at or below zero still fire and are removed.
TEST_F(EntityTimers, ZeroOrNegativeTimersFireAtTheNextPassWhateverTheStep)
{
    e.setTimer("zero", 0);
    e.setTimer("negative", -300);
    e.updateTimers(0.0);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_FALSE(e.hasTimers());
}

// A second setTimer on the same name replaces the time rather than adding a timer, so removeTimer
// finds one and then none.
TEST_F(EntityTimers, SettingAgainReplacesTheTimeAndKeepsTheFirstName)
{
    e.setTimer("A", 500);
    e.setTimer("A", 20);
    EXPECT_EQ(e.getTimer("A"), 20.0);
    EXPECT_EQ(e.removeTimer("A"), 1);
    EXPECT_EQ(e.removeTimer("A"), 0);
}

// All five are due in the same pass; the expected log is built by sorting (hash, line) pairs, so
// firing follows hash order, not the order the timers were set.
TEST_F(EntityTimers, SameTimeTimersFireInAscendingHashOrder)
{
    const std::vector<std::string> names = {"alpha", "beta", "gamma", "delta", "epsilon"};
    for (const std::string &name : names)
        e.setTimer(HashedString(name), 50);
    e.updateTimers(1.0);

    std::vector<std::pair<uint32_t, std::string>> expected;
    for (const std::string &name : names)
        expected.push_back({HashedString(name).hash(), "e timer " + name});
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(log[i], expected[i].second);
}

// The pass visits timers in hash order and tolerates the handler changing the set under it.
TEST_F(EntityTimers, HandlersMaySetAndRemoveTimersDuringThePass)
{
    // Order the names by hash: first < second < third.
    std::vector<std::string> names = {"one", "two", "three"};
    // Sorting by hash gives the three roles a fixed order whatever hash the literal names happen
    // to have.
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return HashedString(a).hash() < HashedString(b).hash(); });
    const std::string first = names[0], second = names[1], third = names[2];

    e.setTimer(first, 50);
    e.setTimer(second, 50);
    e.onTimerFired = [&](ProbeEntity &self, const HashedString &name) {
        if (name.text() == first) {
            // Removing the next timer before the pass reaches it means it never fires.
            self.removeTimer(second); // the successor the pass would visit
            self.setTimer(first, 50); // again: waits for the next pass
            self.setTimer(third, 0);  // larger key: visited in this pass
        }
    };
    e.updateTimers(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"e timer " + first, "e timer " + third}));
    EXPECT_TRUE(e.hasTimer(first));
    // The re-set timer keeps its full 50 after the pass, so a timer set during a pass is not
    // counted down in that same pass.
    EXPECT_EQ(e.getTimer(first), 50.0);
    EXPECT_FALSE(e.hasTimer(second));
}

} // namespace
