// Protected calls and assertions.
#include "vezudozu/coro_fixture.h"

namespace {

// Adds nothing to CoroScriptTest; the protected-call tests get their own suite name, and
// PcallHandler builds on it.
class PcallTest : public CoroScriptTest {};

TEST_F(PcallTest, WithoutAHandlerMessagesAreDropped)
{
    // With no handler, the lookup error inside pcall is never reported, the protected function
    // goes on to its println, and pcall itself yields null; only the lookup after pcall returned
    // is reported.
    EXPECT_EQ(run("r = pcall(function() { x = missing_name; println(\"goes on\"); });\n"
                  "println(r);\n"
                  "y = missing_after;\n"),
              "goes on\nnull\n");
    EXPECT_EQ(msgs(), "200: variable 'missing_after' was not found");
    // Nothing about the name looked up inside pcall reaches err either, so the dropped message is
    // not just rerouted there.
    EXPECT_EQ(err.find("missing_name"), std::string::npos);
}

// One handler written as script text, and the joined messages msgs() must return once the
// protected function has raised its level-200 lookup error through it.
struct HandlerCase {
    const char *handler;
    const char *messages;
};

class PcallHandler : public PcallTest, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(PcallHandler, TheHandlersResultDecidesTheLevel)
{
    // The handler text is spliced in as pcall's second argument, so each case only changes what
    // the handler does with the same error.
    run(std::string("pcall(function() { x = missing_name; }, ") + GetParam().handler + ");\n");
    EXPECT_EQ(msgs(), GetParam().messages);
}

// Returning lvl keeps level 200, returning 100 re-levels the same text, and returning nothing, 0,
// or only printing drops it.
INSTANTIATE_TEST_SUITE_P(
    Handlers, PcallHandler,
    ::testing::Values(
        HandlerCase{"function(lvl, msg) { return lvl; }", "200: variable 'missing_name' was not found"},
        HandlerCase{"function(lvl, msg) { return 100; }", "100: variable 'missing_name' was not found"},
        HandlerCase{"function(lvl, msg) { }", ""},
        HandlerCase{"function(lvl, msg) { return 0; }", ""},
        HandlerCase{"function(lvl, msg) { println(msg); }", ""},
        // A message raised by the handler itself passes unchanged.
        HandlerCase{"function(lvl, msg) { y = other_missing; return 0; }",
                    "200: variable 'other_missing' was not found"}));

TEST_F(PcallTest, ASwallowedErrorDoesNotStopTheProtectedFunction)
{
    // A handler returning 0 swallows the level-300 assertion and the protected function runs on to
    // print "after"; returning l instead reports it and ends that function, though code after
    // pcall still runs.
    EXPECT_EQ(run("pcall(function() { assert(false); println(\"after\"); }, function(l, m) { return 0; });\n"),
              "after\n");
    EXPECT_EQ(msgs(), "");
    EXPECT_EQ(run("pcall(function() { assert(false); println(\"after\"); }, function(l, m) { return l; });\n"
                  "println(\"caller goes on\");\n"),
              "caller goes on\n");
    EXPECT_EQ(msgs(), "300: assertion failed");
}

TEST_F(PcallTest, AHandlerThatAbortsEndsTheProtectedFunction)
{
    // Calling abort() inside the handler ends the protected function before "not reached" without
    // any message, while the script after pcall still prints "done".
    EXPECT_EQ(run("pcall(function() { x = missing_name; println(\"not reached\"); },\n"
                  "      function(l, m) { abort(); });\n"
                  "println(\"done\");\n"),
              "done\n");
    EXPECT_EQ(msgs(), "");
}

TEST_F(PcallTest, TheCallersCallbackIsBackAfterwardsEvenForCoroutinesMadeInside)
{
    // The coroutine is created and first resumed inside pcall but raises its error only on the
    // second resume, after pcall returned, so the message must go to the callback in force at that
    // time.
    EXPECT_EQ(run("global co;\n"
                  "pcall(function() { global co; co = co_create(function() { yield(); z = missing_later; }); co_resume(co); });\n"
                  "co_resume(co);\n"
                  "println(\"ok\");\n"),
              "ok\n");
    EXPECT_EQ(msgs(), "200: variable 'missing_later' was not found");
    // pcall puts the caller's callback back on C when it returns.
    EXPECT_EQ(C->msgFunc, &CoroScriptTest::captureMsg);
    // Clears the global, releasing the coroutine held in co.
    const vez_Variable none = vez_MakeNull();
    vez_SetGlobalByName(C, "co", &none);
}

// Set by forkHere, which is called from script with only the context, and read back by the test
// afterwards.
vez_Context *forkedInside = nullptr;

int forkHere(vez_Context *C)
{
    forkedInside = vez_ForkContext(C);
    // The extra reference keeps the forked context alive after the native returns; the test drops
    // it with vez_ReleaseContext.
    forkedInside->refcount++;
    return 0;
}

TEST_F(PcallTest, AContextForkedDuringAProtectedCallGetsTheCallersCallback)
{
    // Registered as a global so the script can call it from inside the protected function.
    const vez_Variable fn = vez_MakeCFunc(forkHere);
    vez_SetGlobalByName(C, "fork_here", &fn);
    run("pcall(function() { fork_here(); });\n");
    ASSERT_NE(forkedInside, nullptr);
    // The fork takes the caller's callback and user pointer, not whatever pcall installed for the
    // protected call.
    EXPECT_EQ(forkedInside->msgFunc, &CoroScriptTest::captureMsg);
    EXPECT_EQ(forkedInside->msgUser, this);
    vez_ReleaseContext(forkedInside);
    forkedInside = nullptr;
}

// Holds a pointer into its own frame across a message, as native code may.
int warnAndEcho(vez_Context *C)
{
    // Points at the first argument, 42 in the test, and is read again only after vez_Msg has run
    // the script handler.
    const vez_Variable *item = C->frameBase;
    vez_Msg(C, VEZ_WARNING, "about to echo");
    vez_PushVariable(C, item);
    return 1;
}

TEST_F(PcallTest, TheHandlerLeavesTheCallersStackWhereItWas)
{
    const vez_Variable fn = vez_MakeCFunc(warnAndEcho);
    vez_SetGlobalByName(C, "warn_and_echo", &fn);
    // deep(0) returns b + c = 5 and each level adds a = 1, so deep(150) = 155. The handler prints
    // that and returns 0, dropping the warning, and the echo still returns 42.
    EXPECT_EQ(run("function deep(n) { a = 1; b = 2; c = 3; if (n > 0) return deep(n - 1) + a; return b + c; }\n"
                  "function handler(lvl, msg) { println(msg, \" \", deep(150)); return 0; }\n"
                  "pcall(function() { println(warn_and_echo(42)); }, handler);\n"),
              "about to echo 155\n42\n");
    EXPECT_EQ(msgs(), "");
}

TEST_F(PcallTest, AssertReportsWithoutAFunctionName)
{
    // A true value passes, with or without a message.
    run("assert(true);\nassert(1, \"fine\");\n");
    EXPECT_EQ(msgs(), "");
    // The assertion is reported at level 300 with no function name in front, unlike the
    // "co_resume(): " messages.
    run("assert(false);\n");
    EXPECT_EQ(msgs(), "300: assertion failed");
    // The extra argument is appended after ": ".
    run("assert(0, \"x was \" $ 0);\n");
    EXPECT_EQ(msgs(), "300: assertion failed: x was 0");
    // With no argument, the argument check reports at level 200, again without a function name.
    run("assert();\n");
    EXPECT_EQ(msgs(), "200: argument 1 - expected any, got nothing");
}

} // namespace
