// The value stack of a context: growth, pushes, pops and item stores. Every
// push checks the capacity first; every pop releases its item only after
// the item has left the stack, so destructors that push see a sane stack.
#include <algorithm>

#include "vezudozu/vm/vez_call.h"
#include "vezudozu/runtime/vez_memory.h"

void vez_GrowStack(vez_Context *C, int n)
{
    const int32_t oldCapacity = C->stackCapacity;
    if (n <= oldCapacity)
        return;
    const int64_t wanted = static_cast<int64_t>(n) + 2 * static_cast<int64_t>(oldCapacity);
    const int32_t capacity = wanted > INT32_MAX / 16 ? INT32_MAX / 16 : static_cast<int32_t>(wanted);
    if (capacity < n)
        vez_OutOfMemory(static_cast<size_t>(n) * sizeof(vez_Variable));
    vez_Variable *oldBase = C->stackBase;
    // Not vez_Realloc: the budget check may abort the frames, which must
    // point into the new block first.
    auto *base = static_cast<vez_Variable *>(vez_EngineRealloc(C->shared, oldBase, sizeof(vez_Variable) * capacity));
    const ptrdiff_t frameOffset = C->frameBase - oldBase;
    const ptrdiff_t topOffset = C->top - oldBase;
    for (int32_t i = oldCapacity; i < capacity; ++i)
        base[i] = vez_MakeNull();
    for (vez_CallFrame *f = C->firstFrame; f; f = f->next)
        if (f->callee)
            f->callee = base + (f->callee - oldBase);
    C->stackBase = base;
    C->stackCapacity = capacity;
    C->frameBase = base + frameOffset;
    C->top = base + topOffset;
    vez_CheckMemoryBudget(C);
}

namespace {

__attribute__((noinline)) void pushGrowing(vez_Context *C, const vez_Variable *v)
{
    const vez_Variable copy = *v;  // v may live on the stack that grows
    vez_ReserveStack(C, 1);
    vez_AddRef(copy);
    *C->top++ = copy;
}

} // namespace

void vez_PushVariable(vez_Context *C, const vez_Variable *v)
{
    // With room left (nearly always) nothing moves, and no call is made.
    if ((C->top - C->stackBase) + 1 > C->stackCapacity) {
        pushGrowing(C, v);
        return;
    }
    const vez_Variable copy = *v;
    vez_AddRef(copy);
    *C->top++ = copy;
}

void vez_PushTwo(vez_Context *C, const vez_Variable *a, const vez_Variable *b)
{
    const vez_Variable first = *a, second = *b;
    vez_ReserveStack(C, 2);
    vez_AddRef(first);
    vez_AddRef(second);
    C->top[0] = first;
    C->top[1] = second;
    C->top += 2;
}

void vez_PushNulls(vez_Context *C, int n)
{
    if (n <= 0)
        return;
    vez_ReserveStack(C, n);
    for (int i = 0; i < n; ++i)
        *C->top++ = vez_MakeNull();
}

void vez_PopOne(vez_Context *C)
{
    if (C->top <= C->stackBase)
        return;
    vez_Variable v = *--C->top;
    *C->top = vez_MakeNull();
    vez_ReleaseValue(C, &v);
}

void vez_PopTwo(vez_Context *C)
{
    vez_PopOne(C);
    vez_PopOne(C);
}

namespace {

__attribute__((noinline)) void popItems(vez_Context *C, int n)
{
    for (; n > 0 && C->top > C->stackBase; --n)
        vez_PopTop(C);
}

} // namespace

void vez_Pop(vez_Context *C, int n)
{
    // One item that is not the last reference to anything (the usual case)
    // leaves without a call.
    if (n == 1 && C->top > C->stackBase) {
        vez_Variable *p = C->top - 1;
        if (!vez_IsCountedType(p->type) || *p->u.rc > 1) {
            if (vez_IsCountedType(p->type))
                --*p->u.rc;
            *p = vez_MakeNull();
            C->top = p;
            return;
        }
    }
    if (n > 0)
        popItems(C, n);
}

namespace {

bool absIndex(const vez_Context *C, int index, int *out)
{
    const int size = vez_StackSize(C);
    if (index >= 0 ? index >= size : index < -size)
        return false;
    *out = static_cast<int>(C->frameBase - C->stackBase) + (index >= 0 ? index : size + index);
    return true;
}

} // namespace

void vez_RemoveStackRange(vez_Context *C, int first, int last)
{
    int from, to;
    if (!absIndex(C, first, &from) || !absIndex(C, last, &to) || from > to)
        return;
    // Rotate the doomed items to the top, then pop them one by one.
    std::rotate(C->stackBase + from, C->stackBase + to + 1, C->top);
    vez_Pop(C, to - from + 1);
}

void vez_SetStackItem(vez_Context *C, int index, const vez_Variable *v)
{
    int at;
    if (!absIndex(C, index, &at))
        return;
    vez_AssignValue(C, C->stackBase + at, *v);
}
