// Accounted allocation and the growable byte buffer.
#include "vezudozu/runtime/vez_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"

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

void *vez_Alloc(vez_Context *C, size_t size)
{
    return vez_EngineRealloc(C->shared, nullptr, size);
}

void *vez_Realloc(vez_Context *C, void *ptr, size_t size)
{
    return vez_EngineRealloc(C->shared, ptr, size);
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
    buf->data = static_cast<char *>(vez_EngineRealloc(C->shared, buf->data, static_cast<size_t>(n)));
    buf->capacity = n;
}

void vez_MemBufFree(vez_MemBuf *buf, vez_Context *C)
{
    vez_Free(C, buf->data);
    buf->data = nullptr;
    buf->size = 0;
    buf->capacity = 0;
}
