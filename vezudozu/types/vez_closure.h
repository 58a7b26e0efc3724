// Closures: a script function bound to the cells of the variables it
// captured. Cells are shared by count between closures and the frames that
// run them.
#pragma once

#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/runtime/vez_object.h"

// Inline data of a closure object: 24 + 8 x count bytes.
struct vez_ClosureData {
    vez_Variable function;     // one reference
    uint64_t count;            // captured cells
    // followed by count vez_ClosureCell pointers
};
static_assert(sizeof(vez_ClosureData) == 24, "closure header is 24 bytes");

inline vez_ClosureCell **vez_ClosureCells(vez_ClosureData *d)
{
    return reinterpret_cast<vez_ClosureCell **>(reinterpret_cast<char *>(d) + sizeof(vez_ClosureData));
}

extern const vez_ObjInterface vez_ClosureInterface;

inline vez_ClosureData *vez_GetClosureData(vez_Object *o)
{
    return static_cast<vez_ClosureData *>(o->data);
}
inline bool vez_IsClosureVar(const vez_Variable &v)
{
    return v.type == VT_OBJECT && v.u.o->iface == &vez_ClosureInterface;
}

// A closure of the function (one new reference) with `count` empty cell
// slots in *out; returns the slots for the caller to fill with cells it made
// or shares (each slot then holds one count on its cell).
vez_ClosureCell **vez_MakeClosure(vez_Context *C, vez_Variable *out, const vez_Variable *function, uint64_t count);

// A new cell (count 1, value null) from the engine's memory.
vez_ClosureCell *vez_NewClosureCell(vez_Context *C);
// Drops one count; the last one releases the value and frees the cell.
void vez_ReleaseClosureCell(vez_Context *C, vez_ClosureCell *cell);
