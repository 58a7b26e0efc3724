// Coroutines as scripts use them: arguments in, yielded and returned values
// out, finishing, resuming the wrong context, yield refused under native
// callers, aborting, and contexts nested too deep on the machine stack.
#include <pthread.h>

#include "vezudozu/coro_fixture.h"

namespace {

// Adds helpers for tests that inspect a script's coroutine from C after the script ran.
class CoroTest : public CoroScriptTest {
protected:
    // Runs the source, which leaves its coroutine in the global `co`, and
    // returns that context (the global keeps it alive).
    vez_Context *coroutineOf(const std::string &source)
    {
        // The declaration makes co a global, so vez_GetGlobalByName finds it once the run is over.
        run("global co;\n" + source);
        vez_Variable co = vez_MakeNull();
        EXPECT_TRUE(vez_GetGlobalByName(C, "co", &co));
        EXPECT_EQ(co.type, static_cast<uint32_t>(VT_THREAD));
        // On a wrong type the EXPECT above has already failed, and nullptr lets callers stop with
        // ASSERT_NE.
        vez_Context *T = co.type == VT_THREAD ? co.u.t : nullptr;
        // Only the fetched copy is released, so the returned pointer is not owned by the caller
        // and lives until dropGlobal clears the global.
        vez_ReleaseValue(C, &co);
        return T;
    }
    // Setting the global to null releases the engine's reference to whatever it held.
    void dropGlobal(const char *name)
    {
        const vez_Variable none = vez_MakeNull();
        vez_SetGlobalByName(C, name, &none);
    }
};

TEST_F(CoroTest, ArgumentsGoInAndYieldedValuesComeOut)
{
    // Trace: resume(1, 2) yields 1 + 2 = 3. resume(5) sets x = 5 and yields 10. resume(7) sets y =
    // 7 and returns 12. Running stays true from the first yield until the return, and the fourth
    // resume gives null and the level-200 message.
    EXPECT_EQ(run("function gen(a, b) {\n"
                  "  x = yield(a + b);\n"
                  "  y = yield(x * 2);\n"
                  "  return x + y;\n"
                  "}\n"
                  "co = co_create(gen);\n"
                  "println(co.not_started, co.can_resume, co.running);\n"
                  "println(co_resume(co, 1, 2));\n"
                  "println(co.not_started, co.can_resume, co.running);\n"
                  "println(co.resume(5));\n"
                  "println(co_resume(co, 7));\n"
                  "println(co.can_resume, co.running, co.was_aborted);\n"
                  "r = co_resume(co);\n"
                  "println(r);\n"),
              "truetruefalse\n3\nfalsetruetrue\n10\n12\nfalsefalsefalse\nnull\n");
    EXPECT_EQ(msgs(), "200: co_resume(): coroutine is finished, cannot resume");
}

TEST_F(CoroTest, YieldInsideANestedScriptCallResumesThere)
{
    // The first resume yields 4 from inner; the second hands in 2, so inner returns 20 and outer
    // returns 21.
    EXPECT_EQ(run("function inner(v) { got = yield(v); return got * 10; }\n"
                  "function outer(v) { return inner(v) + 1; }\n"
                  "co = co_create(outer);\n"
                  "println(co_resume(co, 4));\n"
                  "println(co_resume(co, 2));\n"),
              "4\n21\n");
    EXPECT_EQ(msgs(), "");
}

TEST_F(CoroTest, AllYieldedValuesAreReturnedByTheResume)
{
    // The script only creates the coroutine; it is resumed from C below to see every value on the
    // stack.
    run("global co; co = co_create(function() { yield(1, \"two\", 3.5); return 4; });");
    vez_Variable co = vez_MakeNull();
    ASSERT_TRUE(vez_GetGlobalByName(C, "co", &co));
    const vez_Variable resume = vez_MakeCFunc(vez_core_co_resume);
    vez_PushVariable(C, &resume);
    vez_PushVariable(C, &co);
    // With co pushed after co_resume, vez_XFCall returns how many results it left: the three
    // values passed to yield.
    ASSERT_EQ(vez_XFCall(C, 1, 0), 3);
    EXPECT_EQ(C->top[-3].u.i, 1);
    EXPECT_EQ(C->top[-1].u.r, 3.5);
    vez_Pop(C, 3);
    vez_PushVariable(C, &resume);
    vez_PushVariable(C, &co);
    // Resuming runs to the return, whose 4 is the lowest result.
    const int n = vez_XFCall(C, 1, 0);
    EXPECT_GE(n, 1);
    EXPECT_EQ(C->top[-n].u.i, 4);
    vez_Pop(C, n);
    // Finished: the coroutine holds nothing on its stack any more.
    EXPECT_EQ(co.u.t->top, co.u.t->stackBase);
    // No frame is left either.
    EXPECT_EQ(co.u.t->lastFrame, nullptr);
    vez_ReleaseValue(C, &co);
    dropGlobal("co");
    EXPECT_EQ(msgs(), "");
}

TEST_F(CoroTest, AWaitingCoroutineDropsTheValuesItHandedOut)
{
    // Each pass hands out three values, so 50 passes would leave 150 slots if they were kept.
    vez_Context *T = coroutineOf("co = co_create(function() { while (true) yield(1, 2, 3); });\n"
                                 "for (i = 0; i < 50; i++) co_resume(co);\n");
    ASSERT_NE(T, nullptr);
    EXPECT_LT(T->top - T->stackBase, 40);  // no growth per resume
    dropGlobal("co");
    EXPECT_EQ(msgs(), "");
}

TEST_F(CoroTest, ARunningContextCannotBeResumed)
{
    // Inside the coroutine _T is the coroutine itself and resuming it fails with null; at top
    // level _T is the root, which fails the same way, giving two messages.
    EXPECT_EQ(run("co = co_create(function() { r = co_resume(_T); println(r); return 1; });\n"
                  "println(co_resume(co));\n"
                  "r = co_resume(_T);\n"),
              "null\n1\n");
    EXPECT_EQ(msgs(), "200: co_resume(): failed to resume coroutine | 200: co_resume(): failed to resume coroutine");
}

TEST_F(CoroTest, ResumeNeedsAThread)
{
    // Each of the three calls fails with one level-200 message. co_create takes a single callable,
    // so a second argument is refused even though both are callable.
    run("r = co_resume(5);\nco_create(1);\nco_create(print, print);\n");
    EXPECT_EQ(msgs(), "200: co_resume(): 'this' - expected thread, got int | "
                      "200: co_create(): argument 1 - expected callable, got int | "
                      "200: co_create(): function expects exactly 1 arguments, 2 given");
}

TEST_F(CoroTest, YieldIsRefusedWithANativeCallerBelow)
{
    // sort_custom is native and calls cmp, so cmp's yield is refused and returns null. The sort
    // still completes, and so does the coroutine, which is why running prints false.
    const std::string printed = run("function cmp(a, b) { r = yield(1); println(\"yield gave \", r); return a - b; }\n"
                                    "co = co_create(function() { a = [3, 1, 2]; a.sort_custom(cmp); println(a); });\n"
                                    "co_resume(co);\n"
                                    "println(co.running);\n");
    // rfind with position 0 checks that the output begins with this text.
    EXPECT_EQ(printed.rfind("yield gave null\n", 0), 0u) << printed;
    EXPECT_NE(printed.find("[1,2,3]\nfalse\n"), std::string::npos) << printed;
    const std::string m = msgs();
    EXPECT_NE(m.find("200: yield(): cannot yield with C functions in stack"), std::string::npos) << m;
    // The root context itself, called from native code, has nobody to
    // hand a pause to through a native function in between.
    run("f = function() { yield(); };\nf.apply(null, []);\n");
    EXPECT_EQ(msgs(), "200: yield(): cannot yield with C functions in stack");
}

TEST_F(CoroTest, AbortEndsTheScriptFramesOfTheCaller)
{
    // abort() ends deep and the coroutine function alike, without a message, and co_resume returns
    // to the root normally.
    EXPECT_EQ(run("function deep() { abort(); println(\"not reached\"); }\n"
                  "co = co_create(function() { deep(); println(\"not reached either\"); });\n"
                  "r = co_resume(co);\n"
                  "println(co.was_aborted, co.running);\n"),
              "truefalse\n");
    EXPECT_EQ(msgs(), "");
    // Only native frames below: nothing to abort.
    const vez_Variable abortFn = vez_MakeCFunc(vez_core_abort);
    vez_PushVariable(C, &abortFn);
    ASSERT_EQ(vez_XFCall(C, 0, 0), 1);
    EXPECT_EQ(C->top[-1].type, static_cast<uint32_t>(VT_BOOL));
    EXPECT_EQ(C->top[-1].u.b, 0);
    vez_Pop(C, 1);
}

TEST_F(CoroTest, AbortingAWaitingCoroutineFreesItsContext)
{
    // co.abort() prints 1; the coroutine is then aborted and not resumable, the next resume fails,
    // and abort(co, co) on it prints 0.
    vez_Context *T = coroutineOf("co = co_create(function(x) { big = [x, x, x]; yield(); println(\"no\"); });\n"
                                 "co_resume(co, \"held\");\n"
                                 "println(co.abort());\n"
                                 "println(co.was_aborted, co.can_resume);\n"
                                 "r = co_resume(co);\n"
                                 "println(abort(co, co));\n");
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(out, "1\ntruefalse\n0\n");
    // Aborting freed the waiting frames and the stack that held x and big.
    EXPECT_EQ(T->lastFrame, nullptr);
    EXPECT_EQ(T->top, T->stackBase);
    EXPECT_EQ(msgs(), "200: co_resume(): coroutine is finished, cannot resume");
    // The second argument must be a thread.
    run("r = abort(co, 5);");
    EXPECT_EQ(msgs(), "200: abort(): argument 2 - expected thread, got int");
    dropGlobal("co");
}

TEST_F(CoroTest, NestingTooDeepIsAnErrorNotACrash)
{
    // Each level creates and resumes one more coroutine until co_resume refuses at depth 64 with a
    // level-300 error. Every level still returns its n, so nest(0) prints 0.
    EXPECT_EQ(run("function nest(n) { c = co_create(nest); r = co_resume(c, n + 1); return n; }\n"
                  "println(nest(0));\n"),
              "0\n");
    const std::string m = msgs();
    EXPECT_NE(m.find("300: co_resume(): max. coroutine nesting depth reached (64)"), std::string::npos) << m;
    // The same through threads started inside threads.
    run("function spawn() { thread_create(spawn, null); }\nspawn();\n");
    EXPECT_NE(msgs().find("300: thread_create(): max. coroutine nesting depth reached (64)"), std::string::npos);
    // Afterwards contexts nest again as usual.
    EXPECT_EQ(run("co = co_create(function() { return 5; });\nprintln(co_resume(co));\n"), "5\n");
}

TEST_F(CoroTest, TheCollectorKeepsWhatAWaitingCoroutineHolds)
{
    // The dict is reachable only from the suspended coroutine's local held.
    run("global co; co = co_create(function() { held = { v = \"kept\" }; yield(); println(held.v); });\n"
        "co_resume(co);\n");
    // Two full collections in a row, so anything left unmarked is freed before the resume reads
    // held.v.
    vez_CollectGarbage(C->shared, 1);
    vez_CollectGarbage(C->shared, 1);
    EXPECT_EQ(run("co_resume(co);\n"), "kept\n");
    dropGlobal("co");
    EXPECT_EQ(msgs(), "");
}

TEST_F(CoroTest, ADroppedWaitingCoroutineIsDestroyed)
{
    // Counts contexts before the coroutine is made, to check it is destroyed, not just detached.
    const int before = C->shared->contextCount;
    run("c = co_create(function(v) { yield(v); yield(); });\n"
        "co_resume(c, { a = [1, 2] });\n"
        "c = null;\n");
    EXPECT_EQ(C->shared->contextCount, before);
    EXPECT_EQ(msgs(), "");
}

TEST_F(CoroTest, ResumeTellsTheCallersHook)
{
    struct Seen {
        std::string events;
    } seen;
    C->hookUser = &seen;
    // A capture-less lambda converts to the plain function pointer hook expects, and user carries
    // Seen.
    C->hook = [](void *user, vez_Context *, int event) {
        if (event == VEZ_HOOK_PAUSE || event == VEZ_HOOK_RESUME)
            static_cast<Seen *>(user)->events += std::to_string(event);
    };
    run("global co; co = co_create(function() { yield(); });\nco_resume(co);\nco_resume(co);\nr = co_resume(co);\n");
    // Cleared before seen, which lives on this stack frame, goes out of scope.
    C->hook = nullptr;
    // The two resumes that run the coroutine each add the same pair of events; the third, on a
    // finished coroutine, adds none.
    EXPECT_EQ(seen.events, "4545");
    dropGlobal("co");
    // Reads off the finished-coroutine message from the third resume without checking it.
    msgs();
}

} // namespace

