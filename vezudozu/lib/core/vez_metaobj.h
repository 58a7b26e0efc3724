// Script functions that attach metaobjects to objects and route property
// access to per-name methods of the metaobject ("__get_NAME", "__set_NAME").
#pragma once

#include "vezudozu/runtime/vez_value.h"

// How far metaobj_set follows meta's chain (meta, its metaobject, and so
// on) looking for obj. A chain that goes on past this is refused with a
// level-300 error: reads through metaobjects follow at most the call depth
// (VEZ_MAX_FRAME_DEPTH) of links anyway, and a walk of the whole chain on
// every call made building a long chain one link at a time quadratic.
constexpr int VEZ_MAX_METAOBJECT_CHAIN = 1000;

// metaobj_set(obj, meta): obj, or nothing when meta's chain holds obj
// (a warning) or is longer than VEZ_MAX_METAOBJECT_CHAIN (an error).
int vez_core_metaobj_set(vez_Context *C);
// metaobj_get(obj): the metaobject, or nothing.
int vez_core_metaobj_get(vez_Context *C);
// metamethods_enable(obj, enable): obj.
int vez_core_metamethods_enable(vez_Context *C);
// metamethods_test(obj): the flag as a bool.
int vez_core_metamethods_test(vez_Context *C);
// __getindex of class dicts: obj.NAME reads as obj's metaobject.__get_NAME().
int vez_core_mm_getindex_router(vez_Context *C);
// __setindex of class dicts: obj.NAME = v calls metaobject.__set_NAME(v).
int vez_core_mm_setindex_router(vez_Context *C);
