// Closure objects and their cells.
#include "vezudozu/types/vez_closure.h"

#include <cstdio>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/runtime/vez_gc.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/runtime/vez_memory.h"

using namespace vez_corelib;

namespace {

// Releases the function, then drops one count from each cell; slots never filled after
// vez_MakeClosure are null and are skipped. Each slot is cleared before its cell is released, and
// count is zeroed so the cells are not walked again.
int closureDestruct(vez_Context *C, vez_Object *obj)
{
    vez_ClosureData *d = vez_GetClosureData(obj);
    vez_ReleaseValue(C, &d->function);
    vez_ClosureCell **cells = vez_ClosureCells(d);
    for (uint64_t i = 0; i < d->count; ++i) {
        vez_ClosureCell *cell = cells[i];
        cells[i] = nullptr;
        if (cell)
            vez_ReleaseClosureCell(C, cell);
    }
    d->count = 0;
    return 0;
}

int closureGCMark(vez_Context *C, vez_Object *obj)
{
    vez_ClosureData *d = vez_GetClosureData(obj);
    vez_GCMarkValue(C, d->function);
    vez_ClosureCell **cells = vez_ClosureCells(d);
    for (uint64_t i = 0; i < d->count; ++i)
        vez_GCMarkCell(C, cells[i]);
    return 0;
}

// The header is pushed on its own. pushed starts at 2 for the "func" label and the function's
// dump, then each cell adds its label line and its value. An empty slot shows rc=0 and a null
// value. Each value holds an extra reference while it is dumped.
int closureDump(vez_Context *C, vez_Object *obj, int depth)
{
    vez_ClosureData *d = vez_GetClosureData(obj);
    vez_PushCString(C, "closure\n{");
    vez_PushCString(C, "\nfunc: ");
    vez_PushDumpText(C, &d->function, depth);
    int pushed = 2;
    vez_ClosureCell **cells = vez_ClosureCells(d);
    for (uint64_t i = 0; i < d->count; ++i) {
        vez_ClosureCell *cell = cells[i];
        char line[64];
        std::snprintf(line, sizeof line, "\n#%d (rc=%d): ", static_cast<int>(i), cell ? cell->refcount : 0);
        vez_PushCString(C, line);
        if (cell) {
            vez_Variable value = cell->value;
            vez_AddRef(value);
            vez_PushDumpText(C, &value, depth);
            vez_ReleaseValue(C, &value);
        } else {
            pushNull(C);
        }
        pushed += 2;
    }
    concatOrReport(C, pushed);
    vez_PadString(C);
    vez_PushCString(C, "\n}");
    // Joins the header, the padded body and the closing brace.
    concatOrReport(C, 3);
    return VEZ_SUCCESS;
}

// Closures are called by the interpreter itself.
int closureCall(vez_Context *, vez_Object *)
{
    return 0;
}

// f.apply(this, args) works on closures as on functions.
const vez_MemberDef closureMembers[2] = {
    {"apply", 5, VEZ_MEMBER_METHOD, 0, {.method = sys_apply}, nullptr},
    {nullptr, 0, 0, 0, {.offset = 0}, nullptr},
};

} // namespace

const vez_ObjInterface vez_ClosureInterface = {
    "closure", closureDestruct, closureGCMark, nullptr, nullptr,     nullptr,
    nullptr,   closureDump,     nullptr,       closureCall, nullptr, closureMembers,
};

vez_ClosureCell *vez_NewClosureCell(vez_Context *C)
{
    auto *cell = static_cast<vez_ClosureCell *>(vez_Alloc(C, sizeof(vez_ClosureCell)));
    cell->refcount = 1;
    cell->gcHolders = 0;
    cell->value = vez_MakeNull();
    return cell;
}

// Each holder releases once. A cell shared by two closures starts at refcount 2, survives the
// first release, and its value goes only with the last release.
void vez_ReleaseClosureCell(vez_Context *C, vez_ClosureCell *cell)
{
    if (--cell->refcount > 0)
        return;
    vez_ReleaseValue(C, &cell->value);
    vez_Free(C, cell);
}

vez_ClosureCell **vez_MakeClosure(vez_Context *C, vez_Variable *out, const vez_Variable *function, uint64_t count)
{
    // The cell pointers follow the 24-byte header, so three cells need 24 + 8 x 3 = 48 bytes.
    const uint64_t size = sizeof(vez_ClosureData) + sizeof(vez_ClosureCell *) * count;
    vez_Object *o = vez_NewObject(C, out, nullptr, &vez_ClosureInterface, static_cast<uint32_t>(size));
    vez_ClosureData *d = vez_GetClosureData(o);
    d->function = *function;
    vez_AddRef(d->function);
    d->count = count;
    vez_ClosureCell **cells = vez_ClosureCells(d);
    // Slots start null so that destruct and dump can tell which slots were never filled.
    for (uint64_t i = 0; i < count; ++i)
        cells[i] = nullptr;
    return cells;
}
