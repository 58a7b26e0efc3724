// fmt_pack, fmt_unpack, fmt_pack_count and fmt_pack_size: binary data by a
// format of repeat counts and type letters. One walker reads the format
// for the counting pass and for the writer and reader, so the size the
// counting pass checks is exactly the size they touch.
#include <climits>
#include <cstring>

#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/fmt/vez_fmtlib_internal.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_string.h"

using namespace vez_corelib;

namespace {

// Repeat counts and totals beyond this are refused: the written string
// could not hold them.
constexpr int64_t kLimit = INT32_MAX;

bool machineIsLittleEndian()
{
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// One letter of the format with what the modifiers before it chose.
struct PackStep {
    char letter;
    int64_t count;   // the repeat count (1 without digits)
    int size;        // bytes per value; 1 for 's' and 'x'
    bool swap;       // bytes reversed against the machine's order
    bool isSigned;
};

// Bytes per value of a letter, 0 for a character that is no letter.
int letterSize(char c)
{
    switch (c) {
    case 'c':
    case 's':
    case 'x':
        return 1;
    case 'w':
        return 2;
    case 'l':
    case 'f':
        return 4;
    case 'q':
    case 'p':
    case 'd':
        return 8;
    default:
        return 0;
    }
}

struct FormatSummary {
    int64_t items = 0;
    int64_t bytes = 0;
    bool separate = false;     // '#': unpack gives separate results
    bool tooLarge = false;
};

// Walks the format, calling step(PackStep) for every letter. Reports the
// first invalid character once (1-based position). Returns the summary.
template <typename Step>
FormatSummary walkFormat(vez_Context *C, const char *format, int length, bool report, Step step)
{
    static const bool little = machineIsLittleEndian();
    FormatSummary sum;
    bool swap = false, isSigned = false, reported = false;
    int64_t count = 0;
    bool counting = false;
    for (int i = 0; i < length; ++i) {
        const char c = format[i];
        if (c >= '0' && c <= '9') {
            count = count * 10 + (c - '0');
            if (count > kLimit) {
                count = kLimit + 1;  // saturated: refused below
                sum.tooLarge = true;
            }
            counting = true;
            continue;
        }
        switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            continue;
        case '#':
            sum.separate = true;
            continue;
        case '=':
            swap = false;
            break;
        case '<':
            swap = !little;
            break;
        case '>':
            swap = little;
            break;
        case '@':
            swap = true;
            break;
        case '+':
            isSigned = false;
            break;
        case '-':
            isSigned = true;
            break;
        default: {
            const int size = letterSize(c);
            if (!size) {
                if (report && !reported) {
                    vez_Msg(C, VEZ_WARNING, "invalid character at position %d (there might be more)", i + 1);
                    reported = true;
                }
                break;
            }
            const int64_t n = counting ? count : 1;
            sum.items += c == 's' ? 1 : c == 'x' ? 0 : n;
            sum.bytes += n * size;
            if (sum.items > kLimit || sum.bytes > kLimit) {
                sum.tooLarge = true;
                return sum;  // nothing past here can be written or read
            }
            if (!sum.tooLarge)
                step(PackStep{c, n, size, swap, isSigned});
            break;
        }
        }
        count = 0;
        counting = false;
    }
    return sum;
}

bool refuseTooLarge(vez_Context *C, const FormatSummary &sum)
{
    if (!sum.tooLarge)
        return false;
    vez_Msg(C, VEZ_WARNING, "format describes more data than allowed to store");
    return true;
}

void putValue(char *at, const void *value, int size, bool swap)
{
    std::memcpy(at, value, static_cast<size_t>(size));
    if (swap)
        for (int a = 0, b = size - 1; a < b; ++a, --b) {
            const char t = at[a];
            at[a] = at[b];
            at[b] = t;
        }
}

void getValue(void *value, const char *at, int size, bool swap)
{
    char bytes[8];
    std::memcpy(bytes, at, static_cast<size_t>(size));
    if (swap)
        for (int a = 0, b = size - 1; a < b; ++a, --b) {
            const char t = bytes[a];
            bytes[a] = bytes[b];
            bytes[b] = t;
        }
    std::memcpy(value, bytes, static_cast<size_t>(size));
}

// Stores the integer's low `size` bytes in memory order of the machine.
void putInt(char *at, int64_t v, int size, bool swap)
{
    const uint64_t u = static_cast<uint64_t>(v);
    uint8_t u8 = static_cast<uint8_t>(u);
    uint16_t u16 = static_cast<uint16_t>(u);
    uint32_t u32 = static_cast<uint32_t>(u);
    switch (size) {
    case 1:
        putValue(at, &u8, 1, false);
        break;
    case 2:
        putValue(at, &u16, 2, swap);
        break;
    case 4:
        putValue(at, &u32, 4, swap);
        break;
    default:
        putValue(at, &u, 8, swap);
        break;
    }
}

int64_t getInt(const char *at, int size, bool swap, bool isSigned)
{
    switch (size) {
    case 1: {
        uint8_t v;
        getValue(&v, at, 1, false);
        return isSigned ? int64_t(static_cast<int8_t>(v)) : int64_t(v);
    }
    case 2: {
        uint16_t v;
        getValue(&v, at, 2, swap);
        return isSigned ? int64_t(static_cast<int16_t>(v)) : int64_t(v);
    }
    case 4: {
        uint32_t v;
        getValue(&v, at, 4, swap);
        return isSigned ? int64_t(static_cast<int32_t>(v)) : int64_t(v);
    }
    default: {
        int64_t v;
        getValue(&v, at, 8, swap);
        return v;
    }
    }
}

bool isStringable(uint32_t type)
{
    return type == VT_BOOL || type == VT_INT || type == VT_REAL || type == VT_STRING || type == VT_OBJECT;
}

// Writes the values from frame item `arg` on into out[0..size): false at the
// first argument that cannot be read.
struct PackWriter {
    vez_Context *C;
    char *out;
    int64_t size;
    int64_t at = 0;
    int arg = 1;
    bool failed = false;

