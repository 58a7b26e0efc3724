// Mode 2, the value table: the default serialized form and the one network
// messages carry. Records each create a table entry or change one; later
// records refer to entries by 32-bit numbers, so equal values are written
// once and shared. The last record, 'R', names the result.
//
// Records (little-endian): 'P' plain value; 'S' u32 name entry (a symbol);
// 'O' u32 N, byte L, byte metamethods flag, i32 metaobject entry, N x u32
// argument entries, L name bytes, NUL (a call of a registered creator);
// 'C' u32 value entry (a closure cell); 'Q' u32 K (a closure with K cell
// slots); 'f' u32 closure, u32 function; '<' u32 slot, u32 closure, u32
// cell; '[' or '.' u32 object, u32 key, u32 value; 'R' u32 entry.
// Threads: 'T' i32 min level, i32 quiet level, i32 callback argument, u32
// flags, three raw doubles (wait timeout, wait timer, time since resume),
// i32 last result count (a new thread); 'g' u32 thread, u32 environment
// object; 's' u32 item count M, u32 frame base, u32 frame count F, u32
// thread, M x u32 items, F frame records (vez_valuetable_frames.h); 'p'
// u32 thread, u32 parent thread.
//
// The reader takes data from game servers: entry numbers are checked, only
// objects the data itself created take index and closure records, values
// are frozen once stored so neither cycles nor unbounded nesting can be
// built, every closure must be complete, and metaobjects are attached only
// after the last record, so no metamethod runs while reading. A thread's
// frames are checked against their functions and stack before they are
// entered, may only run functions the data carried, and nothing runs
// during the read. The reader's own context is never replaced or made a
// parent, and with the untrusted-code setting on no thread is read.
#pragma once

#include <cstdint>

#include "vezudozu/runtime/vez_value.h"

// Appends the value's records to the running mode-2 serialization (starting
// one when none runs; that call pushes the result string or null).
void vez_SerializeMode2(vez_Context *C, const vez_Variable *v);
// vez_SerializeObject in mode 2: an 'O' record for the current object.
void vez_SerializeObjectMode2(vez_Context *C, int argCount, const char *name);
// vez_SerializeObjIndex in mode 2, after the key and value were written:
// the '[' record over the last three entry numbers.
void vez_SerializeIndexMode2(vez_Context *C);
// Rebuilds the value: pushes it and returns 1, or returns 0 (the caller
// drops what the reader left and pushes null).
int vez_UnserializeMode2(vez_Context *C, const uint8_t *start, const uint8_t *end);

// Closure cells a closure record may claim.
constexpr uint32_t VEZ_VALUETABLE_MAX_CELLS = 256;
