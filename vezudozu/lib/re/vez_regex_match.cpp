// Searching with a compiled regular expression.
//
// The matcher runs one path at a time (a position and an instruction) and
// keeps a choice point for every decision it may have to take back: the
// next alternative, leaving a greedy loop, one more round of a lazy loop.
// Captures and the stack of loop counts are changed through an undo log,
// so returning to a choice point restores exactly the state it saw. A loop
// round that consumed nothing ends the loop once its minimum is reached,
// which keeps patterns such as (a*)* from repeating forever.
#include <cstring>

#include "vezudozu/lib/re/vez_regex.h"
#include "vezudozu/lib/re/vez_regex_internal.h"

using namespace vez_regex;

namespace {

enum UndoKind : uint32_t {
    UNDO_START = 0,     // v1 = group, v2 = old start
    UNDO_END = 1,       // v1 = group, v2 = old end
    UNDO_LOOP_PUSH = 2, // drop the loop pushed
    UNDO_LOOP_SET = 3,  // v1, v2 = the top loop's old count and round start
    UNDO_LOOP_POP = 4,  // v1, v2 = the loop popped, to push back
};

enum Outcome { NO_MATCH = 0, MATCH = 1, GAVE_UP = -1 };

struct Matcher {
    vez_Regex *rx;
    const uint8_t *s;
    uint32_t n;

    bool giveUp(int why)
    {
        rx->gaveUp = why;
        return false;
    }

    bool spend(uint64_t steps) { return spendSteps(rx, steps); }

    // Nothing needs undoing while no choice point could return to it.
    bool log(uint32_t what, uint32_t v1, uint32_t v2)
    {
        if (rx->stackCount == 0)
            return true;
        if (!growFor(rx->memFunc, rx->userData, &rx->undo, rx->undoCount, &rx->undoCapacity, rx->maxUndo))
            return giveUp(rx->undoCount >= rx->maxUndo ? VEZ_RE_GAVE_UP_STACK : VEZ_RE_GAVE_UP_MEMORY);
        rx->undo[rx->undoCount++] = vez_RegexUndo{what, v1, v2};
        return true;
    }

    bool choice(uint32_t pos, uint32_t instr, uint32_t count)
    {
        if (!growFor(rx->memFunc, rx->userData, &rx->stack, rx->stackCount, &rx->stackCapacity, rx->maxChoices))
            return giveUp(rx->stackCount >= rx->maxChoices ? VEZ_RE_GAVE_UP_STACK : VEZ_RE_GAVE_UP_MEMORY);
        rx->stack[rx->stackCount++] = vez_RegexChoice{pos, instr, count, static_cast<uint32_t>(rx->undoCount)};
        return true;
    }

    bool setCapture(uint32_t group, bool isEnd, uint32_t pos)
    {
        uint32_t &slot = isEnd ? rx->captures[group].end : rx->captures[group].start;
        if (!log(isEnd ? UNDO_END : UNDO_START, group, slot))
            return false;
        slot = pos;
        return true;
    }

    bool pushLoop(uint32_t pos)
    {
        if (!growFor(rx->memFunc, rx->userData, &rx->counts, rx->countCount, &rx->countCapacity, rx->maxUndo))
            return giveUp(rx->countCount >= rx->maxUndo ? VEZ_RE_GAVE_UP_STACK : VEZ_RE_GAVE_UP_MEMORY);
        if (!log(UNDO_LOOP_PUSH, 0, 0))
            return false;
        rx->counts[rx->countCount++] = vez_RegexLoop{0, pos};
        return true;
    }

    bool setLoop(uint32_t count, uint32_t pos)
    {
        vez_RegexLoop &top = rx->counts[rx->countCount - 1];
        if (!log(UNDO_LOOP_SET, top.count, top.roundStart))
            return false;
        top = vez_RegexLoop{count, pos};
        return true;
    }

    bool popLoop()
    {
        const vez_RegexLoop top = rx->counts[rx->countCount - 1];
        if (!log(UNDO_LOOP_POP, top.count, top.roundStart))
            return false;
        --rx->countCount;
        return true;
    }

