// NPC scripts that never end: the outermost run's time limit stops them
// with an error line, the NPC stays, and the game goes on with the next
// frame.
#include "engine/npc/npc_fixture.h"

#include <algorithm>
#include <chrono>

namespace {

using namespace NpcTestSupport;

class NpcRunLimitTest : public NpcTest {
protected:
    void SetUp() override
    {
        NpcTest::SetUp();
        engine.scriptReentry().setRunLimitMs(50);
        vez_SharedState *S = engine.scriptEngine()->shared;
        S->errOutput = [](void *user, vez_Context *, const char *bytes, size_t n) {
            static_cast<std::string *>(user)->append(bytes, n);
        };
        S->errOutputUser = &messages;
    }
    size_t count(const std::string &text) const
    {
        size_t n = 0;
        for (size_t at = messages.find(text); at != std::string::npos; at = messages.find(text, at + 1))
            ++n;
        return n;
    }
    // Milliseconds `work` took.
    template <typename Work>
    double timed(Work work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    std::string messages;
};

TEST_F(NpcRunLimitTest, TheRunLimitIsTwoSecondsByDefault)
{
    EXPECT_EQ(ScriptReentryGuard::RUN_LIMIT_MS, 2000u);
    EXPECT_EQ(ScriptReentryGuard().runLimitMs(), ScriptReentryGuard::RUN_LIMIT_MS);
}

TEST_F(NpcRunLimitTest, AnEndlessCreatedEventIsStoppedAndTheNextFrameRuns)
{
    Level *here = level("here");
    ScriptableLevelObject *spinner = nullptr;
    const double ms = timed([&] {
        spinner = npc(here, "//clientside\n"
                            "function onCreated() { global log = log $ \"created;\"; while (true) {} }\n"
                            "function onTimeout() { global log = log $ \"timeout;\"; }\n");
    });
    EXPECT_LT(ms, 5000.0);
    EXPECT_EQ(log(), "created;");
    EXPECT_EQ(count(".onCreated\" stopped"), 1u) << messages;
    // The NPC is still there and its other events run.
    ASSERT_TRUE(engine.findEntityById(spinner->localId()) != nullptr);
    spinner->setTimer(HashedString("_clienttimeout"), 0);
    frame();
    EXPECT_EQ(log(), "created;timeout;");
    EXPECT_EQ(count("Error: "), 1u) << messages;
    EXPECT_EQ(count("Error: script ran for more than 50 ms: "), 1u) << messages;
}

TEST_F(NpcRunLimitTest, EndlessTimersStopEachFrameAndOthersGoOn)
{
    Level *here = level("here");
    // Recursion that doubles at every level, through a loop.
    runScript("function grow(d) { if (d < 60) for (i = 0; i < 2; i++) grow(d + 1); }");
    ScriptableLevelObject *spinner =
        npc(here, "//clientside\n"
                  "function onTimeout() { global log = log $ \"grow;\"; grow(0); global log = log $ \"never;\"; }\n");
    ScriptableLevelObject *ticker = npc(here, "//clientside\nfunction onTimeout() { global log = log $ \"tick;\"; }\n");
    for (int i = 0; i < 2; ++i) {
        spinner->setTimer(HashedString("_clienttimeout"), 0);
        ticker->setTimer(HashedString("_clienttimeout"), 0);
        const double ms = timed([&] { frame(); });
        EXPECT_LT(ms, 5000.0);
    }
    // Each frame's timer is a run of its own with a fresh limit.
    EXPECT_EQ(count("script ran for more than 50 ms: \"grow\" stopped"), 2u) << messages;
    EXPECT_EQ(count("Error: "), 2u) << messages;
    const std::string got = log();
    EXPECT_EQ(std::count(got.begin(), got.end(), ';'), 4) << got;
    EXPECT_NE(got.find("tick;"), std::string::npos) << got;
    EXPECT_EQ(got.find("never;"), std::string::npos) << got;
}

}  // namespace
