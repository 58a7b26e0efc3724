// fmt_text: a format string with items in braces, one argument per item.
#include <cstring>

#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/fmt/vez_fmtlib_internal.h"
#include "vezudozu/lib/fmt/vez_fmtlib_items.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"

using namespace vez_corelib;

int fmt_text(vez_Context *C)
{
    vez_SetFuncName(C, "fmt_text");
    vez_FmtOutput out{};
    // The format string is at argument 0, or at 1 when a numeric size hint comes first.
    int formatIndex = 0;
    if (frameSize(C) > 0) {
        const uint32_t first = C->frameBase[0].type;
        // A leading number is only a size to reserve. Example: fmt_text(4096, "...") reserves 4096
        // bytes before formatting.
        if (first == VT_INT || first == VT_REAL) {
            const int64_t hint = vez_GetInt(C, 0);
            // Only a hint: one the script may not allocate is ignored.
            if (hint >= 1 && hint <= 2147483646 && vez_ScriptMayAllocate(C, static_cast<uint64_t>(hint)))
                vez_MemBufReserve(&out.buf, C, static_cast<uint64_t>(hint));
            formatIndex = 1;
        }
    }
    char *format = nullptr;
    int length = 0;
    if (!vez_LoadArgsExt(C, formatIndex, "m", &format, &length)) {
        vez_MemBufFree(&out.buf, C);
        return 0;
    }
    const char *p = format;
    const char *end = format + length;
    // The next argument to use. vez_FmtFormatItem moves it past the arguments each item takes.
    int argIndex = formatIndex + 1;
    int itemNumber = 0;
    // mayGoOn is checked on every pass; once steps stop, the loop ends and the check at the bottom
    // drops the output.
    while (p < end && out.steps.mayGoOn(C)) {
        // The text up to the next brace is copied as it is.
        const char *brace = static_cast<const char *>(std::memchr(p, '{', static_cast<size_t>(end - p)));
        const char *stop = brace ? brace : end;
        vez_FmtAppend(C, &out, p, static_cast<uint64_t>(stop - p));
        if (!brace)
            break;
        ++itemNumber;
        vez_FmtItem item;
        // Parsing starts after the brace. It returns the point after the item, or null when the
        // item is malformed, which ends the call with a warning.
        const char *next = vez_FmtParseItem(brace + 1, end, &item);
        if (!next) {
            vez_MemBufFree(&out.buf, C);
            return vez_Msg(C, VEZ_WARNING, "parsing error in item %d", itemNumber);
        }
        p = next;
        // An item of type '{' writes one brace and uses no argument.
        if (item.type == '{') {
            vez_FmtAppend(C, &out, "{", 1);
            continue;
        }
        // Counted from the format string, so the first argument after it is reported as 1.
        const int position = argIndex - formatIndex;
        // A failed item only gives a warning, and formatting goes on with the next one.
        if (!vez_FmtFormatItem(C, &out, &item, &argIndex))
            vez_Msg(C, VEZ_WARNING, "could not read item %d (arg. %d)", itemNumber, position);
    }
    // When steps stopped, no result is returned and no warning is added here.
    if (out.steps.stopped()) {
        vez_MemBufFree(&out.buf, C);
        return 0;
    }
    if (out.overflow) {
        vez_MemBufFree(&out.buf, C);
        return vez_Msg(C, VEZ_WARNING, "generated more string data than allowed to store");
    }
    vez_fmtlib::pushBytes(C, out.buf.data ? out.buf.data : "", out.buf.size);
    vez_MemBufFree(&out.buf, C);
    return 1;
}
