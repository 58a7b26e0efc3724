// Helpers for the regular-expression engine tests: compile and search with
// the default memory function, and show a match as text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vezudozu/lib/re/vez_regex.h"

namespace regex_test {

// Owns a compiled expression for one test.
struct Compiled {
    vez_Regex *rx = nullptr;
    int32_t error[2] = {0, 0};

    Compiled(const std::string &pattern, const char *modifiers = "")
    {
        rx = vez_CompileRegex(pattern.data(), pattern.size(), modifiers, error, nullptr, nullptr);
    }
    ~Compiled() { vez_FreeRegex(rx); }
    Compiled(const Compiled &) = delete;
    Compiled &operator=(const Compiled &) = delete;
};

// Every group of the last search as "start-end", "-" when unset, joined by
// commas; "none" without a match.
inline std::string captures(const vez_Regex *rx, bool matched)
{
    if (!matched)
        return "none";
    std::string out;
    for (int g = 0; g < rx->groupCount; ++g) {
        const vez_RegexCapture c = rx->captures[g];
        if (g)
            out += ",";
        if (c.start == VEZ_RE_UNSET || c.end == VEZ_RE_UNSET)
            out += "-";
        else
            out += std::to_string(c.start) + "-" + std::to_string(c.end);
    }
    return out;
}

// Compiles and searches once: the captures as text, or "error C at O" when
// the pattern does not compile.
inline std::string search(const std::string &pattern, const char *modifiers, const std::string &subject,
                          size_t offset = 0)
{
    Compiled c(pattern, modifiers);
    if (!c.rx)
        return "error " + std::to_string(c.error[0]) + " at " + std::to_string(c.error[1]);
    const int found = vez_MatchRegex(c.rx, subject.data(), subject.size(), offset);
    return captures(c.rx, found == 1);
}

} // namespace regex_test
