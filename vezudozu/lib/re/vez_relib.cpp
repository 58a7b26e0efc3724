// The script library "re" over the regular-expression engine.
#include "vezudozu/lib/re/vez_relib.h"

#include <cstring>
#include <iterator>

#include "vezudozu/lib/re/vez_regex.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"

namespace {

// The engine's accounted allocator as the regex engine's memory function.
void *engineMemory(void *shared, void *block, size_t size)
{
    return vez_EngineRealloc(static_cast<vez_SharedState *>(shared), block, size);
}

const char *compileErrorText(int code)
{
    switch (code) {
    case VEZ_RE_EMODIFIER: return "invalid modifier";
    case VEZ_RE_EPARTIAL: return "partial (sub-)expression";
    case VEZ_RE_EUNEXPECTED: return "unexpected character";
    case VEZ_RE_ERANGE: return "invalid range (min > max)";
    case VEZ_RE_EDIGITS: return "too many digits";
    case VEZ_RE_EEMPTY: return "expression is effectively empty";
    case VEZ_RE_EBACKREF: return "the specified backreference cannot be used here";
    case VEZ_RE_ETOOBIG: return "expression is too large";
    default: return "unknown error";
    }
}

// Reports why a search gave up; always 0 (no value returned).
int reportGaveUp(vez_Context *C, int why)
{
    switch (why) {
    case VEZ_RE_GAVE_UP_STEPS:
        return vez_Msg(C, VEZ_WARNING, "matching took too many steps and was abandoned");
    case VEZ_RE_GAVE_UP_STACK:
        return vez_Msg(C, VEZ_WARNING, "matching needed too much backtracking and was abandoned");
    case VEZ_RE_GAVE_UP_SUBJECT:
        return vez_Msg(C, VEZ_WARNING, "the subject is too long to search");
    case VEZ_RE_GAVE_UP_OUTPUT:
        return vez_Msg(C, VEZ_WARNING, "generated more string data than allowed to store");
    default:
        return vez_Msg(C, VEZ_WARNING, "out of memory while matching");
    }
}

void pushValue(vez_Context *C, vez_Variable v)
{
    vez_PushVariable(C, &v);
}

// Gathers the top `count` items into an array that takes their place.
void gatherArray(vez_Context *C, int32_t count)
{
    vez_Variable array;
    if (!vez_CreateArray(C, &array, count))
        return;
    vez_PushVariable(C, &array);
    vez_ReleaseValue(C, &array);
}

// A negative offset counts from the end; false after a warning when it
// still lies outside the subject.
bool resolveOffset(vez_Context *C, int length, int32_t *offset)
{
    int64_t at = *offset;
    if (at < 0)
        at += length;
    if (at < 0 || at > length) {
        vez_Msg(C, VEZ_WARNING, "offset out of bounds");
        return false;
    }
    *offset = static_cast<int32_t>(at);
    return true;
}

// Splits a pattern argument at its delimiters and compiles it: the
// compiled pattern, or null after a warning.
vez_Regex *re_parse_pattern(vez_Context *C, const char *arg, int length)
{
    if (length <= 0) {
        vez_Msg(C, VEZ_WARNING, "argument 2 (pattern) is empty");
        return nullptr;
    }
    const void *close = std::memchr(arg + 1, arg[0], static_cast<size_t>(length - 1));
    if (!close) {
        vez_Msg(C, VEZ_WARNING, "unmatched pattern/modifier separator defined at character 0");
        return nullptr;
    }
    const char *closing = static_cast<const char *>(close);
    // The modifiers run to the end of the string (script strings end in NUL).
    int32_t error[2] = {0, 0};
    vez_Regex *rx = vez_CompileRegex(arg + 1, static_cast<size_t>(closing - (arg + 1)), closing + 1, error,
                                     engineMemory, C->shared);
    if (!rx)
        vez_Msg(C, VEZ_WARNING, "failed to parse the pattern - %s at character %d", compileErrorText(error[0]),
                error[1]);
    return rx;
}

bool groupIsSet(const vez_RegexCapture &c, uint32_t length)
{
    return c.start != VEZ_RE_UNSET && c.end != VEZ_RE_UNSET && c.start <= c.end && c.end <= length;
}

// One search from offset: 0 without a match; 1 with one, its match result
// pushed when flags ask for one.
int re_push_match(vez_Context *C, vez_Regex *rx, const char *subject, int length, int32_t offset, int flags)
{
    if (!vez_MatchRegex(rx, subject, static_cast<size_t>(length), static_cast<size_t>(offset)))
        return 0;
    if (!flags)
        return 1;
    for (int g = 0; g < rx->groupCount; ++g) {
        const vez_RegexCapture c = rx->captures[g];
        if (!groupIsSet(c, static_cast<uint32_t>(length))) {
            vez_PushNulls(C, 1);
            continue;
        }
        if (flags & VEZ_RE_RETURN_CAPTURED)
            vez_PushBytes(C, subject + c.start, static_cast<int>(c.end - c.start));
        if (flags & VEZ_RE_RETURN_OFFSETS) {
            pushValue(C, vez_MakeInt(c.start));
            pushValue(C, vez_MakeInt(c.end));
            gatherArray(C, (flags & VEZ_RE_RETURN_CAPTURED) ? 3 : 2);
        }
    }
    gatherArray(C, rx->groupCount);
    return 1;
}

// The arguments shared by re_match and re_match_all ("mm|il").
struct SearchArgs {
    char *subject = nullptr;
    int length = 0;
    char *pattern = nullptr;
    int patternLength = 0;
    int64_t flags = 0;
    int32_t offset = 0;
};

bool loadSearchArgs(vez_Context *C, SearchArgs *a)
{
    return vez_LoadArgs(C, "mm|il", &a->subject, &a->length, &a->pattern, &a->patternLength, &a->flags,
                        &a->offset) &&
           resolveOffset(C, a->length, &a->offset);
}

const vez_FunctionDef reFunctions[] = {
    {"re_match", vez_re_match},
    {"re_match_all", vez_re_match_all},
    {"re_replace", vez_re_replace},
};

const vez_ConstantDef reConstants[] = {
    {"RE_RETURN_CAPTURED", VEZ_RE_RETURN_CAPTURED},
    {"RE_RETURN_OFFSETS", VEZ_RE_RETURN_OFFSETS},
    {"RE_RETURN_BOTH", VEZ_RE_RETURN_BOTH},
};

} // namespace

