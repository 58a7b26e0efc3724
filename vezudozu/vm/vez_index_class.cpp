// Member access on instances of script classes: recognising routers that
// would decline (see the header).
#include "vezudozu/vm/vez_index_class.h"

#include <cstring>
#include <string>
#include <utility>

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

// One remembered answer of a lookup that starts at a metaobject dict: what
// reading the key from that dict and the dicts above it gives (FOUND,
// MISSING), or whether its set router declines the key. Believed only while
// the engine's class epoch is the one it was made at: every change that
// could alter the answer advances it (a key added to or removed from a
// metaobject dict, a "__" entry of one replaced, one freed, a metaobject
// link or metamethod switch of one changed, a routed name interned). The
// start dict is not counted: it is a watched metaobject, whose freeing
// advances the epoch; the key is counted, so its address is not reused.
struct vez_ChainSlot {
    const vez_Object *start;
    vez_String *key;
    uint64_t epoch;
    // FOUND: the value in the entry holding the key. A watched table's
    // entries only move when a key is added or removed, which advances the
    // epoch.
    const vez_Variable *value;
    uint8_t kind;        // what was asked (ChainKind)
    uint8_t levels;      // levels walked past the start
    uint8_t answer;      // a vez_ClassRead, or whether the set router declines
};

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
    // Answers of lookups starting at metaobject dicts (see vez_ChainSlot):
    // sets of two slots, picked by start dict, key and kind.
    static constexpr uint32_t CHAIN_SLOT_BITS = 9;
    static constexpr uint32_t CHAIN_SLOTS = 1u << CHAIN_SLOT_BITS;
    vez_ChainSlot chain[CHAIN_SLOTS];
};

namespace {

// The cache slots hold their key strings counted, so a key's address is
// not reused while a slot names it.
void dropKey(vez_Context *C, vez_String *&held)
{
    if (!held)
        return;
    vez_Variable old = vez_MakeNull();
    old.type = VT_STRING;
    old.u.s = held;
    held = nullptr;
    vez_ReleaseValue(C, &old);
}

void holdKey(vez_Context *C, vez_String *&held, vez_String *key)
{
    if (held == key)
        return;
    key->refcount++;
    vez_String *old = held;
    held = key;
    dropKey(C, old);
}

vez_RoutedNames *makeRoutedNames(vez_Context *C)
{
    auto *names = static_cast<vez_RoutedNames *>(vez_Alloc(C, sizeof(vez_RoutedNames)));
    std::memset(static_cast<void *>(names), 0, sizeof(vez_RoutedNames));
    vez_MakeCString(C, &names->getIndexName, "__getindex");
    vez_MakeCString(C, &names->setIndexName, "__setindex");
    vez_MakeCString(C, &names->constructName, "__construct");
    vez_MakeCString(C, &names->compareName, "__compare");
    C->shared->routedNames = names;
    auto *hints = static_cast<vez_ClassMemberHint *>(
        vez_Alloc(C, sizeof(vez_ClassMemberHint) * VEZ_CLASS_MEMBER_HINTS));
    std::memset(static_cast<void *>(hints), 0, sizeof(vez_ClassMemberHint) * VEZ_CLASS_MEMBER_HINTS);
    C->shared->classMemberHints = hints;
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
    const int32_t index = vez_VarTableFindString(t, key);
    return index < 0 ? nullptr : &t->entries[index].value;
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
        const int32_t index = vez_VarTableFindString(t, member);
        if (index < 0)
            return false;
        hint = {meta, member.u.s, index};
        v = &t->entries[hint.index].value;
    }
    return v->type == VT_CFUNC && v->u.cf == router;
}

