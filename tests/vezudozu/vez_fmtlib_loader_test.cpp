// Loading the fmt library: its constants and functions as globals and as
// symbols, in both directions.
#include "vezudozu/fmt_fixture.h"

namespace {

class FmtLoaderTest : public FmtTest {
protected:
    // The global's value (counted copy released by the caller).
    vez_Variable global(const char *name)
    {
        // v starts as null, so a lookup that sets nothing returns null.
        vez_Variable v = vez_MakeNull();
        vez_GetGlobalByName(C, name, &v);
        return v;
    }
    // The symbol table's entry for a key, or null.
    vez_Variable symbol(const vez_Variable &key)
    {
        // The shared symbols table maps names to functions and functions back to their names; the
        // result is null when the key is absent.
        const vez_VarTableEntry *e = vez_VarTableGet(vez_GetTable(C->shared->symbols.u.o), key);
        return e ? e->value : vez_MakeNull();
    }
};

TEST_F(FmtLoaderTest, ConstantsAreIntegerGlobals)
{
    const struct {
        const char *name;
        int64_t value;
    } constants[] = {{"FMT_NUMBER_BINARY", 1}, {"FMT_NUMBER_OCTAL", 2},  {"FMT_NUMBER_DECIMAL", 3},
                     {"FMT_NUMBER_HEX", 4},    {"FMT_NUMBER_HEX_UC", 5}, {"FMT_NUMBER_HEX_LC", 6}};
    for (const auto &c : constants) {
        const vez_Variable v = global(c.name);
        EXPECT_EQ(v.type, static_cast<uint32_t>(VT_INT)) << c.name;
        EXPECT_EQ(v.u.i, c.value) << c.name;
    }
}

TEST_F(FmtLoaderTest, FunctionsAreGlobalsAndSymbols)
{
    const struct {
        const char *name;
        vez_CFunc fn;
    } functions[] = {
        {"fmt_pack", fmt_pack},
        {"fmt_pack_count", fmt_pack_count},
        {"fmt_unpack", fmt_unpack},
        {"fmt_pack_size", fmt_pack_size},
        {"fmt_base64_encode", fmt_base64_encode},
        {"fmt_base64_decode", fmt_base64_decode},
        {"fmt_custom_encode", fmt_custom_encode},
        {"fmt_text", fmt_text},
        {"fmt_parser", fmt_parser},
        {"fmt_string_parser", fmt_string_parser},
        {"fmt_file_parser", fmt_file_parser},
        {"fmt_charcc", fmt_charcc},
    };
    for (const auto &f : functions) {
        const vez_Variable v = global(f.name);
        // This is an ASSERT because the checks after it read u.cf, which means something only for
        // a native function.
        ASSERT_EQ(v.type, static_cast<uint32_t>(VT_CFUNC)) << f.name;
        EXPECT_EQ(v.u.cf, f.fn) << f.name;
        vez_Variable name;
        vez_MakeCString(C, &name, f.name);
        // The name-to-function direction.
        EXPECT_EQ(symbol(name).u.cf, f.fn) << f.name;
        const vez_Variable back = symbol(v);
        EXPECT_EQ(back.type, static_cast<uint32_t>(VT_STRING)) << f.name;
        // This compares string pointers, so the name stored for the function must be the very
        // string object that vez_MakeCString gives for that text.
        EXPECT_EQ(back.u.s, name.u.s) << f.name;
        // Releases the string that vez_MakeCString made for this lookup.
        vez_ReleaseValue(C, &name);
    }
}

TEST_F(FmtLoaderTest, LoadingAgainChangesNothing)
{
    // A second load must keep the constants: "{d}" formats FMT_NUMBER_HEX as its value, 4, and no
    // message is reported.
    vez_LoadFmtLibrary(C);
    EXPECT_EQ(eval("return fmt_text(\"{d}\", FMT_NUMBER_HEX);"), "4");
    EXPECT_EQ(takeMessage(), "");
}

} // namespace
