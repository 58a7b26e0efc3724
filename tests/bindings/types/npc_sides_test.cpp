// The two sides of an NPC offline: each keeps its own variables and timers,
// finds its own class object's members, and trigger / triggerPlayer call
// the other side's class function at once.
#include "bindings/bindings_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace BindingsTestSupport;

// Both sides define foo and callback; each callback says which side ran.
const std::vector<std::string> kSidedClass = {
    "NPC001",
    "SHAPE 16 16",
    "CLIENTCODE",
    "function foo() { return \"client foo\"; }",
    "function callback(a, b, c) { println(\"client callback \", a, \" \", b, \" \", c); }",
    "function pingPong(n) { global rounds = n; this.trigger(\"pingPong\", n + 1); }",
    "CLIENTCODEEND",
    "SERVERCODE",
    "function foo() { return \"server foo\"; }",
    "function callback(a, b, c) { println(\"server callback \", a == player, \" \", b, \" \", c); }",
    "function pingPong(p, n) { this.trigger(\"pingPong\", n + 1); }",
    "SERVERCODEEND",
};

class NpcSides : public BindingsTest {
protected:
    NpcSides()
    {
        auto sided = std::make_unique<NpcClass>(HashedString("sided"));
        sided->loadLines(engine, kSidedClass);
        engine.registerNpcClass(std::move(sided));
        npc = addNpc(arena, engine.getNpcClass(HashedString("sided")), 200, 200);
        out.clear();
    }

    // Runs the source as `npc` on one side; what it printed.
    std::string run(const std::string &source, bool clientSide)
    {
        out.clear();
        vez_Context *C = engine.takeScriptContext();
        EXPECT_EQ(vez_CompileOrLoad(C, source.data(), source.size()), VEZ_SUCCESS) << source;
        vez_PushVariable(C, &npc->scriptSelf());
        engine.callScriptWithThis(npc->scriptSelf(), clientSide, C, 0);
        EXPECT_EQ(err, "");
        return out;
    }
    std::string client(const std::string &source) { return run(source, true); }
    std::string server(const std::string &source) { return run(source, false); }

    ScriptableLevelObject *npc = nullptr;
};

TEST_F(NpcSides, OneVariableNameHoldsTwoValues)
{
    client("this.counter = 1;");
    server("this.counter = 2;");
    EXPECT_EQ(client("println(this.counter);"), "1\n");
    EXPECT_EQ(server("println(this.counter);"), "2\n");
    EXPECT_EQ(client("println(this[\"counter\"]);"), "1\n");
}

TEST_F(NpcSides, EachSideFindsItsOwnClassMembers)
{
    EXPECT_EQ(client("println(this.foo());"), "client foo\n");
    EXPECT_EQ(server("println(this.foo());"), "server foo\n");
    // The write goes to the side's variables, the read still finds the
    // class member.
    EXPECT_EQ(client("this.foo = 5; println(typeof(this.foo));"), "func\n");
    EXPECT_EQ(server("println(this.foo());"), "server foo\n");
}

TEST_F(NpcSides, TimeoutReadsTheSidesOwnTimer)
{
    client("this.setTimer(1.5);");
    EXPECT_EQ(client("println(this.timeout);"), "1.5\n");
    EXPECT_EQ(server("println(this.timeout);"), "0\n");
    engine.tick(10.0);  // 500 ms
    EXPECT_EQ(client("println(this.timeout);"), "1\n");
}

TEST_F(NpcSides, TriggerOfflineCallsTheOtherSideAtOnce)
{
    testing::internal::CaptureStdout();
    const std::string fromClient = client("this.trigger(\"callback\", 1, \"a\");");
    const std::string fromServer = server("this.trigger(\"callback\", 1, \"a\");");
    const std::string printed = testing::internal::GetCapturedStdout();
    // From the client the local player comes first.
    EXPECT_EQ(fromClient, "server callback true 1 a\n");
    EXPECT_EQ(fromServer, "client callback 1 a null\n");
    EXPECT_EQ(printed, "CLIENT CALL: 1\nCLIENT CALL: 0\n");
}

TEST_F(NpcSides, SidesTriggeringEachOtherWithoutEndAreStopped)
{
    testing::internal::CaptureStdout();
    const std::string source = "this.trigger(\"pingPong\", 0);";
    vez_Context *C = engine.takeScriptContext();
    ASSERT_EQ(vez_CompileOrLoad(C, source.data(), source.size()), VEZ_SUCCESS);
    vez_PushVariable(C, &npc->scriptSelf());
    engine.callScriptWithThis(npc->scriptSelf(), true, C, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("SCRIPT CALL REFUSED: nested too deep\n"), std::string::npos);
    // The script that asked for the call past the limit is stopped with an
    // error naming the function.
    EXPECT_NE(err.find("nested more than " + std::to_string(OrvikEngine::MAX_NESTED_SCRIPT_CALLS) +
                       " deep through the game: \"sided.pingPong\" not called"),
              std::string::npos)
        << err;
    err.clear();
    // The snippet is the first call and each trigger adds one to the
    // count: the client side sees n (odd) as nested call n + 2, and the
    // last one it gets is the 31st.
    EXPECT_EQ(client("println(rounds);"), std::to_string(OrvikEngine::MAX_NESTED_SCRIPT_CALLS - 3) + "\n");
}

TEST_F(NpcSides, TriggerOfAMissingFunctionOrClassCallsNothing)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(client("this.trigger(\"nothing\", 1);"), "");
    ScriptableLevelObject *bare = addNpc(arena, nullptr, 300, 300);
    npc = bare;
    EXPECT_EQ(client("this.trigger(\"callback\", 1);"), "");
    testing::internal::GetCapturedStdout();
}

TEST_F(NpcSides, TriggerPlayerCallsForTheLocalPlayerOnly)
{
    EXPECT_EQ(client("this.triggerPlayer(player, \"callback\", 7);"), "server callback true 7 null\n");
    EXPECT_EQ(server("this.triggerPlayer(player, \"callback\", 7);"), "client callback 7 null null\n");

    auto other = std::make_unique<Player>(arena, 300, 300);
    Player *remote = other.get();
    ASSERT_TRUE(engine.addEntity(std::move(other), false));
    vez_SetGlobalByName(engine.scriptEngine(), "remote", &remote->scriptObject());
    EXPECT_EQ(client("this.triggerPlayer(remote, \"callback\", 7);"), "");
    EXPECT_EQ(client("this.triggerPlayer(npc2, \"callback\", 7);"), "");
}

TEST_F(NpcSides, PlayerVarsOfTheLocalPlayerOnTheClientAreTheClientVariables)
{
    EXPECT_EQ(client("this.counter = 4; println(this.playerVars(player).counter);"), "4\n");
    EXPECT_EQ(client("this.playerVars(player).other = 6; println(this.other);"), "6\n");
    // The server side gets the player's table, one per player.
    EXPECT_EQ(server("t = this.playerVars(player); t.k = 1; println(t.k, \" \", t == this.playerVars(player));"),
              "1 true\n");
    EXPECT_EQ(server("println(this.playerVars(npc2));"), "null\n");
    EXPECT_TRUE(npc->hasPlayerTableOf(local));
}

} // namespace