    void undoTo(uint64_t mark)
    {
        while (rx->undoCount > mark) {
            const vez_RegexUndo u = rx->undo[--rx->undoCount];
            switch (u.what) {
            case UNDO_START: rx->captures[u.v1].start = u.v2; break;
            case UNDO_END: rx->captures[u.v1].end = u.v2; break;
            case UNDO_LOOP_PUSH: --rx->countCount; break;
            case UNDO_LOOP_SET: rx->counts[rx->countCount - 1] = vez_RegexLoop{u.v1, u.v2}; break;
            default: rx->counts[rx->countCount++] = vez_RegexLoop{u.v1, u.v2}; break;
            }
        }
    }

    bool sameBytes(uint32_t at, const uint8_t *bytes, uint32_t len) const
    {
        if (len > n - at)
            return false;
        if (!(rx->flags & VEZ_RE_IGNORECASE))
            return std::memcmp(s + at, bytes, len) == 0;
        for (uint32_t k = 0; k < len; ++k)
            if (lowerAscii(s[at + k]) != lowerAscii(bytes[k]))
                return false;
        return true;
    }

    bool inClass(const vez_RegexInstr &in, uint8_t c) const
    {
        const uint8_t *r = rx->pool + in.a;
        const uint8_t other = (rx->flags & VEZ_RE_IGNORECASE) ? otherCase(c) : c;
        for (uint32_t k = 0; k + 1 < in.b; k += 2)
            if ((c >= r[k] && c <= r[k + 1]) || (other >= r[k] && other <= r[k + 1]))
                return true;
        return false;
    }

    bool isLineBreak(uint32_t pos) const { return pos < n && (s[pos] == '\n' || s[pos] == '\r'); }

