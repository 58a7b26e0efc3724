// The engine's one parser of numeric text (tokenizer, conversions,
// libraries, VEZON reader).
#pragma once

#include <cstdint>

// Parses the number at *cursor in [*cursor, end): 0 none (cursor kept),
// 1 integer in *intOut, 2 real in *realOut; the cursor moves past the number.
int vez_ParseNumber(const char **cursor, const char *end, int64_t *intOut, double *realOut);
// The real-number part: 0 or 2. The exponent counts only with an explicit
// sign: "1e5" reads as 1 with the cursor after the 'e'.
int vez_ParseRealNumber(const char **cursor, const char *end, double *realOut);

// The parts of a decimal real as its text gives them (digits only; any part
// may be empty, the whole part not when the others are).
struct vez_DecimalText {
    bool negative;
    const char *whole;
    const char *wholeEnd;
    const char *fraction;
    const char *fractionEnd;
    bool exponentNegative;
    const char *exponent;
    const char *exponentEnd;
};
// The one converter of decimal text to a real, for every reader of the
// language (literals, conversions, JSON, the fmt readers): the nearest
// double (ties to even), whatever the process locale; magnitudes beyond
// the reals' range give an infinity or a zero of the text's sign.
double vez_DecimalToReal(const vez_DecimalText &text);

// The value of a hexadecimal digit (either case), -1 for any other byte.
int vez_HexDigitValue(char c);
// A real truncated toward zero; NaN gives 0 and out-of-range reals saturate
// (a plain cast would be undefined).
int64_t vez_RealToInt(double r);

// Leading number of the text (0 when none); trailing text is ignored.
int64_t vez_StringToInt(const char *bytes, uint64_t length);
double vez_StringToReal(const char *bytes, uint64_t length);
