// Replacing sub-strings: string_replace (one search string, or arrays of
// them) and string_translate (key/value pairs of any iterable value).
// Every step of a multi-step replacement works on the previous step's
// result.
#include <cstring>
#include <string_view>

#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/lib/string/vez_stringlib_internal.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/vm/vez_native_steps.h"

using namespace vez_stringlib;
using namespace vez_corelib;

namespace {

// Match offsets: the first 32 stay on the C stack, then engine blocks four
// times as large each time.
class MatchList {
public:
    explicit MatchList(vez_Context *C) : C_(C) {}
    MatchList(const MatchList &) = delete;
    MatchList &operator=(const MatchList &) = delete;
    ~MatchList()
    {
        if (items_ != local_)
            vez_Free(C_, items_);
    }
    // False when the list would have to grow past what the script may
    // allocate (the number of matches is the script's choice).
    bool add(uint32_t offset)
    {
        if (count_ == capacity_) {
            const uint64_t bigger = capacity_ * 4;
            if (!vez_ScriptMayAllocate(C_, bigger * sizeof(uint32_t)))
                return false;
            auto *block = static_cast<uint32_t *>(vez_Alloc(C_, bigger * sizeof(uint32_t)));
            std::memcpy(block, items_, count_ * sizeof(uint32_t));
            if (items_ != local_)
                vez_Free(C_, items_);
            items_ = block;
            capacity_ = bigger;
        }
        items_[count_++] = offset;
        return true;
    }
    uint64_t count() const { return count_; }
    uint32_t operator[](uint64_t i) const { return items_[i]; }

private:
    vez_Context *C_;
    uint32_t local_[32];
    uint32_t *items_ = local_;
    uint64_t count_ = 0;
    uint64_t capacity_ = 32;
};

// A counted string value released at the end of its scope.
struct HeldString {
    vez_Context *C;
    vez_Variable var = vez_MakeNull();
    explicit HeldString(vez_Context *context) : C(context) {}
    HeldString(const HeldString &) = delete;
    HeldString &operator=(const HeldString &) = delete;
    ~HeldString() { vez_ReleaseValue(C, &var); }
    const char *bytes() const { return vez_StringBytes(var.u.s); }
    uint64_t length() const { return var.u.s->length; }
    // The string form of v (false when v has none).
    bool convert(const vez_Variable &v)
    {
        vez_ReleaseValue(C, &var);
        if (!isStringable(v.type))
            return false;
        vez_Variable held = v;  // conversions may run script code that drops v
        vez_AddRef(held);
        vez_ToString(C, &var, &held);
        vez_ReleaseValue(C, &held);
        return var.type == VT_STRING;
    }
};

// Element i of an array value, or null when it has no such element (script
// code run by a conversion may have shrunk it).
vez_Variable elementAt(const vez_Variable &array, int64_t i)
{
    const vez_ArrayData *d = vez_GetArrayData(array.u.o);
    return i >= 0 && i < d->size ? d->items[i] : vez_MakeNull();
}

int32_t arraySize(const vez_Variable &array)
{
    return vez_GetArrayData(array.u.o)->size;
}

enum StepResult { STEP_OK, STEP_STOP, STEP_TOO_LONG };

// Replaces search by replace in text, both given as values to convert.
StepResult replaceStep(vez_Context *C, vez_NativeSteps &steps, HeldString &text, const vez_Variable &search,
                       const vez_Variable &replace)
{
    // Both are held before either is converted: a conversion may run script
    // code that drops the other one from its array.
    vez_Variable searchHeld = search, replaceHeld = replace;
    vez_AddRef(searchHeld);
    vez_AddRef(replaceHeld);
    StepResult result = STEP_STOP;
    {
        HeldString s(C), r(C);
        if (s.convert(searchHeld) && r.convert(replaceHeld)) {
            const ReplaceResult replaced =
                replaceAll(C, steps, &text.var, s.bytes(), s.length(), r.bytes(), r.length());
            result = replaced == ReplaceResult::REPLACED   ? STEP_OK
                     : replaced == ReplaceResult::TOO_LONG ? STEP_TOO_LONG
                                                           : STEP_STOP;
        }
    }
    vez_ReleaseValue(C, &searchHeld);
    vez_ReleaseValue(C, &replaceHeld);
    return result;
}

int finish(vez_Context *C, HeldString &text, StepResult last)
{
    if (last == STEP_TOO_LONG)
        return tooLong(C);
    if (last == STEP_STOP)
        return 0;  // an element without a string form ends the call quietly
    vez_PushVariable(C, &text.var);
    return 1;
}

} // namespace

