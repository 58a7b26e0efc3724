// The core library loader: constants, functions, the global `array`,
// VEZ_PATH, types, symbols and the special global names.
#include "vezudozu/lib/core/vez_corelib_funcs.h"

#include "vezudozu/corelib_fixture.h"
#include "vezudozu/loader_checks.h"

namespace {

// Fixture whose helpers turn C strings into key values and look up globals and symbols, recording
// each value they hand out in `keys` so that TearDown releases all of them in one place.
class CoreLoaderTest : public CoreLibTest {
protected:
    // Builds a string value and records it in `keys`, so callers use the returned copy but never
    // release it themselves.
    vez_Variable key(const char *name)
    {
        vez_Variable k;
        vez_MakeCString(C, &k, name);
        keys.push_back(k);
        return k;
    }
    // The global's value (counted; released at the end of the test).
    vez_Variable global(const char *name)
    {
        // Starts as null so the value recorded below can be released even if the lookup leaves it
        // untouched.
        vez_Variable out = vez_MakeNull();
        const vez_Variable k = key(name);
        vez_GetGlobal(C, &out, &k);
        // The looked-up value goes into `keys` too, so the reference vez_GetGlobal returns is
        // dropped at TearDown and not by the test body.
        keys.push_back(out);
        return out;
    }
    // Looks `k` up in the shared symbol table; gives nullptr when absent, and the entry points
    // into the table rather than being a counted copy.
    const vez_VarTableEntry *symbol(const vez_Variable &k)
    {
        return vez_VarTableGet(vez_GetTable(C->shared->symbols.u.o), k);
    }
    void TearDown() override
    {
        // Every recorded key and global value is released ahead of the base TearDown, while `C` is
        // still used to release them.
        for (vez_Variable &k : keys)
            vez_ReleaseValue(C, &k);
        CoreLibTest::TearDown();
    }
    std::vector<vez_Variable> keys;
};

TEST_F(CoreLoaderTest, PublishesTheConstants)
{
    // Each name is paired with the integer that expectIntGlobals requires the loader to have
    // published under that name.
    const LoaderConstant constants[] = {
        {"VEZ_INFO", 100}, {"VEZ_WARNING", 200}, {"VEZ_ERROR", 300}, {"VEZ_APIERR", 330},
        {"VT_NULL", 0},    {"VT_BOOL", 1},       {"VT_INT", 2},      {"VT_REAL", 3},
        {"VT_STRING", 4},  {"VT_FUNC", 5},       {"VT_CFUNC", 6},    {"VT_DFUNC", 10},
        {"VT_OBJECT", 7},  {"VT_PTR", 8},        {"VT_THREAD", 9},   {"RAND_MAX", 32767},
    };
    expectIntGlobals(C, constants);
}

TEST_F(CoreLoaderTest, PublishesEveryFunctionAsGlobalAndSymbol)
{
    int count = 0;
    // Walks vez_CoreFunctions up to the entry with a null name, checking that each function is
    // published both as a global and as a symbol.
    for (const vez_FunctionDef *f = vez_CoreFunctions; f->name; ++f, ++count)
        expectFunctionPublished(C, {f->name, f->fn});
    // The table holds 58 functions before its terminator, so adding or removing a core function
    // means changing this count.
    EXPECT_EQ(count, 58);
    EXPECT_EQ(global("print").u.cf, vez_core_print);
}

TEST_F(CoreLoaderTest, ArrayGlobalIsTheSharedInterfaceObject)
{
    // The `array` global is a dict object and the very same object as the shared array interface,
    // so methods added to one show up in the other.
    const vez_Variable a = global("array");
    ASSERT_TRUE(vez_IsDictVar(a));
    EXPECT_EQ(a.u.o, C->shared->arrayInterface.u.o);
    EXPECT_TRUE(a.u.o->cachedInterface);
    ASSERT_NE(symbol(key("array")), nullptr);
    EXPECT_EQ(symbol(key("array"))->value.u.o, a.u.o);
    // The array methods are also registered under dotted symbol names, such as "array.push", with
    // a C function as value.
    const vez_VarTableEntry *push = symbol(key("array.push"));
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->value.type, VT_CFUNC);
    const vez_VarTableEntry *g = symbol(key("_G"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->value.u.o, C->env);
}

TEST_F(CoreLoaderTest, IncludePathDefault)
{
    const vez_Variable path = global("VEZ_PATH");
    ASSERT_EQ(path.type, VT_STRING);
    // The 15 search templates, separated by ';', come to 100 characters; they form three groups of
    // the same five suffixes.
    EXPECT_EQ(path.u.s->length, 100u);
    EXPECT_STREQ(vez_StringBytes(path.u.s),
                 "|/?;|/?.so;|/lib?.so;|/?.vzc;|/?.vez;?;?.so;lib?.so;?.vzc;?.vez;@/?;@/?.so;@/lib?.so;"
                 "@/?.vzc;@/?.vez");
}

TEST_F(CoreLoaderTest, RegistersTheSixTypes)
{
    EXPECT_EQ(vez_FindType(C, "array"), &vez_ArrayInterface);
    EXPECT_EQ(vez_FindType(C, "array_iterator"), &vez_ArrayIteratorInterface);
    EXPECT_EQ(vez_FindType(C, "dict"), &vez_DictInterface);
    EXPECT_EQ(vez_FindType(C, "dict_iterator"), &vez_DictIteratorInterface);
    EXPECT_EQ(vez_FindType(C, "map"), &vez_MapInterface);
    EXPECT_EQ(vez_FindType(C, "closure"), &vez_ClosureInterface);
    // "map" is already registered, so registering it again with another interface is refused with
    // 0.
    EXPECT_EQ(vez_RegisterType(C, "map", &vez_DictInterface), 0);
}

TEST_F(CoreLoaderTest, EnvironmentAndRegistriesAreMaps)
{
    ASSERT_NE(C->env, nullptr);
    EXPECT_EQ(C->env->iface, &vez_MapInterface);
    EXPECT_TRUE(vez_IsMapVar(C->shared->registry));
    // The registry map links "$sym" and "$inc" to the symbol and include objects kept in the
    // shared state.
    const vez_VarTableEntry *sym = vez_VarTableGet(vez_GetTable(C->shared->registry.u.o), key("$sym"));
    const vez_VarTableEntry *inc = vez_VarTableGet(vez_GetTable(C->shared->registry.u.o), key("$inc"));
    ASSERT_NE(sym, nullptr);
    ASSERT_NE(inc, nullptr);
    EXPECT_EQ(sym->value.u.o, C->shared->symbols.u.o);
    EXPECT_EQ(inc->value.u.o, C->shared->includes.u.o);
}

TEST_F(CoreLoaderTest, SpecialGlobalNames)
{
    EXPECT_EQ(global("_G").u.o, C->env);
    EXPECT_EQ(global("_R").u.o, C->shared->registry.u.o);
    const vez_Variable t = global("_T");
    EXPECT_EQ(t.type, VT_THREAD);
    EXPECT_EQ(t.u.t, C);
    // The `_T` value stays in `keys` until TearDown, so the second reference lasts for the rest of
    // the test.
    EXPECT_EQ(C->refcount, 2);  // the thread value holds a reference
    EXPECT_EQ(global("_F").type, VT_NULL);  // no frame runs
    // None of the special-name lookups posts a message.
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(CoreLoaderTest, MissingGlobalWarnsAndGivesNull)
{
    // Preset to 5 so the test can see whether vez_GetGlobal writes `out`.
    vez_Variable out = vez_MakeInt(5);
    const vez_Variable k = key("nowhere");
    // A missing string name gives 0, a null result and a warning at level 200.
    EXPECT_EQ(vez_GetGlobal(C, &out, &k), 0);
    EXPECT_EQ(out.type, VT_NULL);
    EXPECT_EQ(takeMessage(), "200: variable 'nowhere' was not found");
    const vez_Variable notString = vez_MakeInt(1);
    out = vez_MakeInt(5);
    // A key that is not a string also gives 0, but `out` keeps its old value.
    EXPECT_EQ(vez_GetGlobal(C, &out, &notString), 0);
    EXPECT_EQ(out.u.i, 5);  // untouched
}

TEST_F(CoreLoaderTest, SettingGlobals)
{
    const vez_Variable v = vez_MakeInt(42);
    // The int 42 serves as both key and value; a non-string key is refused with 0.
    EXPECT_EQ(vez_SetGlobal(C, &v, &v), 0);  // a key that is not a string
    const vez_Variable x = key("_X");
    EXPECT_EQ(vez_SetGlobal(C, &x, &v), 1);
    EXPECT_EQ(global("_X").u.i, 42);  // an ordinary name
    // `_R`, `_T` and `_F` cannot be assigned: each attempt returns 0 with a level 200 warning;
    // `_G` is left out here because it can be replaced under conditions the later tests cover.
    for (const char *name : {"_R", "_T", "_F"}) {
        const vez_Variable special = key(name);
        EXPECT_EQ(vez_SetGlobal(C, &special, &v), 0);
        EXPECT_EQ(takeMessage(), std::string("200: cannot change ") + name);
    }
    // Scripts may replace what the loader published.
    const vez_Variable k = key("RAND_MAX");
    // Constants published by the loader are plain globals, so they can be assigned.
    EXPECT_EQ(vez_SetGlobal(C, &k, &v), 1);
    EXPECT_EQ(global("RAND_MAX").u.i, 42);
}

TEST_F(CoreLoaderTest, ReplacingTheEnvironment)
{
    const vez_Variable g = key("_G");
    // An empty array is neither a map nor a dict, so `_G` refuses it with a level 300 error.
    pushIntArray({});
    EXPECT_EQ(vez_SetGlobal(C, &g, &C->top[-1]), 0);
    EXPECT_EQ(takeMessage(), "300: _G only accepts 'map'/'dict' values");
    vez_Pop(C, 1);

    vez_Variable fresh;
    vez_CreateMap(C, &fresh);
    vez_Object *old = C->env;
    vez_Variable oldVar = vez_MakeObjectVar(old);
    // The extra reference keeps the old environment alive after vez_SetGlobal drops the context's
    // reference, so its count can still be read.
    vez_AddRef(oldVar);  // keep the old environment to check it
    const int32_t before = old->refcount;
    EXPECT_EQ(vez_SetGlobal(C, &g, &fresh), 1);
    EXPECT_EQ(C->env, fresh.u.o);
    // One reference comes from vez_CreateMap in `fresh` and the other is now held by `C->env`.
    EXPECT_EQ(fresh.u.o->refcount, 2);
    // Replacing `_G` drops exactly one reference from the old environment.
    EXPECT_EQ(old->refcount, before - 1);
    vez_Variable out = vez_MakeNull();
    const vez_Variable k = key("print");
    // The new environment is empty, so looking up `print` fails, and the warning it posts is
    // thrown away by takeMessage.
    EXPECT_EQ(vez_GetGlobal(C, &out, &k), 0);  // the new one is empty
    takeMessage();
    // Both local references are released; `C->env` still holds the new map.
    vez_ReleaseValue(C, &fresh);
    vez_ReleaseValue(C, &oldVar);
}

TEST_F(CoreLoaderTest, CustomEnvironmentCannotBeReplaced)
{
    pushIntArray({});
    vez_Object *custom = C->top[-1].u.o;
    // Only the pointer is kept, with no added reference, so that `C->env` can be restored
    // afterwards.
    vez_Variable old = vez_MakeObjectVar(C->env);
    C->env = custom;  // as a debugger might do
    vez_Variable fresh;
    vez_CreateMap(C, &fresh);
    const vez_Variable g = key("_G");
    // While `C->env` is not a map, `_G` cannot be replaced, even with a valid map.
    EXPECT_EQ(vez_SetGlobal(C, &g, &fresh), 0);
    EXPECT_EQ(takeMessage(),
              "300: _G has been programmatically set to a custom object (possibly by the debugger) and cannot be "
              "changed at this time");
    // Restored before TearDown so the fixture finds the original environment.
    C->env = old.u.o;
    vez_ReleaseValue(C, &fresh);
}

TEST_F(CoreLoaderTest, RegisterSymbolBothWays)
{
    const vez_Variable v = vez_MakeInt(777);
    // The prefix and name are joined into "game.answer"; the symbol table maps names to values and
    // also values back to names.
    vez_RegisterSymbol(C, "game.", "answer", &v);
    vez_RegisterSymbol(C, nullptr, "plain", &v);  // the later name wins the value side
    const vez_VarTableEntry *full = symbol(key("game.answer"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->value.u.i, 777);
    ASSERT_NE(symbol(key("plain")), nullptr);
    // Looking up by the value 777 gives "plain", because the second registration overwrote the
    // reverse entry.
    const vez_VarTableEntry *back = symbol(v);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(vez_StringBytes(back->value.u.s), "plain");
    // Registration leaves the stack as it found it.
    EXPECT_EQ(stackSize(), 0);
    EXPECT_EQ(takeMessage(), "");
}

} // namespace
