// Engine counters, the script function that reads them, and the debug form
// of one variable that every dump uses.
#include "vezudozu/vm/vez_quiet.h"
#include "vezudozu/debug/vez_stats.h"

#include <cinttypes>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// Bytes of a string shown by the variable dump before it is cut.
constexpr uint32_t DUMP_VAR_STRING_HEAD = 16;

// Writes the refcount, the name in quotes with unprintable bytes escaped (or <anonymous> when the
// name is null or has no length), then the argument count, a method mark and the temp and closure
// counts, e.g. " [rc:2] 'f'[1] tmp=3 clsr=0".
void dumpFunctionVar(vez_Context *C, const vez_Function *f)
{
    vez_Writef(C, " [rc:%d] '", f->refcount);
    if (f->name && f->name->length)
        vez_WriteSafeBytes(C, vez_StringBytes(f->name), f->name->length);
    else
        vez_Writef(C, "<anonymous>");
    vez_Writef(C, "'[%d]%s tmp=%d clsr=%d", f->argCount, f->usesThis ? " (method)" : "", f->tempCount,
               f->closureCount);
}

} // namespace

// Counter codes return a value read from the shared state; dump codes write their report through
// the context and return 0; any other code returns VEZ_EINVAL.
int64_t vez_Stat(vez_Context *C, int code)
{
    const vez_SharedState *S = C->shared;
    switch (code) {
    case VEZ_STAT_VERSION:
        return S->version;
    case VEZ_STAT_CONTEXTS:
        return S->contextCount;
    case VEZ_STAT_OBJECTS:
        return S->objectCount;
    case VEZ_STAT_MEM_BYTES:
        return static_cast<int64_t>(S->memBytes);
    case VEZ_STAT_BLOCKS_ALLOCATED:
        return static_cast<int64_t>(S->memBlocksAllocated);
    case VEZ_STAT_BLOCKS_FREED:
        return static_cast<int64_t>(S->memBlocksFreed);
    case VEZ_STAT_BLOCKS_IN_USE:
        return static_cast<int64_t>(S->memBlocksInUse);
    // The two stack codes call the same dump and differ only in the flag passed, as do the two
    // frame codes.
    case VEZ_STAT_DUMP_STACK:
        vez_DumpStack(C, false);
        return 0;
    case VEZ_STAT_DUMP_GLOBALS:
        vez_DumpGlobals(C);
        return 0;
    case VEZ_STAT_DUMP_OBJECTS:
        vez_DumpObjects(C);
        return 0;
    case VEZ_STAT_DUMP_FRAMES:
        vez_DumpFrames(C, false);
        return 0;
    case VEZ_STAT_DUMP_STATS:
        vez_DumpStats(C);
        return 0;
    case VEZ_STAT_DUMP_SYMBOLS:
        vez_DumpSymbols(C);
        return 0;
    case VEZ_STAT_DUMP_ENGINE:
        // Takes the shared state rather than the context.
        vez_DumpEngine(C->shared);
        return 0;
    case VEZ_STAT_DUMP_FRAMES_CELLS:
        vez_DumpFrames(C, true);
        return 0;
    case VEZ_STAT_DUMP_STACK_TEXT:
        vez_DumpStack(C, true);
        return 0;
    default:
        return VEZ_EINVAL;
    }
}

// Native entry point: reads one integer argument, pushes one integer result and returns the number
// of values pushed. When the argument does not load, nothing is pushed and it returns 0. Codes
// outside 0 to 1000 give VEZ_EINVAL just as unknown codes do, e.g. sys_stat(-1).
int vez_core_sys_stat(vez_Context *C)
{
    vez_SetFuncName(C, "sys_stat");
    int64_t code = 0;
    if (!vez_LoadArgs(C, "i", &code))
        return 0;
    // Codes beyond int cannot name a statistic.
    const int64_t value = code >= 0 && code <= 1000 ? vez_Stat(C, static_cast<int>(code)) : int64_t{VEZ_EINVAL};
    const vez_Variable result = vez_MakeInt(value);
    vez_PushVariable(C, &result);
    return 1;
}

