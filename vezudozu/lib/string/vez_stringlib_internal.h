// Helpers shared by the string library's files.
#pragma once

#include <cstdint>
#include <string_view>

#include "vezudozu/runtime/vez_value.h"

class vez_NativeSteps;

namespace vez_stringlib {

// The longest script string.
constexpr uint64_t kMaxString = 2147483647u;

// "generated more string data than allowed to store"; returns 0.
int tooLong(vez_Context *C);

// Whether a value of this type has a string form.
bool isStringable(uint32_t type);

// Pushes a string made from `length` bytes (length <= kMaxString).
void pushBytes(vez_Context *C, const char *bytes, uint64_t length);
// Pushes the empty string.
void pushEmpty(vez_Context *C);

// An unfinished string of `length` bytes (length <= kMaxString) in *out;
// returns its bytes to fill. pushFinished hashes and interns it and moves
// it onto the stack.
char *allocResult(vez_Context *C, vez_Variable *out, uint64_t length);
int pushFinished(vez_Context *C, vez_Variable *result);

// A byte range chosen by the index rules of string_cut and string_part.
struct ByteRange {
    bool ok;        // false after the warning
    bool empty;
    int64_t first;  // inclusive; valid when !empty
    int64_t last;
};
// string_part's rules for `from` and `len` as given; warns under the flags
// as string_part does. The default len is defaultPartLength (from the
// `from` as given). Lengths are wide: a default length from a start near
// -2^63 and the end it gives do not fit 64 bits.
using WideLength = __int128;
WideLength defaultPartLength(int64_t length, int64_t from);
ByteRange partRange(vez_Context *C, int64_t length, int64_t from, WideLength len, int64_t flags);

// The first occurrence of `needle` (not empty) in `text` at or after
// `from`, or npos. The search takes time linear in the two lengths
// (memmem's two-way search), so no pair of strings makes it quadratic, as
// the usual search of a long run of one byte for a long needle is.
size_t findBytes(std::string_view text, std::string_view needle, size_t from);

enum class ReplaceResult { REPLACED, TOO_LONG, STOPPED };
// Replaces every occurrence of `search` in the string *text (a counted
// VT_STRING owned by the caller) by `replace`, scanning left to right
// without overlap. *text is swapped for the result only when something
// matched. TOO_LONG when the result would pass the string limit or what
// the script may allocate, STOPPED when `steps` found the script stopped
// (*text kept, nothing reported, both). An empty search changes nothing.
ReplaceResult replaceAll(vez_Context *C, vez_NativeSteps &steps, vez_Variable *text, const char *search,
                         uint64_t searchLength, const char *replace, uint64_t replaceLength);

} // namespace vez_stringlib