namespace {

TEST_F(CoroTest, AWaitingCoroutineInAGlobalDiesWithTheEngine)
{
    // Both stay in globals, a waiting coroutine and a listed thread, and are left for the
    // fixture's teardown to release.
    run("global co; co = co_create(function(v) { yield(v); }); co_resume(co, [1, 2]);\n"
        "global t; t = thread_create(function() { while (true) yield(1); }, null);\n");
    EXPECT_EQ(msgs(), "");
}

} // namespace

namespace {

// Filled by the engine on the small-stack thread and read by the test after pthread_join.
struct SmallStackRun {
    std::vector<std::string> messages;
    std::string out;
    bool leaked = false;
};

// Builds its own engine on the calling thread, so all nesting uses that thread's machine stack.
void *runNestingOnSmallStack(void *arg)
{
    auto *result = static_cast<SmallStackRun *>(arg);
    vez_Context *C = vez_NewEngine();
    C->msgUser = result;
    // Records each message, prints it, and aborts the context on errors so the nesting unwinds
    // right away.
    C->msgFunc = [](void *user, vez_Context *ctx, int level, const char *text) {
        static_cast<SmallStackRun *>(user)->messages.push_back(std::to_string(level) + ": " + text);
        vez_PrintMsgFunc(nullptr, ctx, level, text);
        if (level >= VEZ_ERROR)
            vez_AbortContext(ctx);
    };
    C->shared->output = [](void *user, vez_Context *, const char *bytes, size_t n) {
        static_cast<std::string *>(user)->append(bytes, n);
    };
    C->shared->outputUser = &result->out;
    // Error output is discarded; the messages are already recorded above.
    C->shared->errOutput = [](void *, vez_Context *, const char *, size_t) {};
    const std::string source = "function nest(n) { c = co_create(nest); r = co_resume(c, n + 1); return n; }\n"
                               "println(nest(0));\n";
    // Compiling leaves the chunk as a function on the stack; its results are popped after the
    // call.
    if (vez_CompileOrLoad(C, source.data(), source.size()) == 0)
        vez_Pop(C, vez_XFCall(C, 0, 0));
    vez_DestroyContext(C);
    return nullptr;
}

// ThreadSanitizer's builds keep a few hundred kilobytes of the runtime's
// per-thread state in each thread's stack block and need several times the
// stack a frame takes elsewhere: there a small stack is a few megabytes.
#if defined(__SANITIZE_THREAD__)
constexpr size_t kSmallStack = 4 * 1024 * 1024;
#else
// Used as the whole machine stack of the thread created below.
constexpr size_t kSmallStack = 512 * 1024;
#endif

TEST(CoroStack, NestingStopsWhileMachineStackIsLeft)
{
    // On a thread with a small machine stack the nesting ends cleanly, with
    // the same message (before the count limit where each level needs much
    // stack, as in sanitizer builds).
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStack), 0);
    SmallStackRun result;
    pthread_t thread;
    // The engine is created, run and destroyed on that thread before pthread_join returns.
    ASSERT_EQ(pthread_create(&thread, &attr, runNestingOnSmallStack, &result), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.out, "0\n") << result.messages[0];
    const std::string &m = result.messages[0];
    // Only the prefix is checked, since the depth reached depends on how much stack each level
    // takes.
    EXPECT_EQ(m.rfind("300: co_resume(): max. coroutine nesting depth reached (", 0), 0u) << m;
}

} // namespace

