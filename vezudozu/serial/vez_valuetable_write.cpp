// Writing the value table: each value once, objects as calls of their
// creation function followed by index records, closures with their
// function and shared cells.
#include <cstring>

#include "vezudozu/types/vez_closure.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/serial/vez_serialize.h"
#include "vezudozu/serial/vez_serialize_internal.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/serial/vez_valuetable.h"

using namespace vez_serial;

namespace {

// Each tag byte starts one record in the output; the numbers after it are entry numbers given out
// by enter, so a reader can refer back to any value already written.
enum : uint8_t {
    REC_OBJECT = 'O',
    REC_CELL = 'C',
    REC_CLOSURE = 'Q',
    REC_FUNCTION = 'f',
    REC_SLOT = '<',
    REC_RESULT = 'R',
    REC_THREAD = 'T',
    REC_ENV = 'g',
    REC_STACK = 's',
    REC_PARENT = 'p',
};

// The index stack holds, 4 bytes each, the entry numbers of values written but not yet used by
// their caller. Callers notice a value that left no number through popIndex or by comparing the
// stack size.
void pushIndex(vez_Context *C, vez_Serialization *S, uint32_t n)
{
    appendU32(&S->indexStack, C, n);
}

uint32_t waitingIndices(const vez_Serialization *S)
{
    // Counts whole 4-byte numbers: a size of 12 gives 3.
    return static_cast<uint32_t>(S->indexStack.size / 4);
}

uint32_t indexAt(const vez_Serialization *S, uint32_t i)
{
    // Counts from the bottom of the stack; the 64-bit multiply keeps 4 * i from wrapping.
    return readU32(reinterpret_cast<const uint8_t *>(S->indexStack.data) + 4 * uint64_t(i));
}

// Takes the last waiting entry number off: 1, or 0 when none waits.
int popIndex(vez_Serialization *S, uint32_t *n)
{
    if (S->indexStack.size < 4)
        return 0;
    // The size shrinks first, so the read at the new size takes the last 4 bytes.
    S->indexStack.size -= 4;
    *n = readU32(reinterpret_cast<const uint8_t *>(S->indexStack.data) + S->indexStack.size);
    return 1;
}

// Enters the value under the next entry number and pushes that number.
uint32_t enter(vez_Context *C, vez_Serialization *S, const vez_Variable &key)
{
    // Numbers are given in order of entry (the first value gets 0). The table maps the value to
    // its number so later references reuse it instead of writing it again.
    const uint32_t n = S->entryCount++;
    const vez_Variable number = vez_MakeInt(n);
    vez_VarTableSet(&S->table, C, key, &number);
    pushIndex(C, S, n);
    return n;
}

// Every table entry is set by enter with an int, so the stored integer is the entry number.
int findEntry(vez_Serialization *S, const vez_Variable &key, uint32_t *n)
{
    const vez_VarTableEntry *e = vez_VarTableGet(&S->table, key);
    if (!e)
        return 0;
    *n = static_cast<uint32_t>(e->value.u.i);
    return 1;
}

void writeValue(vez_Context *C, vez_Serialization *S, const vez_Variable *v);

// A cell is entered under its address (a pointer key), so closures that
// share a cell share its entry.
void writeCell(vez_Context *C, vez_Serialization *S, vez_ClosureCell *cell)
{
    // writeValue never looks up pointer keys, so cell keys are found only here. Every null cell
    // shares the one entry of the null pointer.
    const vez_Variable key = vez_MakePtr(cell);
    uint32_t n;
    if (findEntry(S, key, &n)) {
        pushIndex(C, S, n);
        return;
    }
    const vez_Variable held = cell ? cell->value : vez_MakeNull();
    // A closure that captures itself is a cycle like any other: refused
    // on the way (it is still on the path).
    writeValue(C, S, &held);
    uint32_t value;
    // On failure a 0 is still pushed so the caller gets its one number, and ok = 0 marks the whole
    // result bad.
    if (!popIndex(S, &value)) {
        S->ok = 0;
        pushIndex(C, S, 0);
        return;
    }
    // The held value's records come before the cell record, and the cell is entered after them, so
    // its number is higher than its value's.
    vez_MemBufAppendByte(&S->out, C, char(REC_CELL));
    appendU32(&S->out, C, value);
    enter(C, S, key);
}

void writeClosure(vez_Context *C, vez_Serialization *S, const vez_Variable *v)
{
    vez_ClosureData *d = vez_GetClosureData(v->u.o);
    // Refused closures push 0 in place of an entry number.
    if (d->count > VEZ_VALUETABLE_MAX_CELLS || S->depth >= VEZ_SERIALIZE_MAX_DEPTH) {
        vez_Msg(C, VEZ_WARNING, "Cannot serialize object of type '%s'", v->u.o->iface->name);
        S->ok = 0;
        pushIndex(C, S, 0);
        return;
    }
    // The header carries the cell count. The closure is entered before its function and cells, and
    // the REC_FUNCTION and REC_SLOT records that follow link them to it by number.
    vez_MemBufAppendByte(&S->out, C, char(REC_CLOSURE));
    appendU32(&S->out, C, static_cast<uint32_t>(d->count));
    const uint32_t self = enter(C, S, *v);
    // While on the path, reaching this closure again is reported as a cycle by writeValue.
    S->path[S->depth++] = v->u.o;

    // The function's number is consumed here, so it does not stay on the index stack.
    writeValue(C, S, &d->function);
    uint32_t fn;
    if (popIndex(S, &fn)) {
        vez_MemBufAppendByte(&S->out, C, char(REC_FUNCTION));
        appendU32(&S->out, C, self);
        appendU32(&S->out, C, fn);
    } else {
        S->ok = 0;
    }
    vez_ClosureCell **cells = vez_ClosureCells(d);
    // Each slot record is slot index, closure, cell. A cell that left no number is skipped and the
    // result is marked bad.
    for (uint32_t j = 0; j < d->count; ++j) {
        writeCell(C, S, cells[j]);
        uint32_t cell;
        if (!popIndex(S, &cell)) {
            S->ok = 0;
            continue;
        }
        vez_MemBufAppendByte(&S->out, C, char(REC_SLOT));
        appendU32(&S->out, C, j);
        appendU32(&S->out, C, self);
        appendU32(&S->out, C, cell);
    }
    // Every nested number was popped, so only the closure's own number, pushed by enter, is left
    // for the caller.
    --S->depth;
}

vez_Variable threadVar(vez_Context *T)
{
    // Starts from null so the fields other than type and thread are defaults.
    vez_Variable v = vez_MakeNull();
    v.type = VT_THREAD;
    v.u.t = T;
    return v;
}

void appendI32(vez_MemBuf *out, vez_Context *C, int32_t n)
{
    appendU32(out, C, static_cast<uint32_t>(n));
}

void appendRaw64(vez_MemBuf *out, vez_Context *C, double d)
{
    // Writes the bit pattern low word first: 1.0 (bits 0x3FF0000000000000) gives 0x00000000 then
    // 0x3FF00000.
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    appendU32(out, C, static_cast<uint32_t>(bits));
    appendU32(out, C, static_cast<uint32_t>(bits >> 32));
}

// The stack item a frame's callee slot stands for: its closure when the
// frame runs one (the slot itself holds the bare function).
vez_Variable stackItem(const vez_Context *T, const vez_Variable *item)
{
    // A linear scan over the frames. The closure is returned so that its cells are written, not
    // just the bare function.
    for (const vez_CallFrame *f = T->firstFrame; f; f = f->next) {
        if (f->callee == item && f->closure)
            return vez_MakeObjectVar(f->closure);
    }
    return *item;
}

// Each frame is a fixed layout: callee slot, instruction offset, instruction and constant counts,
// three signed fields, then argCount and flags as one byte each.
void writeFrames(vez_Context *C, vez_Serialization *S, const vez_Context *T)
{
    for (const vez_CallFrame *f = T->firstFrame; f; f = f->next) {
        vez_Function *fn = f->callee->u.f;
        // The callee points into the stack, so the difference is its slot index; writeThread has
        // already checked that each callee is a script function.
        appendU32(&S->out, C, static_cast<uint32_t>(f->callee - T->stackBase));
        appendU32(&S->out, C, static_cast<uint32_t>(f->ip - vez_FuncInstrs(fn)));
        appendU32(&S->out, C, vez_FuncInstrCount(fn));
        appendU32(&S->out, C, vez_FuncConstCount(fn));
        appendI32(&S->out, C, f->argBase);
        appendI32(&S->out, C, f->savedFrameBase);
        appendI32(&S->out, C, f->msgSuppress);
        vez_MemBufAppendByte(&S->out, C, char(f->argCount));
        vez_MemBufAppendByte(&S->out, C, char(f->flags));
    }
}

// A thread: its settings, its stack with its call frames (script frames
// only), its subthreads and its parent link. The environment is written
// only when it is not the writer's own: the engine's globals hold native
// functions, and a reader gives a thread its own globals anyway.
void writeThread(vez_Context *C, vez_Serialization *S, const vez_Variable *v)
{
    vez_Context *T = v->u.t;
    // All frames are checked before anything is written, so a refused thread leaves no partial
    // record in the output.
    for (const vez_CallFrame *f = T->firstFrame; f; f = f->next) {
        if (!f->ip || !f->callee || f->callee->type != VT_FUNC) {
            vez_Msg(C, VEZ_ERROR, "failed to serialize thread - C functions in stack");
            S->ok = 0;
            pushIndex(C, S, 0);
            return;
        }
    }
    if (S->depth >= VEZ_SERIALIZE_MAX_DEPTH) {
        vez_Msg(C, VEZ_WARNING, "Cannot serialize threads nested this deep");
        S->ok = 0;
        pushIndex(C, S, 0);
        return;
    }
    vez_MemBufAppendByte(&S->out, C, char(REC_THREAD));
    appendI32(&S->out, C, T->minLevel);
    appendI32(&S->out, C, T->quietLevel);
    appendI32(&S->out, C, T->callbackArg);
    appendU32(&S->out, C, T->flags);
    appendRaw64(&S->out, C, T->subTimeout);
    appendRaw64(&S->out, C, T->waitTimer);
    appendRaw64(&S->out, C, T->timeSinceResume);
    appendI32(&S->out, C, T->lastResultCount);
    vez_Context *root = C->shared->root;
    // The extra 'r' byte appears only for the engine's root thread.
    if (T == root)
        vez_MemBufAppendByte(&S->out, C, 'r');
    // The thread is entered before its environment and stack are written, so stack items that
    // refer back to this thread find its number.
    const uint32_t self = enter(C, S, *v);

    if (T->env && T->env != C->env) {
        const vez_Variable env = vez_MakeObjectVar(T->env);
        writeValue(C, S, &env);
        uint32_t n;
        if (popIndex(S, &n)) {
            vez_MemBufAppendByte(&S->out, C, char(REC_ENV));
            appendU32(&S->out, C, self);
            appendU32(&S->out, C, n);
        } else {
            S->ok = 0;
        }
    }
    // Each stack item should leave exactly one number above `before`.
    const uint32_t count = static_cast<uint32_t>(T->top - T->stackBase);
    const uint64_t before = S->indexStack.size;
    // The stack counts as one level of nesting, as readers count it.
    S->path[S->depth++] = nullptr;
    for (const vez_Variable *item = T->stackBase; item < T->top; ++item) {
        const vez_Variable value = stackItem(T, item);
        writeValue(C, S, &value);
    }
    --S->depth;
    // If any item left no number, or left more than one, the stack numbers are dropped. The
    // thread's own number, pushed before `before` was taken, stays.
    if (S->indexStack.size != before + 4 * uint64_t(count)) {
        S->ok = 0;
        S->indexStack.size = before;
        return;
    }
    // The stack record holds the item count, the frame base and depth, the thread, then one entry
    // number per slot in stack order.
    vez_MemBufAppendByte(&S->out, C, char(REC_STACK));
    appendU32(&S->out, C, count);
    appendU32(&S->out, C, static_cast<uint32_t>(T->frameBase - T->stackBase));
    appendU32(&S->out, C, static_cast<uint32_t>(T->depth));
    appendU32(&S->out, C, self);
    for (uint32_t i = 0; i < count; ++i)
        appendU32(&S->out, C, indexAt(S, uint32_t(before / 4) + i));
    // Drops the stack numbers, leaving this thread's own.
    S->indexStack.size = before;
    writeFrames(C, S, T);

    // Subthreads come first, each with its own link to this thread: a
    // reader links a thread only while nothing holds it yet, and this
    // thread's own link hands it to its parent.
    const uint64_t mine = S->indexStack.size;
    // Each subthread writes its own parent record pointing here, because this thread was entered
    // above. Their entry numbers are then dropped.
    for (vez_Context *sub = T->firstSub; sub; sub = sub->nextSibling) {
        const vez_Variable sv = threadVar(sub);
        writeValue(C, S, &sv);
    }
    S->indexStack.size = mine;
    // The parent number starts as self, and findEntry is skipped for the root, so a root-parented
    // thread 5 writes REC_PARENT 5 5.
    if (T->parent) {
        uint32_t parent = self;
        const vez_Variable pv = threadVar(T->parent);
        if (T->parent != root && !findEntry(S, pv, &parent)) {
            vez_Msg(C, VEZ_ERROR, "thread has an unserialized non-root parent");
            S->ok = 0;
        } else {
            vez_MemBufAppendByte(&S->out, C, char(REC_PARENT));
            appendU32(&S->out, C, self);
            appendU32(&S->out, C, parent);
        }
    }
}

void writeObject(vez_Context *C, vez_Serialization *S, const vez_Variable *v)
{
    vez_Object *obj = v->u.o;
    // An object still being written that is reached again would become a
    // cycle, which readers refuse.
    for (int i = 0; i < S->depth; ++i) {
        if (S->path[i] == obj) {
            vez_Msg(C, VEZ_WARNING, "cannot serialize object of type '%s' that contains itself", obj->iface->name);
            S->ok = 0;
            pushIndex(C, S, 0);
            return;
        }
    }
    int32_t meta = -1;
    // The metaobject is written first, with the object on the path. At the depth limit it is
    // skipped and meta stays -1.
    if (obj->metaobject && S->depth < VEZ_SERIALIZE_MAX_DEPTH) {
        // The metaobject counts as nested in its object, as readers count it.
        const vez_Variable m = vez_MakeObjectVar(obj->metaobject);
        S->path[S->depth++] = obj;
        writeValue(C, S, &m);
        --S->depth;
        uint32_t n;
        if (popIndex(S, &n))
            meta = static_cast<int32_t>(n);
        else
            S->ok = 0;
    }
    const vez_ObjProc callback = serializeCallback(obj);
    if (!callback) {
        vez_Msg(C, VEZ_WARNING, "Cannot serialize object of type '%s'", obj->iface->name);
        S->ok = 0;
        pushIndex(C, S, 0);
        return;
    }
    // vez_SerializeObjectMode2 records whichever object is current. The outer settings are saved
    // and restored because this call may run inside another object's callback.
    vez_Object *savedObject = S->currentObject;
    const int32_t savedMeta = S->currentMeta;
    S->currentObject = obj;
    S->currentMeta = meta;
    const uint64_t before = S->indexStack.size;
    const int r = runObjectCallback(C, S, obj, callback);
    S->currentObject = savedObject;
    S->currentMeta = savedMeta;
    if (r < 0) {
        if (S->ok)  // not already reported on the way
            vez_Msg(C, VEZ_WARNING, "failed to serialize object of type '%s'", obj->iface->name);
        S->ok = 0;
        S->indexStack.size = before;
        pushIndex(C, S, 0);
        return;
    }
    uint32_t n;
    // On success the callback leaves exactly one number and has entered the object. For example,
    // two arguments (+8 bytes) are replaced by the object's number, giving before + 4.
    if (S->indexStack.size != before + 4 || !findEntry(S, *v, &n)) {
        // The callback did not record its object's creation.
        vez_Msg(C, VEZ_WARNING, "failed to serialize object of type '%s'", obj->iface->name);
        S->ok = 0;
        S->indexStack.size = before;
        pushIndex(C, S, 0);
    }
}

void writeValue(vez_Context *C, vez_Serialization *S, const vez_Variable *v)
{
    uint32_t n;
    // An entered value only pushes its number again. Pointer values skip the lookup so they reach
    // the refusal below.
    if (v->type != VT_PTR && findEntry(S, *v, &n)) {
        // Reaching an object still being written would be a cycle.
        bool open = false;
        // On a cycle the warning is given, but the number is still pushed so the caller's count
        // holds.
        for (int i = 0; v->type == VT_OBJECT && i < S->depth; ++i)
            open = open || S->path[i] == v->u.o;
        if (open) {
            vez_Msg(C, VEZ_WARNING, "cannot serialize object of type '%s' that contains itself",
                    v->u.o->iface->name);
            S->ok = 0;
        }
        pushIndex(C, S, n);
        return;
    }
    switch (v->type) {
    case VT_FUNC:
    case VT_CFUNC:
    case VT_OBJECT:
    case VT_THREAD:
    // A value with a registered symbol name is written as OP_SYMBOL naming the entry of that name,
    // ahead of any structural form.
    case VT_DFUNC: {
        vez_Variable name;
        if (!findSymbolName(C, v, &name))
            break;
        writeValue(C, S, &name);
        vez_ReleaseValue(C, &name);
        uint32_t nameEntry;
        if (!popIndex(S, &nameEntry)) {
            S->ok = 0;
            return;
        }
        vez_MemBufAppendByte(&S->out, C, char(OP_SYMBOL));
        appendU32(&S->out, C, nameEntry);
        enter(C, S, *v);
        return;
    }
    default:
        break;
    }
    switch (v->type) {
    case VT_THREAD:
        writeThread(C, S, v);
        return;
    case VT_OBJECT:
        if (vez_IsClosureVar(*v))
            writeClosure(C, S, v);
        else
            writeObject(C, S, v);
        return;
    // Refused pointers and C functions push no number. Their callers see it through popIndex or a
    // size check.
    case VT_PTR:
        vez_Msg(C, VEZ_WARNING, "Cannot serialize pointers");
        S->ok = 0;
        return;
    case VT_CFUNC:
    case VT_DFUNC:
        vez_Msg(C, VEZ_WARNING, "Cannot serialize C functions");
        S->ok = 0;
        return;
    case VT_NULL:
    case VT_BOOL:
    case VT_INT:
    case VT_REAL:
    case VT_STRING:
    case VT_FUNC:
        // Plain values are written inline and entered, so a repeated string is written only once.
        if (!appendPlain(C, &S->out, v)) {
            vez_Msg(C, VEZ_INTERNAL, "failed to serialize function: error in data");
            S->ok = 0;
            return;
        }
        enter(C, S, *v);
        return;
    default:
        vez_Msg(C, VEZ_ERROR, "vez_Serialize: unknown memory error");
        S->ok = 0;
        return;
    }
}

} // namespace

