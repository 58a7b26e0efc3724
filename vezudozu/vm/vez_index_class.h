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
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"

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

// Where property-reading instructions last found class members above an
// instance: per instruction and metaobject (direct-mapped by both addresses,
// so an instruction reading instances of several classes keeps a hint for
// each), the metaobject it started from, the key (counted, so its address is not
// reused meanwhile), whether the read passed the get router, the levels
// walked and the value. Believed, like the answer it copies, only while the
// class epoch has not moved; filled only from an answer the lookup cache
// remembered, so every dict it walked is a watched metaobject.
struct vez_ClassMemberHint {
    const uint32_t *ip;
    const vez_Object *meta;
    vez_String *key;
    uint64_t epoch;
    const vez_Variable *value;
    uint8_t levels;
    // Whether the read passed the get router (0 or 1), or
    // VEZ_HINT_SET_DECLINES: the hint of a write instruction, which found
    // the set router declining the key (value null, levels 0).
    uint8_t routed;
};
constexpr uint8_t VEZ_HINT_SET_DECLINES = 2;
constexpr uint32_t VEZ_CLASS_MEMBER_HINT_BITS = 10;
constexpr uint32_t VEZ_CLASS_MEMBER_HINTS = 1u << VEZ_CLASS_MEMBER_HINT_BITS;

// The hint for the instruction at ip reading above an instance of meta.
inline uint32_t vez_ClassMemberHintIndex(const uint32_t *ip, const vez_Object *meta)
{
    const uint32_t mix = (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ip) >> 2) ^
                          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(meta) >> 4)) *
                         0x9E3779B1u;
    return mix >> (32 - VEZ_CLASS_MEMBER_HINT_BITS);
}

// The member the instruction at ip read last time from obj's classes, when
// the same read would find it now (obj a dict with a metaobject and no own
// entry for the string key); else null.
inline const vez_Variable *vez_HintedClassMember(const vez_Context *C, const vez_Object *obj, const vez_Variable &key,
                                                 const uint32_t *ip)
{
    const vez_SharedState *S = C->shared;
    if (!S->classMemberHints)
        return nullptr;
    const vez_ClassMemberHint &h = S->classMemberHints[vez_ClassMemberHintIndex(ip, obj->metaobject)];
    if (h.ip != ip || h.meta != obj->metaobject || h.key != key.u.s || h.epoch != S->classEpoch ||
        h.routed != (obj->metaEnabled != 0))
        return nullptr;
    // The depth test of the read the hint stands for.
    if (C->hook || C->depth + 1 + h.levels + 2 >= VEZ_MAX_FRAME_DEPTH)
        return nullptr;
    return h.value;
}

// Whether the write instruction at ip found the set router of obj's class
// declining this key last time, and would now: vez_SetRouterDeclines
// without asking the lookup cache (true), or unknown (false).
inline bool vez_HintedSetDeclines(const vez_Context *C, const vez_Object *obj, const vez_Variable &key,
                                  const uint32_t *ip)
{
    const vez_SharedState *S = C->shared;
    if (!S->classMemberHints)
        return false;
    const vez_ClassMemberHint &h = S->classMemberHints[vez_ClassMemberHintIndex(ip, obj->metaobject)];
    return h.ip == ip && h.meta == obj->metaobject && h.key == key.u.s && h.epoch == S->classEpoch &&
           h.routed == VEZ_HINT_SET_DECLINES && !C->hook && C->depth + 2 < VEZ_MAX_FRAME_DEPTH;
}

// vez_SetRouterDeclines for the write instruction at ip: an answer the
// lookup cache keeps becomes that instruction's hint.
bool vez_SetRouterDeclinesAt(vez_Context *C, const vez_Object *obj, const vez_Variable &key, const uint32_t *ip);

// vez_ReadClassChain with ownMissed, for the instruction at ip: a member
// found from an answer the lookup cache keeps becomes that instruction's
// hint.
vez_ClassRead vez_ReadClassMemberAt(vez_Context *C, vez_Object *obj, const vez_Variable &key, const uint32_t *ip,
                                    const vez_Variable **value);
