// Registering the fmt library: its constants, then its functions, each as
// a global and as a symbol.
#include "vezudozu/lib/fmt/vez_fmtlib.h"

#include <iterator>

#include "vezudozu/lib/core/vez_corelib.h"

namespace {

// Each entry pairs a script-visible name with the header enum of the same name, giving the six
// values 1 to 6 that fmt_custom_encode accepts as its fourth argument.
const vez_ConstantDef kFmtConstants[] = {
    {"FMT_NUMBER_BINARY", VEZ_FMT_NUMBER_BINARY}, {"FMT_NUMBER_OCTAL", VEZ_FMT_NUMBER_OCTAL},
    {"FMT_NUMBER_DECIMAL", VEZ_FMT_NUMBER_DECIMAL}, {"FMT_NUMBER_HEX", VEZ_FMT_NUMBER_HEX},
    {"FMT_NUMBER_HEX_UC", VEZ_FMT_NUMBER_HEX_UC}, {"FMT_NUMBER_HEX_LC", VEZ_FMT_NUMBER_HEX_LC},
};

// Each of the header's twelve natives appears once, under its own C name.
const vez_FunctionDef kFmtFunctions[] = {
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

} // namespace

void vez_LoadFmtLibrary(vez_Context *C)
{
    // std::size takes the count from the array itself, so adding a table entry needs no other
    // change; constants are published before functions.
    vez_PublishConstants(C, kFmtConstants, std::size(kFmtConstants));
    vez_PublishFunctions(C, kFmtFunctions, std::size(kFmtFunctions));
}
