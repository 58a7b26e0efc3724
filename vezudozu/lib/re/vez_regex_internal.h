// Instruction kinds and small helpers shared by the regular-expression
// compiler, matcher and replacer.
#pragma once

#include <cstdint>

#include "vezudozu/lib/re/vez_regex.h"

namespace vez_regex {

enum Kind : uint32_t {
    END = 0,         // match found
    CLASS = 1,       // a = pool offset of range pairs, b = their byte length
    NCLASS = 2,      // negated class
    LITERAL = 3,     // a = pool offset, b = length
    BACKREF = 4,     // a = group
    BOL = 5,         // '^'
    EOL = 6,         // '$'
    GREEDY = 7,      // a = min, b = max (UNLIMITED), target = atom start
    LAZY = 8,        // as GREEDY
    JUMP = 9,        // a = 1: repeat entry (starts a loop count); a = 0: jump
    ALT = 10,        // target = the next alternative
    OPEN = 11,       // a = group
    CLOSE = 12,      // a = group
};

constexpr uint32_t UNRESOLVED = 0x0FFFFFFFu;
constexpr uint32_t UNLIMITED = 0xFFFFFFFFu;

inline uint32_t kindOf(const vez_RegexInstr &i)
{
    return i.op & 0xFu;
}
inline uint32_t targetOf(const vez_RegexInstr &i)
{
    return i.op >> 4;
}
inline uint32_t makeOp(uint32_t kind, uint32_t target)
{
    return kind | (target << 4);
}
inline bool hasTarget(uint32_t kind)
{
    return kind == GREEDY || kind == LAZY || kind == JUMP || kind == ALT;
}

inline uint8_t lowerAscii(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}
// The other-case letter of an ASCII letter, else the byte itself.
inline uint8_t otherCase(uint8_t c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(c + 32);
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(c - 32);
    return c;
}

// Takes `steps` from the record's work budget: false (and gaveUp set) when
// the budget cannot cover them.
inline bool spendSteps(vez_Regex *rx, uint64_t steps)
{
    if (rx->stepsLeft < steps) {
        rx->stepsLeft = 0;
        rx->gaveUp = VEZ_RE_GAVE_UP_STEPS;
        return false;
    }
    rx->stepsLeft -= steps;
    return true;
}

// Grows a block of `count` used items to hold one more: twice the capacity
// plus 16, never past `limit` items. False when the limit is reached or the
// memory function fails (the block is then unchanged).
template <typename T>
bool growFor(vez_MemFunc mem, void *user, T **items, uint64_t count, uint64_t *capacity, uint64_t limit)
{
    if (count < *capacity)
        return true;
    if (count >= limit)
        return false;
    uint64_t wanted = *capacity * 2 + 16;
    if (wanted > limit)
        wanted = limit;
    void *block = mem(user, *items, static_cast<size_t>(wanted * sizeof(T)));
    if (!block)
        return false;
    *items = static_cast<T *>(block);
    *capacity = wanted;
    return true;
}

} // namespace vez_regex
