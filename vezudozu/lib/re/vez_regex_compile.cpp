// Compiling a pattern into the regular-expression program.
//
// The program is built left to right. A quantifier inserts a repeat entry in
// front of the atom it applies to and appends the repeat after it; a '|'
// inserts an alternative in front of the alternative it ends and appends a
// jump that is resolved when the group (or the pattern) closes. Adjacent
// one-byte literals are merged into runs one token late, so a quantifier
// still applies to the last byte alone.
#include <cstring>

#include "vezudozu/lib/re/vez_regex.h"
#include "vezudozu/lib/re/vez_regex_internal.h"

using namespace vez_regex;

namespace {

constexpr int MAX_LEVEL = 255;

struct Level {
    uint32_t first;     // the level's first instruction
    uint32_t altStart;  // where the current alternative starts
    uint32_t lastAtom;  // where the last atom starts (program end: none)
    uint8_t group;      // capture group number, 0 when it does not capture
};

struct Compiler {
    vez_MemFunc mem;
    void *user;
    const uint8_t *pat;
    size_t length;
    vez_RegexInstr *prog = nullptr;
    uint64_t size = 0;
    uint64_t cap = 0;
    uint8_t *pool = nullptr;
    uint64_t poolSize = 0;
    uint64_t poolCap = 0;
    uint8_t flags = 0;
    uint32_t groupsOpened = 1;
    int level = 1;
    bool effectivelyEmpty = true;
    // Literal runs below this index never merge with later ones: it marks
    // the last group or alternative boundary.
    uint32_t mergeFloor = 0;
    // The repeat made by the token just before, for a lazy '?'.
    int64_t lastRepeat = -1;
    int error = 0;
    size_t errorAt = 0;
    Level levels[MAX_LEVEL + 1] = {};

    Level &cur() { return levels[level]; }
    uint32_t end() const { return static_cast<uint32_t>(size); }

    bool fail(int code, size_t at)
    {
        error = code;
        errorAt = at;
        return false;
    }

    bool append(uint32_t kind, uint32_t a, uint32_t b, uint32_t target = 0)
    {
        if (!growFor(mem, user, &prog, size, &cap, UINT64_MAX))
            return fail(VEZ_RE_ETOOBIG, 0);
        prog[size++] = vez_RegexInstr{makeOp(kind, target), a, b};
        return true;
    }

    // Inserts at `at`; resolved targets behind `at` move up with the code.
    bool insert(uint32_t at, uint32_t kind, uint32_t target)
    {
        if (!growFor(mem, user, &prog, size, &cap, UINT64_MAX))
            return fail(VEZ_RE_ETOOBIG, 0);
        std::memmove(prog + at + 1, prog + at, static_cast<size_t>(size - at) * sizeof *prog);
        ++size;
        // Only code from the insertion point on can point behind it: earlier
        // alternatives end at the start of the current one, earlier loops
        // and groups before it.
        for (uint64_t i = at + 1; i < size; ++i) {
            if (!hasTarget(kindOf(prog[i])))
                continue;
            const uint32_t t = targetOf(prog[i]);
            if (t != UNRESOLVED && t > at)
                prog[i].op = makeOp(kindOf(prog[i]), t + 1);
        }
        prog[at] = vez_RegexInstr{makeOp(kind, target), 0, 0};
        if (mergeFloor > at)
            ++mergeFloor;
        return true;
    }

    bool addPool(const uint8_t *bytes, uint64_t n, uint32_t *offset)
    {
        if (poolCap < poolSize + n) {
            uint64_t wanted = poolCap * 2;
            if (wanted < poolSize + n)
                wanted = poolSize + n;
            void *block = mem(user, pool, static_cast<size_t>(wanted));
            if (!block)
                return fail(VEZ_RE_ETOOBIG, 0);
            pool = static_cast<uint8_t *>(block);
            poolCap = wanted;
        }
        *offset = static_cast<uint32_t>(poolSize);
        if (n == 0)
            return true;
        std::memcpy(pool + poolSize, bytes, static_cast<size_t>(n));
        poolSize += n;
        return true;
    }

    // Merges the last two instructions when both are literal runs of the
    // current stretch with adjacent bytes.
    void mergeLiterals()
    {
        if (size < 2 || size - 2 < mergeFloor)
            return;
        vez_RegexInstr &x = prog[size - 2];
        const vez_RegexInstr &y = prog[size - 1];
        if (kindOf(x) != LITERAL || kindOf(y) != LITERAL || x.a + x.b != y.a)
            return;
        x.b += y.b;
        --size;
        if (cur().lastAtom > size)
            cur().lastAtom = static_cast<uint32_t>(size);
    }

