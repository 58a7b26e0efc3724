// The operators of the language: arithmetic, bit operations, negation,
// increment, comparison and equality, concatenation and iteration.
#pragma once

#include <cstdint>

#include "vezudozu/runtime/vez_value.h"

// Operator codes of vez_Arith (also the expr callback's codes).
enum {
    VEZ_ARITH_ADD = 0,
    VEZ_ARITH_SUB = 1,
    VEZ_ARITH_MUL = 2,
    VEZ_ARITH_DIV = 3,
    VEZ_ARITH_MOD = 4,
};

// Types with no number or text form of their own: arithmetic and ordering
// refuse them instead of converting.
inline bool vez_IsOpaqueType(uint32_t type)
{
    return type == VT_FUNC || type == VT_CFUNC || type == VT_PTR || type == VT_THREAD || type == VT_DFUNC;
}

// Results go to *out, which is overwritten (the caller owns the value).

// a op b: 1 done, 0 failed after a message (*out null).
int vez_Arith(vez_Context *C, vez_Variable *out, const vez_Variable *a, const vez_Variable *b, int op);
// Integer bit operations on the integer values; shifts count modulo 64.
void vez_BitAnd(vez_Context *C, vez_Variable *out, const vez_Variable *a, const vez_Variable *b);
void vez_BitOr(vez_Context *C, vez_Variable *out, const vez_Variable *a, const vez_Variable *b);
void vez_BitXor(vez_Context *C, vez_Variable *out, const vez_Variable *a, const vez_Variable *b);
void vez_ShiftLeft(vez_Context *C, vez_Variable *out, const vez_Variable *a, const vez_Variable *b);
void vez_ShiftRight(vez_Context *C, vez_Variable *out, const vez_Variable *a, const vez_Variable *b);
void vez_BitInvert(vez_Context *C, vez_Variable *out, const vez_Variable *a);
// Bool of the negated truth.
void vez_BoolInvert(vez_Context *C, vez_Variable *out, const vez_Variable *a);
// Minus a: 1 done, 0 failed after a message (*out null).
int vez_Negate(vez_Context *C, vez_Variable *out, const vez_Variable *a);
// a + delta (delta +1 or -1) for ints and reals; 0 and null otherwise.
int vez_IncDec(vez_Context *C, vez_Variable *out, const vez_Variable *a, int delta);

// Three-way comparison: -1, 0 or 1.
int vez_Compare(vez_Context *C, const vez_Variable *a, const vez_Variable *b);
// The `eq` and `seq` instructions.
bool vez_Equal(vez_Context *C, const vez_Variable *a, const vez_Variable *b);
bool vez_StrictEqual(vez_Context *C, const vez_Variable *a, const vez_Variable *b);

// Joins the string forms of the top n items into one string in place of
// them: 1, or 0 when the frame holds fewer than n items.
int vez_StringConcat(vez_Context *C, int n);

// An iterator over the value in *out (overwritten): 1, or 0 after a message
// (*out null).
int vez_MakeIterator(vez_Context *C, vez_Variable *out, const vez_Variable *value);
// Steps the iterator. With both key and value null it advances and gives 1
// while an item is there; otherwise it assigns the wanted parts of the
// current item (releasing what the variables held). 0 after a failure.
int vez_IterNext(vez_Context *C, vez_Variable *key, vez_Variable *value, const vez_Variable *iterator);
