// Opcode names in opcode order.
#include "vezudozu/bytecode/vez_opcodes.h"

const char *const vez_OpNames[VEZ_OP__COUNT] = {
    "nop",      "push",     "int",      "ret1",      "return",       "jump",     "jump_if_true",
    "jump_if_false", "jump_if_null", "call", "for_prep", "for_load", "for_jump", "num_for_prep",
    "num_for_jump", "loadconst", "getvar", "setvar",  "getprop",      "setprop",  "getindex",
    "setindex", "arrpush",  "clsrinfo", "makeclsr",  "getclsr",      "setclsr",  "set",
    "mconcat",  "negate",   "bool_inv", "invert",    "inc",          "dec",      "add",
    "sub",      "mul",      "div",      "mod",       "and",          "or",       "xor",
    "lsh",      "rsh",      "seq",      "sneq",      "eq",           "neq",      "lt",
    "gte",      "gt",       "lte",      "rawcmp",    "array",        "dict",     "map",
    "class",    "new",      "rsym",     "cotrt",     "cotrf",        "coabort",  "yldjmp",
};