    void resolveJumps(uint32_t from)
    {
        for (uint64_t i = from; i < size; ++i)
            if (kindOf(prog[i]) == JUMP && targetOf(prog[i]) == UNRESOLVED)
                prog[i].op = makeOp(JUMP, end());
    }

    // An atom: the level's last atom starts where it is emitted.
    bool atom(uint32_t kind, uint32_t a, uint32_t b)
    {
        cur().lastAtom = end();
        effectivelyEmpty = false;
        return append(kind, a, b);
    }

    bool literal(uint8_t byte)
    {
        uint32_t offset;
        return addPool(&byte, 1, &offset) && atom(LITERAL, offset, 1);
    }

    bool compile(const char *modifiers);
    bool step(size_t &i);
    bool parseClass(size_t &i);
    // Appends n bytes of (low, high) pairs to the pool, widening the class's
    // pool span [*rangesStart, *rangesEnd).
    bool addClassRanges(const uint8_t *ranges, size_t n, uint64_t *rangesStart, uint64_t *rangesEnd);
    bool addClassLetter(uint8_t letter, uint64_t *rangesStart, uint64_t *rangesEnd);
    bool quantifier(size_t &i);
    bool readNumber(size_t &i, uint32_t *out);
    bool openGroup(size_t at);
    bool closeGroup(size_t at);
    bool alternative(size_t at);
    bool finish();
};

// The ranges of a class letter (small letter), as low/high byte pairs.
const char *classLetterRanges(uint8_t letter, size_t *n)
{
    static const char digits[] = "09";
    static const char blanks[] = "\t\t  ";
    static const char spaces[] = "\t\r  ";
    static const char vertical[] = "\n\r";
    static const char word[] = "azAZ09__";
    switch (letter) {
    case 'd': *n = 2; return digits;
    case 'h': *n = 4; return blanks;
    case 's': *n = 4; return spaces;
    case 'v': *n = 2; return vertical;
    case 'w': *n = 8; return word;
    default: *n = 0; return nullptr;
    }
}

bool Compiler::compile(const char *modifiers)
{
    for (size_t m = 0; modifiers && modifiers[m]; ++m) {
        switch (modifiers[m]) {
        case 'm': flags |= VEZ_RE_MULTILINE; break;
        case 'i': flags |= VEZ_RE_IGNORECASE; break;
        case 's': flags |= VEZ_RE_DOTALL; break;
        default: return fail(VEZ_RE_EMODIFIER, m);
        }
    }
    if (length > VEZ_RE_MAX_PATTERN)
        return fail(VEZ_RE_ETOOBIG, 0);
    if (!append(OPEN, 0, 0))
        return false;
    if (length == 0)
        return fail(VEZ_RE_EEMPTY, 0);
    levels[1] = Level{end(), end(), end(), 0};
    mergeFloor = end();
    for (size_t i = 0; i < length;) {
        if (!step(i))
            return false;
    }
    return finish();
}

// Reads one token at pat[i] and moves i past it.
bool Compiler::step(size_t &i)
{
    const uint8_t c = pat[i];
    const bool isQuantifier = c == '*' || c == '+' || c == '?' || c == '{';
    if (isQuantifier)
        return quantifier(i);
    lastRepeat = -1;
    mergeLiterals();
    switch (c) {
    case '.': {
        static const uint8_t lineBreaks[] = {'\n', '\n', '\r', '\r'};
        uint32_t offset;
        const uint32_t n = (flags & VEZ_RE_DOTALL) ? 0 : 4;
        ++i;
        return addPool(lineBreaks, n, &offset) && atom(NCLASS, offset, n);
    }
    case '[':
        return parseClass(i);
    case '\\': {
        if (i + 1 >= length)
            return fail(VEZ_RE_EPARTIAL, length);
        const uint8_t e = pat[i + 1];
        i += 2;
        if (e >= '0' && e <= '9') {
            const uint32_t g = e - '0';
            if (g == 0 || g >= groupsOpened)
                return fail(VEZ_RE_EBACKREF, i);
            return atom(BACKREF, g, 0);
        }
        size_t n;
        if (const char *ranges = classLetterRanges(lowerAscii(e), &n)) {
            uint32_t offset;
            const uint32_t kind = e == lowerAscii(e) ? CLASS : NCLASS;  // capitals negate
            return addPool(reinterpret_cast<const uint8_t *>(ranges), n, &offset) &&
                   atom(kind, offset, static_cast<uint32_t>(n));
        }
        return literal(e);
    }
    case '^':
    case '$':
        effectivelyEmpty = false;
        ++i;
        if (!append(c == '^' ? BOL : EOL, 0, 0))
            return false;
        cur().lastAtom = end();  // an anchor cannot be repeated
        return true;
    case '(':
        return openGroup(i++);
    case ')':
        return closeGroup(i++);
    case '|':
        return alternative(i++);
    case ']':
    case '}':
        return fail(VEZ_RE_EUNEXPECTED, i);
    default:
        ++i;
        return literal(c);
    }
}

bool Compiler::addClassRanges(const uint8_t *ranges, size_t n, uint64_t *rangesStart, uint64_t *rangesEnd)
{
    uint32_t offset;
    if (!addPool(ranges, n, &offset))
        return false;
    if (*rangesStart == UINT64_MAX)
        *rangesStart = offset;
    *rangesEnd = offset + n;
    return true;
}

bool Compiler::addClassLetter(uint8_t letter, uint64_t *rangesStart, uint64_t *rangesEnd)
{
    size_t n;
    const char *ranges = classLetterRanges(letter, &n);
    return addClassRanges(reinterpret_cast<const uint8_t *>(ranges), n, rangesStart, rangesEnd);
}

// '[' ... ']' at pat[i]: a class of byte ranges (pairs in the pool).
bool Compiler::parseClass(size_t &i)
{
    ++i;
    bool negated = false;
    if (i < length && pat[i] == '^') {
        negated = true;
        ++i;
    }
    const size_t firstMember = i;
    uint64_t start = UINT64_MAX;  // pool offset of the first pair
    uint64_t stop = 0;            // pool offset after the last pair
    for (;;) {
        if (i >= length)
            return fail(VEZ_RE_EPARTIAL, length);
        const uint8_t c = pat[i];
        if (c == ']' && i != firstMember)
            break;
        if (c == '\\') {
            if (i + 1 >= length)
                return fail(VEZ_RE_EPARTIAL, length);
            const uint8_t e = pat[i + 1];
            i += 2;
            size_t n;
            if (classLetterRanges(e, &n)) {
                if (!addClassLetter(e, &start, &stop))
                    return false;
                continue;
            }
            const uint8_t pair[2] = {e, e};
            if (!addClassRanges(pair, 2, &start, &stop))
                return false;
            continue;
        }
        if (c == '-' && i != firstMember && i + 1 < length && pat[i + 1] != ']') {
            const uint8_t high = pat[i + 1];
            uint8_t &previousHigh = pool[stop - 1];
            if (high < previousHigh)
                return fail(VEZ_RE_ERANGE, i);
            previousHigh = high;
            i += 2;
            continue;
        }
        const uint8_t pair[2] = {c, c};
        if (!addClassRanges(pair, 2, &start, &stop))
            return false;
        ++i;
    }
    ++i;  // the closing ']'
    return atom(negated ? NCLASS : CLASS, static_cast<uint32_t>(start),
                static_cast<uint32_t>(stop - start));
}

// A decimal number at pat[i] (at least one digit is there).
bool Compiler::readNumber(size_t &i, uint32_t *out)
{
    uint64_t value = 0;
    while (i < length && pat[i] >= '0' && pat[i] <= '9') {
        value = value * 10 + (pat[i] - '0');
        if (value > 0xFFFFFFFFu)
            return fail(VEZ_RE_EDIGITS, i);
        ++i;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

bool Compiler::quantifier(size_t &i)
{
    const uint8_t c = pat[i];
    if (c == '?' && lastRepeat >= 0) {
        prog[lastRepeat].op = makeOp(LAZY, targetOf(prog[lastRepeat]));
        lastRepeat = -1;
        ++i;
        return true;
    }
    if (cur().lastAtom >= end())
        return fail(VEZ_RE_EUNEXPECTED, i);
    uint32_t min = 0;
    uint32_t max = UNLIMITED;
    if (c == '+') {
        min = 1;
    } else if (c == '?') {
        max = 1;
    } else if (c == '{') {
        ++i;
        if (i >= length)
            return fail(VEZ_RE_EPARTIAL, length);
        if (pat[i] < '0' || pat[i] > '9')
            return fail(VEZ_RE_EUNEXPECTED, i);
        if (!readNumber(i, &min))
            return false;
        if (i >= length)
            return fail(VEZ_RE_EPARTIAL, length);
        if (pat[i] == '}') {
            max = min;
        } else if (pat[i] == ',') {
            ++i;
            if (i >= length)
                return fail(VEZ_RE_EPARTIAL, length);
            if (pat[i] != '}') {
                if (pat[i] < '0' || pat[i] > '9')
                    return fail(VEZ_RE_EUNEXPECTED, i);
                if (!readNumber(i, &max))
                    return false;
                if (i >= length)
                    return fail(VEZ_RE_EPARTIAL, length);
                if (pat[i] != '}')
                    return fail(VEZ_RE_EUNEXPECTED, i);
                if (max < min)
                    return fail(VEZ_RE_ERANGE, i);
            }
        } else {
            return fail(VEZ_RE_EUNEXPECTED, i);
        }
    }
    ++i;
    const uint32_t atomStart = cur().lastAtom;
    // The entry will target the repeat, appended right after the atom.
    if (!insert(atomStart, JUMP, end() + 1))
        return false;
    prog[atomStart].a = 1;
    lastRepeat = end();
    if (!append(GREEDY, min, max, atomStart + 1))
        return false;
    cur().lastAtom = end();
    return true;
}

bool Compiler::openGroup(size_t at)
{
    if (level >= MAX_LEVEL)
        return fail(VEZ_RE_EDIGITS, at);
    cur().lastAtom = end();
    uint8_t group = 0;
    if (groupsOpened < VEZ_RE_MAX_GROUPS) {
        group = static_cast<uint8_t>(groupsOpened++);
        if (!append(OPEN, group, 0))
            return false;
    }
    ++level;
    cur() = Level{end(), end(), end(), group};
    mergeFloor = end();
    return true;
}

bool Compiler::closeGroup(size_t at)
{
    if (level == 1 || cur().altStart >= end())
        return fail(VEZ_RE_EUNEXPECTED, at);
    resolveJumps(cur().first);
    const uint8_t group = cur().group;
    --level;
    if (group && !append(CLOSE, group, 0))
        return false;
    mergeFloor = end();
    return true;
}

bool Compiler::alternative(size_t at)
{
    if (cur().altStart >= end())
        return fail(VEZ_RE_EUNEXPECTED, at);
    if (!append(JUMP, 0, 0, UNRESOLVED))
        return false;
    // After the insertion the jump sits at end() - 1: the next alternative
    // starts right after it.
    if (!insert(cur().altStart, ALT, end() + 1))
        return false;
    cur().altStart = end();
    cur().lastAtom = end();
    mergeFloor = end();
    return true;
}

bool Compiler::finish()
{
    if (effectivelyEmpty)
        return fail(VEZ_RE_EEMPTY, 0);
    if (cur().altStart >= end())
        return fail(VEZ_RE_EPARTIAL, length);
    mergeLiterals();
    // Groups left open are accepted; every jump still unresolved (also those
    // of outer levels, as in "a|(b") ends at the close of group 0.
    resolveJumps(0);
    return append(CLOSE, 0, 0) && append(END, 0, 0);
}

} // namespace

vez_Regex *vez_CompileRegex(const char *pattern, size_t length, const char *modifiers, int32_t *error,
                            vez_MemFunc memFunc, void *userData)
{
    if (!memFunc)
        memFunc = vez_DefaultMemFunc;
    Compiler cc;
    cc.mem = memFunc;
    cc.user = userData;
    cc.pat = reinterpret_cast<const uint8_t *>(pattern);
    cc.length = pattern ? length : 0;
    vez_Regex *rx = nullptr;
    if (cc.compile(modifiers)) {
        rx = static_cast<vez_Regex *>(memFunc(userData, nullptr, sizeof(vez_Regex)));
        if (!rx)
            cc.fail(VEZ_RE_ETOOBIG, 0);
    }
    if (!rx) {
        if (cc.prog)
            memFunc(userData, cc.prog, 0);
        if (cc.pool)
            memFunc(userData, cc.pool, 0);
        if (error) {
            error[0] = cc.error;
            error[1] = static_cast<int32_t>(cc.errorAt);
        }
        return nullptr;
    }
    std::memset(rx, 0, sizeof *rx);
    rx->memFunc = memFunc;
    rx->userData = userData;
    rx->program = cc.prog;
    rx->programLength = static_cast<uint32_t>(cc.size);
    rx->pool = cc.pool;
    rx->flags = cc.flags;
    rx->groupCount = static_cast<uint8_t>(cc.groupsOpened);
    rx->firstByte = -1;
    if (rx->programLength > 1 && kindOf(rx->program[1]) == LITERAL)
        rx->firstByte = rx->pool[rx->program[1].a];
    for (vez_RegexCapture &c : rx->captures)
        c = vez_RegexCapture{VEZ_RE_UNSET, VEZ_RE_UNSET};
    rx->stepsLeft = VEZ_RE_DEFAULT_STEPS;
    rx->maxChoices = VEZ_RE_DEFAULT_MAX_CHOICES;
    rx->maxUndo = VEZ_RE_DEFAULT_MAX_UNDO;
    rx->maxOutput = VEZ_RE_DEFAULT_MAX_OUTPUT;
    if (error) {
        error[0] = 0;
        error[1] = 0;
    }
    return rx;
}

void vez_FreeRegex(vez_Regex *rx)
{
    if (!rx)
        return;
    vez_MemFunc mem = rx->memFunc;
    void *user = rx->userData;
    void *blocks[] = {rx->program, rx->pool, rx->stack, rx->counts, rx->undo};
    for (void *block : blocks)
        if (block)
            mem(user, block, 0);
    mem(user, rx, 0);
}
