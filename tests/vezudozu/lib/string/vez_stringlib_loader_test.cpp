// Loading the string library: its constants and functions as globals, the
// functions also as symbols.
#include <iterator>

#include "vezudozu/loader_checks.h"
#include "vezudozu/stringlib_fixture.h"

namespace {

using StringLibLoaderTest = StringLibFixture;

// Flags of different function families share the values 1 and 2, so each flag is only meaningful
// to the functions of its own family.
TEST_F(StringLibLoaderTest, ConstantsAreIntegerGlobals)
{
    const LoaderConstant constants[] = {{"STRING_NO_REV_INDEX", 1}, {"STRING_STRICT_RANGES", 2},
                                        {"STRING_PAD_LEFT", 1},     {"STRING_PAD_RIGHT", 2},
                                        {"STRING_TRIM_LEFT", 1},    {"STRING_TRIM_RIGHT", 2}};
    // Each name must be a global of integer type holding exactly the listed value.
    expectIntGlobals(C, constants);
}

TEST_F(StringLibLoaderTest, FunctionsAreGlobalsAndSymbols)
{
    const LoaderFunction functions[] = {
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
    // The count must change whenever a library function is added to or removed from the table.
    EXPECT_EQ(std::size(functions), 23u);
    // Each entry must be a global and must be present in the symbol table both by name and by
    // function.
    expectFunctionsPublished(C, functions);
}

TEST_F(StringLibLoaderTest, ScriptsCallTheFunctionsByName)
{
    // string_cut takes an inclusive range, so bytes 1 to 3 of "hello" are "ell", which becomes
    // "ELL".
    EXPECT_EQ(eval("return string_toupper(string_cut(\"hello\", 1, 3));"), "ELL");
    // A width of 3 with "0" on the left turns "7" into "007".
    EXPECT_EQ(eval("return string_pad(\"7\", 3, \"0\", STRING_PAD_LEFT);"), "007");
    EXPECT_EQ(takeMessage(), "");
}

} // namespace
