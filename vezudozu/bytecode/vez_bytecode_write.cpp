// Writing byte-code files, always in this machine's byte order, and
// compiling source straight to such a file.
#include <bit>
#include <cstring>

#include "vezudozu/bytecode/vez_bytecode.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// These are the nine bytes vez_CheckByteCodeHeader compares. vez_IsByteCode matches only the first
// four.
const uint8_t kSignature[9] = {'V', 'E', 'Z', 0x00, 0x01, 0x04, 0x01, 0x08, 0x08};

template <class T>
void put(vez_Context *C, vez_MemBuf *out, T value)
{
    // Values are appended as their raw bytes, so every field is in this machine's byte order.
    vez_MemBufAppend(out, C, &value, sizeof value);
}

void putString(vez_Context *C, vez_MemBuf *out, const vez_String *s)
{
    // A null string is written as length 0 with no bytes.
    const uint32_t length = s ? s->length : 0;
    put<uint32_t>(C, out, length);
    if (length)
        vez_MemBufAppend(out, C, vez_StringBytes(s), length);
}

uint32_t debugBlockSize(const vez_Function *f)
{
    uint32_t size = 0;
    // The block's first u32 is its total size including that field, read with memcpy to avoid
    // alignment limits.
    if (f->debugVars)
        std::memcpy(&size, f->debugVars, sizeof size);
    return size;
}

} // namespace

int vez_CheckByteCodeHeader(const char *bytes, uint64_t length)
{
    if (length < VEZ_BYTECODE_MIN_SIZE)
        return -1;
    // The result is the offset of the first differing byte, so 0..8 tells where a header went
    // wrong.
    for (int i = 0; i < 9; ++i)
        if (static_cast<uint8_t>(bytes[i]) != kSignature[i])
            return i;
    return VEZ_BYTECODE_HEADER_OK;
}

bool vez_IsByteCode(const char *bytes, uint64_t length)
{
    return length >= 4 && std::memcmp(bytes, kSignature, 4) == 0;
}

int vez_EncodeConstant(vez_Context *C, const vez_Variable *v, vez_MemBuf *out, int depth)
{
    switch (v->type) {
    case VT_NULL:
        put<uint8_t>(C, out, VEZ_BC_NULL);
        return 1;
    case VT_BOOL:
        put<uint8_t>(C, out, VEZ_BC_BOOL);
        put<uint8_t>(C, out, v->u.b ? 1 : 0);
        return 1;
    case VT_INT:
    case VT_REAL:
    case VT_PTR:
        put<uint8_t>(C, out, v->type == VT_INT ? VEZ_BC_INT : v->type == VT_REAL ? VEZ_BC_REAL : VEZ_BC_POINTER);
        put<uint64_t>(C, out, v->u.bits);
        return 1;
    case VT_STRING:
        put<uint8_t>(C, out, VEZ_BC_STRING);
        putString(C, out, v->u.s);
        return 1;
    case VT_FUNC:
        put<uint8_t>(C, out, VEZ_BC_FUNCTION);
        // A nested function is written one level deeper, and its failure propagates to the top
        // record.
        return vez_EncodeFunctionRecord(C, v->u.f, out, depth + 1);
    default:
        return 0;  // native functions, objects and threads have no stored form
    }
}

int vez_EncodeFunctionRecord(vez_Context *C, vez_Function *f, vez_MemBuf *out, int depth)
{
    const uint32_t constants = vez_FuncConstCount(f);
    const uint32_t instrs = vez_FuncInstrCount(f);
    // A count that does not fit its 16-bit field would write a file that
    // reads back as a different function.
    if (depth > VEZ_BYTECODE_MAX_NESTING || constants > 0xFFFF || instrs > 0xFFFF)
        return 0;
    put<uint16_t>(C, out, static_cast<uint16_t>(constants));
    put<uint16_t>(C, out, static_cast<uint16_t>(instrs));
    const uint8_t counts[5] = {f->usesThis, f->argCount, f->tempCount, f->closureCount, f->inClosureCount};
    vez_MemBufAppend(out, C, counts, sizeof counts);
    put<int16_t>(C, out, f->line);
    for (uint32_t i = 0; i < instrs; ++i)
        put<uint16_t>(C, out, f->lineTable ? f->lineTable[i] : 0);
    putString(C, out, f->name);
    const vez_Variable *k = vez_FuncConstants(f);
    for (uint32_t i = 0; i < constants; ++i)
        if (!vez_EncodeConstant(C, &k[i], out, depth))
            return 0;
    vez_MemBufAppend(out, C, vez_FuncInstrs(f), 4u * static_cast<uint64_t>(instrs));
    const uint32_t debugSize = debugBlockSize(f);
    // The debug block is copied verbatim, its size field included; without one a u32 0 stands in,
    // as the reader expects.
    if (debugSize)
        vez_MemBufAppend(out, C, f->debugVars, debugSize);
    else
        put<uint32_t>(C, out, 0);
    return 1;
}

int vez_EncodeFunction(vez_Context *C, vez_Function *f, vez_MemBuf *out)
{
    const uint64_t start = out->size;
    // Space is reserved ahead as a size hint only; appends still grow the buffer.
    vez_MemBufReserve(out, C, out->size + 1000);
    vez_MemBufAppend(out, C, kSignature, sizeof kSignature);
    put<uint8_t>(C, out, std::endian::native == std::endian::little ? VEZ_BYTECODE_FLAG_LITTLE_ENDIAN : 0);
    // The length field sits at offset 10 from the start and is patched once the record is written.
    put<uint32_t>(C, out, 0);  // the length, known at the end
    const bool ok = vez_EncodeFunctionRecord(C, f, out, 0) && out->size - start <= 0xFFFFFFFFu;
    if (!ok) {
        // A failure may leave a partly written record, so the buffer is cut back to where this
        // file began.
        out->size = start;
        return 0;
    }
    const uint32_t length = static_cast<uint32_t>(out->size - start);
    std::memcpy(out->data + start + 10, &length, sizeof length);
    return 1;
}

int vez_CompileToByteCode(vez_Context *C, const char *buffer, uint64_t size, char **outBytes, uint64_t *outSize)
{
    *outBytes = nullptr;
    *outSize = 0;
    // On success the compiled or loaded function is left on top of the stack.
    const int r = vez_CompileOrLoad(C, buffer, size);
    if (r != VEZ_SUCCESS)
        return r;
    vez_MemBuf file{};
    const int ok = C->top[-1].type == VT_FUNC && vez_EncodeFunction(C, C->top[-1].u.f, &file);
    // The item is popped whether or not encoding succeeded, so the stack returns to its size
    // before the call.
    vez_PopOne(C);
    if (!ok) {
        vez_MemBufFree(&file, C);
        return VEZ_EINPROC;
    }
    *outBytes = file.data;
    *outSize = file.size;
    return VEZ_SUCCESS;
}
