// The listing dumps: the stack, the globals, the object list, the call
// frames, the counters and the symbol table.
#include <cinttypes>
#include <cstddef>
#include <cstring>

#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/debug/vez_stats.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// Depth of the dump text written after each item by the extended stack dump.
constexpr int STACK_DUMP_TEXT_DEPTH = 6;

// The bytes are passed with the string's stored length, so embedded zero bytes are escaped rather
// than ending the output.
void writeSafeString(vez_Context *C, const vez_String *s)
{
    vez_WriteSafeBytes(C, vez_StringBytes(s), s->length);
}

// A null string and an empty string both give nullptr, so callers can use one test to choose a
// placeholder such as "<anonymous function>".
const vez_String *nonEmpty(const vez_String *s)
{
    return s && s->length ? s : nullptr;
}

// The item's dump text, pushed above the whole stack so the frame stays as
// it is, written and popped again.
void writeDumpText(vez_Context *C, const vez_Variable *item)
{
    // Offsets, not pointers: the push may move the stack.
    const ptrdiff_t savedBase = C->frameBase - C->stackBase;
    // An empty frame is opened at the top, so vez_PushDumpText works above every existing item and
    // cannot touch the frame being dumped.
    C->frameBase = C->top;
    // In vez_DumpStack, item points into the stack itself, so it is copied before the push can
    // move the stack.
    const vez_Variable copy = *item;
    // Text is written only when the push reports a result, something landed above the temporary
    // frame, and that value is a string. The string goes straight to the output callback with its
    // length, bypassing formatting.
    if (vez_PushDumpText(C, &copy, STACK_DUMP_TEXT_DEPTH) > 0 && C->top > C->frameBase) {
        const vez_Variable text = C->top[-1];
        if (text.type == VT_STRING && C->shared->output)
            C->shared->output(C->shared->outputUser, C, vez_StringBytes(text.u.s), text.u.s->length);
    }
    // Everything pushed into the temporary frame is popped whether or not text was written, and
    // then frameBase is rebuilt from the saved offset.
    vez_Pop(C, static_cast<int>(C->top - C->frameBase));
    C->frameBase = C->stackBase + savedBase;
    vez_Writef(C, "\n");
}

// A frame's name, file and line as the backtrace names them.
void dumpFrameLine(vez_Context *C, const vez_CallFrame *f)
{
    const vez_Variable *callee = f->callee;
    const uint32_t type = callee ? callee->type : VT_NULL;
    const char *name = "<non-callable type>";
    const char *file = "<buffer>";
    int line = 0;
    vez_Writef(C, "FRAME \"");
    switch (type) {
    case VT_FUNC: {
        vez_Function *fn = callee->u.f;
        const uint32_t *code = vez_FuncInstrs(fn);
        // ip points past the instruction being run, so its index is ip - code - 1. For example, ip
        // = code + 5 gives index 4. A null ip or an ip still at code gives 0.
        const uint32_t index = f->ip && f->ip > code ? static_cast<uint32_t>(f->ip - code - 1) : 0;
        line = vez_FuncLineOf(fn, index);
        // Script functions write their name and file themselves and return early, because those
        // are counted vez_Strings rather than C strings.
        if (const vez_String *s = nonEmpty(fn->name))
            writeSafeString(C, s);
        else
            vez_Writef(C, "<anonymous function>");
        vez_Writef(C, "\" in ");
        if (const vez_String *s = nonEmpty(fn->fileName))
            writeSafeString(C, s);
        else
            vez_Writef(C, "<buffer>");
        vez_Writef(C, ", line %d\n", line);
        return;
    }
    case VT_CFUNC:
        // Native frames show the name the function recorded (the array methods record names such
        // as "array.push") or a fixed label; their line stays 0.
        name = f->nativeName ? f->nativeName : "[C function]";
        file = "[C code]";
        break;
    case VT_OBJECT: {
        const vez_ObjInterface *iface = callee->u.o->iface;
        name = iface && iface->name ? iface->name : "<object>";
        file = "[C code]";
        break;
    }
    case VT_DFUNC:
        name = f->nativeName ? f->nativeName : "[C function w/ data]";
        file = "[C code]";
        break;
    default:
        break;
    }
    // Only the name is escaped; in these paths file is always one of the fixed literals.
    vez_WriteSafeBytes(C, name, std::strlen(name));
    vez_Writef(C, "\" in %s, line %d\n", file, line);
}

void dumpClosureCells(vez_Context *C, const vez_CallFrame *f)
{
    // Cells exist only for script-function callees. Their number is taken from the function's
    // closureCount, and a null cell prints as NULL.
    if (!f->cells || !f->callee || f->callee->type != VT_FUNC)
        return;
    const uint32_t count = f->callee->u.f->closureCount;
    for (uint32_t i = 0; i < count; ++i) {
        const vez_ClosureCell *cell = f->cells[i];
        if (!cell) {
            vez_Writef(C, "- closure %u: NULL\n", i);
            continue;
        }
        vez_Writef(C, "- closure %u [rc=%d, ptr=%p]: ", i, cell->refcount, static_cast<const void *>(cell));
        vez_DumpVar(C, &cell->value);
        vez_Writef(C, "\n");
    }
}