void vez_SerializeMode2(vez_Context *C, const vez_Variable *v)
{
    vez_Serialization *running = C->serialization;
    // During a running value-table serialization, such as inside a callback, the value is only
    // added and its number is left for the caller.
    if (running && running->mode == VEZ_SERIALIZE_VALUETABLE) {
        writeValue(C, running, v);
        return;
    }
    vez_Serialization record;
    beginRecord(C, &record, VEZ_SERIALIZE_VALUETABLE);
    writeValue(C, &record, v);
    uint32_t result;
    // The closing REC_RESULT record names the entry of the top value.
    if (!popIndex(&record, &result)) {
        vez_Msg(C, VEZ_ERROR, "vez_Serialize: unknown argument array error");
        record.ok = 0;
    } else {
        vez_MemBufAppendByte(&record.out, C, char(REC_RESULT));
        appendU32(&record.out, C, result);
    }
    pushResult(C, &record);
    endRecord(C, &record);
}

void vez_SerializeObjectMode2(vez_Context *C, int argCount, const char *name)
{
    vez_Serialization *S = C->serialization;
    const uint32_t waiting = waitingIndices(S);
    // The arguments are the last argCount waiting numbers.
    if (argCount < 0 || uint32_t(argCount) > waiting) {
        vez_Msg(C, VEZ_APIERR, "vez_SerializeObject: specified more arguments than there are serialized items");
        return;
    }
    const uint32_t first = waiting - uint32_t(argCount);
    const vez_Variable self = vez_MakeObjectVar(S->currentObject);
    uint32_t n;
    // An object that already has an entry drops its arguments and reuses its number.
    if (S->currentObject && findEntry(S, self, &n)) {
        S->indexStack.size = uint64_t(first) * 4;
        pushIndex(C, S, n);
        return;
    }
    if (!S->currentObject) {
        vez_Msg(C, VEZ_APIERR, "vez_SerializeObject: called outside the serialization process");
        return;
    }
    const size_t length = std::strlen(name);
    // The record holds the tag, argument count, name length (one byte), a metaEnabled flag, the
    // metaobject number, the argument numbers, then the name with its terminating NUL.
    vez_MemBufAppendByte(&S->out, C, char(REC_OBJECT));
    appendU32(&S->out, C, uint32_t(argCount));
    vez_MemBufAppendByte(&S->out, C, char(length));
    vez_MemBufAppendByte(&S->out, C, char(S->currentObject->metaEnabled ? 1 : 0));
    appendU32(&S->out, C, uint32_t(S->currentMeta));
    for (uint32_t i = first; i < waiting; ++i)
        appendU32(&S->out, C, indexAt(S, i));
    vez_MemBufAppend(&S->out, C, name, length + 1);
    // The arguments' numbers are replaced by the object's own entry number.
    S->indexStack.size = uint64_t(first) * 4;
    enter(C, S, self);
}

void vez_SerializeIndexMode2(vez_Context *C)
{
    vez_Serialization *S = C->serialization;
    const uint32_t waiting = waitingIndices(S);
    if (waiting < 3) {
        vez_Msg(C, VEZ_APIERR, "vez_SerializeObjIndex: less than 3 serialized items found");
        return;
    }
    vez_MemBufAppendByte(&S->out, C, char(OP_INDEX));
    // Writes the last three waiting numbers and drops the top two, so the first stays. Waiting
    // [..., 4, 7, 9] writes 4 7 9 and leaves 4.
    for (uint32_t i = waiting - 3; i < waiting; ++i)
        appendU32(&S->out, C, indexAt(S, i));
    S->indexStack.size -= 8;
}
