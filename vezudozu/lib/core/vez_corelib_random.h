// The run-time random generator the engine uses (rand, randf, srand, the
// array methods random and shuffle): one 32-bit state per thread, starting
// at 1, state = state x 214013 + 2531011, results (state >> 16) & 0x7FFF.
// Written here because the C library's rand() uses another sequence.
#pragma once

#include <cstdint>

constexpr int VEZ_RAND_MAX = 32767;

// One draw, 0 .. VEZ_RAND_MAX.
int vez_Rand();
// Sets this thread's state.
void vez_SRand(uint32_t seed);
