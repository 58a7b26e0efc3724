// Numbers as the level formats write them: the leading decimal number of a
// word (leading white space, optional sign, digits; a fraction and exponent
// for leadingNumber), 0 when the word starts with no digits. Out-of-range
// values never wrap or become infinite: integers saturate at 32 bits and a
// number too large for a double reads as 0.
#pragma once

#include <cstdint>
#include <string>

namespace OrvikOnline {

int32_t leadingInteger(const std::string &word);
double leadingNumber(const std::string &word);

}  // namespace OrvikOnline
