// The engine dump: the shared state's counters and callbacks, each context
// with its frames and stack, every object and every interned string.
#include <cinttypes>

#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/debug/vez_stats.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// Gives the object pointer only when the variable holds an object, so a registry slot holding any
// other type prints as a null pointer rather than as reinterpreted union bits.
const void *objectOf(const vez_Variable &v)
{
    return v.type == VT_OBJECT ? static_cast<const void *>(v.u.o) : nullptr;
}

// Every line goes through C's output callback but reads only S, so any live context can print the
// shared state. Memory is shown three ways; for example, 1572864 bytes prints as "1572864 B
// (1536.00 KB / 1.50 MB)".
void dumpSharedState(vez_Context *C, const vez_SharedState *S)
{
    vez_Writef(C, "SYSTEM: %p\n", static_cast<const void *>(S));
    vez_Writef(C, "- version: 0x%X\n", S->version);
    vez_Writef(C, "- STATE COUNT: %d\n", S->contextCount);
    vez_Writef(C, "- OBJECT COUNT: %d\n", S->objectCount);
    vez_Writef(C, "- TYPE COUNT: %d\n", S->typeTable.count);
    vez_Writef(C, "- STRING COUNT: %d\n", S->stringTable.count);
    vez_Writef(C, "- INTERFACE GEN. COUNT: %d\n", S->interfaceCache.count);
    vez_Writef(C, "- file system (func=%p, userdata=%p)\n", reinterpret_cast<void *>(S->fileSys), S->fileSysUser);
    vez_Writef(C, "- memory system (func=%p, userdata=%p)\n", reinterpret_cast<void *>(S->memFunc), S->memUser);
    vez_Writef(C, "- memory usage: %" PRIu64 " B (%.2f KB / %.2f MB)\n", S->memBytes,
               static_cast<double>(S->memBytes) / 1024.0, static_cast<double>(S->memBytes) / (1024.0 * 1024.0));
    vez_Writef(C, "- memory blocks (current=%" PRIu64 ", added=%" PRIu64 ", removed=%" PRIu64 ")\n",
               S->memBlocksInUse, S->memBlocksAllocated, S->memBlocksFreed);
    vez_Writef(C, "- pools (objects=%d, contexts=%d, stack frames=%d)\n", S->objectPoolCount, S->contextPoolCount,
               S->framePoolCount);
    vez_Writef(C, "- REGISTRY (_R=%p, _SYM=%p, _INC=%p)\n", objectOf(S->registry), objectOf(S->symbols),
               objectOf(S->includes));
}

// Each line is written through T itself, not through the context that started the engine dump. The
// stack line gives size = top - stackBase and off = frameBase - stackBase; for example, a frame
// starting at slot 3 with top at slot 5 prints "size=5, off=3".
void dumpContext(vez_Context *T)
{
    vez_Writef(T, "CONTEXT: %p (rc=%d)\n", static_cast<void *>(T), T->refcount);
    vez_Writef(T, "- links (prev=%p, next=%p, parent=%p)\n", static_cast<void *>(T->prev),
               static_cast<void *>(T->next), static_cast<void *>(T->parent));
    vez_Writef(T, "- state: 0x%X\n", T->flags);
    vez_Writef(T, "- wait timeout: %g\n", T->waitTimer);
    vez_Writef(T, "- STACK (size=%d, off=%d, mem=%d)\n", static_cast<int>(T->top - T->stackBase),
               static_cast<int>(T->frameBase - T->stackBase), T->stackCapacity);
    // The frame count comes from walking the linked list from firstFrame, since no stored counter
    // is read here.
    int frames = 0;
    for (const vez_CallFrame *f = T->firstFrame; f; f = f->next)
        ++frames;
    vez_Writef(T, "- call stack frame count: %d\n", frames);

    // Subcontexts are counted in a first walk so the header can show the count before a second
    // walk lists each one with its timeout.
    int subs = 0;
    for (const vez_Context *s = T->firstSub; s; s = s->nextSibling)
        ++subs;
    if (subs) {
        vez_Writef(T, "- SUBTHREADS: (%d)\n", subs);
        for (const vez_Context *s = T->firstSub; s; s = s->nextSibling)
            vez_Writef(T, "- - %p (timeout: %g)\n", static_cast<const void *>(s), s->subTimeout);
    } else {
        vez_Writef(T, "- SUBTHREADS: 0\n");
    }
    // A context without an end-events table counts as 0; otherwise the count is the table's entry
    // count.
    const int32_t endEvents = T->endEvents ? vez_GetTable(T->endEvents)->count : 0;
    if (endEvents)
        vez_Writef(T, "- END EVENTS: (%d)\n", endEvents);
    else
        vez_Writef(T, "- END EVENTS: 0\n");

    // Both listings use their short forms here: frames without closure cells, and the stack
    // without per-item dump text.
    vez_DumpFrames(T, false);
    vez_DumpStack(T, false);
}

