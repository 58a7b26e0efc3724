// Reading the value table. The data comes from game servers, so every
// record is checked before it acts: entry numbers against the entries made
// so far, kinds against what the record needs, and counts against the bytes
// left. Only objects this data created take index and closure records, and
// a value is frozen once stored, which rules out cycles (the writer refuses
// them too) and keeps nesting bounded. Metaobjects are
// attached after the last record, so no metamethod runs while reading.
#include <algorithm>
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
};

struct Entry {
    vez_Variable v;       // one reference; cells: VT_PTR to the cell (one count)
    Kind kind;
    bool frozen;          // stored somewhere: no more changes
    int32_t depth;        // objects nested below it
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
        entries.push_back({v, kind, false, depth});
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
    R.entries.push_back({vez_MakePtr(cell), KIND_CELL, false, R.store(n)});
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
        obj->metaEnabled = m.enabled ? 1 : 0;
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