    void operator()(const PackStep &s)
    {
        if (failed)
            return;
        if (s.letter == 'x') {
            at += s.count;
            return;
        }
        if (s.letter == 's') {
            if (arg >= frameSize(C) || !isStringable(C->frameBase[arg].type)) {
                failed = true;
                return;
            }
            uint32_t length = 0;
            const char *bytes = vez_ItemToString(C, arg, &length);
            if (!bytes) {
                failed = true;
                return;
            }
            const int64_t n = length < s.count ? length : s.count;
            std::memcpy(out + at, bytes, static_cast<size_t>(n));
            at += s.count;
            ++arg;
            return;
        }
        for (int64_t k = 0; k < s.count; ++k, ++arg, at += s.size) {
            if (at + s.size > size) {  // the counting pass makes this impossible
                failed = true;
                return;
            }
            if (s.letter == 'f' || s.letter == 'd') {
                double r;
                if (!vez_ParseReal(C, arg, &r)) {
                    failed = true;
                    return;
                }
                if (s.letter == 'f') {
                    const float f = vez_RealToFloat(r);
                    putValue(out + at, &f, 4, s.swap);
                } else {
                    putValue(out + at, &r, 8, s.swap);
                }
            } else {
                int64_t i;
                if (!vez_ParseInt(C, arg, &i)) {
                    failed = true;
                    return;
                }
                putInt(out + at, i, s.size, s.swap);
            }
        }
    }
};

bool loadFormat(vez_Context *C, const char *format, char **text, int *length)
{
    return vez_LoadArgs(C, format, text, length) != 0;
}

} // namespace

