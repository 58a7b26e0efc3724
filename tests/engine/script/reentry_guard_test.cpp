// The engine's bound on scripts run from inside natives: the depth it
// admits, the trip after a refusal and when it ends, and what a refusal
// reports and stops.
#include "engine/script/reentry_guard.h"

#include "engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <alloca.h>
#include <pthread.h>
#include <cstdint>

#include <string>
#include <vector>

namespace {

using namespace OrvikOnline;

std::string *g_err = nullptr;

void captureErr(void *, vez_Context *, const char *bytes, size_t length)
{
    if (g_err)
        g_err->append(bytes, length);
}

class ReentryGuardTest : public testing::Test {
protected:
    ReentryGuardTest()
    {
        g_err = &err;
        engine.scriptEngine()->shared->errOutput = captureErr;
        for (size_t i = 0; i <= ScriptReentryGuard::MAX_DEPTH + 1; ++i)
            contexts.push_back(engine.takeScriptContext());
    }
    ~ReentryGuardTest() override
    {
        for (vez_Context *C : contexts)
            engine.returnScriptContext(C);
        g_err = nullptr;
    }
    // Enters runs on the first n contexts; how many were admitted.
    size_t enterRuns(size_t n)
    {
        size_t admitted = 0;
        for (size_t i = 0; i < n; ++i)
            admitted += guard.enter(contexts[i], nullptr) ? 1 : 0;
        return admitted;
    }

    uint64_t clock = 0;
    EngineTestSupport::TestEngine engine{&clock};
    ScriptReentryGuard guard;
    std::vector<vez_Context *> contexts;
    std::string err;
};

TEST_F(ReentryGuardTest, AdmitsUpToTheLimitAndRefusesTheNextWithOneReport)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(enterRuns(ScriptReentryGuard::MAX_DEPTH), ScriptReentryGuard::MAX_DEPTH);
    EXPECT_EQ(guard.depth(), ScriptReentryGuard::MAX_DEPTH);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(guard.tripped());

