// The per-thread linear congruential generator of vez_Rand.
#include "vezudozu/lib/core/vez_corelib_random.h"

namespace {
thread_local uint32_t randState = 1;
}

int vez_Rand()
{
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7FFF);
}

void vez_SRand(uint32_t seed)
{
    randState = seed;
}