namespace vez_stringlib {

ReplaceResult replaceAll(vez_Context *C, vez_NativeSteps &steps, vez_Variable *text, const char *search,
                         uint64_t searchLength, const char *replace, uint64_t replaceLength)
{
    if (searchLength == 0)
        return ReplaceResult::REPLACED;
    const vez_String *source = text->u.s;
    const std::string_view haystack(vez_StringBytes(source), source->length);
    const std::string_view needle(search, searchLength);
    MatchList matches(C);
    // Each search runs past the bytes up to its match.
    size_t searchedTo = 0;
    for (size_t at = findBytes(haystack, needle, 0); at != std::string_view::npos;
         at = findBytes(haystack, needle, at + searchLength)) {
        if (!matches.add(static_cast<uint32_t>(at)))
            return ReplaceResult::TOO_LONG;
        if (!steps.mayGoOn(C, 1 + (at + searchLength - searchedTo) / VEZ_NATIVE_BYTES_PER_STEP))
            return ReplaceResult::STOPPED;
        searchedTo = at + searchLength;
    }
    if (!steps.mayGoOn(C, 1 + (haystack.size() - searchedTo) / VEZ_NATIVE_BYTES_PER_STEP))
        return ReplaceResult::STOPPED;
    if (matches.count() == 0)
        return ReplaceResult::REPLACED;
    const uint64_t total = haystack.size() - matches.count() * searchLength + matches.count() * replaceLength;
    if (total > kMaxString || !vez_ScriptMayAllocate(C, total))
        return ReplaceResult::TOO_LONG;
    vez_Variable result;
    char *out = allocResult(C, &result, total);
    uint64_t from = 0;
    bool goOn = true;
    for (uint64_t i = 0; i < matches.count() && goOn; ++i) {
        const uint64_t at = matches[i];
        goOn = steps.copy(C, out, haystack.data() + from, at - from);
        out += at - from;
        if (replaceLength && goOn)
            goOn = steps.copy(C, out, replace, replaceLength);
        out += replaceLength;
        from = at + searchLength;
    }
    if (!goOn || !steps.copy(C, out, haystack.data() + from, haystack.size() - from)) {
        vez_ReleaseValue(C, &result);
        return ReplaceResult::STOPPED;
    }
    vez_FinalizeStringAlloc(C, &result);
    vez_ReleaseValue(C, text);
    *text = result;
    return ReplaceResult::REPLACED;
}

} // namespace vez_stringlib

int string_replace(vez_Context *C)
{
    vez_SetFuncName(C, "string_replace");
    if (frameSize(C) < 1 || !isStringable(C->frameBase[0].type))
        return vez_ArgError(C, 0, 0, "string", "");
    vez_ToStringInPlace(C, 0);
    HeldString text(C);
    text.var = C->frameBase[0];
    vez_AddRef(text.var);
    vez_Variable search = argOrNull(C, 1), replace = argOrNull(C, 2);
    // Held for the whole call: conversions may run script code.
    vez_AddRef(search);
    vez_AddRef(replace);
    const bool searchArray = vez_IsArrayVar(search), replaceArray = vez_IsArrayVar(replace);
    vez_NativeSteps steps;
    StepResult last = STEP_OK;
    int status = -1;
    if (searchArray && replaceArray) {
        // An empty replacement array replaces by the empty string.
        HeldString emptyText(C);
        vez_MakeString(C, &emptyText.var, "", 0);
        for (int64_t i = 0; i < arraySize(search) && last == STEP_OK; ++i) {
            const int32_t n = arraySize(replace);
            last = replaceStep(C, steps, text, elementAt(search, i), n > 0 ? elementAt(replace, i % n) : emptyText.var);
        }
    } else if (replaceArray) {
        status = vez_ArgError(C, 2, 0, "string", "");
    } else if (searchArray && isStringable(replace.type)) {
        for (int64_t i = 0; i < arraySize(search) && last == STEP_OK; ++i)
            last = replaceStep(C, steps, text, elementAt(search, i), replace);
    } else if (isStringable(search.type) && isStringable(replace.type)) {
        last = replaceStep(C, steps, text, search, replace);
    } else if (!searchArray && !isStringable(search.type)) {
        status = vez_ArgError(C, 1, 0, "array or string", "");
    } else {
        status = vez_ArgError(C, 2, 0, searchArray ? "array or string" : "string", "");
    }
    vez_ReleaseValue(C, &search);
    vez_ReleaseValue(C, &replace);
    return status >= 0 ? status : finish(C, text, last);
}

int string_translate(vez_Context *C)
{
    vez_SetFuncName(C, "string_translate");
    if (!vez_LoadArgs(C, "?m"))
        return 0;
    HeldString text(C);
    text.var = C->frameBase[0];
    vez_AddRef(text.var);
    IterWalk walk(C);
    // A value without an iterator is an argument error, not the iterator
    // maker's own error.
    const bool started = vez_Quietly(C, [&] { return walk.start(argOrNull(C, 1)); });
    if (!started)
        return vez_ArgError(C, 1, 0, "iterable", "");
    vez_NativeSteps steps;
    StepResult last = STEP_OK;
    while (last == STEP_OK && walk.next(true, true)) {
        last = replaceStep(C, steps, text, walk.key, walk.value);
        if (last == STEP_STOP && !steps.stopped())
            return vez_Msg(C, VEZ_WARNING, "failed to read data");
    }
    return finish(C, text, last);
}
