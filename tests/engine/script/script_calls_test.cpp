// Script calls from the engine: pooled contexts, calls with and without a
// this value, paused contexts resumed once per frame, and game events.
#include "engine/engine_fixture.h"
#include "engine/script/script_memory_budget.h"

#include <cstring>

using namespace EngineTestSupport;

namespace {

// Fixture for engine script calls. A test defines globals with run, takes a pooled context with
// prepare, pushes any this value and arguments, then calls through the engine. captureMessages
// sends the script error output into messages.
class ScriptCallsTest : public EngineTest {
protected:
    vez_Context *root() { return engine.scriptEngine(); }

    // Runs source text on the root context (defining globals).
    void run(const char *source)
    {
        vez_Context *C = root();
        ASSERT_GE(vez_CompileOrLoad(C, source, std::strlen(source)), 0) << source;
        vez_XFCall(C, 0, 0);
        vez_PopToAbs(C, 0);
    }
    // A counted copy of a global; the caller releases it.
    ScriptValue global(const char *name)
    {
        vez_Variable v = vez_MakeNull();
        vez_GetGlobalByName(root(), name, &v);
        // The returned ScriptValue owns the reference that GetGlobalByName gave, and releases it
        // when it goes.
        return ScriptValue::adopt(root(), v);
    }
    int64_t globalInt(const char *name)
    {
        ScriptValue v = global(name);
        // -999 stands for a global that is missing or not an integer.
        return v.get().type == VT_INT ? v.get().u.i : -999;
    }
    std::string globalText(const char *name)
    {
        ScriptValue v = global(name);
        if (v.get().type != VT_STRING)
            return "<not a string>";
        return std::string(vez_StringBytes(v.get().u.s), v.get().u.s->length);
    }
    // Takes a context and pushes the global function `name` on it.
    vez_Context *prepare(const char *name)
    {
        // The order on the stack is: function first, then the this value for callScriptWithThis,
        // then the arguments.
        vez_Context *C = engine.takeScriptContext();
        ScriptValue fn = global(name);
        vez_PushVariable(C, &fn.get());
        return C;
    }
    void captureMessages()
    {
        // The lambda captures nothing, so it converts to the plain function pointer that errOutput
        // takes. The target string comes through errOutputUser.
        root()->shared->errOutput = [](void *user, vez_Context *, const char *bytes, size_t n) {
            static_cast<std::string *>(user)->append(bytes, n);
        };
        root()->shared->errOutputUser = &messages;
    }

