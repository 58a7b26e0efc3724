// The script library "fmt": binary packing and unpacking by a format
// string, base64, character classes and numeric escapes, text formatting
// by items, and buffered text streams (`fmtstream`) fed by a script
// function, a string or an open file.
#pragma once

#include "vezudozu/runtime/vez_value.h"

// Number bases of fmt_custom_encode.
enum {
    VEZ_FMT_NUMBER_BINARY = 1,
    VEZ_FMT_NUMBER_OCTAL = 2,
    VEZ_FMT_NUMBER_DECIMAL = 3,
    VEZ_FMT_NUMBER_HEX = 4,
    VEZ_FMT_NUMBER_HEX_UC = 5,
    VEZ_FMT_NUMBER_HEX_LC = 6,
};

// The 6-bit value of a character of the RFC 4648 base64 alphabet ("A" to
// "Z", "a" to "z", "0" to "9", "+", "/"), or -1 for any other character.
// The engine's text level reader decodes its tile data with it too.
int vez_Base64Digit(unsigned char c);

// Registers the six FMT_NUMBER_* constants and the twelve functions as
// globals and symbols of the context.
void vez_LoadFmtLibrary(vez_Context *C);

// The library's native functions.
int fmt_pack(vez_Context *C);
int fmt_pack_count(vez_Context *C);
int fmt_unpack(vez_Context *C);
int fmt_pack_size(vez_Context *C);
int fmt_base64_encode(vez_Context *C);
int fmt_base64_decode(vez_Context *C);
int fmt_custom_encode(vez_Context *C);
int fmt_text(vez_Context *C);
int fmt_parser(vez_Context *C);
int fmt_string_parser(vez_Context *C);
int fmt_file_parser(vez_Context *C);
int fmt_charcc(vez_Context *C);

// The stream type and the two reader types that feed streams.
extern const vez_ObjInterface vez_FmtStreamInterface;
extern const vez_ObjInterface vez_FmtStringReaderInterface;
extern const vez_ObjInterface vez_FmtFileReaderInterface;