int vez_re_match(vez_Context *C)
{
    vez_SetFuncName(C, "re_match");
    SearchArgs a;
    if (!loadSearchArgs(C, &a))
        return 0;
    vez_Regex *rx = re_parse_pattern(C, a.pattern, a.patternLength);
    if (!rx)
        return 0;
    const int flags = static_cast<int>(a.flags & VEZ_RE_RETURN_BOTH);
    const int found = re_push_match(C, rx, a.subject, a.length, a.offset, flags);
    const int gaveUp = rx->gaveUp;
    vez_FreeRegex(rx);
    if (gaveUp)
        return reportGaveUp(C, gaveUp);
    if (!found || !flags)
        pushValue(C, vez_MakeBool(found != 0));
    return 1;
}

int vez_re_match_all(vez_Context *C)
{
    vez_SetFuncName(C, "re_match_all");
    SearchArgs a;
    if (!loadSearchArgs(C, &a))
        return 0;
    vez_Regex *rx = re_parse_pattern(C, a.pattern, a.patternLength);
    if (!rx)
        return 0;
    const int flags = static_cast<int>(a.flags & VEZ_RE_RETURN_BOTH);
    // Results are appended to the array as they come, so the stack stays
    // small however many matches there are.
    if (flags)
        gatherArray(C, 0);
    int64_t count = 0;
    int32_t cursor = a.offset;
    while (re_push_match(C, rx, a.subject, a.length, cursor, flags)) {
        ++count;
        if (flags) {
            vez_Variable results = vez_PeekStackItem(C, -2);
            vez_ArrayPush(C, &results, 1);
        }
        const vez_RegexCapture whole = rx->captures[0];
        // Go on after the match, or one byte later after an empty one (the
        // engine never starts at the end, so this stops there).
        const int64_t next = whole.end == whole.start ? int64_t{whole.end} + 1 : int64_t{whole.end};
        if (next > a.length)
            break;
        cursor = static_cast<int32_t>(next);
    }
    const int gaveUp = rx->gaveUp;
    vez_FreeRegex(rx);
    if (gaveUp) {
        if (flags)
            vez_Pop(C, 1);
        return reportGaveUp(C, gaveUp);
    }
    if (!flags)
        pushValue(C, vez_MakeInt(count));
    return 1;
}

int vez_re_replace(vez_Context *C)
{
    vez_SetFuncName(C, "re_replace");
    char *subject = nullptr, *pattern = nullptr, *replacement = nullptr;
    int length = 0, patternLength = 0, replacementLength = 0;
    if (!vez_LoadArgs(C, "mmm", &subject, &length, &pattern, &patternLength, &replacement, &replacementLength))
        return 0;
    vez_Regex *rx = re_parse_pattern(C, pattern, patternLength);
    if (!rx)
        return 0;
    size_t outLength = 0;
    char *out = vez_ReplaceRegex(rx, subject, static_cast<size_t>(length), replacement,
                                 static_cast<size_t>(replacementLength), &outLength);
    const int gaveUp = rx->gaveUp;
    if (out) {
        vez_PushBytes(C, out, static_cast<int>(outLength));
        rx->memFunc(rx->userData, out, 0);
    }
    vez_FreeRegex(rx);
    if (!out)
        return reportGaveUp(C, gaveUp);
    return 1;
}

void vez_LoadReLibrary(vez_Context *C)
{
    vez_PublishConstants(C, reConstants, std::size(reConstants));
    vez_PublishFunctions(C, reFunctions, std::size(reFunctions));
}
