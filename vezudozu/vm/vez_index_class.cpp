// Member access on instances of script classes: recognising routers that
// would decline (see the header).
#include "vezudozu/vm/vez_index_class.h"

#include <cstring>
#include <string>

#include "core/util/hashed_string.h"

#include "vezudozu/lib/core/vez_metaobj.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/runtime/vez_vartable.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/api/vez_native.h"

namespace {

// The routers only route string keys up to this length.
constexpr uint32_t ROUTED_KEY_MAX = 255;

// A name with its hash, made once.
struct Name {
    const char *text;
    uint32_t length;
    uint32_t hash;
};
constexpr Name name(const char *text)
{
    const uint32_t length = static_cast<uint32_t>(std::char_traits<char>::length(text));
    return {text, length, OrvikOnline::hashBytes(text, length)};
}
constexpr Name GET_PREFIX = name("__get_");
constexpr Name SET_PREFIX = name("__set_");

// Whether a router given this key declines at once: a key it does not route,
// or a routed name no script has spelled (no interned string, so no member).
bool routedNameMissing(vez_Context *C, const Name &prefix, const vez_String *key)
{
    char text[8 + ROUTED_KEY_MAX];
    std::memcpy(text, prefix.text, prefix.length);
    std::memcpy(text + prefix.length, vez_StringBytes(key), key->length);
    const uint32_t length = prefix.length + key->length;
    const uint32_t hash = vez_HashStringExtended(prefix.hash, prefix.length, text, length);
    return !vez_VarTableGetString(&C->shared->stringTable, text, length, hash);
}

}  // namespace

// What the routers were seen to decline, per key: a small table indexed by
// the key's hash. A slot holds its key counted, so the record cannot be
// freed and its address reused while the slot names it; a slot is only
// believed while no routed name was interned since it was filled.
struct vez_RoutedNames {
    struct Slot {
        vez_String *key;
        uint64_t epoch;
        uint8_t known;     // bit per prefix: asked
        uint8_t declines;  // bit per prefix: the router declines
    };
    static constexpr uint32_t SLOTS = 64;
    Slot slots[SLOTS];
    // The metamethod names, held so that dicts are searched by identity.
    vez_Variable getIndexName;
    vez_Variable setIndexName;
    vez_Variable constructName;
    vez_Variable compareName;
};

namespace {

vez_RoutedNames *makeRoutedNames(vez_Context *C)
{
    auto *names = static_cast<vez_RoutedNames *>(vez_Alloc(C, sizeof(vez_RoutedNames)));
    std::memset(static_cast<void *>(names), 0, sizeof(vez_RoutedNames));
    vez_MakeCString(C, &names->getIndexName, "__getindex");
    vez_MakeCString(C, &names->setIndexName, "__setindex");
    vez_MakeCString(C, &names->constructName, "__construct");
    vez_MakeCString(C, &names->compareName, "__compare");
    C->shared->routedNames = names;
    return names;
}

inline vez_RoutedNames *routedNames(vez_Context *C)
{
    vez_RoutedNames *names = C->shared->routedNames;
    return names ? names : makeRoutedNames(C);
}

// The dict's own entry under a string key, or null.
inline const vez_Variable *ownValue(vez_Object *dict, const vez_Variable &key)
{
    const vez_VarTable *t = vez_GetTable(dict);
    const int32_t slot = vez_VarTableFind(t, key, key.u.s->hash);
    return slot < 0 ? nullptr : &t->entries[t->slots[slot]].value;
}

// Where a class dict was last seen to hold a metamethod name: a hint,
// believed only after checking that the entry still holds that very key
// (live entries are 0 .. count - 1 and keys are unique).
struct EntryHint {
    const vez_Object *dict;
    const vez_String *name;
    int32_t index;
};
constexpr uint32_t ENTRY_HINTS = 64;
thread_local EntryHint entryHints[ENTRY_HINTS];

// Whether the dict holds the router itself under that metamethod name (a
// member found further down its own chain is not taken).
inline bool holdsRouter(vez_Object *meta, const vez_Variable &member, vez_CFunc router)
{
    if (meta->iface != &vez_DictInterface)
        return false;
    const vez_VarTable *t = vez_GetTable(meta);
    EntryHint &hint = entryHints[(reinterpret_cast<uintptr_t>(meta) >> 6 ^ member.u.s->hash) & (ENTRY_HINTS - 1)];
    const vez_Variable *v = nullptr;
    if (hint.dict == meta && hint.name == member.u.s && hint.index < t->count &&
        t->entries[hint.index].key.type == VT_STRING && t->entries[hint.index].key.u.s == member.u.s) {
        v = &t->entries[hint.index].value;
    } else {
        const int32_t slot = vez_VarTableFind(t, member, member.u.s->hash);
        if (slot < 0)
            return false;
        hint = {meta, member.u.s, t->slots[slot]};
        v = &t->entries[hint.index].value;
    }
    return v->type == VT_CFUNC && v->u.cf == router;
}

// Fills the key's slot: what the routers do with it from now on.
bool learnRouted(vez_Context *C, vez_RoutedNames::Slot &slot, const Name &prefix, uint8_t bit, vez_String *s)
{
    vez_SharedState *S = C->shared;
    if (slot.key != s || slot.epoch != S->routedNameEpoch) {
        if (slot.key != s) {
            vez_Variable old = vez_MakeNull();
            if (slot.key) {
                old.type = VT_STRING;
                old.u.s = slot.key;
            }
            s->refcount++;
            slot.key = s;
            vez_ReleaseValue(C, &old);
        }
        slot.epoch = S->routedNameEpoch;
        slot.known = 0;
        slot.declines = 0;
    }
    if (!(slot.known & bit)) {
        slot.known |= bit;
        if (routedNameMissing(C, prefix, s))
            slot.declines |= bit;
    }
    return slot.declines & bit;
}

inline bool routerDeclines(vez_Context *C, const Name &prefix, uint8_t bit, const vez_Variable &key)
{
    if (key.type != VT_STRING || key.u.s->length > ROUTED_KEY_MAX)
        return true;
    vez_String *s = key.u.s;
    vez_RoutedNames::Slot &slot = routedNames(C)->slots[s->hash & (vez_RoutedNames::SLOTS - 1)];
    if (slot.key == s && slot.epoch == C->shared->routedNameEpoch && (slot.known & bit))
        return slot.declines & bit;
    return learnRouted(C, slot, prefix, bit, s);
}

// Room for a router call per level, as the general path makes them.
inline bool depthAllows(const vez_Context *C, int levels)
{
    return !C->hook && C->depth + levels + 2 < VEZ_MAX_FRAME_DEPTH;
}

}  // namespace