    std::string messages;
};

TEST_F(ScriptCallsTest, CallsReuseOnePooledContext)
{
    run("global calls = 0; function count(n) { global calls; calls += n; return calls; }");
    vez_Context *first = nullptr;
    for (int i = 0; i < 10; ++i) {
        vez_Context *C = prepare("count");
        if (i == 0)
            first = C;
        // Each call gives its context back before the next take, so all ten calls get the same
        // one. Ten calls adding 2 each bring calls to 20.
        EXPECT_EQ(C, first);
        const vez_Variable two = vez_MakeInt(2);
        vez_PushVariable(C, &two);
        EXPECT_TRUE(engine.callScript(C, 1));
    }
    EXPECT_EQ(globalInt("calls"), 20);
    EXPECT_EQ(engine.idleContextCount(), 1u);
    EXPECT_NE(first, root()) << "the root is never handed out";
    // Results are not left behind on the pooled context.
    EXPECT_EQ(vez_AbsTop(first), 0);
}

TEST_F(ScriptCallsTest, PoolKeepsAtMostTenIdleContexts)
{
    std::vector<vez_Context *> contexts;
    // Eleven contexts are taken and all eleven returned. The pool keeps ten, and the extra one is
    // not kept. Returning the root adds nothing to the pool.
    for (int i = 0; i < 11; ++i)
        contexts.push_back(engine.takeScriptContext());
    for (vez_Context *C : contexts)
        engine.returnScriptContext(C);
    EXPECT_EQ(engine.idleContextCount(), 10u);
    engine.returnScriptContext(root());
    EXPECT_EQ(engine.idleContextCount(), 10u);
}

TEST_F(ScriptCallsTest, CallWithoutResultReportsFalse)
{
    run("function nothing() { }");
    // A script function that returns nothing makes callScript report false.
    EXPECT_FALSE(engine.callScript(prepare("nothing"), 0));
}

TEST_F(ScriptCallsTest, CallWithThisSetsRootCallerAndSideForTheCall)
{
    run("function probe(a) { global seen = this.name $ a; }");
    vez_Context *C = prepare("probe");
    vez_Variable self = vez_MakeNull();
    vez_CreateDict(C, &self, 0);
    vez_Variable name = vez_MakeNull();
    vez_MakeStringBuf(C, &name, "npc", 3);
    vez_SetPropertyByName(C, &self, "name", &name);
    // The dict now holds the name string, so the local reference is released.
    vez_ReleaseValue(C, &name);
    vez_PushVariable(C, &self);
    vez_PushCString(C, "!");
    // The stack holds the function, self and "!", so the argument count is 1. The script reads
    // this.name, giving "npc!".
    engine.callScriptWithThis(self, false, C, 1);
    EXPECT_EQ(globalText("seen"), "npc!");
    EXPECT_EQ(C->scriptSide, 0);
    EXPECT_EQ(C->rootThisCaller.type, uint32_t(VT_NULL)) << "released when the context went back";
    // The refcount is back to 1, so the call kept no reference to self after it ended.
    EXPECT_EQ(self.u.o->refcount, 1);
    vez_ReleaseValue(root(), &self);
}

TEST_F(ScriptCallsTest, BadArgumentCountsAreReportedAndTheContextGivenBack)
{
    captureMessages();
    run("function f(a, b) { }");
    vez_Context *C = prepare("f");
    engine.callScript(C, -1);
    EXPECT_NE(messages.find("vez_XFCall: negative argument count (-1)"), std::string::npos) << messages;

    C = prepare("f");
    // The function and two nulls make three items. A call with a this value and 2 arguments needs
    // four.
    vez_PushNulls(C, 2); // function, this and one argument: three items
    engine.callScriptWithThis(vez_MakeNull(), true, C, 2);
    EXPECT_NE(messages.find("vez_XFCall: not enough items in stack (need: 4, got: 3)"), std::string::npos)
        << messages;
    // Both failed calls handed their context back: one idle context, with an empty stack.
    EXPECT_EQ(engine.idleContextCount(), 1u);
    EXPECT_EQ(vez_AbsTop(C), 0);
}

TEST_F(ScriptCallsTest, PausedHandlerIsResumedOncePerFrameUntilItFinishes)
{
    run("function slow() { global steps = 1; yield(); steps = 2; yield(); steps = 3; }");
    vez_Context *C = prepare("slow");
    vez_Variable self = vez_MakeNull();
    vez_MakeStringBuf(C, &self, "caller", 6);
    vez_PushVariable(C, &self);
    // The call runs until the first yield, then the context stays in the running list with its
    // this caller held.
    engine.callScriptWithThis(self, true, C, 0);
    EXPECT_EQ(globalInt("steps"), 1);
    EXPECT_EQ(engine.runningContextCount(), 1u);
    EXPECT_EQ(engine.idleContextCount(), 0u);
    EXPECT_EQ(C->rootThisCaller.type, uint32_t(VT_STRING)) << "kept while paused";

    // Each resume moves every paused context past one yield. After the third step the function
    // ends, its context goes back to the pool and the caller is released.
    engine.resumeScriptContexts();
    EXPECT_EQ(globalInt("steps"), 2);
    EXPECT_EQ(engine.runningContextCount(), 1u);
    engine.resumeScriptContexts();
    EXPECT_EQ(globalInt("steps"), 3);
    EXPECT_EQ(engine.runningContextCount(), 0u);
    EXPECT_EQ(engine.idleContextCount(), 1u);
    EXPECT_EQ(C->rootThisCaller.type, uint32_t(VT_NULL));
    vez_ReleaseValue(root(), &self);
}

TEST_F(ScriptCallsTest, ContextsPausedDuringAResumeWaitForTheNextFrame)
{
    run("global log = \"\"; function inner() { global log; log $= 'i'; yield(); log $= 'I'; }");
    run("function outer() { global log; log $= 'o'; yield(); log $= 'O'; startInner(); }");
    // A native that starts another paused call while `outer` is resumed.
    static OrvikEngine *target;
    // A static pointer is used because a captureless lambda is needed to make a C function value.
    target = &engine;
    const vez_Variable start = vez_MakeCFunc([](vez_Context *) {
        vez_Context *C = target->takeScriptContext();
        vez_Variable fn = vez_MakeNull();
        vez_GetGlobalByName(C, "inner", &fn);
        vez_PushVariable(C, &fn);
        vez_ReleaseValue(C, &fn);
        target->callScript(C, 0);
        return 0;
    });
    vez_SetGlobalByName(root(), "startInner", &start);

    engine.callScript(prepare("outer"), 0);
    // Resuming outer logs 'O' and starts inner, which logs 'i' and pauses. inner is not resumed in
    // the same pass, so the log reads "oOi" until the next frame.
    engine.resumeScriptContexts();
    EXPECT_EQ(globalText("log"), "oOi");
    EXPECT_EQ(engine.runningContextCount(), 1u);
    engine.resumeScriptContexts();
    EXPECT_EQ(globalText("log"), "oOiI");
    EXPECT_EQ(engine.runningContextCount(), 0u);
}

// --- Game events ---

TEST_F(ScriptCallsTest, GameEventCallsTheHandlerOnTheClientSide)
{
    run("function onChat(player, text) { global got = player $ ':' $ text; }");
    ScriptValue handler = global("onChat");
    EXPECT_FALSE(engine.hasGameEventHandler(GAME_EVENT_PLAYER_CHATS));
    // setGameEventHandler returns the handler it replaces, which is null on the first set.
    EXPECT_TRUE(engine.setGameEventHandler(GAME_EVENT_PLAYER_CHATS, handler.get()).isNull());
    EXPECT_TRUE(engine.hasGameEventHandler(GAME_EVENT_PLAYER_CHATS));

    vez_Variable args[2] = {vez_MakeNull(), vez_MakeNull()};
    vez_MakeStringBuf(root(), &args[0], "bob", 3);
    vez_MakeStringBuf(root(), &args[1], "hi", 2);
    EXPECT_TRUE(engine.fireGameEvent(GAME_EVENT_PLAYER_CHATS, 2, args));
    EXPECT_EQ(globalText("got"), "bob:hi");
    EXPECT_EQ(args[0].u.s->refcount, 1) << "the caller keeps its own reference";
    vez_ReleaseValue(root(), &args[0]);
    vez_ReleaseValue(root(), &args[1]);
    // An event with no handler reports false.
    EXPECT_FALSE(engine.fireGameEvent(GAME_EVENT_DRAW_END, 0, nullptr));
}

TEST_F(ScriptCallsTest, NativeFunctionHandlerIsNotCalled)
{
    static int calls = 0;
    const vez_Variable native = vez_MakeCFunc([](vez_Context *) {
        ++calls;
        return 0;
    });
    engine.setGameEventHandler(GAME_EVENT_DRAW_END, native);
    EXPECT_TRUE(engine.hasGameEventHandler(GAME_EVENT_DRAW_END));
    // A native handler counts as installed, but firing the event neither calls it nor reports it
    // handled.
    EXPECT_FALSE(engine.fireGameEvent(GAME_EVENT_DRAW_END, 0, nullptr));
    EXPECT_EQ(calls, 0);
}

TEST_F(ScriptCallsTest, ReplacingAHandlerHandsThePreviousOneBack)
{
    run("function a() { } function b() { }");
    ScriptValue a = global("a");
    ScriptValue b = global("b");
    engine.setGameEventHandler(GAME_EVENT_SHOW_SIGN, a.get());
    ScriptValue previous = engine.setGameEventHandler(GAME_EVENT_SHOW_SIGN, b.get());
    EXPECT_EQ(previous.get().u.f, a.get().u.f);
    // Setting null returns b and clears the event.
    previous = engine.setGameEventHandler(GAME_EVENT_SHOW_SIGN, vez_MakeNull());
    EXPECT_EQ(previous.get().u.f, b.get().u.f);
    EXPECT_FALSE(engine.hasGameEventHandler(GAME_EVENT_SHOW_SIGN));
}

TEST_F(ScriptCallsTest, HandlersAndPausedContextsSurviveACollection)
{
    run("function later() { yield(); global done = 1; }");
    {
        ScriptValue fn = global("later");
        engine.setGameEventHandler(GAME_EVENT_LEVEL_INIT, fn.get());
    }
    // After the global is cleared, only the handler table keeps the function.
    run("global later = null;");
    EXPECT_TRUE(engine.fireGameEvent(GAME_EVENT_LEVEL_INIT, 0, nullptr));
    // Two collections run while a context is paused at the yield. Afterwards the paused call still
    // finishes and the handler still fires, so both stay reachable.
    vez_CollectGarbage(root()->shared, 1);
    vez_CollectGarbage(root()->shared, 1);
    engine.resumeScriptContexts();
    EXPECT_EQ(globalInt("done"), 1);
    EXPECT_TRUE(engine.fireGameEvent(GAME_EVENT_LEVEL_INIT, 0, nullptr));
}

TEST_F(ScriptCallsTest, HandlerMayReplaceItselfWhileItRuns)
{
    run("function once() { global runs; runs += 1; dropHandler(); }");
    static OrvikEngine *target;
    target = &engine;
    const vez_Variable drop = vez_MakeCFunc([](vez_Context *) {
        target->setGameEventHandler(GAME_EVENT_PLAYER_DIES, vez_MakeNull());
        return 0;
    });
    vez_SetGlobalByName(root(), "dropHandler", &drop);
    run("global runs = 0;");
    {
        ScriptValue fn = global("once");
        engine.setGameEventHandler(GAME_EVENT_PLAYER_DIES, fn.get());
    }
    // The running handler clears its own table entry. The first fire runs it once. The second fire
    // finds no handler and reports false.
    run("global once = null;"); // the handler table holds the only reference left
    EXPECT_TRUE(engine.fireGameEvent(GAME_EVENT_PLAYER_DIES, 0, nullptr));
    EXPECT_FALSE(engine.fireGameEvent(GAME_EVENT_PLAYER_DIES, 0, nullptr));
    EXPECT_EQ(globalInt("runs"), 1);
}

TEST_F(ScriptCallsTest, EngineMayGoWhileAContextIsPaused)
{
    run("function forever() { while (true) yield(); }");
    engine.callScript(prepare("forever"), 0);
    engine.resumeScriptContexts();
    EXPECT_EQ(engine.runningContextCount(), 1u);
    // The fixture's engine is destroyed next, with the context still paused.
}

TEST_F(ScriptCallsTest, ScriptsRunAsUntrustedCode)
{
    captureMessages();
    EXPECT_TRUE(vez_IsUntrusted(root()));
    run("function reach() { global got = eval_file(\"/etc/passwd\"); }");
    // eval_file is refused for untrusted code, so got stays null and an error is reported.
    engine.callScript(prepare("reach"), 0);
    EXPECT_EQ(global("got").get().type, uint32_t(VT_NULL));
    EXPECT_NE(messages.find("not available to untrusted code"), std::string::npos) << messages;
}

TEST_F(ScriptCallsTest, ScriptsRunWithinTheGamesMemoryBudget)
{
    captureMessages();
    EXPECT_EQ(vez_GetMemoryBudget(root()), SCRIPT_MEMORY_BUDGET);
    // A size past what is left is refused before anything is allocated.
    run("function askHuge() { global got = array_sized(100000000); }");
    engine.callScript(prepare("askHuge"), 0);
    EXPECT_EQ(global("got").get().type, uint32_t(VT_NULL));
    // 100000000 elements are costed at 1600000000 bytes, 16 bytes each, and refused.
    EXPECT_NE(messages.find("not enough memory for 1600000000 bytes"), std::string::npos) << messages;
    // A script that keeps growing is stopped with an error at the budget:
    // here by strings of a megabyte each, the one past it refused.
    messages.clear();
    // s is doubled 20 times from one byte to 1048576 bytes. Each push keeps a copy a little
    // larger, with grown appended, until one is refused.
    run("global keep = null; global grown = 0;"
        "function grow() { global keep, grown; s = \"x\"; for (i = 0; i < 20; i++) s = s .. s;"
        "  keep = []; while (true) { keep.push(s .. grown); grown++; } }");
    engine.callScript(prepare("grow"), 0);
    EXPECT_NE(messages.find("Error: not enough memory for 104857"), std::string::npos) << messages;
    // grown << 20 counts the kept strings at one megabyte each. The test expects that total to
    // land between 90% and 100% of the budget.
    EXPECT_LE(globalInt("grown") << 20, int64_t(SCRIPT_MEMORY_BUDGET));
    EXPECT_GE(globalInt("grown") << 20, int64_t(SCRIPT_MEMORY_BUDGET) * 9 / 10);
    // The client goes on: once the values are let go, scripts run again.
    messages.clear();
    // Clearing keep lets the strings go, after which a small allocation runs with no messages.
    run("global keep = null; function small() { global got = array_sized(1000).size; }");
    engine.callScript(prepare("small"), 0);
    EXPECT_EQ(globalInt("got"), 1000);
    EXPECT_EQ(messages, "");
}

TEST(GameEvents, TableNamesEveryIdInOrder)
{
    int32_t expected = 0;
    for (const GameEventName &event : GAME_EVENT_NAMES)
        EXPECT_EQ(event.id, expected++) << event.name;
    EXPECT_EQ(expected, 12);
    EXPECT_STREQ(GAME_EVENT_NAMES[8].name, "GAME_EVENT_SYSTEM_EVENT");
}

} // namespace

