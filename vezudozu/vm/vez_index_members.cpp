// Member tables of native types: typed fields inside the object's data,
// constants, methods and getter/setter pairs.
#include <cstring>

#include "vezudozu/vm/vez_call_util.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_number.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// Fields may sit at any offset, so they are read and written bytewise.
template <typename T>
T loadField(const vez_Object *obj, uintptr_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char *>(obj->data) + offset, sizeof value);
    return value;
}

template <typename T>
void storeField(vez_Object *obj, uintptr_t offset, T value)
{
    std::memcpy(static_cast<char *>(obj->data) + offset, &value, sizeof value);
}

// Runs a getter or setter one call level deeper, with messages allowed.
template <typename Fn>
vez_FrameCallResult runAccessor(vez_Context *C, const vez_Variable *items, int n, bool keep, Fn fn, bool *tooDeep)
{
    *tooDeep = C->depth >= VEZ_MAX_FRAME_DEPTH;
    if (*tooDeep)
        return {VEZ_EINPROC, false};
    const uint32_t quiet = C->flags & VEZ_CTX_QUIET;
    C->flags &= ~VEZ_CTX_QUIET;
    C->depth++;
    vez_FrameCallResult r = vez_RunInFrame(C, items, n, keep, fn);
    C->depth--;
    C->flags |= quiet;
    return r;
}

// The number a value gives an int or real field: 0 refused, 1 integer,
// 2 real.
int numberFor(vez_Context *C, const vez_Variable &v, int64_t *i, double *r)
{
    switch (v.type) {
    case VT_NULL:
    case VT_FUNC:
    case VT_CFUNC:
    case VT_PTR:
    case VT_THREAD:
    case VT_DFUNC:
        return 0;
    case VT_STRING: {
        const char *p = vez_StringBytes(v.u.s);
        return vez_ParseNumber(&p, p + v.u.s->length, i, r);
    }
    case VT_REAL:
        *r = v.u.r;
        return 2;
    default:
        *i = vez_ToInt(C, &v);
        return 1;
    }
}

int64_t intFor(vez_Context *C, int kind, int64_t i, double r)
{
    if (kind == 2) {
        const vez_Variable real = vez_MakeReal(r);
        return vez_ToInt(C, &real);
    }
    return i;
}

// Reads a counted pointer field as a value of the given type.
vez_Variable counted(uint32_t type, void *p)
{
    vez_Variable v = vez_MakeNull();
    if (p) {
        v.type = type;
        v.u.p = p;
        vez_AddRef(v);
    }
    return v;
}

// Replaces a counted pointer field; the value must have the field's type,
// or be null unless the member refuses null.
int writeCounted(vez_Context *C, vez_Object *obj, const vez_MemberDef *m, uint32_t type, const vez_Variable &v)
{
    void *now = nullptr;
    if (v.type == type)
        now = v.u.p;
    else if (v.type != VT_NULL || (m->flags & VEZ_MEMBER_NOTNULL))
        return VEZ_EINVAL;
    void *before = loadField<void *>(obj, m->value.offset);
    if (now)
        vez_AddRef(v);
    storeField<void *>(obj, m->value.offset, now);
    if (before) {
        vez_Variable old;
        old.type = type;
        old.u.p = before;
        vez_ReleaseValue(C, &old);
    }
    return VEZ_SUCCESS;
}

} // namespace