vez_ClassRead vez_ReadClassChain(vez_Context *C, vez_Object *obj, const vez_Variable &key, const vez_Variable **value,
                                 bool ownMissed)
{
    if (key.type != VT_STRING)
        return vez_ClassRead::GENERAL;
    int routedName = -1;  // whether "__get_KEY" makes the router decline, once asked
    const vez_Variable &getIndexName = routedNames(C)->getIndexName;
    vez_Object *o = obj;
    for (int level = 0;; ++level) {
        if (o->iface != &vez_DictInterface || !depthAllows(C, level))
            return vez_ClassRead::GENERAL;
        if (level == 0 && ownMissed) {
            // the caller has just looked in the object itself
        } else if (const vez_Variable *v = ownValue(o, key)) {
            *value = v;
            return vez_ClassRead::FOUND;
        }
        vez_Object *meta = o->metaobject;
        if (!meta)
            return vez_ClassRead::MISSING;
        if (o->metaEnabled) {
            if (!holdsRouter(meta, getIndexName, vez_core_mm_getindex_router))
                return vez_ClassRead::GENERAL;
            if (routedName < 0)
                routedName = routerDeclines(C, GET_PREFIX, 1, key) ? 1 : 0;
            if (!routedName)
                return vez_ClassRead::GENERAL;
        }
        o = meta;
    }
}

bool vez_SetRouterDeclines(vez_Context *C, const vez_Object *obj, const vez_Variable &key)
{
    return depthAllows(C, 0) &&
           holdsRouter(obj->metaobject, routedNames(C)->setIndexName, vez_core_mm_setindex_router) &&
           routerDeclines(C, SET_PREFIX, 2, key);
}

bool vez_ReadConstructor(vez_Context *C, vez_Object *instance, vez_Variable *out)
{
    const vez_Variable &name = routedNames(C)->constructName;
    const vez_Variable *found = nullptr;
    switch (vez_ReadClassChain(C, instance, name, &found)) {
    case vez_ClassRead::FOUND:
        *out = *found;
        vez_AddRef(*out);
        return true;
    case vez_ClassRead::MISSING:
        *out = vez_MakeNull();
        return false;
    default:
        break;
    }
    const vez_Variable self = vez_MakeObjectVar(instance);
    return vez_GetIndexQuiet(C, &self, &name, out, VEZ_ACCESS_INDEX) != 0;
}

bool vez_ComparesPlainly(vez_Context *C, vez_Object *obj)
{
    if (obj->iface && obj->iface->expr)
        return false;
    if (!obj->metaEnabled || !obj->metaobject)
        return true;
    const vez_Variable *found = nullptr;
    return vez_ReadClassChain(C, obj->metaobject, routedNames(C)->compareName, &found) == vez_ClassRead::MISSING;
}

void vez_FreeRoutedNames(vez_Context *C)
{
    vez_SharedState *S = C->shared;
    if (!S->routedNames)
        return;
    for (vez_RoutedNames::Slot &slot : S->routedNames->slots) {
        if (!slot.key)
            continue;
        vez_Variable key = vez_MakeNull();
        key.type = VT_STRING;
        key.u.s = slot.key;
        slot.key = nullptr;
        vez_ReleaseValue(C, &key);
    }
    vez_ReleaseValue(C, &S->routedNames->getIndexName);
    vez_ReleaseValue(C, &S->routedNames->setIndexName);
    vez_ReleaseValue(C, &S->routedNames->constructName);
    vez_ReleaseValue(C, &S->routedNames->compareName);
    vez_Free(C, S->routedNames);
    S->routedNames = nullptr;
}
