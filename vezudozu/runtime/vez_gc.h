// Mark-and-sweep collection over the list of all objects. Every object with
// a positive count is a root, so a pass frees only objects released to zero
// while a collection ran; reference cycles are never freed.
#pragma once

#include "vezudozu/runtime/vez_value.h"

// One full collection; with sweep 0 it only recolours. Returns the number
// of objects it freed (objects made meanwhile are not subtracted).
int vez_CollectGarbage(vez_SharedState *S, int sweep = 1);
// Marks an object and what it holds.
void vez_GCMarkObject(vez_SharedState *S, vez_Object *obj);
// For gcmark callbacks: report the edge and mark each object held.
void vez_GCMarkChild(vez_Context *C, vez_Object *obj);