// Fills the key's slot: what the routers do with it from now on.
bool learnRouted(vez_Context *C, vez_RoutedNames::Slot &slot, const Name &prefix, uint8_t bit, vez_String *s)
{
    vez_SharedState *S = C->shared;
    if (slot.key != s || slot.epoch != S->routedNameEpoch) {
        holdKey(C, slot.key, s);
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

namespace {

// What a chain slot answers.
enum class ChainKind : uint8_t {
    ROUTED,  // a read whose first step passes the start dict's get router
    DIRECT,  // a read that looks into the start dict first
    SETTER,  // whether the start dict's set router declines the key
};

// The first of the two slots that may hold the answer.
inline vez_ChainSlot *chainSet(vez_RoutedNames *names, const vez_Object *start, const vez_String *key, ChainKind kind)
{
    // Multiplicative hashing: the top bits of the product pick the set.
    const uint32_t mix =
        (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start) >> 4) ^ key->hash ^ static_cast<uint32_t>(kind)) *
        0x9E3779B1u;
    return &names->chain[(mix >> (32 - vez_RoutedNames::CHAIN_SLOT_BITS)) & ~1u];
}

inline bool slotHolds(const vez_ChainSlot &slot, uint64_t epoch, const vez_Object *start, const vez_String *key,
                      ChainKind kind)
{
    return slot.start == start && slot.key == key && slot.kind == static_cast<uint8_t>(kind) && slot.epoch == epoch;
}

// The slot of the set holding the answer, or null.
inline const vez_ChainSlot *findSlot(vez_Context *C, vez_ChainSlot *set, const vez_Object *start, const vez_String *key,
                                     ChainKind kind)
{
    const uint64_t epoch = C->shared->classEpoch;
    if (slotHolds(set[0], epoch, start, key, kind))
        return &set[0];
    if (slotHolds(set[1], epoch, start, key, kind))
        return &set[1];
    return nullptr;
}

// A slot of the set for a new answer: a stale one, else the first, whose
// answer moves to the second (the older answer of the two goes).
vez_ChainSlot &slotToFill(vez_Context *C, vez_ChainSlot *set, const vez_Object *start, vez_String *key, ChainKind kind)
{
    const uint64_t epoch = C->shared->classEpoch;
    vez_ChainSlot *slot = &set[0];
    if (set[0].epoch == epoch && set[1].epoch != epoch) {
        slot = &set[1];
    } else if (set[0].epoch == epoch) {
        std::swap(set[0], set[1]);
    }
    holdKey(C, slot->key, key);
    slot->start = start;
    slot->kind = static_cast<uint8_t>(kind);
    slot->epoch = epoch;
    slot->value = nullptr;
    slot->levels = 0;
    return *slot;
}

inline bool watched(vez_Object *dict)
{
    return vez_GetTable(dict)->shapeEpoch != nullptr;
}

// walkFrom reads the key from the dict `start` (at call level `level`) and the dicts
// above it, the way the general path would when each step is a dict lookup
// and every router met declines. `routed`: the start dict is reached
// through its get router (it is the metaobject of an object whose
// metamethods are on). The answer is remembered when every dict walked is
// a watched metaobject.
[[gnu::noinline]] vez_ClassRead walkFrom(vez_Context *C, vez_Object *start, const vez_Variable &key,
                                         const vez_Variable **value, bool routed, int level)
{
    vez_RoutedNames *names = routedNames(C);
    const ChainKind kind = routed ? ChainKind::ROUTED : ChainKind::DIRECT;
    vez_ChainSlot *set = chainSet(names, start, key.u.s, kind);
    int routedName = -1;  // whether "__get_KEY" makes the router decline, once asked
    bool remember = true;
    vez_Object *o = start;
    for (int walked = 0;; ++walked) {
        if (o->iface != &vez_DictInterface || !depthAllows(C, level + walked))
            return vez_ClassRead::GENERAL;
        if (routed) {
            if (!holdsRouter(o, names->getIndexName, vez_core_mm_getindex_router))
                return vez_ClassRead::GENERAL;
            if (routedName < 0)
                routedName = routerDeclines(C, GET_PREFIX, 1, key) ? 1 : 0;
            if (!routedName)
                return vez_ClassRead::GENERAL;
        }
        remember = remember && watched(o) && walked <= UINT8_MAX;
        const vez_VarTable *t = vez_GetTable(o);
        const int32_t found = vez_VarTableFindString(t, key);
        if (found < 0 && o->metaobject) {
            routed = o->metaEnabled != 0;
            o = o->metaobject;
            continue;
        }
        const vez_ClassRead answer = found >= 0 ? vez_ClassRead::FOUND : vez_ClassRead::MISSING;
        if (found >= 0)
            *value = &t->entries[found].value;
        if (remember) {
            vez_ChainSlot &slot = slotToFill(C, set, start, key.u.s, kind);
            slot.answer = static_cast<uint8_t>(answer);
            slot.levels = static_cast<uint8_t>(walked);
            if (found >= 0)
                slot.value = *value;
        }
        return answer;
    }
}

// The same read, answered by the slot that remembers it when there is one.
inline vez_ClassRead readFrom(vez_Context *C, vez_Object *start, const vez_Variable &key, const vez_Variable **value,
                              bool routed, int level)
{
    const ChainKind kind = routed ? ChainKind::ROUTED : ChainKind::DIRECT;
    if (vez_RoutedNames *names = C->shared->routedNames) {
        vez_ChainSlot *set = chainSet(names, start, key.u.s, kind);
        if (const vez_ChainSlot *slot = findSlot(C, set, start, key.u.s, kind)) {
            if (!depthAllows(C, level + slot->levels))
                return vez_ClassRead::GENERAL;
            *value = slot->value;
            return static_cast<vez_ClassRead>(slot->answer);
        }
    }
    return walkFrom(C, start, key, value, routed, level);
}

// Makes an answer the lookup cache keeps (`slot`, about meta and key) the
// hint of the instruction at ip; `routed` as vez_ClassMemberHint says.
void rememberAt(vez_Context *C, const uint32_t *ip, const vez_Object *meta, vez_String *key, const vez_ChainSlot &slot,
                uint8_t routed)
{
    vez_SharedState *S = C->shared;
    vez_ClassMemberHint &h = S->classMemberHints[vez_ClassMemberHintIndex(ip, meta)];
    holdKey(C, h.key, key);
    h.ip = ip;
    h.meta = meta;
    h.epoch = S->classEpoch;
    h.value = slot.value;
    h.levels = slot.levels;
    h.routed = routed;
}

}  // namespace

