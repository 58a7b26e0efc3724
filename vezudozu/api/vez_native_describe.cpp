// Native interface: describing values as text (type names, dump texts,
// indentation, print-safe text), shallow clones and property-name lists.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_call_util.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// Upper bound on the lengths computed by vez_PadString and vez_MakePrintSafe.
constexpr uint64_t MAX_STRING = VEZ_MAX_INTERNED_LENGTH;
// Once the dump buffer, header included, reaches this many bytes, the remaining bytes are replaced
// by "...". An escape adds 4 bytes, so the buffer can pass the limit by up to 3.
constexpr size_t DUMP_STRING_CUT = 512;

// Keeps only the top item of what lies above `base`.
void keepTop(vez_Context *C, int base)
{
    // Only acts with more than one item above base. It swaps the top into slot base and pops the
    // rest. For example, with base 5 and the absolute top at 8, item 7 moves to slot 5 and the
    // stack ends at 6.
    if (vez_AbsTop(C) > base + 1) {
        std::swap(C->stackBase[base], C->top[-1]);
        vez_PopToAbs(C, base + 1);
    }
}

void pushText(vez_Context *C, const char *text, size_t length)
{
    vez_PushBytes(C, text, static_cast<int>(length));
}

void pushFormatted(vez_Context *C, const char *format, ...) __attribute__((format(printf, 2, 3)));
void pushFormatted(vez_Context *C, const char *format, ...)
{
    char buffer[320];
    va_list args;
    va_start(args, format);
    // Text longer than the buffer is cut to 319 bytes, and an encoding error pushes an empty
    // string.
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        n = 0;
    pushText(C, buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

void dumpString(vez_Context *C, const vez_String *s)
{
    vez_MemBuf buf{};
    char head[48];
    const int n = std::snprintf(head, sizeof head, "string [%u] \"", s->length);
    vez_MemBufAppend(&buf, C, head, static_cast<uint64_t>(n));
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(vez_StringBytes(s));
    bool cut = false;
    for (uint32_t i = 0; i < s->length; ++i) {
        if (buf.size >= DUMP_STRING_CUT) {
            cut = true;
            break;
        }
        const unsigned char b = bytes[i];
        // Printable ASCII is copied as it is, and every other byte becomes \xHH in upper case, so
        // esc holds four characters plus the terminator.
        if (b >= 32 && b <= 126) {
            vez_MemBufAppendByte(&buf, C, static_cast<char>(b));
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            vez_MemBufAppend(&buf, C, esc, 4);
        }
    }
    if (cut)
        vez_MemBufAppend(&buf, C, "...", 3);
    vez_MemBufAppendByte(&buf, C, '"');
    pushText(C, buf.data, buf.size);
    vez_MemBufFree(&buf, C);
}

void dumpFunction(vez_Context *C, const vez_Function *f)
{
    vez_MemBuf buf{};
    // A name or file counts only when non-null and non-empty. The result reads like "VEZ function
    // 'f' defined at a.vez:3", "VEZ function <anonymous> defined at ..." or "VEZ function 'f'".
    const bool named = f->name && f->name->length;
    const bool hasFile = f->fileName && f->fileName->length;
    if (named) {
        vez_MemBufAppend(&buf, C, "VEZ function '", 14);
        vez_MemBufAppend(&buf, C, vez_StringBytes(f->name), f->name->length);
    } else {
        vez_MemBufAppend(&buf, C, "VEZ function <anonymous>", 24);
    }
    if (hasFile) {
        const char *at = named ? "' defined at " : " defined at ";
        vez_MemBufAppend(&buf, C, at, std::strlen(at));
        vez_MemBufAppend(&buf, C, vez_StringBytes(f->fileName), f->fileName->length);
        char line[24];
        const int n = std::snprintf(line, sizeof line, ":%d", f->line);
        vez_MemBufAppend(&buf, C, line, static_cast<uint64_t>(n));
    } else if (named) {
        vez_MemBufAppendByte(&buf, C, '\'');
    }
    pushText(C, buf.data, buf.size);
    vez_MemBufFree(&buf, C);
}

bool dumpObject(vez_Context *C, const vez_Variable &v, int depth)
{
    vez_Object *obj = v.u.o;
    const vez_ObjInterface *iface = obj->iface;
    if (!iface || !iface->dump)
        return false;
    // The callback gets one level less. False is returned when there is no callback or when the
    // frame kept no result, and the caller then falls back to a generic text.
    const vez_FrameCallResult r = vez_RunInFrame(C, nullptr, 0, true, [&] { return iface->dump(C, obj, depth - 1); });
    if (!r.kept)
        return false;
    vez_ToStringInPlace(C, -1);
    return true;
}

} // namespace

int vez_PushTypeName(vez_Context *C, const vez_Variable *vIn)
{
    static const char *const names[] = {"null", "bool", "int", "real", "string", "func", "cfunc",
                                        nullptr, "pointer", "thread", "dfunc"};
    const vez_Variable v = *vIn;
    if (v.type != VT_OBJECT) {
        // Indexed by type number. Object types are handled below, and any type without a name here
        // prints "ERROR".
        const char *name = v.type < 11 && names[v.type] ? names[v.type] : "ERROR";
        return vez_PushCString(C, name);
    }
    const int base = vez_AbsTop(C);
    int n = 0;
    // __typeof counts only when it returns at least one result with a string on top. Otherwise
    // everything it pushed is removed and the interface name, or "object", is used.
    if (vez_CallMetamethod(C, &v, "__typeof", nullptr, 0, &n) && n > 0 && C->top[-1].type == VT_STRING) {
        keepTop(C, base);
        return 1;
    }
    vez_PopToAbs(C, base);
    const vez_ObjInterface *iface = v.u.o->iface;
    return vez_PushCString(C, iface && iface->name ? iface->name : "object");
}

int vez_PushClone(vez_Context *C, const vez_Variable *vIn)
{
    const vez_Variable v = *vIn;
    // Non-object values are pushed as they are.
    if (v.type != VT_OBJECT) {
        vez_PushVariable(C, &v);
        return 1;
    }
    const int base = vez_AbsTop(C);
    int n = 0;
    // The order is the __clone metamethod, then the interface's convert callback with
    // VEZ_CONVERT_CLONE, and finally an error with null. One item is always pushed.
    if (vez_CallMetamethod(C, &v, "__clone", nullptr, 0, &n) && n > 0) {
        keepTop(C, base);
        return 1;
    }
    vez_PopToAbs(C, base);
    vez_Object *obj = v.u.o;
    const vez_ObjInterface *iface = obj->iface;
    if (iface && iface->convert) {
        const vez_FrameCallResult r =
            vez_RunInFrame(C, nullptr, 0, true, [&] { return iface->convert(C, obj, VEZ_CONVERT_CLONE); });
        if (r.kept)
            return 1;
    }
    vez_Msg(C, VEZ_ERROR, "failed to clone variable");
    vez_PushNulls(C, 1);
    return 1;
}

namespace {

// A dump is a native recursion through the types' dump callbacks: a value
// nested deeper than the machine stack follows, or one that holds itself
// twice (2^depth items), would crash or never end. One dump, however deep
// the script asks for, goes at most VEZ_DUMP_MAX_DEPTH levels down and
// shows at most VEZ_DUMP_MAX_ITEMS values; past either it writes "...".
constexpr int VEZ_DUMP_MAX_DEPTH = 100;
constexpr int64_t VEZ_DUMP_MAX_ITEMS = 10000;

// Per-thread count of the vez_PushDumpText calls currently active and of the values shown in the
// current outermost dump.
struct DumpWalk {
    int nesting = 0;
    int64_t items = 0;
};
thread_local DumpWalk dumpWalk;

class DumpLevel {
public:
    DumpLevel()
    {
        // The item count restarts when an outermost dump begins. Every call counts, including
        // those cut to "...".
        if (dumpWalk.nesting++ == 0)
            dumpWalk.items = 0;
        ++dumpWalk.items;
    }
    // Runs on every return path, which keeps the nesting count balanced.
    ~DumpLevel() { --dumpWalk.nesting; }
    DumpLevel(const DumpLevel &) = delete;
    DumpLevel &operator=(const DumpLevel &) = delete;
    static bool beyondBounds()
    {
        return dumpWalk.nesting > VEZ_DUMP_MAX_DEPTH || dumpWalk.items > VEZ_DUMP_MAX_ITEMS;
    }
};

} // namespace

int vez_PushDumpText(vez_Context *C, const vez_Variable *vIn, int depth)
{
    const vez_Variable v = *vIn;
    // Constructed before the checks, so the "..." path also counts and unwinds.
    const DumpLevel level;
    // Depth drops by one for each object level through dumpObject. With depth 2, an object's
    // children are dumped at depth 1 and their children print "...".
    if (depth < 1 || DumpLevel::beyondBounds())
        return vez_PushCString(C, "...");
    switch (v.type) {
    case VT_NULL:
        return vez_PushCString(C, "null");
    case VT_BOOL:
        return vez_PushCString(C, v.u.b ? "bool (true)" : "bool (false)");
    case VT_INT:
        pushFormatted(C, "int (%" PRId64 ")", v.u.i);
        return 1;
    case VT_REAL:
        pushFormatted(C, "real (%g)", v.u.r);
        return 1;
    case VT_STRING:
        dumpString(C, v.u.s);
        return 1;
    case VT_FUNC:
        dumpFunction(C, v.u.f);
        return 1;
    case VT_CFUNC:
        pushFormatted(C, "C function (%p)", reinterpret_cast<void *>(v.u.cf));
        return 1;
    case VT_OBJECT: {
        if (dumpObject(C, v, depth))
            return 1;
        const vez_ObjInterface *iface = v.u.o->iface;
        char buffer[256];
        // Fallback text: the address, the reference count and the interface name.
        std::snprintf(buffer, sizeof buffer, "object (%p) [%d] %s", static_cast<void *>(v.u.o), v.u.o->refcount,
                      iface && iface->name ? iface->name : "<unnamed>");
        return vez_PushCString(C, buffer);
    }
    case VT_PTR:
        pushFormatted(C, "pointer (%p)", v.u.p);
        return 1;
    case VT_THREAD:
        pushFormatted(C, "thread (%p)", static_cast<void *>(v.u.t));
        return 1;
    case VT_DFUNC:
        pushFormatted(C, "C function w/ data (%p)", static_cast<void *>(v.u.df));
        return 1;
    default:
        pushFormatted(C, "<invalid-type> (%d)", static_cast<int>(v.type));
        return 1;
    }
}

int vez_PadString(vez_Context *C)
{
    if (vez_StackSize(C) < 1)
        return vez_Msg(C, VEZ_APIERR, "vez_PadString: stack is empty");
    if (C->top[-1].type != VT_STRING)
        return vez_Msg(C, VEZ_APIERR, "vez_PadString: need string at top of stack");
    const vez_String *src = C->top[-1].u.s;
    // Newlines are counted first to size the result, since each one gains two spaces. For example,
    // "a\nb" (3 bytes) becomes "a\n  b" (5 bytes).
    uint64_t newlines = 0;
    for (uint32_t i = 0; i < src->length; ++i)
        newlines += vez_StringBytes(src)[i] == '\n';
    const uint64_t length = src->length + 2 * newlines;
    if (length > MAX_STRING)
        return vez_Msg(C, VEZ_ERROR, "vez_PadString: resulting string too long (%" PRIu64 " bytes)", length);
    char *out = vez_PushStringAlloc(C, static_cast<uint32_t>(length));
    src = C->top[-2].u.s;  // the push may have moved the stack
    const char *in = vez_StringBytes(src);
    for (uint32_t i = 0; i < src->length; ++i) {
        *out++ = in[i];
        if (in[i] == '\n') {
            *out++ = ' ';
            *out++ = ' ';
        }
    }
    // The new string sits above the source. The swap and pop drop the source and leave the
    // finished string in its place.
    std::swap(C->top[-1], C->top[-2]);
    vez_PopOne(C);
    vez_FinalizeStringAlloc(C, C->top - 1);
    return 1;
}

int vez_MakePrintSafe(vez_Context *C)
{
    if (vez_StackSize(C) < 1)
        return vez_Msg(C, VEZ_APIERR, "vez_PadString: stack is empty");
    // The top is converted to text in place. A non-string result returns 0 with nothing changed
    // further.
    vez_ToStringInPlace(C, -1);
    if (C->top[-1].type != VT_STRING)
        return 0;
    const vez_String *src = C->top[-1].u.s;
    const unsigned char *in = reinterpret_cast<const unsigned char *>(vez_StringBytes(src));
    uint64_t length = 0;
    for (uint32_t i = 0; i < src->length; ++i)
        length += in[i] >= 32 && in[i] <= 126 ? 1 : 4;
    if (length > MAX_STRING)
        return vez_Msg(C, VEZ_ERROR, "vez_MakePrintSafe: resulting string too long (%" PRIu64 " bytes)", length);
    char *out = vez_PushStringAlloc(C, static_cast<uint32_t>(length));
    src = C->top[-2].u.s;
    in = reinterpret_cast<const unsigned char *>(vez_StringBytes(src));
    static const char hex[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < src->length; ++i) {
        const unsigned char b = in[i];
        if (b >= 32 && b <= 126) {
            *out++ = static_cast<char>(b);
        } else {
            *out++ = '\\';
            *out++ = 'x';
            *out++ = hex[b >> 4];
            *out++ = hex[b & 15];
        }
    }
    // The swap and pop replace the source by the escaped copy, which is then finished.
    std::swap(C->top[-1], C->top[-2]);
    vez_PopOne(C);
    vez_FinalizeStringAlloc(C, C->top - 1);
    return 1;
}

int vez_PushPropertyNames(vez_Context *C, const vez_Variable *vIn)
{
    const vez_Variable v = *vIn;
    const int base = vez_AbsTop(C);
    if (v.type == VT_STRING) {
        // Strings list "length", threads list their four state names, and objects list the
        // interface's non-hidden members up to the entry with a null name. Any other value gets
        // zero names.
        vez_PushCString(C, "length");
    } else if (v.type == VT_THREAD) {
        for (const char *name : {"was_aborted", "not_started", "running", "can_resume"})
            vez_PushCString(C, name);
    } else if (v.type == VT_OBJECT && v.u.o->iface && v.u.o->iface->members) {
        for (const vez_MemberDef *m = v.u.o->iface->members; m->name; ++m)
            if (!(m->flags & VEZ_MEMBER_HIDDEN))
                vez_PushBytes(C, m->name, m->nameLength);
    }
    vez_Variable array;
    // The array is built from the count of names pushed above base, then pushed.
    vez_CreateArray(C, &array, vez_AbsTop(C) - base);
    vez_ReserveStack(C, 1);
    *C->top++ = array;
    return 1;
}

uint64_t vez_VariableFootprint(const vez_Variable *v)
{
    if (!v)
        return 0;
    // Every variable counts 16 bytes. Strings add their length plus 12, and functions add their
    // data size plus 24, their name and file lengths, and each constant counted recursively. A
    // 10-byte string gives 38.
    uint64_t bytes = 16;
    if (v->type == VT_STRING) {
        bytes += v->u.s->length + 12;
    } else if (v->type == VT_FUNC) {
        const vez_Function *f = v->u.f;
        bytes += f->dataSize + 24;
        if (f->name)
            bytes += f->name->length;
        if (f->fileName)
            bytes += f->fileName->length;
        // vez_FuncConstants takes a non-const function, and the constants are only read here.
        vez_Function *mf = const_cast<vez_Function *>(f);
        const vez_Variable *k = vez_FuncConstants(mf);
        for (uint32_t i = 0; i < vez_FuncConstCount(f); ++i)
            bytes += vez_VariableFootprint(&k[i]);
    }
    return bytes;
}
