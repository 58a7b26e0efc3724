// Loading the fmt library: its constants and functions as globals and as
// symbols, in both directions.
#include "vezudozu/fmt_fixture.h"
#include "vezudozu/loader_checks.h"

namespace {

using FmtLoaderTest = FmtTest;

// Checks what loading the fmt library leaves in a context. The six FMT_NUMBER_ constants must be
// integer globals numbered 1 to 6, and the twelve fmt_ functions must be published both as globals
// and as symbols through the shared loader checks. A further load must leave formatting and the
// constants working, with no warning.
TEST_F(FmtLoaderTest, ConstantsAreIntegerGlobals)
{
    const LoaderConstant constants[] = {{"FMT_NUMBER_BINARY", 1}, {"FMT_NUMBER_OCTAL", 2},
                                        {"FMT_NUMBER_DECIMAL", 3}, {"FMT_NUMBER_HEX", 4},
                                        {"FMT_NUMBER_HEX_UC", 5}, {"FMT_NUMBER_HEX_LC", 6}};
    expectIntGlobals(C, constants);
}

TEST_F(FmtLoaderTest, FunctionsAreGlobalsAndSymbols)
{
    const LoaderFunction functions[] = {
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
    expectFunctionsPublished(C, functions);
}

TEST_F(FmtLoaderTest, LoadingAgainChangesNothing)
{
    // After this repeat load, FMT_NUMBER_HEX must still print as 4 through a {d} item.
    vez_LoadFmtLibrary(C);
    EXPECT_EQ(eval("return fmt_text(\"{d}\", FMT_NUMBER_HEX);"), "4");
    EXPECT_EQ(takeMessage(), "");
}

} // namespace
