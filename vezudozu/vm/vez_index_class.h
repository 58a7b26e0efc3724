// Member access on instances of script classes without calling the class
// routers when they would decline.
//
// A class dict holds the property routers as its "__getindex" and
// "__setindex" (mm_getindex_router, mm_setindex_router). For obj.NAME they
// look for a "__get_NAME" / "__set_NAME" method; when no string of that name
// is interned, no dict can hold such a member, and the router returns
// without doing anything a script could observe. These helpers recognise
// that case from the dicts alone, so a read walks the instance and its
// classes like a chain of plain dicts and a write goes straight to the
// instance. Anything else (another metamethod, a routed member that may
// exist, a non-dict on the chain, a debug hook, a call depth near the limit)
// is left to the general path in vez_index.cpp, which stays the reference.
//
// What a lookup above an instance found (the dict and entry holding a
// member, or that none holds it; whether a set router declines a key) is
// remembered per metaobject dict, key and kind, and believed while the
// engine's class epoch (vez_SharedState::classEpoch) has not moved, so a
// method call costs one probe of the instance and one of that cache.
#pragma once

#include "vezudozu/runtime/vez_value.h"

enum class vez_ClassRead {
    FOUND,    // *value points at the entry's value (not counted)
    MISSING,  // no dict of the chain holds the key; the read fails
    GENERAL,  // take the general path
};

// Reads a string key from the dict obj and its metaobject chain as
// vez_GetIndex would, when each step is a dict lookup and every router met
// on the way declines. ownMissed: the caller found no such key in obj
// itself just before.
vez_ClassRead vez_ReadClassChain(vez_Context *C, vez_Object *obj, const vez_Variable &key, const vez_Variable **value,
                                 bool ownMissed = false);

// Whether writing key to obj (metaobject set, metamethods on, its guard
// off) would call a "__setindex" that is the set router and declines.
bool vez_SetRouterDeclines(vez_Context *C, const vez_Object *obj, const vez_Variable &key);

// Reads the "__construct" member of a new instance quietly, as
// vez_GetIndexQuiet would: true with a counted copy in *out, false (null)
// when there is none.
bool vez_ReadConstructor(vez_Context *C, vez_Object *instance, vez_Variable *out);

// Whether comparing the object with a value that is not an object would
// find neither a "__compare" metamethod nor an interface expr, so that the
// comparison orders them by type alone.
bool vez_ComparesPlainly(vez_Context *C, vez_Object *obj);

// Releases what the engine remembers of routed names (engine teardown).
void vez_FreeRoutedNames(vez_Context *C);