namespace {

// A native that calls the global function `again` through the engine: a
// script calling it from `again` recurses through native code.
int callAgain(vez_Context *)
{
    // Each call takes a fresh pooled context from the current engine and calls the global again on
    // it. again then calls back into this native, so the chain deepens by one context on each
    // round.
    OrvikEngine *engine = OrvikEngine::current();
    vez_Context *C = engine->takeScriptContext();
    vez_Variable fn = vez_MakeNull();
    vez_GetGlobalByName(engine->scriptEngine(), "again", &fn);
    vez_PushVariable(C, &fn);
    vez_ReleaseValue(engine->scriptEngine(), &fn);
    engine->callScript(C, 0);
    return 0;
}

TEST_F(ScriptCallsTest, CallsNestedThroughNativesEndAtTheLimit)
{
    const vez_Variable native = vez_MakeCFunc(callAgain);
    vez_SetGlobalByName(root(), "callAgain", &native);
    run("global depth = 0; function again() { global depth = depth + 1; callAgain(); }");
    testing::internal::CaptureStdout();
    engine.callScript(prepare("again"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SCRIPT CALL REFUSED: nested too deep\n");
    // The chain is refused at the nesting limit, so depth ends at MAX_NESTED_SCRIPT_CALLS, with
    // one line on stdout.
    EXPECT_EQ(globalInt("depth"), OrvikEngine::MAX_NESTED_SCRIPT_CALLS);
    // The engine is usable again: the depth went back down.
    engine.callScript(prepare("again"), 0);
    // A second chain also reaches the limit, adding the same count again, so the nesting depth
    // went back to zero.
    EXPECT_EQ(globalInt("depth"), 2 * OrvikEngine::MAX_NESTED_SCRIPT_CALLS);
    // The contexts from the chains went back, filling the pool to its limit.
    EXPECT_EQ(engine.idleContextCount(), OrvikEngine::CONTEXT_POOL_LIMIT);
}

} // namespace
