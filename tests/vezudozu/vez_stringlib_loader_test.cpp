// Loading the string library: its constants and functions as globals, the
// functions also as symbols.
#include <iterator>

#include "vezudozu/stringlib_fixture.h"

namespace {

class StringLibLoaderTest : public StringLibFixture {
protected:
    // The same global and symbol helpers as the fmt loader test: a global's value or null, a
    // symbol's entry or null.
    vez_Variable global(const char *name)
    {
        vez_Variable v = vez_MakeNull();
        vez_GetGlobalByName(C, name, &v);
        return v;
    }
    vez_Variable symbol(const vez_Variable &key)
    {
        const vez_VarTableEntry *e = vez_VarTableGet(vez_GetTable(C->shared->symbols.u.o), key);
        return e ? e->value : vez_MakeNull();
    }
};

TEST_F(StringLibLoaderTest, ConstantsAreIntegerGlobals)
{
    const struct {
        const char *name;
        int64_t value;
    } constants[] = {{"STRING_NO_REV_INDEX", 1}, {"STRING_STRICT_RANGES", 2}, {"STRING_PAD_LEFT", 1},
                     {"STRING_PAD_RIGHT", 2},    {"STRING_TRIM_LEFT", 1},     {"STRING_TRIM_RIGHT", 2}};
    for (const auto &c : constants) {
        const vez_Variable v = global(c.name);
        EXPECT_EQ(v.type, static_cast<uint32_t>(VT_INT)) << c.name;
        EXPECT_EQ(v.u.i, c.value) << c.name;
    }
}

TEST_F(StringLibLoaderTest, FunctionsAreGlobalsAndSymbols)
{
    const struct {
        const char *name;
        vez_CFunc fn;
    } functions[] = {
        {"string_cut", string_cut},
        {"string_part", string_part},
        {"string_reverse", string_reverse},
        {"string_pad", string_pad},
        {"string_repeat", string_repeat},
        {"string_count", string_count},
        {"string_find", string_find},
        {"string_find_rev", string_find_rev},
        {"string_replace", string_replace},
        {"string_translate", string_translate},
        {"string_trim", string_trim},
        {"string_toupper", string_toupper},
        {"string_tolower", string_tolower},
        {"string_compare", string_compare},
        {"string_implode", string_implode},
        {"string_explode", string_explode},
        {"string_frombytes", string_frombytes},
        {"string_utf8_decode", string_utf8_decode},
        {"string_utf8_encode", string_utf8_encode},
        {"string_utf8_offset", string_utf8_offset},
        {"string_utf8_length", string_utf8_length},
        {"string_utf8_iterator", string_utf8_iterator},
        {"string_format", string_format},
    };
    // Pins the table at 23 entries, so dropping a function from this list fails the test instead
    // of going unnoticed.
    EXPECT_EQ(std::size(functions), 23u);
    for (const auto &f : functions) {
        const vez_Variable v = global(f.name);
        ASSERT_EQ(v.type, static_cast<uint32_t>(VT_CFUNC)) << f.name;
        EXPECT_EQ(v.u.cf, f.fn) << f.name;
        // str makes a new string that must be released, as it is at the end of the loop.
        vez_Variable name = str(f.name);
        const vez_Variable byName = symbol(name);
        EXPECT_EQ(byName.type, static_cast<uint32_t>(VT_CFUNC)) << f.name;
        EXPECT_EQ(byName.u.cf, f.fn) << f.name;
        const vez_Variable byValue = symbol(v);
        EXPECT_EQ(byValue.type, static_cast<uint32_t>(VT_STRING)) << f.name;
        // u.s is read only when the entry really is a string; otherwise the type check above has
        // already failed.
        if (byValue.type == VT_STRING) {
            EXPECT_EQ(byValue.u.s, name.u.s) << f.name;
        }
        vez_ReleaseValue(C, &name);
    }
}

TEST_F(StringLibLoaderTest, ScriptsCallTheFunctionsByName)
{
    // string_cut("hello", 1, 3) gives "ell", and string_toupper turns it into "ELL".
    EXPECT_EQ(eval("return string_toupper(string_cut(\"hello\", 1, 3));"), "ELL");
    // STRING_PAD_LEFT pads "7" on the left with "0" up to width 3, giving "007".
    EXPECT_EQ(eval("return string_pad(\"7\", 3, \"0\", STRING_PAD_LEFT);"), "007");
    // Neither call may report a message.
    EXPECT_EQ(takeMessage(), "");
}

} // namespace
