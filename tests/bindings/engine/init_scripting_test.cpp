// What OrvikEngine::initScripting publishes.
#include "bindings/bindings_fixture.h"

#include "bindings/engine/engine_script_api.h"

#include <gtest/gtest.h>

namespace {

using namespace BindingsTestSupport;

using InitScripting = BindingsTest;

TEST_F(InitScripting, RegistersTheTypesAndPublishesFunctionsAsGlobalsAndSymbols)
{
    vez_Context *C = engine.scriptEngine();
    for (const char *type : {"Npc", "Player", "Level", "UserTable", "UserProperties"})
        EXPECT_NE(vez_FindType(C, type), nullptr) << type;
    // An offline engine does not report itself as a server.
    EXPECT_FALSE(engine.isServer());

    // The value fetched from the registry with 1 is read as a table of symbols. Each engine
    // function must appear both as a global holding the same native and under its name in that
    // table.
    vez_Variable symbols = vez_MakeNull();
    vez_Registry(C, &symbols, 1);
    for (size_t i = 0; i < engineScriptFunctionCount; ++i) {
        const ScriptFunction &function = engineScriptFunctions[i];
        vez_Variable global = vez_MakeNull();
        ASSERT_TRUE(vez_GetGlobalByName(C, function.name, &global)) << function.name;
        EXPECT_EQ(global.type, VT_CFUNC) << function.name;
        EXPECT_EQ(global.u.cf, function.function) << function.name;
        // Pushes the named property, and the next pop moves it into symbol.
        vez_PushPropertyByName(C, &symbols, function.name);
        vez_Variable symbol = vez_MakeNull();
        vez_PopVariable(C, &symbol);
        EXPECT_EQ(symbol.type, VT_CFUNC) << "symbol " << function.name;
    }
    // One name of each standard library: string, fmt, re and math.
    for (const char *library : {"STRING_STRICT_RANGES", "FMT_NUMBER_BINARY", "re_match", "M_PI"}) {
        vez_Variable value = vez_MakeNull();
        EXPECT_TRUE(vez_GetGlobalByName(C, library, &value)) << library;
        vez_ReleaseValue(C, &value);
    }
}

TEST_F(InitScripting, GameCyclesAppearsWithTheFirstTick)
{
    ASSERT_TRUE(runSnippet("println(GAME_CYCLES, \" \", GAME_DELTA);"));
    ASSERT_TRUE(runSnippet("frame(); println(GAME_CYCLES, \" \", GAME_DELTA);"));
    // Before any tick GAME_CYCLES reads null while GAME_DELTA already reads 0. After one frame()
    // (a tick of 1.0), both read 1.
    EXPECT_EQ(out, "null 0\n1 1\n") << err;
}

}  // namespace
