// The script library "string": byte-string cutting, searching, building,
// replacing, comparing, splitting and joining, ASCII case, UTF-8 decoding
// and encoding, a UTF-8 character iterator type (`utf8_iterator`) and
// text formatting by numbered items.
//
// Offsets and lengths are bytes, except in the functions named "utf8",
// which count UTF-8 characters. Results never exceed the script string
// limit of 2147483647 bytes: a function that would build a longer string
// warns and returns nothing.
#pragma once

#include "vezudozu/runtime/vez_value.h"

// Flags of string_cut, string_part and string_utf8_length.
enum {
    VEZ_STRING_NO_REV_INDEX = 1,   // negative indices are an error
    VEZ_STRING_STRICT_RANGES = 2,  // a range that leaves the string is an error
};
// Flags of string_pad.
enum {
    VEZ_STRING_PAD_LEFT = 1,
    VEZ_STRING_PAD_RIGHT = 2,
};
// Flags of string_trim.
enum {
    VEZ_STRING_TRIM_LEFT = 1,
    VEZ_STRING_TRIM_RIGHT = 2,
};

// Sets the six STRING_* constants, then the 23 functions, as globals of
// the context, each function also as a symbol under its own name, and
// registers string_utf8_iterator as the creation function of serialized
// `utf8_iterator` objects.
void vez_LoadStringLibrary(vez_Context *C);

// Sub-strings and search.
int string_cut(vez_Context *C);
int string_part(vez_Context *C);
int string_find(vez_Context *C);
int string_find_rev(vez_Context *C);
int string_count(vez_Context *C);
int string_compare(vez_Context *C);

// Building strings.
int string_reverse(vez_Context *C);
int string_repeat(vez_Context *C);
int string_pad(vez_Context *C);
int string_trim(vez_Context *C);
int string_toupper(vez_Context *C);
int string_tolower(vez_Context *C);

// Replacing.
int string_replace(vez_Context *C);
int string_translate(vez_Context *C);

// Splitting and joining.
int string_implode(vez_Context *C);
int string_explode(vez_Context *C);
int string_frombytes(vez_Context *C);

// UTF-8.
int string_utf8_decode(vez_Context *C);
int string_utf8_encode(vez_Context *C);
int string_utf8_offset(vez_Context *C);
int string_utf8_length(vez_Context *C);
int string_utf8_iterator(vez_Context *C);

// Formatting.
int string_format(vez_Context *C);

// The `utf8_iterator` object type.
extern const vez_ObjInterface vez_Utf8IteratorInterface;
