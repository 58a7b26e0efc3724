// The engine's cache of freed small blocks: giving them all back.
#include "vezudozu/runtime/vez_small_blocks.h"

void vez_ReleaseSmallBlocks(vez_SmallBlockCache *cache, vez_MemFunc memFunc, void *memUser)
{
    for (void *&head : cache->free) {
        while (void *block = head) {
            head = *static_cast<void **>(block);
            memFunc(memUser, block, 0);
        }
    }
    cache->cachedBytes = 0;
}
