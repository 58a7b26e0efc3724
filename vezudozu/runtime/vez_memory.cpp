// Accounted allocation and the growable byte buffer.
#include "vezudozu/runtime/vez_memory.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vezudozu/runtime/vez_small_blocks.h"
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

namespace {

// The engine's counts of a block of `total` bytes (header included) made
// or freed, and the header that records that size.
inline void countAllocated(vez_SharedState *S, uint64_t total)
{
    S->memBlocksAllocated++;
    S->memBytes += total;
    S->memBlocksInUse++;
}

inline void countFreed(vez_SharedState *S, uint64_t total)
{
    S->memBytes -= total;
    S->memBlocksFreed++;
    S->memBlocksInUse--;
}

inline uint64_t recordedTotal(const char *header)
{
    uint64_t total;
    std::memcpy(&total, header, sizeof total);
    return total;
}

// Records the size in the header; the caller's part of the block follows it.
inline void *finishBlock(char *block, uint64_t total)
{
    std::memcpy(block, &total, sizeof total);
    return block + VEZ_MEM_HEADER;
}

} // namespace

void *vez_EngineRealloc(vez_SharedState *S, void *ptr, size_t size)
{
    if (size > SIZE_MAX - VEZ_MEM_HEADER)
        vez_OutOfMemory(size);
    char *header = nullptr;
    uint64_t oldTotal = 0;
    if (ptr) {
        header = static_cast<char *>(ptr) - VEZ_MEM_HEADER;
        oldTotal = recordedTotal(header);
        countFreed(S, oldTotal);
    }
    const size_t total = size ? size + VEZ_MEM_HEADER : 0;
    if (size)
        countAllocated(S, total);

    // Small blocks go through the engine's cache (see vez_small_blocks.h);
    // the rest straight to the memory function.
    const bool oldSmall = header && oldTotal <= VEZ_SMALL_BLOCK_MAX;
    const bool newSmall = size && total <= VEZ_SMALL_BLOCK_MAX;
    char *block;
    if (!oldSmall && !newSmall) {
        block = static_cast<char *>(S->memFunc(S->memUser, header, total));
    } else if (oldSmall && newSmall && vez_SmallBlockClass(oldTotal) == vez_SmallBlockClass(total)) {
        block = header;
    } else {
        block = nullptr;
        if (size) {
            block = static_cast<char *>(newSmall ? vez_TakeSmallBlock(&S->smallBlocks, S->memFunc, S->memUser, total)
                                                 : S->memFunc(S->memUser, nullptr, total));
            if (!block)
                vez_OutOfMemory(size);
        }
        if (header) {
            if (block) {
                const uint64_t kept = oldTotal < total ? oldTotal : total;
                std::memcpy(block + VEZ_MEM_HEADER, header + VEZ_MEM_HEADER, static_cast<size_t>(kept - VEZ_MEM_HEADER));
            }
            if (oldSmall)
                vez_PutSmallBlock(&S->smallBlocks, S->memFunc, S->memUser, header, static_cast<size_t>(oldTotal));
            else
                S->memFunc(S->memUser, header, 0);
        }
    }
    if (!size)
        return nullptr;
    if (!block)
        vez_OutOfMemory(size);
    return finishBlock(block, total);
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

namespace {

// vez_EngineRealloc's two most frequent cases written out: a new small
// block and freeing one. Scripts make and drop records by the million, and
// the general function's tests and register saves cost more than the work.
// Both keep the same counts and go through the same cache.
inline void *allocBlock(vez_SharedState *S, size_t size)
{
    const size_t total = size + VEZ_MEM_HEADER;
    if (size == 0 || size > VEZ_SMALL_BLOCK_MAX - VEZ_MEM_HEADER)
        return vez_EngineRealloc(S, nullptr, size);
    char *block = static_cast<char *>(vez_TakeSmallBlock(&S->smallBlocks, S->memFunc, S->memUser, total));
    if (!block)
        vez_OutOfMemory(size);
    countAllocated(S, total);
    return finishBlock(block, total);
}

inline void freeBlock(vez_SharedState *S, void *ptr)
{
    char *header = static_cast<char *>(ptr) - VEZ_MEM_HEADER;
    const uint64_t total = recordedTotal(header);
    if (total > VEZ_SMALL_BLOCK_MAX) {
        vez_EngineRealloc(S, ptr, 0);
        return;
    }
    countFreed(S, total);
    vez_PutSmallBlock(&S->smallBlocks, S->memFunc, S->memUser, header, static_cast<size_t>(total));
}

} // namespace

void *vez_Alloc(vez_Context *C, size_t size)
{
    void *p = allocBlock(C->shared, size);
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
        freeBlock(C->shared, ptr);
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
