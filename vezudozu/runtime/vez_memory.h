// The engine's accounted allocator and its growable byte buffer.
//
// Every block the engine takes carries a 16-byte header in front of the
// address handed out; its first 8 bytes hold the block's total size, so the
// shared state can count bytes and blocks in use. A failed allocation stops
// the process with a message: nothing in the engine could continue without
// the memory it asked for.
#pragma once

#include <cstring>

#include "vezudozu/runtime/vez_value.h"

// realloc semantics: null pointer allocates, size 0 frees and returns null.
typedef void *(*vez_MemFunc)(void *userData, void *ptr, size_t size);

constexpr size_t VEZ_MEM_HEADER = 16;

// The program's memory function (realloc / malloc / free); user data unused.
void *vez_DefaultMemFunc(void *userData, void *ptr, size_t size);

// Accounted (re)allocation: size 0 frees. Never returns null for size > 0.
void *vez_EngineRealloc(vez_SharedState *S, void *ptr, size_t size);

// Shorthands over the context's engine.
void *vez_Alloc(vez_Context *C, size_t size);
void *vez_Realloc(vez_Context *C, void *ptr, size_t size);
void vez_Free(vez_Context *C, void *ptr);

// Stops the process after an allocation of `size` bytes failed.
[[noreturn]] void vez_OutOfMemory(size_t size);

// The memory budget: what the engine may hold in all, in bytes, the shared
// state included; 0 (the default) sets none. Sizes that scripts choose are
// checked against it before anything is allocated (vez_ScriptMayAllocate),
// and a script whose allocations pass it anyway (many small ones) is
// stopped with a level-300 message: its script calls are aborted, the way
// an error aborts them, whatever its message settings.
void vez_SetMemoryBudget(vez_Context *C, uint64_t bytes);
uint64_t vez_GetMemoryBudget(const vez_Context *C);

// Stops the script running on C when the engine holds more than its budget
// (vez_Alloc and vez_Realloc do this after every allocation).
void vez_CheckMemoryBudget(vez_Context *C);

// The most one request sized by a script may take without a budget.
constexpr uint64_t VEZ_MAX_SCRIPT_ALLOCATION = 2147483647u;
// Whether a request of `bytes` more, its size chosen by a script, fits: at
// most VEZ_MAX_SCRIPT_ALLOCATION, and within what the budget has left.
bool vez_ScriptMayAllocate(const vez_Context *C, uint64_t bytes);
// The warning for a refused request ("not enough memory for %llu bytes"); 0.
int vez_RefuseAllocation(vez_Context *C, uint64_t bytes);

// Growable byte buffer; all-zero when empty. The owner frees `data` with
// vez_Free.
struct vez_MemBuf {
    char *data;
    uint64_t size;
    uint64_t capacity;
};

// Makes the capacity at least n bytes (exactly n when it grows).
void vez_MemBufReserve(vez_MemBuf *buf, vez_Context *C, uint64_t n);

// Makes room for k more bytes, growing to max(2 x capacity, size + k) when
// full.
inline void vez_MemBufMakeRoom(vez_MemBuf *buf, vez_Context *C, uint64_t k)
{
    if (buf->capacity < buf->size + k) {
        uint64_t twice = buf->capacity * 2;
        vez_MemBufReserve(buf, C, twice > buf->size + k ? twice : buf->size + k);
    }
}

// Appends k bytes (see vez_MemBufMakeRoom for the growth).
inline void vez_MemBufAppend(vez_MemBuf *buf, vez_Context *C, const void *bytes, uint64_t k)
{
    vez_MemBufMakeRoom(buf, C, k);
    if (k)
        std::memcpy(buf->data + buf->size, bytes, static_cast<size_t>(k));
    buf->size += k;
}

inline void vez_MemBufAppendByte(vez_MemBuf *buf, vez_Context *C, char byte)
{
    vez_MemBufAppend(buf, C, &byte, 1);
}

// Frees the data block and leaves the buffer empty.
void vez_MemBufFree(vez_MemBuf *buf, vez_Context *C);