vez_ClassRead vez_ReadClassChain(vez_Context *C, vez_Object *obj, const vez_Variable &key, const vez_Variable **value,
                                 bool ownMissed)
{
    if (key.type != VT_STRING || obj->iface != &vez_DictInterface || !depthAllows(C, 0))
        return vez_ClassRead::GENERAL;
    if (!ownMissed) {
        if (const vez_Variable *v = ownValue(obj, key)) {
            *value = v;
            return vez_ClassRead::FOUND;
        }
    }
    vez_Object *meta = obj->metaobject;
    if (!meta)
        return vez_ClassRead::MISSING;
    return readFrom(C, meta, key, value, obj->metaEnabled != 0, 1);
}

vez_ClassRead vez_ReadClassMemberAt(vez_Context *C, vez_Object *obj, const vez_Variable &key, const uint32_t *ip,
                                    const vez_Variable **value)
{
    const vez_ClassRead answer = vez_ReadClassChain(C, obj, key, value, true);
    vez_SharedState *S = C->shared;
    if (answer != vez_ClassRead::FOUND || !S->routedNames || !S->classMemberHints)
        return answer;
    // Only an answer the cache keeps is known to hold until the epoch moves.
    const bool routed = obj->metaEnabled != 0;
    const ChainKind kind = routed ? ChainKind::ROUTED : ChainKind::DIRECT;
    vez_Object *meta = obj->metaobject;
    vez_ChainSlot *set = chainSet(S->routedNames, meta, key.u.s, kind);
    const vez_ChainSlot *slot = findSlot(C, set, meta, key.u.s, kind);
    if (!slot || slot->answer != static_cast<uint8_t>(vez_ClassRead::FOUND) || slot->value != *value)
        return answer;
    rememberAt(C, ip, meta, key.u.s, *slot, routed ? 1 : 0);
    return answer;
}

