// Sizing dict and map literals: the interpreter makes a literal's table
// with room for the entries the instructions after it are about to write,
// counted once per literal and kept by the literal's address.
//
// Invariants:
// - A count only sizes a table: one that is off (crafted byte code, a
//   function made where a freed one was) costs a growth or some room, and
//   changes nothing a script can see.
// - A count never exceeds the look-ahead (24 instructions), so byte code
//   cannot ask for a large table this way.
// - Counts are kept per thread; freeing a function forgets the counts of
//   its literals on the freeing thread (vez_ForgetLiteralSizes).
#pragma once

#include <cstdint>

#include "vezudozu/vm/vez_context.h"

struct vez_Function;

// The entries the literal whose `dict`/`map` instruction comes right before
// `next` is about to get; `f` runs it and `reg` is the literal's register.
int32_t vez_LiteralEntryCount(const uint32_t *next, const vez_CallFrame *f, uint32_t reg);
// Makes the literal's dict (or map) in *out with room for `entries`.
void vez_NewLiteralTable(vez_Context *C, vez_Variable *out, bool map, int32_t entries);
// Forgets the counts kept for the literals of the function.
void vez_ForgetLiteralSizes(const vez_Function *f);