namespace {

TEST(CoroEngineEnd, ThreadsStayWhileAnotherContextKeepsTheEngine)
{
    // The root goes first while a context of the game's kind remains: the
    // engine lives on, and so does a script's waiting coroutine.
    vez_Context *root = vez_NewEngine();
    // The fork holds its own reference through the refcount increment, so destroying the root does
    // not end the engine.
    vez_Context *pooled = vez_ForkContext(root);
    pooled->refcount++;
    const std::string source = "global co; co = co_create(function() { yield(); return 7; }); co_resume(co);\n";
    ASSERT_EQ(vez_CompileOrLoad(root, source.data(), source.size()), 0);
    // Leaves co waiting at its yield.
    vez_Pop(root, vez_XFCall(root, 0, 0));
    ::testing::internal::CaptureStdout();
    vez_DestroyContext(root);
    ::testing::internal::GetCapturedStdout();  // the engine dump of a root leaving early
    vez_Variable co = vez_MakeNull();
    ASSERT_TRUE(vez_GetGlobalByName(pooled, "co", &co));
    ASSERT_EQ(co.type, static_cast<uint32_t>(VT_THREAD));
    const vez_Variable resume = vez_MakeCFunc(vez_core_co_resume);
    vez_PushVariable(pooled, &resume);
    vez_PushVariable(pooled, &co);
    // The root is gone, but resuming from the pooled context runs the coroutine to its return of
    // 7.
    ASSERT_EQ(vez_XFCall(pooled, 1, 0), 1);
    EXPECT_EQ(pooled->top[-1].u.i, 7);
    vez_Pop(pooled, 1);
    vez_ReleaseValue(pooled, &co);
    const vez_Variable none = vez_MakeNull();
    vez_SetGlobalByName(pooled, "co", &none);
    ::testing::internal::CaptureStderr();
    // As the last context goes, the engine ends; the captured stderr must be empty.
    vez_ReleaseContext(pooled);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