// Every entry of a table object whose key is a string, as prefix 'key' = dump.
void dumpStringKeyed(vez_Context *C, const vez_Object *table, const char *prefix)
{
    // Only dict and map objects are listed; a null or any other object prints nothing between the
    // caller's START and END lines.
    if (!table || (table->iface != &vez_DictInterface && table->iface != &vez_MapInterface))
        return;
    const vez_VarTable *t = vez_GetTable(const_cast<vez_Object *>(table));
    for (int32_t i = 0; i < t->count; ++i) {
        const vez_VarTableEntry &e = t->entries[i];
        // Entries whose key is not a string are skipped.
        if (e.key.type != VT_STRING)
            continue;
        vez_Writef(C, "%s '", prefix);
        writeSafeString(C, e.key.u.s);
        vez_Writef(C, "' = ");
        vez_DumpVar(C, &e.value);
        vez_Writef(C, "\n");
    }
}

} // namespace

void vez_DumpStack(vez_Context *C, bool withDumpText)
{
    vez_Writef(C, "\nVARIABLE -- ---- STACK ---- BASE ----\n");
    const int32_t size = static_cast<int32_t>(C->top - C->stackBase);
    const int32_t offset = static_cast<int32_t>(C->frameBase - C->stackBase);
    // For example, with size 3 and offset 1 the output runs: item 00, the OFFSET marker, items 01
    // and 02, then TOP.
    for (int32_t i = 0; i < size; ++i) {
        if (i == offset)
            vez_Writef(C, "VARIABLE -- ---- STACK ---- OFFSET ----\n");
        vez_Writef(C, "VARIABLE %02d ", i);
        vez_DumpVar(C, &C->stackBase[i]);
        vez_Writef(C, "\n");
        // &C->stackBase[i] is computed again on each pass, because writeDumpText may move the
        // stack.
        if (withDumpText)
            writeDumpText(C, &C->stackBase[i]);
    }
    // An empty frame starts at the top.
    if (offset == size)
        vez_Writef(C, "VARIABLE -- ---- STACK ---- OFFSET ----\n");
    vez_Writef(C, "VARIABLE -- ---- STACK ---- TOP ----\n");
}

void vez_DumpGlobals(vez_Context *C)
{
    vez_Writef(C, "\nGLOBAL ---- LIST ---- START ----\n");
    // Globals come from the context's env object; an env that is neither a dict nor a map gives an
    // empty list.
    dumpStringKeyed(C, C->env, "GLOBAL");
    vez_Writef(C, "GLOBAL ---- LIST ---- END ----\n");
}

void vez_DumpObjects(vez_Context *C)
{
    vez_Writef(C, "\nOBJECT ---- LIST ---- START ----\n");
    for (const vez_Object *o = C->shared->objects; o; o = o->next) {
        vez_DumpObjectLine(C, o);
        vez_Writef(C, "\n");
    }
    vez_Writef(C, "OBJECT ---- LIST ---- END ----\n");
}

void vez_DumpFrames(vez_Context *C, bool withClosureCells)
{
    if (withClosureCells)
        vez_Writef(C, "\nFRAME [EXT] ---- LIST ---- START (thread=%p) ----\n", static_cast<void *>(C));
    else
        vez_Writef(C, "\nFRAME ---- LIST ---- START (thread=%p) ----\n", static_cast<void *>(C));
    for (const vez_CallFrame *f = C->firstFrame; f; f = f->next) {
        dumpFrameLine(C, f);
        if (withClosureCells)
            dumpClosureCells(C, f);
    }
    vez_Writef(C, "FRAME ---- LIST ---- END ----\n");
}

void vez_DumpStats(vez_Context *C)
{
    const vez_SharedState *S = C->shared;
    vez_Writef(C, "\nSTATS ---- ---- ----\n");
    vez_Writef(C, "# allocs: %" PRIu64 "\n", S->memBlocksAllocated);
    vez_Writef(C, "# frees: %" PRIu64 "\n", S->memBlocksFreed);
    vez_Writef(C, "# mem blocks: %" PRIu64 "\n", S->memBlocksInUse);
    vez_Writef(C, "# mem bytes: %" PRIu64 "\n", S->memBytes);
    vez_Writef(C, "# objects: %d\n", S->objectCount);
    // A nonzero gcColour prints "red", and zero prints "blue".
    vez_Writef(C, "GC state: %s\n", S->gcColour ? "red" : "blue");
    vez_Writef(C, "---- ---- ---- -----\n");
}

void vez_DumpSymbols(vez_Context *C)
{
    const vez_Variable symbols = C->shared->symbols;
    vez_Writef(C, "\nSYMBOL ---- LIST ---- START ----\n");
    // A symbols value that is not an object leaves the list empty.
    if (symbols.type == VT_OBJECT)
        dumpStringKeyed(C, symbols.u.o, "SYMBOL");
    vez_Writef(C, "SYMBOL ---- LIST ---- END ----\n");
}