void vez_LoadStatsLibrary(vez_Context *C)
{
    const vez_Variable fn = vez_MakeCFunc(vez_core_sys_stat);
    // The global is set inside vez_Quietly, and the same function value is also entered in the
    // symbol table.
    vez_Quietly(C, [&] { vez_SetGlobalByName(C, "sys_stat", &fn); });
    vez_RegisterSymbol(C, "", "sys_stat", &fn);
}

// Does nothing when no output function is set. Printable ASCII from 32 to 126 passes through;
// every other byte becomes \x and two uppercase hex digits, so byte 10 is written as \x0A.
void vez_WriteSafeBytes(vez_Context *C, const char *bytes, size_t length)
{
    const vez_SharedState *S = C->shared;
    if (!S->output)
        return;
    // Escaped in chunks, so long names need no allocation.
    char chunk[256];
    size_t used = 0;
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < length; ++i) {
        // One byte can expand to four, so the chunk is flushed once fewer than four bytes are
        // free; with 256 bytes, the flush comes when 253 are in use.
        if (used + 4 > sizeof chunk) {
            S->output(S->outputUser, C, chunk, used);
            used = 0;
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 32 && b <= 126) {
            chunk[used++] = static_cast<char>(b);
        } else {
            chunk[used++] = '\\';
            chunk[used++] = 'x';
            chunk[used++] = hex[b >> 4];
            chunk[used++] = hex[b & 15];
        }
    }
    if (used)
        S->output(S->outputUser, C, chunk, used);
}

// Writes one line of the object's fields, without a newline; a nonzero colour prints R and zero
// prints B.
void vez_DumpObjectLine(vez_Context *C, const vez_Object *obj)
{
    vez_Writef(C, "OBJECT %p refcount=%d data=%p iface=%p prev=%p next=%p redblue=%s",
               static_cast<const void *>(obj), obj->refcount, obj->data, static_cast<const void *>(obj->iface),
               static_cast<void *>(obj->prev), static_cast<void *>(obj->next), obj->colour ? "R" : "B");
}

// Writes the type name, then the footprint for strings, functions, native functions and objects,
// then the value; a valid entry ends with no newline.
void vez_DumpVar(vez_Context *C, const vez_Variable *v)
{
    // Indexed by v->type, so this order must follow the type values from null up to VT_PTR.
    static const char *const names[] = {"null", "bool", "int", "real", "string", "func", "cfunc", "obj", "ptr"};
    if (v->type > VT_PTR) {
        vez_Writef(C, "INVALID TYPE %d\n", static_cast<int>(v->type));
        return;
    }
    const char *name = names[v->type];
    switch (v->type) {
    case VT_STRING:
    case VT_FUNC:
    case VT_CFUNC:
    case VT_OBJECT:
        vez_Writef(C, "%s (size:%" PRIu64 ")", name, vez_VariableFootprint(v));
        break;
    default:
        vez_Writef(C, "%s", name);
        break;
    }
    switch (v->type) {
    case VT_BOOL:
        vez_Writef(C, " = %s", v->u.b ? "true" : "false");
        break;
    case VT_INT:
        vez_Writef(C, " = %" PRId64, v->u.i);
        break;
    case VT_REAL:
        // %f prints six decimals.
        vez_Writef(C, " = %f", v->u.r);
        break;
    case VT_STRING: {
        vez_String *s = v->u.s;
        vez_Writef(C, " [rc:%d] = \"", s->refcount);
        // Only the first 16 bytes are shown, so a 20-byte string prints its first 16 bytes and
        // then "...".
        const bool cut = s->length > DUMP_VAR_STRING_HEAD;
        vez_WriteSafeBytes(C, vez_StringBytes(s), cut ? DUMP_VAR_STRING_HEAD : s->length);
        vez_Writef(C, cut ? "...\"" : "\"");
        break;
    }
    case VT_FUNC:
        dumpFunctionVar(C, v->u.f);
        break;
    case VT_CFUNC:
        vez_Writef(C, " = %p", reinterpret_cast<void *>(v->u.cf));
        break;
    case VT_PTR:
        vez_Writef(C, " = %p", v->u.p);
        break;
    case VT_OBJECT:
        vez_Writef(C, " = ");
        vez_DumpObjectLine(C, v->u.o);
        break;
    default:
        break;
    }
}