    testing::internal::CaptureStdout();
    EXPECT_FALSE(guard.enter(contexts.back(), nullptr));
    EXPECT_FALSE(guard.enter(contexts.back(), nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SCRIPT CALL REFUSED: nested too deep\n");
    EXPECT_TRUE(guard.tripped());
    EXPECT_EQ(guard.depth(), ScriptReentryGuard::MAX_DEPTH);
    // One report per trip, on the innermost run's context, naming a script
    // when there is no function to name.
    EXPECT_NE(err.find("nested more than " + std::to_string(ScriptReentryGuard::MAX_DEPTH) +
                       " deep through the game: a script not called"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("Error", err.find("Error") + 1), std::string::npos) << err;
}

// A thread's small stack: 512 KB, or 4 MB in ThreadSanitizer's builds,
// which keep a few hundred kilobytes of the runtime's per-thread state in
// the thread's stack block.
#if defined(__SANITIZE_THREAD__)
constexpr size_t kSmallStack = 4 * 1024 * 1024;
#else
constexpr size_t kSmallStack = 512 * 1024;
#endif

// How far the running thread's stack may still grow before less than a
// quarter of it is left (0 when it is past that already).
size_t bytesAboveQuarterMark()
{
    pthread_attr_t attr;
    void *base = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const uintptr_t quarterMark = reinterpret_cast<uintptr_t>(base) + size / 4;
    return here > quarterMark ? here - quarterMark : 0;
}

// Runs guard.enter on a thread with a small stack once it is in use down
// to 16 KB below the quarter mark; whether the run was admitted.
struct SmallStackEnter {
    ScriptReentryGuard *guard;
    vez_Context *C;
    bool admitted = true;
};

void *enterWithLittleStack(void *arg)
{
    auto *run = static_cast<SmallStackEnter *>(arg);
    volatile char *used = static_cast<volatile char *>(alloca(bytesAboveQuarterMark() + 16 * 1024));
    used[0] = 1;
    run->admitted = run->guard->enter(run->C, nullptr) && used[0] == 1;
    if (run->admitted)
        run->guard->leave();
    return nullptr;
}

TEST_F(ReentryGuardTest, ARunIsRefusedWithLessThanAQuarterOfTheMachineStackLeft)
{
    ASSERT_TRUE(guard.enter(contexts[0], nullptr));
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStack), 0);
    SmallStackEnter run{&guard, contexts[1]};
    pthread_t thread;
    testing::internal::CaptureStdout();
    ASSERT_EQ(pthread_create(&thread, &attr, enterWithLittleStack, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SCRIPT CALL REFUSED: nested too deep\n");
    EXPECT_FALSE(run.admitted);
    EXPECT_EQ(guard.depth(), 1u);
    EXPECT_NE(err.find("nested through the game too deep for the machine stack: a script not called"),
              std::string::npos)
        << err;
    guard.leave();
    // With the stack back, a new chain starts.
    EXPECT_TRUE(guard.enter(contexts[0], nullptr));
    EXPECT_TRUE(guard.enter(contexts[1], nullptr));
    guard.leave();
    guard.leave();
}

TEST_F(ReentryGuardTest, TheTripHoldsUntilOnlyTheOutermostRunIsLeft)
{
    testing::internal::CaptureStdout();
    enterRuns(ScriptReentryGuard::MAX_DEPTH);
    guard.enter(contexts.back(), nullptr);
    testing::internal::GetCapturedStdout();
    // Unwinding: no new nested run at any depth above the outermost.
    for (size_t depth = ScriptReentryGuard::MAX_DEPTH; depth > 2; --depth) {
        guard.leave();
        EXPECT_FALSE(guard.enter(contexts[depth - 1], nullptr)) << depth;
        EXPECT_TRUE(guard.tripped());
    }
    guard.leave();
    EXPECT_EQ(guard.depth(), 1u);
    EXPECT_FALSE(guard.tripped());
    // The outermost run may start a new chain.
    EXPECT_TRUE(guard.enter(contexts[1], nullptr));
    guard.leave();
    guard.leave();
    EXPECT_EQ(guard.depth(), 0u);
}

TEST_F(ReentryGuardTest, CalleeIsTheValueBelowTheArgumentsAndTheThisValue)
{
    vez_Context *C = contexts[0];
    const vez_Variable values[] = {vez_MakeInt(1), vez_MakeInt(2), vez_MakeInt(3)};
    for (const vez_Variable &v : values)
        vez_PushVariable(C, &v);
    EXPECT_EQ(scriptCallee(C, 2, 0)->u.i, 1);
    EXPECT_EQ(scriptCallee(C, 1, 1)->u.i, 1);
    EXPECT_EQ(scriptCallee(C, 0, 0)->u.i, 3);
    EXPECT_EQ(scriptCallee(C, 3, 0), nullptr);
    EXPECT_EQ(scriptCallee(C, -1, 0), nullptr);
    vez_PopToAbs(C, 0);
}

TEST_F(ReentryGuardTest, TheOutermostRunSetsTheRunDeadlineAndItsEndClearsIt)
{
    const vez_SharedState *S = engine.scriptEngine()->shared;
    EXPECT_FALSE(S->deadlineSet);
    ASSERT_TRUE(guard.enter(contexts[0], nullptr));
    EXPECT_TRUE(S->deadlineSet);
    EXPECT_EQ(S->deadlineMs, ScriptReentryGuard::RUN_LIMIT_MS);
    const int64_t at = S->deadlineAt;
    // A nested run keeps the outer deadline, and its end does not clear it.
    ASSERT_TRUE(guard.enter(contexts[1], nullptr));
    EXPECT_EQ(S->deadlineAt, at);
    guard.leave();
    EXPECT_TRUE(S->deadlineSet);
    guard.leave();
    EXPECT_FALSE(S->deadlineSet);
    // The next outermost run gets the limit in force then.
    guard.setRunLimitMs(50);
    ASSERT_TRUE(guard.enter(contexts[0], nullptr));
    EXPECT_EQ(S->deadlineMs, 50u);
    guard.leave();
    EXPECT_FALSE(S->deadlineSet);
}

}  // namespace