namespace {

// vez_SetRouterDeclines when no slot holds the answer.
[[gnu::noinline]] bool learnSetter(vez_Context *C, vez_Object *meta, const vez_Variable &key)
{
    vez_RoutedNames *names = routedNames(C);
    const bool declines =
        holdsRouter(meta, names->setIndexName, vez_core_mm_setindex_router) && routerDeclines(C, SET_PREFIX, 2, key);
    if (key.type == VT_STRING && meta->iface == &vez_DictInterface && watched(meta)) {
        vez_ChainSlot *set = chainSet(names, meta, key.u.s, ChainKind::SETTER);
        slotToFill(C, set, meta, key.u.s, ChainKind::SETTER).answer = declines ? 1 : 0;
    }
    return declines;
}

}  // namespace

bool vez_SetRouterDeclines(vez_Context *C, const vez_Object *obj, const vez_Variable &key)
{
    if (!depthAllows(C, 0))
        return false;
    vez_Object *meta = obj->metaobject;
    vez_RoutedNames *names = C->shared->routedNames;
    if (names && key.type == VT_STRING) {
        // Only answers about watched dicts are kept, so a hit needs no
        // further test of the metaobject.
        vez_ChainSlot *set = chainSet(names, meta, key.u.s, ChainKind::SETTER);
        if (const vez_ChainSlot *slot = findSlot(C, set, meta, key.u.s, ChainKind::SETTER))
            return slot->answer != 0;
    }
    return learnSetter(C, meta, key);
}

bool vez_SetRouterDeclinesAt(vez_Context *C, const vez_Object *obj, const vez_Variable &key, const uint32_t *ip)
{
    if (!vez_SetRouterDeclines(C, obj, key))
        return false;
    vez_SharedState *S = C->shared;
    if (key.type != VT_STRING || !S->routedNames || !S->classMemberHints)
        return true;
    // Only an answer the cache keeps is known to hold until the epoch moves.
    vez_Object *meta = obj->metaobject;
    vez_ChainSlot *set = chainSet(S->routedNames, meta, key.u.s, ChainKind::SETTER);
    const vez_ChainSlot *slot = findSlot(C, set, meta, key.u.s, ChainKind::SETTER);
    if (!slot || !slot->answer)
        return true;
    rememberAt(C, ip, meta, key.u.s, *slot, VEZ_HINT_SET_DECLINES);
    return true;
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
    return readFrom(C, obj->metaobject, routedNames(C)->compareName, &found, false, 0) == vez_ClassRead::MISSING;
}

void vez_FreeRoutedNames(vez_Context *C)
{
    vez_SharedState *S = C->shared;
    if (!S->routedNames)
        return;
    for (vez_RoutedNames::Slot &slot : S->routedNames->slots)
        dropKey(C, slot.key);
    for (vez_ChainSlot &slot : S->routedNames->chain)
        dropKey(C, slot.key);
    if (vez_ClassMemberHint *hints = S->classMemberHints) {
        S->classMemberHints = nullptr;
        for (uint32_t i = 0; i < VEZ_CLASS_MEMBER_HINTS; ++i)
            dropKey(C, hints[i].key);
        vez_Free(C, hints);
    }
    vez_ReleaseValue(C, &S->routedNames->getIndexName);
    vez_ReleaseValue(C, &S->routedNames->setIndexName);
    vez_ReleaseValue(C, &S->routedNames->constructName);
    vez_ReleaseValue(C, &S->routedNames->compareName);
    vez_Free(C, S->routedNames);
    S->routedNames = nullptr;
}
