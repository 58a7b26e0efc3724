// Compiled script functions: constants and 32-bit instructions in one data
// block after the record, a line per instruction, name and file name.
#pragma once

#include "vezudozu/runtime/vez_value.h"

struct vez_Function {
    int32_t refcount;
    uint32_t dataSize;      // bytes of constants plus bytes of code
    uint32_t codeOffset;    // 16 x constant count
    uint8_t usesThis;       // R(0) is 'this', arguments from R(1)
    uint8_t argCount;
    uint8_t tempCount;      // registers beyond 'this' and the arguments
    uint8_t closureCount;   // closure cells used (received ones first)
    uint8_t inClosureCount; // cells received from the creating function
    int16_t line;           // line of the definition, 0 for a file's top level
    uint16_t *lineTable;    // one line per instruction, or null
    vez_String *name;       // counted; "<main>", dotted name or empty
    vez_String *fileName;   // counted; may be empty
    void *debugVars;        // debug-variable block (size-prefixed) or null
    // followed by dataSize bytes: constants, then code
};
static_assert(sizeof(vez_Function) % 8 == 0, "constants stay 8-byte aligned");

inline vez_Variable *vez_FuncConstants(vez_Function *f)
{
    return reinterpret_cast<vez_Variable *>(reinterpret_cast<char *>(f) + sizeof(vez_Function));
}
inline uint32_t vez_FuncConstCount(const vez_Function *f) { return f->codeOffset / 16; }
// The first instruction word. (`vez_FuncCode` is the code generator's
// record of the code being built, not this.)
inline uint32_t *vez_FuncInstrs(vez_Function *f)
{
    return reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(f) + sizeof(vez_Function) + f->codeOffset);
}
inline const uint32_t *vez_FuncInstrs(const vez_Function *f)
{
    return reinterpret_cast<const uint32_t *>(reinterpret_cast<const char *>(f) + sizeof(vez_Function) +
                                              f->codeOffset);
}
inline uint32_t vez_FuncInstrCount(const vez_Function *f) { return (f->dataSize - f->codeOffset) / 4; }

// A function record with room for constCount constants (null) and
// instrCount instructions (zero), count 1, a zeroed line table when
// instrCount > 0, no name, file name or debug block. The builder fills it.
vez_Function *vez_AllocFunction(vez_Context *C, uint32_t constCount, uint32_t instrCount);

// Source line of instruction `index` (1 when there is no line table).
int vez_FuncLineOf(const vez_Function *f, uint32_t index);

// Releases constants, line table, debug block, name and file name; frees it.
void vez_FreeFunction(vez_Context *C, vez_Function *f);

// A captured variable shared by closures and the frames that run them.
struct vez_ClosureCell {
    int32_t refcount;
    // Collector: closures seen holding it while a collection counts
    // references; 0 between passes.
    int32_t gcHolders;
    vez_Variable value;
};