namespace {

// The first entry of the table named like the string, or null. The first
// byte rules out most names without a call to memcmp.
const vez_MemberDef *scanMembers(const vez_MemberDef *m, const vez_String *s)
{
    const char *bytes = vez_StringBytes(s);
    for (; m->name; ++m)
        if (m->nameLength == s->length && (s->length == 0 || m->name[0] == bytes[0]) &&
            std::memcmp(m->name, bytes, s->length) == 0)
            return m;
    return nullptr;
}

// Whether a member of the table has a name of this length and hash.
bool hasHashTwin(const vez_MemberDef *m, uint32_t hash, uint32_t length)
{
    for (; m->name; ++m)
        if (m->nameLength == length && vez_HashStringBytes(m->name, length) == hash)
            return true;
    return false;
}

// Recent lookups, so that a name read again and again (a.push in a loop)
// skips the scan. A key is known by its hash and length: a miss is kept
// only when no member shares both, so every text that has them misses as
// well; a found member is checked against the key's bytes before use.
// Member tables are fixed data that live as long as the program.
struct MemberLookup {
    const vez_MemberDef *table;
    const vez_MemberDef *found;  // null: not a member
    uint32_t hash;
    uint32_t length;
};
constexpr uint32_t MEMBER_LOOKUPS = 64;
thread_local MemberLookup memberLookups[MEMBER_LOOKUPS];

// The scan, remembered in the slot when that is safe (above).
__attribute__((noinline)) const vez_MemberDef *scanAndRemember(const vez_MemberDef *table, const vez_String *s,
                                                               MemberLookup *slot)
{
    const vez_MemberDef *m = scanMembers(table, s);
    if (m || !hasHashTwin(table, s->hash, s->length))
        *slot = {table, m, s->hash, s->length};
    return m;
}

// Whether the first and last sizeof(Word) bytes of two texts of n bytes
// (sizeof(Word) <= n) are equal: together they cover all n bytes.
template <typename Word>
inline bool endWordsEqual(const char *a, const char *b, uint32_t n)
{
    Word a0, a1, b0, b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
    std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether n bytes (at most 16) are equal, read as two overlapping words
// that stay inside both texts.
inline bool shortBytesEqual(const char *a, const char *b, uint32_t n)
{
    if (n >= 8)
        return endWordsEqual<uint64_t>(a, b, n);
    if (n >= 4)
        return endWordsEqual<uint32_t>(a, b, n);
    for (uint32_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The remembered member of a long name when the key's bytes are its name,
// else the scan.
__attribute__((noinline)) const vez_MemberDef *rememberedLongMember(const vez_MemberDef *table, const vez_String *s,
                                                                    MemberLookup *slot)
{
    if (std::memcmp(slot->found->name, vez_StringBytes(s), s->length) == 0)
        return slot->found;
    return scanAndRemember(table, s, slot);
}

} // namespace

const vez_MemberDef *vez_FindMember(const vez_ObjInterface *iface, const vez_Variable *key)
{
    if (!iface || !iface->members || key->type != VT_STRING)
        return nullptr;
    const vez_MemberDef *table = iface->members;
    const vez_String *s = key->u.s;
    const uint32_t hash = s->hash;
    if (hash == 0)  // an unfinished string carries no hash yet
        return scanMembers(table, s);
    MemberLookup *slot =
        memberLookups + ((hash ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(table) >> 5)) & (MEMBER_LOOKUPS - 1));
    if (slot->table == table && slot->hash == hash && slot->length == s->length) {
        const vez_MemberDef *m = slot->found;
        if (!m)
            return nullptr;
        if (s->length > 16)
            return rememberedLongMember(table, s, slot);
        if (shortBytesEqual(m->name, vez_StringBytes(s), s->length))
            return m;
    }
    return scanAndRemember(table, s, slot);
}

int vez_ReadMember(vez_Context *C, vez_Variable *out, vez_Object *obj, const vez_Variable *key)
{
    const vez_MemberDef *m = vez_FindMember(obj->iface, key);
    if (!m || (m->flags & VEZ_MEMBER_NOREAD))
        return VEZ_ENOTFND;
    const uintptr_t at = m->value.offset;
    switch (m->kind) {
    case 0:
        *out = vez_MakeBool(loadField<uint8_t>(obj, at) != 0);
        return 0;
    case 1:
        *out = vez_MakeBool(loadField<uint32_t>(obj, at) != 0);
        return 0;
    case 2:
    case 4:
        *out = vez_MakeInt(loadField<int8_t>(obj, at));
        return 0;
    case 3:
    case 5:
        *out = vez_MakeInt(loadField<uint8_t>(obj, at));
        return 0;
    case 6:
    case 8:
        *out = vez_MakeInt(loadField<int16_t>(obj, at));
        return 0;
    case 7:
    case 9:
        *out = vez_MakeInt(loadField<uint16_t>(obj, at));
        return 0;
    case 10:
    case 12:
    case 14:
    case 20:
        *out = vez_MakeInt(loadField<int32_t>(obj, at));
        return 0;
    case 11:
    case 13:
    case 15:
        *out = vez_MakeInt(loadField<uint32_t>(obj, at));
        return 0;
    case 16:
    case 17:
        *out = vez_MakeInt(loadField<int64_t>(obj, at));
        return 0;
    case 18:
        *out = vez_MakeReal(loadField<float>(obj, at));
        return 0;
    case 19:
        *out = vez_MakeReal(loadField<double>(obj, at));
        return 0;
    case VEZ_MEMBER_PTR:
        *out = vez_MakePtr(loadField<void *>(obj, at));
        return 0;
    case VEZ_MEMBER_VAR:
        *out = loadField<vez_Variable>(obj, at);
        vez_AddRef(*out);
        return 0;
    case VEZ_MEMBER_OBJECT:
        *out = counted(VT_OBJECT, loadField<void *>(obj, at));
        return 0;
    case VEZ_MEMBER_STRING:
        *out = counted(VT_STRING, loadField<void *>(obj, at));
        return 0;
    case VEZ_MEMBER_THREAD:
        *out = counted(VT_THREAD, loadField<void *>(obj, at));
        return 0;
    case VEZ_MEMBER_HASDATA:
        *out = vez_MakeBool(obj->data != nullptr);
        return 0;
    case VEZ_MEMBER_DFUNC:
        out->type = VT_DFUNC;
        out->u.df = m->value.dfunc;
        return 0;
    case VEZ_MEMBER_CONST:
        *out = vez_MakeInt(m->value.constant);
        return 0;
    case VEZ_MEMBER_METHOD:
        *out = vez_MakeCFunc(m->value.method);
        return 0;
    case VEZ_MEMBER_ACCESSOR: {
        if (!m->value.getter)
            return VEZ_ENOTSUP;
        bool tooDeep;
        const vez_FrameCallResult r =
            runAccessor(C, nullptr, 0, true, [&] { return m->value.getter(C, obj); }, &tooDeep);
        if (tooDeep)
            return VEZ_EINPROC;
        if (r.kept)
            return 1;
        *out = vez_MakeNull();
        return 0;
    }
    default:
        return VEZ_ENOTSUP;
    }
}

int vez_WriteMember(vez_Context *C, vez_Object *obj, const vez_Variable *key, const vez_Variable *value)
{
    const vez_MemberDef *m = vez_FindMember(obj->iface, key);
    if (!m || (m->flags & VEZ_MEMBER_NOWRITE))
        return VEZ_ENOTFND;
    const vez_Variable v = *value;
    const uintptr_t at = m->value.offset;
    const uint8_t kind = m->kind;

    if (kind == 0 || kind == 1 || kind == VEZ_MEMBER_HASDATA) {
        int truth;
        if (!vez_ParseBoolValue(C, &v, &truth))
            return VEZ_EINVAL;
        if (kind == 0)
            storeField<uint8_t>(obj, at, truth ? 1 : 0);
        else if (kind == 1)
            storeField<uint32_t>(obj, at, truth ? 1 : 0);
        else
            obj->data = truth ? static_cast<void *>(obj) : nullptr;
        return VEZ_SUCCESS;
    }
    if ((kind >= 2 && kind <= 17) || kind == 20 || kind == 18 || kind == 19) {
        int64_t i = 0;
        double r = 0;
        const int got = numberFor(C, v, &i, &r);
        if (!got)
            return VEZ_EINVAL;
        if (kind == 18 || kind == 19) {
            const double real = got == 2 ? r : static_cast<double>(i);
            if (kind == 18)
                storeField<float>(obj, at, vez_RealToFloat(real));
            else
                storeField<double>(obj, at, real);
            return VEZ_SUCCESS;
        }
        const uint64_t bits = static_cast<uint64_t>(intFor(C, got, i, r));
        if (kind <= 5)
            storeField<uint8_t>(obj, at, static_cast<uint8_t>(bits));
        else if (kind <= 9)
            storeField<uint16_t>(obj, at, static_cast<uint16_t>(bits));
        else if (kind <= 15 || kind == 20)
            storeField<uint32_t>(obj, at, static_cast<uint32_t>(bits));
        else
            storeField<uint64_t>(obj, at, bits);
        return VEZ_SUCCESS;
    }
    switch (kind) {
    case VEZ_MEMBER_PTR:
        if (v.type == VT_NULL)
            storeField<void *>(obj, at, nullptr);
        else if (v.type == VT_PTR)
            storeField<void *>(obj, at, v.u.p);
        else
            return VEZ_EINVAL;
        return VEZ_SUCCESS;
    case VEZ_MEMBER_VAR: {
        vez_Variable old = loadField<vez_Variable>(obj, at);
        vez_AddRef(v);
        storeField<vez_Variable>(obj, at, v);
        vez_ReleaseValue(C, &old);
        return VEZ_SUCCESS;
    }
    case VEZ_MEMBER_OBJECT:
        return writeCounted(C, obj, m, VT_OBJECT, v);
    case VEZ_MEMBER_STRING:
        return writeCounted(C, obj, m, VT_STRING, v);
    case VEZ_MEMBER_THREAD:
        return writeCounted(C, obj, m, VT_THREAD, v);
    case VEZ_MEMBER_ACCESSOR: {
        if (!m->setter)
            return VEZ_ENOTSUP;
        bool tooDeep;
        const vez_FrameCallResult r = runAccessor(C, &v, 1, false, [&] { return m->setter(C, obj); }, &tooDeep);
        return tooDeep || r.result < 0 ? VEZ_EINPROC : VEZ_SUCCESS;
    }
    default:
        return VEZ_ENOTSUP;
    }
}
