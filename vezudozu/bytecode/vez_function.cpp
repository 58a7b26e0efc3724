// Compiled-function records.
#include "vezudozu/bytecode/vez_function.h"

#include <cstring>

#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/vm/vez_literal_sizes.h"

// One allocation holds the record and its data: 16 bytes per constant, then 4 per instruction.
// With 3 constants and 10 instructions, dataSize is 88 and codeOffset 48, so vez_FuncConstCount
// gives 48/16 = 3 and vez_FuncInstrCount gives (88-48)/4 = 10.
vez_Function *vez_AllocFunction(vez_Context *C, uint32_t constCount, uint32_t instrCount)
{
    const size_t dataSize = 16u * static_cast<size_t>(constCount) + 4u * static_cast<size_t>(instrCount);
    auto *f = static_cast<vez_Function *>(vez_Alloc(C, sizeof(vez_Function) + dataSize));
    // Zeroing the record as well leaves every pointer field null until the builder sets it.
    std::memset(static_cast<void *>(f), 0, sizeof(vez_Function) + dataSize);
    f->refcount = 1;
    f->dataSize = static_cast<uint32_t>(dataSize);
    f->codeOffset = 16u * constCount;
    if (instrCount) {
        f->lineTable = static_cast<uint16_t *>(vez_Alloc(C, sizeof(uint16_t) * instrCount));
        std::memset(f->lineTable, 0, sizeof(uint16_t) * instrCount);
    }
    return f;
}

int vez_FuncLineOf(const vez_Function *f, uint32_t index)
{
    if (!f->lineTable)
        return 1;
    uint32_t n = vez_FuncInstrCount(f);
    if (n == 0)
        return 1;
    // An index past the end reads the last entry: with 10 instructions, index 15 reads
    // lineTable[9].
    return f->lineTable[index < n ? index : n - 1];
}

void vez_FreeFunction(vez_Context *C, vez_Function *f)
{
    // A function made later in the same memory must not meet these counts.
    vez_ForgetLiteralSizes(f);
    // The constants live in the record's tail, so they are released before the record itself is
    // freed.
    vez_Variable *constants = vez_FuncConstants(f);
    const uint32_t n = vez_FuncConstCount(f);
    for (uint32_t i = 0; i < n; ++i)
        vez_ReleaseValue(C, &constants[i]);
    vez_Free(C, f->lineTable);
    vez_Free(C, f->debugVars);
    vez_ReleaseStringSlot(C, &f->name);
    vez_ReleaseStringSlot(C, &f->fileName);
    vez_Free(C, f);
}