    // One instruction on the current path: false when the path fails (or
    // the search gives up, see rx->gaveUp).
    bool run(uint32_t &pos, uint32_t &pc);
    // Returns to the newest choice point: false when none is left.
    bool backtrack(uint32_t &pos, uint32_t &pc);
    Outcome matchAt(uint32_t start);
};

bool Matcher::run(uint32_t &pos, uint32_t &pc)
{
    const vez_RegexInstr &in = rx->program[pc];
    const uint32_t kind = kindOf(in);
    if (hasTarget(kind) && targetOf(in) >= rx->programLength)
        return false;  // never follow a jump out of the program
    switch (kind) {
    case CLASS:
    case NCLASS:
        // Long tests (big classes, long runs) count as work of their own.
        if (!spend(in.b / 32) || pos >= n || inClass(in, s[pos]) != (kind == CLASS))
            return false;
        ++pos;
        ++pc;
        return true;
    case LITERAL:
        if (!spend(in.b / 16) || !sameBytes(pos, rx->pool + in.a, in.b))
            return false;
        pos += in.b;
        ++pc;
        return true;
    case BACKREF: {
        const vez_RegexCapture c = rx->captures[in.a];
        if (c.start == VEZ_RE_UNSET || c.end == VEZ_RE_UNSET || c.start > c.end || c.end > n)
            return false;
        const uint32_t len = c.end - c.start;
        if (!spend(len / 16) || !sameBytes(pos, s + c.start, len))
            return false;
        pos += len;
        ++pc;
        return true;
    }
    case BOL:
        if ((rx->flags & VEZ_RE_MULTILINE) && isLineBreak(pos))
            pos += (s[pos] == '\r' && pos + 1 < n && s[pos + 1] == '\n') ? 2 : 1;
        else if (pos != 0)
            return false;
        ++pc;
        return true;
    case EOL:
        if (pos != n && !((rx->flags & VEZ_RE_MULTILINE) && isLineBreak(pos)))
            return false;
        ++pc;
        return true;
    case JUMP:
        if (in.a && !pushLoop(pos))
            return false;
        pc = targetOf(in);
        return true;
    case ALT:
        if (!choice(pos, pc, 0))
            return false;
        ++pc;
        return true;
    case OPEN:
    case CLOSE:
        if (!setCapture(in.a, kind == CLOSE, pos))
            return false;
        ++pc;
        return true;
    case GREEDY:
    case LAZY: {
        if (rx->countCount == 0)
            return false;
        const vez_RegexLoop loop = rx->counts[rx->countCount - 1];
        const uint32_t min = in.a, max = in.b;
        const bool emptyRound = loop.count > 0 && pos == loop.roundStart;
        const bool mayLeave = loop.count >= min;
        if (loop.count == max || (emptyRound && mayLeave)) {
            ++pc;
            return popLoop();
        }
        if (kind == GREEDY || !mayLeave) {
            // Another round first; a greedy loop may still leave later.
            if (kind == GREEDY && mayLeave && !choice(pos, pc, loop.count))
                return false;
            pc = targetOf(in);
            return setLoop(loop.count + 1, pos);
        }
        // Lazy: leave first; another round later.
        if (!choice(pos, pc, loop.count))
            return false;
        ++pc;
        return popLoop();
    }
    default:
        return false;
    }
}

bool Matcher::backtrack(uint32_t &pos, uint32_t &pc)
{
    while (rx->stackCount > 0) {
        if (!spend(1))
            return false;
        const vez_RegexChoice c = rx->stack[--rx->stackCount];
        undoTo(c.undo);
        pos = c.pos;
        const vez_RegexInstr &in = rx->program[c.instr];
        switch (kindOf(in)) {
        case ALT:
            pc = targetOf(in);
            return true;
        case GREEDY:
            pc = c.instr + 1;
            if (popLoop())
                return true;
            break;
        case LAZY:
            pc = targetOf(in);
            if (setLoop(c.count + 1, pos))
                return true;
            break;
        default:
            break;
        }
        if (rx->gaveUp)
            return false;
    }
    return false;
}

Outcome Matcher::matchAt(uint32_t start)
{
    rx->stackCount = rx->countCount = rx->undoCount = 0;
    for (vez_RegexCapture &c : rx->captures)
        c = vez_RegexCapture{VEZ_RE_UNSET, VEZ_RE_UNSET};
    uint32_t pos = start;
    uint32_t pc = 0;
    for (;;) {
        if (!spend(1))
            return GAVE_UP;
        if (kindOf(rx->program[pc]) == END)
            return MATCH;
        if (run(pos, pc))
            continue;
        if (rx->gaveUp)
            return GAVE_UP;
        if (!backtrack(pos, pc))
            return rx->gaveUp ? GAVE_UP : NO_MATCH;
    }
}

void clearCaptures(vez_Regex *rx)
{
    for (vez_RegexCapture &c : rx->captures)
        c = vez_RegexCapture{VEZ_RE_UNSET, VEZ_RE_UNSET};
}

} // namespace

int vez_MatchRegex(vez_Regex *rx, const char *subject, size_t length, size_t offset)
{
    if (offset > length)
        return 0;
    rx->subject = subject;
    clearCaptures(rx);
    if (rx->gaveUp)
        return 0;
    if (length >= VEZ_RE_UNSET) {
        rx->gaveUp = VEZ_RE_GAVE_UP_SUBJECT;
        return 0;
    }
    Matcher m{rx, reinterpret_cast<const uint8_t *>(subject), static_cast<uint32_t>(length)};
    const bool foldFirst = (rx->flags & VEZ_RE_IGNORECASE) != 0;
    const uint8_t first = static_cast<uint8_t>(rx->firstByte);
    for (size_t start = offset; start < length; ++start) {
        if (rx->firstByte >= 0) {
            // Only positions holding the pattern's first byte can match.
            if (!foldFirst) {
                const void *hit = std::memchr(m.s + start, first, length - start);
                if (!hit)
                    break;
                start = static_cast<size_t>(static_cast<const uint8_t *>(hit) - m.s);
            } else if (lowerAscii(m.s[start]) != lowerAscii(first)) {
                continue;
            }
        }
        switch (m.matchAt(static_cast<uint32_t>(start))) {
        case MATCH:
            return 1;
        case GAVE_UP:
            clearCaptures(rx);
            return 0;
        case NO_MATCH:
            break;
        }
    }
    clearCaptures(rx);
    return 0;
}
