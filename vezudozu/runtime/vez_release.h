// Destroying objects and contexts whose last reference went, without
// recursing once per level of the values they hold.
//
// Destroying a value releases what it holds, which can destroy more: an
// array nested 100,000 deep, a chain of dicts or metaobjects, closures that
// capture closures, coroutines whose stacks hold coroutines. Done by plain
// recursion, each level costs several native frames and a deep enough value
// overflows the machine stack. So only the outermost destroy runs at once;
// every object or context whose count reaches zero while it runs is queued
// on the shared state and destroyed after it, one at a time, by that
// outermost destroy. What one destroy queued is taken before anything
// queued earlier, first queued first: the order plain recursion would use.
//
// Invariants:
// - `releasing` is set exactly while an outermost destroy runs; both lists
//   are empty whenever it is clear.
// - A queued object, and the one being destructed, has a count of 0 or
//   below and is out of the engine's object list, so a collection that runs
//   meanwhile (a destructor may start one) neither sees nor frees it; what
//   it holds keeps its counts.
// - A queued context carries VEZ_CTX_RELEASE_QUEUED; it is destroyed when
//   its turn comes unless it was referenced again meanwhile.
#pragma once

#include "vezudozu/runtime/vez_value.h"

// Destroys an object whose count is 0 or below, or queues it while another
// destroy runs.
void vez_DestroyObjectOrQueue(vez_Context *C, vez_Object *obj);

// Opens the outermost destroy when none is open; true when this call opened
// it and must close it with vez_EndRelease.
bool vez_BeginRelease(vez_SharedState *S);
// Destroys everything queued, then closes the outermost destroy. C may be a
// context destroyed meanwhile (its record is pooled).
void vez_EndRelease(vez_Context *C);
// Destroys everything queued so far. True when the engine itself was freed
// on the way (its last context went): nothing of it may be touched then.
bool vez_DrainReleases(vez_Context *C);

// Provided by the context code: destroys a context taken from the queue
// (unless referenced again); true when that freed the engine.
bool vez_DestroyQueuedContext(vez_Context *C);
