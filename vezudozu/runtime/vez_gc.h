// Mark-and-sweep collection over the list of all objects, freeing what no
// root reaches, reference cycles included.
//
// Roots are what the engine holds (the array interface object, the
// registries, every context's stack, frame closures, environment and end
// events) and every object held from outside the object graph: by native
// code, a C++ holder, a value on no stack. Those are found by trial
// deletion: a counting pass runs every object's gcmark callback and counts,
// for each object, the references to it from other objects (reported
// children and metaobject links); an object whose count is greater than
// that is held from outside.
//
// Invariants:
// - A gcmark callback reports every object it holds a counted reference to,
//   once per reference, and nothing it does not hold. Reporting less is
//   safe (the child looks held from outside and stays); reporting more
//   could free a live object. Captured closure cells are reported through
//   vez_GCMarkCell, which counts a shared cell's value once.
// - Objects made while a collection runs get the current colour and
//   survive it; objects released to 0 meanwhile stay listed. So while it
//   runs no object leaves the list before the free pass and new ones only
//   go to its head: the passes after the counting pass walk the snapshot
//   of the list that pass took, plus the objects in front of it.
// - Marking uses an explicit work list, never one native call per level.
// - `gcRefs` of objects and `gcHolders` of cells are 0 between passes.
#pragma once

#include "vezudozu/runtime/vez_value.h"

// What vez_GCMarkChild does (the shared state's gcPhase).
enum vez_GCPhase : uint8_t {
    VEZ_GC_IDLE = 0,      // no collection: marks like VEZ_GC_MARKING
    VEZ_GC_COUNTING = 1,  // counts the reference on the child
    VEZ_GC_MARKING = 2,   // reports the edge, queues the child unless marked
};

struct vez_ClosureCell;

// One full collection; with sweep 0 it only recolours. Returns the number
// of objects it freed (objects made meanwhile are not subtracted).
int vez_CollectGarbage(vez_SharedState *S, int sweep = 1);
// Frees the work lists the collections keep (with the shared state).
void vez_FreeGCWork(vez_SharedState *S);
// Marks an object and everything it reaches.
void vez_GCMarkObject(vez_SharedState *S, vez_Object *obj);
// For gcmark callbacks: report each object held (see the invariants).
void vez_GCMarkChild(vez_Context *C, vez_Object *obj);
// The same for a held value: reported when it is an object.
inline void vez_GCMarkValue(vez_Context *C, const vez_Variable &v)
{
    if (v.type == VT_OBJECT)
        vez_GCMarkChild(C, v.u.o);
}
// For gcmark callbacks of objects holding closure cells: reports the
// cell's value. A cell shared by several holders holds its value once, so
// the value counts as referenced from objects only when every holder of
// the cell is an object that reported it.
void vez_GCMarkCell(vez_Context *C, vez_ClosureCell *cell);