int fmt_pack(vez_Context *C)
{
    vez_SetFuncName(C, "fmt_pack");
    char *format = nullptr;
    int length = 0;
    if (!loadFormat(C, "m", &format, &length))
        return 0;
    const FormatSummary sum = walkFormat(C, format, length, true, [](const PackStep &) {});
    if (refuseTooLarge(C, sum))
        return 0;
    // The size is the format's choice: checked before the string is made.
    if (!vez_ScriptMayAllocate(C, static_cast<uint64_t>(sum.bytes)))
        return vez_RefuseAllocation(C, static_cast<uint64_t>(sum.bytes));
    const int args = frameSize(C);
    if (args < sum.items + 1)
        return vez_Msg(C, VEZ_WARNING, "expected at least %d arguments, got %d\n", static_cast<int>(sum.items + 1),
                       args);
    // Zero-filled: padding and unwritten bytes stay zero.
    char *out = vez_PushStringAlloc(C, static_cast<uint32_t>(sum.bytes));
    PackWriter writer{C, out, sum.bytes};
    walkFormat(C, format, length, false, [&](const PackStep &s) { writer(s); });
    if (writer.failed)
        vez_Msg(C, VEZ_WARNING, "error in arguments, could not read all");
    vez_FinalizeStringAlloc(C, C->top - 1);
    return 1;
}

namespace {

// Measures the format argument of fmt_pack_count and fmt_pack_size: false
// (reported) when it cannot be read or describes too much data.
bool measureFormat(vez_Context *C, const char *name, FormatSummary *sum)
{
    vez_SetFuncName(C, name);
    char *format = nullptr;
    int length = 0;
    if (!loadFormat(C, "m", &format, &length))
        return false;
    *sum = walkFormat(C, format, length, true, [](const PackStep &) {});
    return !refuseTooLarge(C, *sum);
}

} // namespace

int fmt_pack_count(vez_Context *C)
{
    FormatSummary sum;
    if (!measureFormat(C, "fmt_pack_count", &sum))
        return 0;
    pushInt(C, sum.items);
    return 1;
}

int fmt_pack_size(vez_Context *C)
{
    FormatSummary sum;
    if (!measureFormat(C, "fmt_pack_size", &sum))
        return 0;
    pushInt(C, sum.bytes);
    return 1;
}

int fmt_unpack(vez_Context *C)
{
    vez_SetFuncName(C, "fmt_unpack");
    char *format = nullptr, *data = nullptr;
    int length = 0, dataLength = 0;
    if (!vez_LoadArgs(C, "mm", &format, &length, &data, &dataLength))
        return 0;
    const FormatSummary sum = walkFormat(C, format, length, true, [](const PackStep &) {});
    if (refuseTooLarge(C, sum))
        return 0;
    if (dataLength < sum.bytes)
        return vez_Msg(C, VEZ_WARNING, "not enough data to successfully unpack");

    // Values go straight into the array (or onto the stack for '#').
    vez_Variable array = vez_MakeNull();
    vez_ArrayData *items = nullptr;
    if (sum.separate)
        vez_ReserveStack(C, static_cast<int>(sum.items));
    else
        items = vez_NewArray(C, &array, 0, static_cast<int32_t>(sum.items));
    int64_t produced = 0;
    auto emit = [&](vez_Variable v) {
        if (produced >= sum.items) {  // the counting pass makes this impossible
            vez_ReleaseValue(C, &v);
            return;
        }
        ++produced;
        if (items) {
            items->items[items->size++] = v;  // the array takes the reference
        } else {
            pushOwned(C, &v);
        }
    };
    int64_t at = 0;
    walkFormat(C, format, length, false, [&](const PackStep &s) {
        if (at + s.count * s.size > dataLength)
            return;
        if (s.letter == 'x') {
            at += s.count;
            return;
        }
        if (s.letter == 's') {
            vez_Variable str;
            vez_MakeString(C, &str, data + at, static_cast<uint32_t>(s.count));
            emit(str);
            at += s.count;
            return;
        }
        for (int64_t k = 0; k < s.count; ++k, at += s.size) {
            const char *p = data + at;
            if (s.letter == 'f') {
                float f;
                getValue(&f, p, 4, s.swap);
                emit(vez_MakeReal(f));
            } else if (s.letter == 'd') {
                double r;
                getValue(&r, p, 8, s.swap);
                emit(vez_MakeReal(r));
            } else {
                emit(vez_MakeInt(getInt(p, s.size, s.swap, s.isSigned)));
            }
        }
    });
    if (items) {
        pushOwned(C, &array);
        return 1;
    }
    return static_cast<int>(produced);
}
