// Object records: creation with the exact-size block pool, and freeing.
#include "vezudozu/runtime/vez_object.h"

#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"

namespace {

// First pool position whose size is > inlineSize. Blocks of one size are
// taken from the end of their run and put back there, so the block freed
// last is reused first and, when the run ends the pool (one size in use,
// the usual case), nothing is shifted.
int32_t poolUpperBound(const vez_SharedState *S, uint32_t inlineSize)
{
    // Most programs pool one size of block, or a size at least as large as
    // any pooled: its place is then the end.
    const int32_t count = S->objectPoolCount;
    if (count == 0 || S->objectPool[count - 1].inlineSize <= inlineSize)
        return count;
    int32_t lo = 0, hi = count - 1;  // the last entry is known to be larger
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (S->objectPool[mid].inlineSize <= inlineSize)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void *takePooledBlock(vez_SharedState *S, uint32_t inlineSize)
{
    const int32_t pos = poolUpperBound(S, inlineSize) - 1;
    if (pos < 0 || S->objectPool[pos].inlineSize != inlineSize)
        return nullptr;
    void *block = S->objectPool[pos].block;
    for (int32_t i = pos; i + 1 < S->objectPoolCount; ++i)
        S->objectPool[i] = S->objectPool[i + 1];
    S->objectPoolCount--;
    return block;
}

void poolBlock(vez_Context *C, vez_Object *obj)
{
    vez_SharedState *S = C->shared;
    const uint32_t size = obj->inlineSize;
    int32_t pos = poolUpperBound(S, size);
    if (S->objectPoolCount < VEZ_OBJECT_POOL_SIZE) {
        for (int32_t i = S->objectPoolCount; i > pos; --i)
            S->objectPool[i] = S->objectPool[i - 1];
        S->objectPoolCount++;
    } else {
        // Full: a block of the same size (the last of its run) makes room,
        // else the one at that position (or the last).
        if (pos > 0 && S->objectPool[pos - 1].inlineSize == size)
            pos--;
        if (pos >= VEZ_OBJECT_POOL_SIZE)
            pos = VEZ_OBJECT_POOL_SIZE - 1;
        vez_Free(C, S->objectPool[pos].block);
    }
    S->objectPool[pos].block = obj;
    S->objectPool[pos].inlineSize = size;
}

// A metaobject dict's link or switch changes: class member lookups made
// through it may answer differently now.
inline void noteShapeChange(vez_Context *C, vez_Object *obj)
{
    if (obj->iface == &vez_DictInterface && vez_GetTable(obj)->shapeEpoch)
        C->shared->classEpoch++;
}

} // namespace

vez_Object *vez_NewObject(vez_Context *C, vez_Variable *out, void *data, const vez_ObjInterface *iface,
                          uint32_t inlineSize)
{
    vez_SharedState *S = C->shared;
    void *block = inlineSize <= VEZ_POOLED_INLINE_MAX ? takePooledBlock(S, inlineSize) : nullptr;
    if (!block)
        block = vez_Alloc(C, sizeof(vez_Object) + inlineSize);
    auto *obj = static_cast<vez_Object *>(block);
    obj->refcount = 1;
    obj->inlineSize = inlineSize;
    obj->colour = S->gcColour;
    obj->metaEnabled = 0;
    obj->cachedInterface = 0;
    obj->setIndexGuard = 0;
    obj->gcRefs = 0;
    obj->data = inlineSize > 0 ? vez_ObjectInlineData(obj) : data;
    obj->iface = iface;
    obj->metaobject = nullptr;
    vez_LinkObject(S, obj);
    S->objectCount++;
    out->type = VT_OBJECT;
    out->u.o = obj;
    return obj;
}

void vez_LinkObject(vez_SharedState *S, vez_Object *obj)
{
    obj->prev = nullptr;
    obj->next = S->objects;
    if (S->objects)
        S->objects->prev = obj;
    S->objects = obj;
}

void vez_UnlinkObject(vez_SharedState *S, vez_Object *obj)
{
    if (obj->prev)
        obj->prev->next = obj->next;
    else
        S->objects = obj->next;
    if (obj->next)
        obj->next->prev = obj->prev;
    obj->prev = obj->next = nullptr;
}

void vez_FreeObject(vez_Context *C, vez_Object *obj)
{
    vez_SharedState *S = C->shared;
    if (obj->cachedInterface) {
        vez_VarTable *cache = &S->interfaceCache;
        for (int32_t i = 0; i < cache->count; ++i) {
            vez_VarTableEntry *e = &cache->entries[i];
            if (e->value.type == VT_OBJECT && e->value.u.o == obj) {
                // The removal releases the value once: from 2 to 1.
                obj->refcount = 2;
                vez_Variable key = e->key;
                vez_VarTableUnset(cache, C, key);
                break;
            }
        }
        obj->cachedInterface = 0;
    }
    vez_UnlinkObject(S, obj);

    if (obj->inlineSize > VEZ_POOLED_INLINE_MAX)
        vez_Free(C, obj);
    else
        poolBlock(C, obj);
    S->objectCount--;
}

void vez_SetMetaobject(vez_Context *C, vez_Object *obj, vez_Object *meta)
{
    if (meta) {
        meta->refcount++;
        if (meta->iface == &vez_DictInterface)
            vez_GetTable(meta)->shapeEpoch = &C->shared->classEpoch;
    }
    noteShapeChange(C, obj);
    vez_Object *old = obj->metaobject;
    obj->metaobject = meta;
    if (old) {
        vez_Variable v = vez_MakeObjectVar(old);
        vez_ReleaseValue(C, &v);
    }
}

void vez_SetMetaEnabled(vez_Context *C, vez_Object *obj, bool enabled)
{
    const uint8_t value = enabled ? 1 : 0;
    if (obj->metaEnabled == value)
        return;
    obj->metaEnabled = value;
    noteShapeChange(C, obj);
}
