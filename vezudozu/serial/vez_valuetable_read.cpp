// Reading the value table. The data comes from game servers, so every
// record is checked before it acts: entry numbers against the entries made
// so far, kinds against what the record needs, and counts against the bytes
// left. Only objects this data created take index and closure records, and
// a value is frozen once stored, which rules out cycles (the writer refuses
// them too) and keeps nesting bounded. Metaobjects are
// attached after the last record, so no metamethod runs while reading.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "vezudozu/vm/vez_call.h"
#include "vezudozu/types/vez_closure.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/vm/vez_quiet.h"
#include "vezudozu/serial/vez_serialize.h"
#include "vezudozu/serial/vez_serialize_internal.h"
#include "vezudozu/serial/vez_valuetable.h"
#include "vezudozu/serial/vez_valuetable_frames.h"
#include "vezudozu/vm/vez_coro_internal.h"
#include "vezudozu/vm/vez_frame.h"
#include "vezudozu/vm/vez_trust.h"
#include "vezudozu/bytecode/vez_function.h"

using namespace vez_serial;

namespace {

constexpr PlainChecks MODE2_PLAIN = {969, 977, 983, 995, 1009, 1013, 1022, 1026, 1035};

// Bytes of one index record: a sized array cannot claim more items than
// the rest of the data could fill.
constexpr int64_t INDEX_RECORD_SIZE = 13;

enum Kind : uint8_t {
    KIND_VALUE,    // plain value or symbol: never changed by the data
    KIND_OBJECT,   // object made by a creator
    KIND_CLOSURE,  // closure made by 'Q'
    KIND_CELL,     // closure cell (held as a pointer, never a script value)
    KIND_THREAD,   // thread made by 'T'
};

struct Entry {
    vez_Variable v;       // one reference; cells: VT_PTR to the cell (one count)
    Kind kind;
    bool frozen;          // stored somewhere: no more changes
    int32_t depth;        // objects nested below it
    bool carried = false;  // a script function the data carried, or a closure of one
    bool stacked = false;  // threads: their stack record came
};

struct PendingMeta {
    uint32_t object;
    int32_t meta;         // -1: none
    uint8_t enabled;
};

struct Reader {
    vez_Context *C;
    const uint8_t *at;
    const uint8_t *end;
    std::vector<Entry> entries;
    std::vector<PendingMeta> metas;
    int64_t result = -1;

    ~Reader()
    {
        for (Entry &e : entries) {
            if (e.kind == KIND_CELL)
                vez_ReleaseClosureCell(C, static_cast<vez_ClosureCell *>(e.v.u.p));
            else
                vez_ReleaseValue(C, &e.v);
        }
    }

    size_t left() const { return size_t(end - at); }
    uint32_t u32()
    {
        const uint32_t n = readU32(at);
        at += 4;
        return n;
    }
    bool valid(uint32_t n) const { return n < entries.size(); }
    // A value that may be stored or passed on (cells never leave the reader).
    bool isValue(uint32_t n) const { return valid(n) && entries[n].kind != KIND_CELL; }
    bool isOpenClosure(uint32_t n) const { return entries[n].kind == KIND_CLOSURE && !entries[n].frozen; }

