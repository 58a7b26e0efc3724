// The engine's one parser of numeric text (tokenizer, conversions,
// libraries, VEZON reader).
#pragma once

#include <cstdint>

// Parses the number at *cursor in [*cursor, end): 0 none (cursor kept),
// 1 integer in *intOut, 2 real in *realOut; the cursor moves past the number.
int vez_ParseNumber(const char **cursor, const char *end, int64_t *intOut, double *realOut);
// The real-number part: 0 or 2.
int vez_ParseRealNumber(const char **cursor, const char *end, double *realOut);

// The value of a hexadecimal digit (either case), -1 for any other byte.
int vez_HexDigitValue(char c);
// A real truncated toward zero; NaN gives 0 and out-of-range reals saturate
// (a plain cast would be undefined).
int64_t vez_RealToInt(double r);

// Leading number of the text (0 when none); trailing text is ignored.
int64_t vez_StringToInt(const char *bytes, uint64_t length);
double vez_StringToReal(const char *bytes, uint64_t length);
