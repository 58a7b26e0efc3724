// string_format: a format string with numbered items, "{N}" or
// "{N:item}", where N picks the argument (0 is the format itself, 1 the
// first value after it) and the item part is the fmt library's item
// grammar. "{{" is a literal brace, and so is a '{' without a number.
#include <climits>
#include <cstring>

#include "vezudozu/lib/fmt/vez_fmtlib_items.h"
#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/lib/string/vez_stringlib_internal.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"

using namespace vez_stringlib;
using namespace vez_corelib;

namespace {

// A capacity hint only saves regrowing; it is capped so that a script's
// hint alone cannot make the engine reserve gigabytes it never fills.
constexpr int64_t kMaxHintReserve = 1 << 20;

// Decimal digits at p, saturating well below INT_MAX so that the frame
// index built from the number cannot overflow.
const char *readArgNumber(const char *p, const char *end, int *number)
{
    int64_t n = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        n = n * 10 + (*p - '0');
        if (n > INT_MAX / 2)
            n = INT_MAX / 2;
        ++p;
    }
    *number = static_cast<int>(n);
    return p;
}

struct Walk {
    vez_Context *C;
    vez_FmtOutput out{};
    int formatIndex = 0;  // frame index of the format string
    int itemNumber = 0;

    explicit Walk(vez_Context *context) : C(context) {}
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;
    ~Walk() { vez_MemBufFree(&out.buf, C); }

    // Handles the item whose '{' is at brace: the position after it, or
    // null after a parse warning.
    const char *item(const char *brace, const char *end)
    {
        ++itemNumber;
        const char *p = brace + 1;
        if (p == end || *p < '0' || *p > '9') {
            vez_FmtAppend(C, &out, "{", 1);
            return p < end && *p == '{' ? p + 1 : p;
        }
        int argNumber;
        p = readArgNumber(p, end, &argNumber);
        vez_FmtItem item{'c', false, ' ', 0, -1};
        if (p < end && *p == ':') {
            p = vez_FmtParseItem(p + 1, end, &item);
            if (!p || item.type == '{') {
                vez_Msg(C, VEZ_WARNING, "parsing error in item %d - failed to parse format part", itemNumber);
                return nullptr;
            }
        } else if (p < end && *p == '}') {
            ++p;
        } else {
            if (p < end)
                vez_Msg(C, VEZ_WARNING, "parsing error in item %d - unexpected symbol (%c)", itemNumber, *p);
            else
                vez_Msg(C, VEZ_WARNING, "parsing error in item %d - unexpected end of format", itemNumber);
            return nullptr;
        }
        int argIndex = formatIndex + argNumber;
        if (!vez_FmtFormatItem(C, &out, &item, &argIndex))
            vez_Msg(C, VEZ_WARNING, "could not read item %d (arg. %d)", itemNumber, argNumber);
        return p;
    }
};

} // namespace

int string_format(vez_Context *C)
{
    vez_SetFuncName(C, "string_format");
    Walk walk(C);
    if (frameSize(C) > 0 && (C->frameBase[0].type == VT_INT || C->frameBase[0].type == VT_REAL)) {
        const int64_t hint = vez_GetInt(C, 0);
        if (hint >= 1 && hint <= 2147483646)
            vez_MemBufReserve(&walk.out.buf, C, uint64_t(hint < kMaxHintReserve ? hint : kMaxHintReserve));
        walk.formatIndex = 1;
    }
    char *format;
    int length;
    if (!vez_LoadArgsExt(C, walk.formatIndex, "m", &format, &length))
        return 0;
    const char *p = format;
    const char *end = format + length;
    while (p < end && walk.out.steps.mayGoOn(C)) {
        const char *brace = static_cast<const char *>(std::memchr(p, '{', size_t(end - p)));
        const char *stop = brace ? brace : end;
        vez_FmtAppend(C, &walk.out, p, uint64_t(stop - p));
        if (!brace)
            break;
        p = walk.item(brace, end);
        if (!p)
            return 0;
    }
    if (walk.out.steps.stopped())
        return 0;
    if (walk.out.overflow)
        return tooLong(C);
    pushBytes(C, walk.out.buf.data, walk.out.buf.size);
    return 1;
}
