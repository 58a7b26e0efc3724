// Format items: "{" type [width] ["." precision] ["r"] ["p" padbyte] "}",
// shared by fmt_text and the string library's string_format.
#pragma once

#include <cstdint>

#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/runtime/vez_value.h"
#include "vezudozu/vm/vez_native_steps.h"

// Output of formatting: a growable buffer that refuses to grow past the
// script string limit (or what the script may allocate) and remembers that
// it had to. Bytes are written under the run deadline: once `steps` finds
// the script stopped, nothing more is written and the caller drops the
// output and returns nothing.
struct vez_FmtOutput {
    vez_MemBuf buf;
    bool overflow;
    vez_NativeSteps steps;
};

constexpr uint64_t VEZ_FMT_MAX_STRING = 2147483647u;

// Appends k bytes unless that would pass the string limit (then only the
// overflow flag is set).
void vez_FmtAppend(vez_Context *C, vez_FmtOutput *out, const void *bytes, uint64_t k);
// Appends n copies of one byte (same limit).
void vez_FmtAppendFill(vez_Context *C, vez_FmtOutput *out, char byte, uint64_t n);

struct vez_FmtItem {
    char type;        // one of "bodxXfgGeEsc", or '{' for a literal brace
    bool padRight;
    char padByte;
    int32_t width;      // 0 when not given
    int32_t precision;  // -1 when not given
};

// Parses an item from the byte after its opening '{'. Returns the position
// after the item's closing '}' (after the second '{' of "{{"), or null when
// the bytes up to `end` hold no valid item.
const char *vez_FmtParseItem(const char *p, const char *end, vez_FmtItem *item);

// Formats the frame item at *argIndex (a stack index of the current frame)
// into the output and advances *argIndex by one. On an argument that cannot
// be read it writes "#error#" and returns false (no message).
bool vez_FmtFormatItem(vez_Context *C, vez_FmtOutput *out, const vez_FmtItem *item, int *argIndex);