    void add(const vez_Variable &v, Kind kind, int32_t depth)  // takes v's reference
    {
        entries.push_back({v, kind, false, depth, false, false});
    }
    // Marks the entry stored; returns the nesting it brings along.
    int32_t store(uint32_t n)
    {
        Entry &e = entries[n];
        e.frozen = true;
        return e.kind == KIND_VALUE ? 0 : e.depth + 1;
    }
};

int readPlainRecord(Reader &R)
{
    vez_Variable v;
    int check = 0;
    switch (readPlain(R.C, &R.at, R.end, MODE2_PLAIN, &v, &check)) {
    case PLAIN_OK:
        R.add(v, KIND_VALUE, 0);
        R.entries.back().carried = v.type == VT_FUNC;
        return 1;
    case PLAIN_INCOMPLETE:
        return failIncomplete(R.C, check);
    case PLAIN_BAD_TYPE:
        return failData(R.C, check);
    default:
        return 0;
    }
}

int readSymbol(Reader &R)
{
    if (R.left() < 4)
        return failIncomplete(R.C, 1451);
    const uint32_t name = R.u32();
    if (!R.isValue(name))
        return failData(R.C, 1460);
    vez_Variable value;
    if (!findSymbolValue(R.C, &R.entries[name].v, &value))
        return failSymbol(R.C, &R.entries[name].v, 1465);
    R.add(value, KIND_VALUE, 0);
    return 1;
}

int readObject(Reader &R)
{
    vez_Context *C = R.C;
    if (R.left() < 10)
        return failIncomplete(C, 1047);
    const uint32_t argCount = R.u32();
    const uint8_t length = *R.at++;
    const uint8_t enabled = *R.at++;
    const int32_t meta = static_cast<int32_t>(R.u32());
    if (argCount > R.left() / 4)
        return failIncomplete(C, 1058);
    const uint8_t *args = R.at;
    R.at += 4 * size_t(argCount);
    int32_t depth = 0;
    for (uint32_t i = 0; i < argCount; ++i) {
        if (!R.isValue(readU32(args + 4 * size_t(i))))
            return failData(C, 1064);
    }
    if (R.left() < size_t(length) + 1)
        return failIncomplete(C, 1069);
    const char *name = reinterpret_cast<const char *>(R.at);
    if (R.at[length] != 0)
        return failData(C, 1070);
    R.at += length + 1;
    if (meta >= 0) {
        if (uint32_t(meta) >= R.entries.size())
            return failData(C, 1091);
        if (R.entries[meta].kind == KIND_CELL || R.entries[meta].v.type != VT_OBJECT)
            return failData(C, 1095);
    }
    // A sized array must be fillable by the index records that remain.
    if (argCount == 1 && std::string_view(name, length) == "array_sized") {
        const vez_Variable &n = R.entries[readU32(args)].v;
        if (n.type == VT_INT && n.u.i > static_cast<int64_t>(R.left()) / INDEX_RECORD_SIZE)
            return failData(C, 1079);
    }
    for (uint32_t i = 0; i < argCount; ++i)
        depth = std::max(depth, R.store(readU32(args + 4 * size_t(i))));
    if (meta >= 0)
        depth = std::max(depth, R.store(uint32_t(meta)));
    if (depth >= VEZ_SERIALIZE_MAX_DEPTH)
        return failData(C, 1080);

    vez_ReserveStack(C, static_cast<int>(argCount) + 1);
    for (uint32_t i = 0; i < argCount; ++i)
        vez_PushVariable(C, &R.entries[readU32(args + 4 * size_t(i))].v);
    if (!callCreator(C, name, length, argCount))
        return failCreate(C, 1078);
    vez_Variable object;
    vez_PopVariable(C, &object);
    if (object.type != VT_OBJECT) {
        vez_ReleaseValue(C, &object);
        return failCreate(C, 1078);
    }
    if (meta >= 0 && R.entries[meta].v.u.o == object.u.o) {
        vez_ReleaseValue(C, &object);
        return failData(C, 1097);
    }
    R.metas.push_back({static_cast<uint32_t>(R.entries.size()), meta, enabled});
    R.add(object, KIND_OBJECT, depth);
    return 1;
}

int readCell(Reader &R)
{
    if (R.left() < 4)
        return failIncomplete(R.C, 1112);
    const uint32_t n = R.u32();
    if (!R.isValue(n))
        return failData(R.C, 1113);
    vez_ClosureCell *cell = vez_NewClosureCell(R.C);
    vez_AssignValue(R.C, &cell->value, R.entries[n].v);
    // Storing freezes the value: a closure can then no longer take cells,
    // so no closure can capture itself.
    R.entries.push_back({vez_MakePtr(cell), KIND_CELL, false, R.store(n), false, false});
    return 1;
}

int readClosure(Reader &R)
{
    if (R.left() < 4)
        return failIncomplete(R.C, 1134);
    const uint32_t count = R.u32();
    if (count > VEZ_VALUETABLE_MAX_CELLS)
        return failData(R.C, 1135);
    vez_Variable closure;
    const vez_Variable none = vez_MakeNull();
    vez_MakeClosure(R.C, &closure, &none, count);
    R.add(closure, KIND_CLOSURE, 0);
    return 1;
}

int readFunction(Reader &R)
{
    if (R.left() < 8)
        return failIncomplete(R.C, 1152);
    const uint32_t closure = R.u32();
    const uint32_t function = R.u32();
    if (!R.valid(closure) || !R.isValue(function))
        return failData(R.C, 1162);
    if (!R.isOpenClosure(closure))
        return failData(R.C, 1170);
    if (R.entries[function].v.type != VT_FUNC)
        return failData(R.C, 1171);
    vez_ClosureData *d = vez_GetClosureData(R.entries[closure].v.u.o);
    vez_AssignValue(R.C, &d->function, R.entries[function].v);
    R.entries[closure].carried = R.entries[function].carried;
    return 1;
}

int readSlot(Reader &R)
{
    if (R.left() < 12)
        return failIncomplete(R.C, 1184);
    const uint32_t slot = R.u32();
    const uint32_t closure = R.u32();
    const uint32_t cellEntry = R.u32();
    if (!R.valid(closure) || !R.valid(cellEntry))
        return failData(R.C, 1195);
    if (!R.isOpenClosure(closure) || R.entries[cellEntry].kind != KIND_CELL)
        return failData(R.C, 1204);
    vez_ClosureData *d = vez_GetClosureData(R.entries[closure].v.u.o);
    if (slot >= d->count)
        return failData(R.C, 1214);
    Entry &cellInfo = R.entries[cellEntry];
    Entry &closureInfo = R.entries[closure];
    // A cell is no level of its own: the closure sits one level above the
    // value the cell holds, as the writer counts it.
    closureInfo.depth = std::max(closureInfo.depth, cellInfo.depth);
    if (closureInfo.depth >= VEZ_SERIALIZE_MAX_DEPTH)
        return failData(R.C, 1216);
    vez_ClosureCell *cell = static_cast<vez_ClosureCell *>(cellInfo.v.u.p);
    vez_ClosureCell **cells = vez_ClosureCells(d);
    cell->refcount++;
    if (cells[slot])
        vez_ReleaseClosureCell(R.C, cells[slot]);
    cells[slot] = cell;
    return 1;
}

int readIndex(Reader &R, uint8_t op)
{
    vez_Context *C = R.C;
    if (R.left() < 12)
        return failIncomplete(C, 1476);
    const uint32_t object = R.u32();
    const uint32_t key = R.u32();
    const uint32_t value = R.u32();
    if (!R.valid(object) || !R.isValue(key) || !R.isValue(value))
        return failData(C, 1487);
    Entry &target = R.entries[object];
    if (target.kind != KIND_OBJECT || target.frozen || key == object || value == object)
        return failData(C, 1488);
    if (!keyFitsObject(target.v.u.o, R.entries[key].v))
        return failData(C, 1489);
    const int32_t depth = std::max({target.depth, R.store(key), R.store(value)});
    if (depth >= VEZ_SERIALIZE_MAX_DEPTH)
        return failData(C, 1490);
    R.entries[object].depth = depth;
    const vez_Variable obj = R.entries[object].v;
    const vez_Variable k = R.entries[key].v;
    const vez_Variable v = R.entries[value].v;
    // A write the object refuses is not an error of the data.
    const int access = op == OP_PROPERTY ? VEZ_ACCESS_PROPERTY : VEZ_ACCESS_INDEX;
    vez_Quietly(C, [&] { vez_SetIndex(C, &obj, &k, &v, access); });
    return 1;
}

int readResult(Reader &R)
{
    if (R.left() < 4)
        return failIncomplete(R.C, 1497);
    const uint32_t n = R.u32();
    if (!R.isValue(n))
        return failData(R.C, 1506);
    R.result = n;
    return 1;
}

// Threads rebuild call frames that run later, so code that is not trusted
// may not read them at all.
int refuseUntrustedThread(vez_Context *C)
{
    return vez_Msg(C, VEZ_WARNING, "failed to unserialize: threads are not accepted from untrusted code");
}

int32_t readI32(Reader &R)
{
    return static_cast<int32_t>(R.u32());
}

double readRaw64(Reader &R)
{
    const uint64_t low = R.u32();
    const uint64_t bits = low | uint64_t(R.u32()) << 32;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Stack, environment and parent records may only change a thread nothing
// holds yet, so no thread can come to hold itself.
bool isOpenThread(const Reader &R, uint32_t n)
{
    return R.valid(n) && R.entries[n].kind == KIND_THREAD && !R.entries[n].frozen;
}

int readThread(Reader &R)
{
    vez_Context *C = R.C;
    if (vez_IsUntrusted(C))
        return refuseUntrustedThread(C);
    if (R.left() < 44)
        return failIncomplete(C, 1231);
    const int32_t minLevel = readI32(R);
    const int32_t quietLevel = readI32(R);
    const int32_t callbackArg = readI32(R);
    const uint32_t flags = R.u32();
    const double timeout = readRaw64(R);
    const double waitTimer = readRaw64(R);
    const double sinceResume = readRaw64(R);
    const int32_t lastResults = readI32(R);
    // The reader's own context is never replaced by one from the data.
    if (R.left() > 0 && *R.at == 'r')
        return failData(C, 1240);
    if (lastResults < 0 || lastResults > 255)
        return failData(C, 1239);
    vez_Context *T = vez_coro::forkForThread(C);
    T->minLevel = minLevel;
    T->quietLevel = quietLevel;
    T->callbackArg = callbackArg;
    T->subTimeout = timeout;
    T->waitTimer = waitTimer;
    T->timeSinceResume = sinceResume;
    T->lastResultCount = lastResults;
    // Whether it is paused follows from its frames ('s').
    T->flags |= flags & (VEZ_CTX_NOT_STARTED | VEZ_CTX_QUIET);
    R.add(vez_coro::threadRef(T), KIND_THREAD, 0);
    return 1;
}

int readEnvironment(Reader &R)
{
    if (R.left() < 8)
        return failIncomplete(R.C, 1262);
    const uint32_t thread = R.u32();
    const uint32_t object = R.u32();
    if (!isOpenThread(R, thread) || !R.valid(object) || R.entries[object].kind != KIND_OBJECT || object == thread)
        return failData(R.C, 1275);
    const int32_t depth = std::max(R.entries[thread].depth, R.store(object));
    if (depth >= VEZ_SERIALIZE_MAX_DEPTH)
        return failData(R.C, 1276);
    R.entries[thread].depth = depth;
    vez_Context *T = R.entries[thread].v.u.t;
    vez_Object *env = R.entries[object].v.u.o;
    env->refcount++;
    vez_Variable old = vez_MakeObjectVar(T->env);
    T->env = env;
    if (old.u.o)
        vez_ReleaseValue(R.C, &old);
    return 1;
}

vez_FrameRecord readFrameRecord(Reader &R)
{
    vez_FrameRecord r;
    r.callee = R.u32();
    r.ipIndex = R.u32();
    r.instrCount = R.u32();
    r.constCount = R.u32();
    r.argBase = readI32(R);
    r.savedFrameBase = readI32(R);
    r.msgSuppress = readI32(R);
    r.argCount = *R.at++;
    r.flags = *R.at++;
    return r;
}

// The script function a stack item runs as a frame's callee, when it is
// one the data carried (a function, or a closure of one).
vez_FrameCallee calleeOf(const Entry &e)
{
    if (!e.carried)
        return {nullptr, nullptr};
    if (e.v.type == VT_FUNC)
        return {e.v.u.f, nullptr};
    vez_ClosureData *d = vez_GetClosureData(e.v.u.o);
    if (e.kind != KIND_CLOSURE || d->function.type != VT_FUNC)
        return {nullptr, nullptr};
    return {d->function.u.f, e.v.u.o};
}

// Enters the checked frames on T, whose stack holds the items already.
void enterFrames(vez_Context *C, vez_Context *T, const std::vector<vez_FrameRecord> &frames,
                 const std::vector<vez_FrameCallee> &callees)
{
    for (size_t i = 0; i < frames.size(); ++i) {
        const vez_FrameRecord &r = frames[i];
        vez_Function *fn = callees[i].function;
        vez_CallFrame *f = vez_AllocFrame(T);
        vez_LinkFrame(T, f, T->lastFrame);
        f->callee = T->stackBase + r.callee;
        if (vez_Object *closure = callees[i].closure) {
            // The frame holds the closure; its slot holds the bare function.
            closure->refcount++;
            f->closure = closure;
            f->cells = vez_ClosureCells(vez_GetClosureData(closure));
            vez_Variable fv = vez_MakeNull();
            fv.type = VT_FUNC;
            fv.u.f = fn;
            vez_AssignValue(C, f->callee, fv);
        } else {
            f->closure = nullptr;
            f->cells = nullptr;
        }
        f->ip = vez_FuncInstrs(fn) + r.ipIndex;
        f->constants = vez_FuncConstants(fn);
        f->returnIp = nullptr;
        vez_SetFrameCall(f, r.flags, r.argCount, r.savedFrameBase, r.argBase);
        f->msgSuppress = r.msgSuppress;
    }
    if (!frames.empty())
        T->flags |= VEZ_CTX_PAUSED;
}

int readStack(Reader &R)
{
    vez_Context *C = R.C;
    if (R.left() < 16)
        return failIncomplete(C, 1297);
    const uint32_t count = R.u32();
    const uint32_t frameBase = R.u32();
    const uint32_t frameCount = R.u32();
    const uint32_t thread = R.u32();
    if (!isOpenThread(R, thread) || R.entries[thread].stacked)
        return failData(C, 1308);
    if (count > R.left() / 4)
        return failIncomplete(C, 1321);
    const uint8_t *items = R.at;
    R.at += 4 * size_t(count);
    if (frameCount > R.left() / VEZ_FRAME_RECORD_SIZE)
        return failIncomplete(C, 1347);
    if (frameCount > uint32_t(VEZ_MAX_FRAME_DEPTH))
        return failData(C, 1359);
    std::vector<vez_FrameRecord> frames;
    frames.reserve(frameCount);
    for (uint32_t i = 0; i < frameCount; ++i)
        frames.push_back(readFrameRecord(R));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t n = readU32(items + 4 * size_t(i));
        if (!R.isValue(n) || n == thread)
            return failData(C, 1325);
    }
    if (frameBase > count)
        return failData(C, 1334);
    vez_Context *T = R.entries[thread].v.u.t;
    // A coroutine that has not started holds only the function it will run.
    if ((T->flags & VEZ_CTX_NOT_STARTED) &&
        (frameCount > 0 || count != 1 || !calleeOf(R.entries[readU32(items)]).function))
        return failData(C, 1335);
    std::vector<vez_FrameCallee> callees;
    callees.reserve(frameCount);
    for (const vez_FrameRecord &r : frames)
        callees.push_back(r.callee < count ? calleeOf(R.entries[readU32(items + 4 * size_t(r.callee))])
                                           : vez_FrameCallee{nullptr, nullptr});
    if (const char *why = vez_CheckFrameRecords(frames, callees, count, frameBase))
        return vez_Msg(C, VEZ_WARNING, "failed to unserialize: bad call frame (%s) [L1359]", why);
    int32_t depth = R.entries[thread].depth;
    for (uint32_t i = 0; i < count; ++i)
        depth = std::max(depth, R.store(readU32(items + 4 * size_t(i))));
    if (depth >= VEZ_SERIALIZE_MAX_DEPTH)
        return failData(C, 1336);
    R.entries[thread].depth = depth;
    R.entries[thread].stacked = true;

    vez_ReserveStack(T, static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i)
        vez_PushVariable(T, &R.entries[readU32(items + 4 * size_t(i))].v);
    T->frameBase = T->stackBase + frameBase;
    enterFrames(C, T, frames, callees);
    return 1;
}

// Links a thread under another thread of the data. The reader's own
// context is never made a parent.
int readParent(Reader &R)
{
    if (R.left() < 8)
        return failIncomplete(R.C, 1414);
    const uint32_t thread = R.u32();
    const uint32_t parent = R.u32();
    if (!isOpenThread(R, thread) || !isOpenThread(R, parent) || thread == parent)
        return failData(R.C, 1427);
    vez_Context *T = R.entries[thread].v.u.t;
    vez_Context *P = R.entries[parent].v.u.t;
    if (T->parent)
        return failData(R.C, 1428);
    const int32_t depth = std::max(R.entries[parent].depth, R.store(thread));
    if (depth >= VEZ_SERIALIZE_MAX_DEPTH)
        return failData(R.C, 1429);
    R.entries[parent].depth = depth;
    T->parent = P;
    T->nextSibling = P->firstSub;
    P->firstSub = T;
    T->refcount++;
    return 1;
}

int readRecord(Reader &R)
{
    const uint8_t op = *R.at++;
    switch (op) {
    case OP_PLAIN:
        return readPlainRecord(R);
    case OP_SYMBOL:
        return readSymbol(R);
    case 'O':
        return readObject(R);
    case 'C':
        return readCell(R);
    case 'Q':
        return readClosure(R);
    case 'f':
        return readFunction(R);
    case '<':
        return readSlot(R);
    case OP_INDEX:
    case OP_PROPERTY:
        return readIndex(R, op);
    case 'R':
        return readResult(R);
    case 'T':
        return readThread(R);
    case 'g':
        return readEnvironment(R);
    case 's':
        return readStack(R);
    case 'p':
        return readParent(R);
    default:
        return failData(R.C, 1513);
    }
}

// Every closure needs its function and all its cells before it may run.
int checkClosures(Reader &R)
{
    for (const Entry &e : R.entries) {
        if (e.kind != KIND_CLOSURE)
            continue;
        vez_ClosureData *d = vez_GetClosureData(e.v.u.o);
        if (d->function.type != VT_FUNC)
            return failData(R.C, 1520);
        vez_ClosureCell **cells = vez_ClosureCells(d);
        for (uint64_t j = 0; j < d->count; ++j) {
            if (!cells[j])
                return failData(R.C, 1521);
        }
    }
    return 1;
}

void attachMetaobjects(Reader &R)
{
    for (const PendingMeta &m : R.metas) {
        vez_Object *obj = R.entries[m.object].v.u.o;
        vez_SetMetaobject(R.C, obj, m.meta >= 0 ? R.entries[m.meta].v.u.o : nullptr);
        vez_SetMetaEnabled(R.C, obj, m.enabled != 0);
    }
}

} // namespace

int vez_UnserializeMode2(vez_Context *C, const uint8_t *start, const uint8_t *end)
{
    Reader R{C, start, end, {}, {}};
    while (R.at < R.end) {
        if (!readRecord(R))
            return 0;
    }
    if (R.entries.empty() || R.result < 0)
        return 0;
    if (!checkClosures(R))
        return 0;
    attachMetaobjects(R);
    vez_PushVariable(C, &R.entries[R.result].v);
    return 1;
}
