// The script library "re": regular expressions for scripts through
// re_match, re_match_all and re_replace, and the constants that choose what
// a match returns. Every call compiles its pattern argument anew (a
// delimiter byte, the pattern, the delimiter again, then modifier letters,
// as in "/ab+c/i"), uses it once and frees it.
#pragma once

#include "vezudozu/runtime/vez_value.h"

// What a match returns (bits of the flags argument).
enum {
    VEZ_RE_RETURN_CAPTURED = 1,  // the text of each group
    VEZ_RE_RETURN_OFFSETS = 2,   // the start and end offsets of each group
    VEZ_RE_RETURN_BOTH = 3,
};

// re_match(str, pattern, flags = 0, offset = 0)
int vez_re_match(vez_Context *C);
// re_match_all(str, pattern, flags = 0, offset = 0)
int vez_re_match_all(vez_Context *C);
// re_replace(str, pattern, replacement)
int vez_re_replace(vez_Context *C);

// Publishes RE_RETURN_CAPTURED, RE_RETURN_OFFSETS and RE_RETURN_BOTH and the
// three functions as globals, each function also as a symbol of its name.
void vez_LoadReLibrary(vez_Context *C);
