// Engine statistics and debug dumps: counters read by native code and
// scripts (sys_stat), and human-readable listings of the engine's state
// written to the shared output callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vezudozu/runtime/vez_value.h"

// Codes of vez_Stat.
enum {
    VEZ_STAT_VERSION = 0,
    VEZ_STAT_CONTEXTS = 1,
    VEZ_STAT_OBJECTS = 2,
    VEZ_STAT_MEM_BYTES = 3,
    VEZ_STAT_BLOCKS_ALLOCATED = 4,
    VEZ_STAT_BLOCKS_FREED = 5,
    VEZ_STAT_BLOCKS_IN_USE = 6,
    VEZ_STAT_DUMP_STACK = 10,
    VEZ_STAT_DUMP_GLOBALS = 11,
    VEZ_STAT_DUMP_OBJECTS = 12,
    VEZ_STAT_DUMP_FRAMES = 13,
    VEZ_STAT_DUMP_STATS = 14,
    VEZ_STAT_DUMP_SYMBOLS = 15,
    VEZ_STAT_DUMP_ENGINE = 16,
    VEZ_STAT_DUMP_FRAMES_CELLS = 17,
    VEZ_STAT_DUMP_STACK_TEXT = 20,
};

// Codes 0..6: the counter. Dump codes: writes the dump and gives 0. Any
// other code: VEZ_EINVAL, nothing written.
int64_t vez_Stat(vez_Context *C, int code);

// One variable's debug form (no line break), to the output callback.
void vez_DumpVar(vez_Context *C, const vez_Variable *v);
// The whole engine: counters, every context, every object, every interned
// string. Written through a live context's output callback.
void vez_DumpEngine(vez_SharedState *S);
// Printable ASCII as is, every other byte as "\xHH".
void vez_WriteSafeBytes(vez_Context *C, const char *bytes, size_t length);

// The single dumps behind vez_Stat's codes.
void vez_DumpStack(vez_Context *C, bool withDumpText);
void vez_DumpGlobals(vez_Context *C);
void vez_DumpObjects(vez_Context *C);
void vez_DumpFrames(vez_Context *C, bool withClosureCells);
void vez_DumpStats(vez_Context *C);
void vez_DumpSymbols(vez_Context *C);
// One object's line, without the line break.
void vez_DumpObjectLine(vez_Context *C, const vez_Object *obj);

// Script function sys_stat(code): the value of vez_Stat.
int vez_core_sys_stat(vez_Context *C);
// Publishes sys_stat as a global and a symbol (part of the core library).
void vez_LoadStatsLibrary(vez_Context *C);
