// Accounted allocation and the growable byte buffer.
#include "vezudozu/runtime/vez_memory.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_msg.h"

void *vez_DefaultMemFunc(void *, void *ptr, size_t size)
{
    if (ptr && size)
        return std::realloc(ptr, size);
    if (ptr) {
        std::free(ptr);
        return nullptr;
    }
    if (size)
        return std::malloc(size);
    return nullptr;
}

void vez_OutOfMemory(size_t size)
{
    std::fprintf(stderr, "VEZudozu FATAL: out of memory (failed to allocate %zu bytes)\n", size);
    std::fflush(stderr);
    std::abort();
}

void *vez_EngineRealloc(vez_SharedState *S, void *ptr, size_t size)
{
    char *header = nullptr;
    if (size > 0) {
        if (size > SIZE_MAX - VEZ_MEM_HEADER)
            vez_OutOfMemory(size);
        S->memBlocksAllocated++;
        S->memBytes += size + VEZ_MEM_HEADER;
        S->memBlocksInUse++;
    }
    if (ptr) {
        header = static_cast<char *>(ptr) - VEZ_MEM_HEADER;
        uint64_t old;
        std::memcpy(&old, header, sizeof old);
        S->memBytes -= old;
        S->memBlocksFreed++;
        S->memBlocksInUse--;
    }
    char *block = static_cast<char *>(S->memFunc(S->memUser, header, size ? size + VEZ_MEM_HEADER : 0));
    if (!size)
        return nullptr;
    if (!block)
        vez_OutOfMemory(size);
    uint64_t total = size + VEZ_MEM_HEADER;
    std::memcpy(block, &total, sizeof total);
    return block + VEZ_MEM_HEADER;
}

namespace {

// The last script frame of the context, or null.
vez_CallFrame *lastScriptFrame(vez_Context *C)
{
    for (vez_CallFrame *f = C->lastFrame; f; f = f->prev)
        if (f->ip)
            return f;
    return nullptr;
}

// Stops the script running on C once per run of script frames: its calls
// are aborted, so it goes on allocating at most until its next step.
[[gnu::cold]] void stopOverBudget(vez_Context *C)
{
    // Reporting allocates too: those allocations must not report again.
    thread_local bool reporting = false;
    vez_CallFrame *f = lastScriptFrame(C);
    if (reporting || !f || (f->flags & VEZ_FRAME_ABORTED))
        return;
    reporting = true;
    const vez_SharedState *S = C->shared;
    vez_Msg(C, VEZ_ERROR, "memory budget exceeded (%" PRIu64 " bytes in use, budget %" PRIu64 ")", S->memBytes,
            S->memoryBudget);
    vez_AbortContext(C);
    reporting = false;
}

} // namespace

void vez_CheckMemoryBudget(vez_Context *C)
{
    const vez_SharedState *S = C->shared;
    if (S->memoryBudget && S->memBytes > S->memoryBudget)
        stopOverBudget(C);
}

void *vez_Alloc(vez_Context *C, size_t size)
{
    void *p = vez_EngineRealloc(C->shared, nullptr, size);
    vez_CheckMemoryBudget(C);
    return p;
}

void *vez_Realloc(vez_Context *C, void *ptr, size_t size)
{
    void *p = vez_EngineRealloc(C->shared, ptr, size);
    vez_CheckMemoryBudget(C);
    return p;
}

void vez_SetMemoryBudget(vez_Context *C, uint64_t bytes)
{
    C->shared->memoryBudget = bytes;
}

uint64_t vez_GetMemoryBudget(const vez_Context *C)
{
    return C->shared->memoryBudget;
}

bool vez_ScriptMayAllocate(const vez_Context *C, uint64_t bytes)
{
    if (bytes > VEZ_MAX_SCRIPT_ALLOCATION)
        return false;
    const vez_SharedState *S = C->shared;
    return !S->memoryBudget || (S->memBytes <= S->memoryBudget && bytes <= S->memoryBudget - S->memBytes);
}

int vez_RefuseAllocation(vez_Context *C, uint64_t bytes)
{
    return vez_Msg(C, VEZ_WARNING, "not enough memory for %" PRIu64 " bytes", bytes);
}

void vez_Free(vez_Context *C, void *ptr)
{
    if (ptr)
        vez_EngineRealloc(C->shared, ptr, 0);
}

void vez_MemBufReserve(vez_MemBuf *buf, vez_Context *C, uint64_t n)
{
    if (buf->capacity >= n)
        return;
    if (n > SIZE_MAX - VEZ_MEM_HEADER)
        vez_OutOfMemory(SIZE_MAX);
    buf->data = static_cast<char *>(vez_Realloc(C, buf->data, static_cast<size_t>(n)));
    buf->capacity = n;
}

void vez_MemBufFree(vez_MemBuf *buf, vez_Context *C)
{
    vez_Free(C, buf->data);
    buf->data = nullptr;
    buf->size = 0;
    buf->capacity = 0;
}
