// Checks shared by the library loader tests: integer constants published
// as globals, and native functions published as globals and as symbols in
// both directions (name to function, function back to its name). Each test
// keeps its own table of what the library must publish.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "vezudozu/types/vez_dict.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_vartable.h"
#include "vezudozu/vezudozu.h"

struct LoaderConstant {
    const char *name;
    int64_t value;
};

struct LoaderFunction {
    const char *name;
    vez_CFunc fn;  // null where the library does not export its natives
};

// The symbol table's value for a key, or null.
inline vez_Variable loaderSymbol(vez_Context *C, const vez_Variable &key)
{
    const vez_VarTableEntry *e = vez_VarTableGet(vez_GetTable(C->shared->symbols.u.o), key);
    return e ? e->value : vez_MakeNull();
}

// Each name is a global holding its integer.
template <size_t N>
void expectIntGlobals(vez_Context *C, const LoaderConstant (&constants)[N])
{
    for (const LoaderConstant &c : constants) {
        vez_Variable v = vez_MakeNull();
        EXPECT_TRUE(vez_GetGlobalByName(C, c.name, &v)) << c.name;
        EXPECT_EQ(v.type, static_cast<uint32_t>(VT_INT)) << c.name;
        EXPECT_EQ(v.u.i, c.value) << c.name;
        vez_ReleaseValue(C, &v);
    }
}

// The name is a global holding the native function (fn when given), the
// symbol table maps the name to that function and the function back to the
// same interned name string.
inline void expectFunctionPublished(vez_Context *C, const LoaderFunction &f)
{
    SCOPED_TRACE(f.name);
    vez_Variable v = vez_MakeNull();
    ASSERT_TRUE(vez_GetGlobalByName(C, f.name, &v));
    ASSERT_EQ(v.type, static_cast<uint32_t>(VT_CFUNC));
    if (f.fn) {
        EXPECT_EQ(v.u.cf, f.fn);
    }
    vez_Variable name;
    vez_MakeCString(C, &name, f.name);
    const vez_Variable byName = loaderSymbol(C, name);
    EXPECT_EQ(byName.type, static_cast<uint32_t>(VT_CFUNC));
    EXPECT_EQ(byName.u.cf, v.u.cf);
    const vez_Variable byValue = loaderSymbol(C, v);
    EXPECT_EQ(byValue.type, static_cast<uint32_t>(VT_STRING));
    if (byValue.type == VT_STRING) {
        EXPECT_STREQ(vez_StringBytes(byValue.u.s), f.name);
        EXPECT_EQ(byValue.u.s, name.u.s);
    }
    vez_ReleaseValue(C, &name);
}

template <size_t N>
void expectFunctionsPublished(vez_Context *C, const LoaderFunction (&functions)[N])
{
    for (const LoaderFunction &f : functions)
        expectFunctionPublished(C, f);
}
