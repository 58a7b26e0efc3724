// Reading one JSON number for json_decode.
#pragma once

#include "vezudozu/runtime/vez_value.h"

// Reads the number at *cursor (which points at '-' or a digit) and moves
// the cursor past it. Grammar: an optional '-' that must be followed by a
// digit (a '-' that ends the text reads as 0); a lone '0' or digits; an
// optional '.' with digits (none allowed); an optional 'e'/'E', sign and
// digits (none allowed). The result is an integer when the value is whole
// and fits in 64 bits, else a real, correctly rounded; magnitudes beyond
// the reals' range give an infinity or a zero. False when the text breaks
// the grammar.
bool vez_JsonReadNumber(const char **cursor, const char *end, vez_Variable *out);
