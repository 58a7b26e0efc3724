// A cache of freed small blocks in front of the engine's memory function.
//
// Scripts make and drop many small records (objects, table arrays, closure
// cells) in bursts: a collection frees thousands at once, and the script
// makes as many again right after. The memory function's own caches hold a
// few blocks of each size, so most of those requests reach its slow paths.
// The engine keeps freed blocks of up to VEZ_SMALL_BLOCK_MAX bytes (header
// included) itself instead, one list per 16-byte size class, and hands them
// out again newest first.
//
// Invariants:
// - Every block of at most VEZ_SMALL_BLOCK_MAX bytes the engine holds was
//   taken at its class's full size, so any block of a class fits any request
//   of that class; the header still records the size asked for, and the
//   engine's byte and block counts see a cached block as freed.
// - The cache holds at most `limit` bytes (engines: VEZ_SMALL_CACHE_BYTES):
//   a block freed past that goes back to the memory function.
// - vez_ReleaseSmallBlocks gives every cached block back; the shared state
//   calls it before it frees itself.
// - Under AddressSanitizer engines keep nothing (limit 0), so a use after
//   free is still found where it happens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vezudozu/runtime/vez_memory.h"

constexpr size_t VEZ_SMALL_BLOCK_GRAIN = 16;
constexpr size_t VEZ_SMALL_BLOCK_MAX = 256;
constexpr size_t VEZ_SMALL_BLOCK_CLASSES = VEZ_SMALL_BLOCK_MAX / VEZ_SMALL_BLOCK_GRAIN;
constexpr size_t VEZ_SMALL_CACHE_BYTES = size_t{16} << 20;

struct vez_SmallBlockCache {
    // Heads of the free lists; a cached block's first word links the next.
    void *free[VEZ_SMALL_BLOCK_CLASSES];
    size_t cachedBytes;
    size_t limit;  // the most bytes it keeps; 0 keeps nothing
};

// The class of a block of `total` bytes (header included), 0-based; only
// for 0 < total <= VEZ_SMALL_BLOCK_MAX.
inline size_t vez_SmallBlockClass(size_t total)
{
    return (total - 1) / VEZ_SMALL_BLOCK_GRAIN;
}

inline size_t vez_SmallBlockBytes(size_t cls)
{
    return (cls + 1) * VEZ_SMALL_BLOCK_GRAIN;
}

// Whether engines keep freed blocks: not under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool VEZ_SMALL_BLOCK_CACHING = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool VEZ_SMALL_BLOCK_CACHING = false;
#else
constexpr bool VEZ_SMALL_BLOCK_CACHING = true;
#endif
#else
constexpr bool VEZ_SMALL_BLOCK_CACHING = true;
#endif

// A block of at least `total` bytes (0 < total <= VEZ_SMALL_BLOCK_MAX) from
// the cache or the memory function; null only when the memory function
// fails.
inline void *vez_TakeSmallBlock(vez_SmallBlockCache *cache, vez_MemFunc memFunc, void *memUser, size_t total)
{
    const size_t cls = vez_SmallBlockClass(total);
    if (void *block = cache->free[cls]) {
        void *next = *static_cast<void **>(block);
        cache->free[cls] = next;
        // The next request of this class reads that block's link: it was
        // freed long ago, often by a collection, and is cold by now.
        if (next)
            __builtin_prefetch(next, 1);
        cache->cachedBytes -= vez_SmallBlockBytes(cls);
        return block;
    }
    return memFunc(memUser, nullptr, vez_SmallBlockBytes(cls));
}

// Keeps a block of `total` bytes taken by vez_TakeSmallBlock, or gives it
// back to the memory function when the cache is full.
inline void vez_PutSmallBlock(vez_SmallBlockCache *cache, vez_MemFunc memFunc, void *memUser, void *block,
                              size_t total)
{
    const size_t cls = vez_SmallBlockClass(total);
    if (cache->cachedBytes + vez_SmallBlockBytes(cls) > cache->limit) {
        memFunc(memUser, block, 0);
        return;
    }
    *static_cast<void **>(block) = cache->free[cls];
    cache->free[cls] = block;
    cache->cachedBytes += vez_SmallBlockBytes(cls);
}

// Gives every cached block back to the memory function.
void vez_ReleaseSmallBlocks(vez_SmallBlockCache *cache, vez_MemFunc memFunc, void *memUser);