void dumpObjects(vez_Context *C, const vez_SharedState *S)
{
    // The header shows the stored objectCount, while the lines below come from walking the object
    // list.
    vez_Writef(C, "OBJECTS (%d):\n", S->objectCount);
    for (const vez_Object *o = S->objects; o; o = o->next) {
        // "app" prints the object's inlineSize field.
        vez_Writef(C, "OBJECT: %p (rc=%d, app=%u)\n", static_cast<const void *>(o), o->refcount, o->inlineSize);
        vez_Writef(C, "- misc (mm=%s, iface=%s)\n", o->metaEnabled ? "Y" : "N", o->cachedInterface ? "Y" : "N");
        vez_Writef(C, "- interface: %p\n", static_cast<const void *>(o->iface));
        vez_Writef(C, "- metaobj: %p\n", static_cast<void *>(o->metaobject));
    }
}

void dumpStrings(vez_Context *C, const vez_SharedState *S)
{
    const vez_VarTable &strings = S->stringTable;
    // Entries whose key is not a string are skipped, but the header still shows the table's full
    // count.
    vez_Writef(C, "STRINGS (%d):\n", strings.count);
    for (int32_t i = 0; i < strings.count; ++i) {
        const vez_Variable &key = strings.entries[i].key;
        if (key.type != VT_STRING)
            continue;
        const vez_String *s = key.u.s;
        vez_Writef(C, "- [%u]\"", s->length);
        // Printable bytes as they are, others as two hex digits; a chunk
        // at a time keeps long strings to a few writes.
        char chunk[256];
        size_t used = 0;
        const auto *bytes = reinterpret_cast<const unsigned char *>(vez_StringBytes(s));
        for (uint32_t k = 0; k < s->length; ++k) {
            // An escaped byte takes two chunk bytes, so the chunk is flushed once fewer than two
            // bytes are free. With 256 bytes this happens when used reaches 255 or 256.
            if (used + 2 > sizeof chunk) {
                vez_Writef(C, "%.*s", static_cast<int>(used), chunk);
                used = 0;
            }
            static const char hex[] = "0123456789ABCDEF";
            // Only bytes 32..126 pass through unchanged. Unlike vez_WriteSafeBytes, an escape here
            // has no "\x" prefix, so byte 0x0A appears as "0A".
            if (bytes[k] >= 32 && bytes[k] <= 126) {
                chunk[used++] = static_cast<char>(bytes[k]);
            } else {
                chunk[used++] = hex[bytes[k] >> 4];
                chunk[used++] = hex[bytes[k] & 15];
            }
        }
        // This writes whatever is left in the chunk together with the closing quote. It also runs
        // for a zero-length string, which prints as [0]"".
        vez_Writef(C, "%.*s\"\n", static_cast<int>(used), chunk);
    }
}

} // namespace

// The dump is written through the root context, or through the first listed context when there is
// no root. With no context at all, nothing is written. The order is: shared state, each context,
// objects, then strings.
void vez_DumpEngine(vez_SharedState *S)
{
    vez_Context *C = S->root ? S->root : S->contexts;
    if (!C)
        return;
    dumpSharedState(C, S);
    for (vez_Context *T = S->contexts; T; T = T->next)
        dumpContext(T);
    dumpObjects(C, S);
    dumpStrings(C, S);
}
