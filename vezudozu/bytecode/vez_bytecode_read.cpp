// Reading byte-code files in either byte order. The input is untrusted: a
// count or length is checked against the bytes left before it is used, and
// every failure leaves through the one path that frees what was built.
#include <bit>
#include <cstring>

#include "vezudozu/bytecode/vez_bytecode.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/bytecode/vez_interp_verify.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// The file's little-endian flag is compared with this to decide whether fields must be
// byte-swapped.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

const char *const kExpectFnData = "data error (expected fn. data)";
const char *const kExpectDebugInfo = "data error (expected fn. debug variable info)";

// Fixed part of a record: K, M, the five counts and the line.
constexpr uint64_t kFixedBytes = 11;
// Size of a debug-variable entry before its name.
constexpr uint32_t kDebugEntryBytes = 11;

uint64_t bytesLeft(const vez_ByteCodeReader *R)
{
    return static_cast<uint64_t>(R->end - R->at);
}

uint16_t load16(const uint8_t *p, int swap)
{
    uint16_t v;
    // memcpy reads the field without alignment requirements; swap reverses its bytes for a file
    // written in the other byte order.
    std::memcpy(&v, p, sizeof v);
    return swap ? __builtin_bswap16(v) : v;
}

uint32_t load32(const uint8_t *p, int swap)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return swap ? __builtin_bswap32(v) : v;
}

void swap16At(uint8_t *p)
{
    // Converts a field in place in the copied debug block, so the stored block ends up in this
    // machine's order.
    const uint16_t v = load16(p, 1);
    std::memcpy(p, &v, sizeof v);
}

void swap32At(uint8_t *p)
{
    const uint32_t v = load32(p, 1);
    std::memcpy(p, &v, sizeof v);
}

// A counted string of the bytes, stored into *slot.
void makeString(vez_Context *C, vez_String **slot, const char *bytes, uint32_t length)
{
    // Only the returned string is kept in the slot; the temporary variable is dropped.
    vez_Variable v;
    *slot = vez_MakeString(C, &v, bytes, length);
}

// Entries must tile the block exactly: the dumps that read it walk the
// entries by their name lengths.
bool debugEntriesFit(const uint8_t *block, uint32_t size)
{
    // Offset 4 skips the block's own size field. Each entry is 11 bytes plus a name whose length
    // is at byte 10; a size of 20 with one 5-byte name gives 4 + 16 = 20 and fits.
    uint64_t at = 4;
    while (at < size) {
        // This check keeps block[at + 10] inside the block before it is read. The 64-bit offset
        // cannot wrap.
        if (size - at < kDebugEntryBytes)
            return false;
        at += kDebugEntryBytes + block[at + 10];
    }
    return at == size;
}

void swapDebugEntries(uint8_t *block, uint32_t size)
{
    swap32At(block);
    // This walk is safe only after debugEntriesFit passed. Byte 10 is a single byte, so swapping
    // leaves the name lengths readable.
    for (uint32_t at = 4; at < size; at += kDebugEntryBytes + block[at + 10]) {
        swap32At(block + at);
        swap32At(block + at + 4);
        swap16At(block + at + 8);
    }
}

const char *readLineTable(vez_ByteCodeReader *R, vez_Function *f, uint32_t instrs)
{
    // The product is taken in 64 bits so a large count cannot wrap the check.
    if (bytesLeft(R) < 2u * static_cast<uint64_t>(instrs))
        return "data error (expected fn. line numbers)";
    for (uint32_t i = 0; i < instrs; ++i, R->at += 2)
        f->lineTable[i] = load16(R->at, R->swap);
    return nullptr;
}

const char *readName(vez_ByteCodeReader *R, vez_Function *f)
{
    if (bytesLeft(R) < 4)
        return "data error (expected fn. name)";
    const uint32_t length = load32(R->at, R->swap);
    R->at += 4;
    // A length above VEZ_MAX_INTERNED_LENGTH is refused even when the bytes are there.
    if (bytesLeft(R) < length || length > VEZ_MAX_INTERNED_LENGTH)
        return "data error (expected fn. name)";
    makeString(R->C, &f->name, reinterpret_cast<const char *>(R->at), length);
    R->at += length;
    return nullptr;
}

const char *readCode(vez_ByteCodeReader *R, vez_Function *f, uint32_t instrs)
{
    if (bytesLeft(R) < 4u * static_cast<uint64_t>(instrs))
        return "data error (expected fn. instructions)";
    uint32_t *code = vez_FuncInstrs(f);
    for (uint32_t i = 0; i < instrs; ++i, R->at += 4)
        code[i] = load32(R->at, R->swap);
    return nullptr;
}

const char *readDebugBlock(vez_ByteCodeReader *R, vez_Function *f)
{
    if (bytesLeft(R) < 4)
        return kExpectDebugInfo;
    const uint32_t size = load32(R->at, R->swap);
    // A size of 0 means no debug block, and only the size word is consumed.
    if (size == 0) {
        R->at += 4;
        return nullptr;
    }
    // The size counts its own 4 bytes, so a size below 4 cannot be valid. The whole block must be
    // present and its entries must tile it before anything is allocated.
    if (size < 4 || bytesLeft(R) < size || !debugEntriesFit(R->at, size))
        return kExpectDebugInfo;
    auto *block = static_cast<uint8_t *>(vez_Alloc(R->C, size));
    std::memcpy(block, R->at, size);
    f->debugVars = block;
    if (R->swap)
        swapDebugEntries(block, size);
    R->at += size;
    return nullptr;
}

// Fills the allocated record from the bytes after its fixed part; the
// caller frees the record when this fails.
const char *readBody(vez_ByteCodeReader *R, vez_Function *f, uint32_t constants, uint32_t instrs)
{
    const char *error = readLineTable(R, f, instrs);
    if (!error)
        error = readName(R, f);
    if (!error)
        makeString(R->C, &f->fileName, R->fileName ? R->fileName : "", R->fileName ? R->fileNameLength : 0);
    vez_Variable *k = vez_FuncConstants(f);
    // Constants decode in order and stop at the first error. The failed slot is left null, so
    // vez_FreeFunction can free the ones before it.
    for (uint32_t i = 0; !error && i < constants; ++i)
        error = vez_DecodeConstant(R, &k[i]);
    if (!error)
        error = readCode(R, f, instrs);
    if (!error)
        error = readDebugBlock(R, f);
    return error;
}

} // namespace

const char *vez_DecodeConstant(vez_ByteCodeReader *R, vez_Variable *out)
{
    *out = vez_MakeNull();
    if (bytesLeft(R) < 1)
        return "data error (expected type)";
    const uint8_t type = *R->at++;
    switch (type) {
    case VEZ_BC_NULL:
        return nullptr;
    case VEZ_BC_BOOL:
        if (bytesLeft(R) < 1)
            return "data error (expected value)";
        *out = vez_MakeBool(*R->at++ != 0);
        return nullptr;
    case VEZ_BC_INT:
    case VEZ_BC_REAL:
    case VEZ_BC_POINTER:
        if (bytesLeft(R) < 8)
            return "data error (expected value)";
        out->type = type == VEZ_BC_INT ? VT_INT : type == VEZ_BC_REAL ? VT_REAL : VT_PTR;
        std::memcpy(&out->u.bits, R->at, 8);  // never swapped
        R->at += 8;
        return nullptr;
    case VEZ_BC_STRING: {
        if (bytesLeft(R) < 4)
            return "data error (expected string length)";
        const uint32_t length = load32(R->at, R->swap);
        R->at += 4;
        if (bytesLeft(R) < length || length > VEZ_MAX_INTERNED_LENGTH)
            return "data error (expected string bytes)";
        vez_MakeString(R->C, out, reinterpret_cast<const char *>(R->at), length);
        R->at += length;
        return nullptr;
    }
    case VEZ_BC_FUNCTION: {
        // Nesting depth rises only around a function constant, so vez_DecodeFunction can bound
        // recursion.
        ++R->depth;
        const char *error = vez_DecodeFunction(R, out);
        --R->depth;
        return error;
    }
    default:
        return "invalid variable type found";
    }
}

const char *vez_DecodeFunction(vez_ByteCodeReader *R, vez_Variable *out)
{
    *out = vez_MakeNull();
    // Depth starts at 0 for the top record, so at most VEZ_BYTECODE_MAX_NESTING nested levels are
    // read.
    if (R->depth > VEZ_BYTECODE_MAX_NESTING)
        return "data error (functions nested too deeply)";
    if (bytesLeft(R) < kFixedBytes)
        return kExpectFnData;
    const uint32_t constants = load16(R->at, R->swap);
    const uint32_t instrs = load16(R->at + 2, R->swap);
    // The least the rest of the record takes: line table, name length, a
    // type byte per constant, code and the debug size. Checked before the
    // record is allocated, so a claimed count costs nothing unless the
    // bytes are there.
    const uint64_t least = kFixedBytes + 2u * uint64_t{instrs} + 4 + constants + 4u * uint64_t{instrs} + 4;
    // With K = 2 and M = 3 the record needs at least 11 + 6 + 4 + 2 + 12 + 4 = 39 bytes.
    if (bytesLeft(R) < least)
        return kExpectFnData;

    vez_Function *f = vez_AllocFunction(R->C, constants, instrs);
    // Bytes 4 to 8 hold the five counts, and bytes 9 and 10 hold the line number.
    f->usesThis = R->at[4];
    f->argCount = R->at[5];
    f->tempCount = R->at[6];
    f->closureCount = R->at[7];
    f->inClosureCount = R->at[8];
    f->line = static_cast<int16_t>(load16(R->at + 9, R->swap));
    R->at += kFixedBytes;

    const char *error = readBody(R, f, constants, instrs);
    if (error) {
        vez_FreeFunction(R->C, f);  // constants read so far, strings, tables
        return error;
    }
    out->type = VT_FUNC;
    // The payload is zeroed first so that no stale bits remain beyond the pointer.
    out->u.bits = 0;
    out->u.f = f;
    return nullptr;
}

const char *vez_ReadByteCode(vez_Context *C, const char *bytes, uint64_t size, const char *fileName,
                             uint32_t fileNameLength, vez_Variable *out)
{
    *out = vez_MakeNull();
    if (size < VEZ_BYTECODE_MIN_SIZE)
        return "data error (expected fn. header)";
    if (!vez_IsByteCode(bytes, size))
        return "data error (not a byte-code file)";
    if (vez_CheckByteCodeHeader(bytes, size) != VEZ_BYTECODE_HEADER_OK)
        return "data error (unsupported byte-code version)";
    const auto *data = reinterpret_cast<const uint8_t *>(bytes);
    // Byte 9 holds the flags and bytes 10 to 13 the stored length, both after the nine signature
    // bytes.
    const uint8_t flags = data[9];
    if (flags & ~VEZ_BYTECODE_FLAG_LITTLE_ENDIAN)
        return "data error (unknown header flags)";
    // The file's fields need swapping exactly when its endianness flag disagrees with this
    // machine.
    const int swap = ((flags & VEZ_BYTECODE_FLAG_LITTLE_ENDIAN) != 0) != kLittleEndian;
    if (load32(data + 10, swap) != size)
        return "data error (fn. data size mismatch)";

    vez_ByteCodeReader R{C, data + VEZ_BYTECODE_HEADER_SIZE, data + size, swap, fileName, fileNameLength, 0};
    const char *error = vez_DecodeFunction(&R, out);
    // Trailing bytes after the record are refused as well as a short file.
    if (!error && R.at != R.end)
        error = "data error (fn. data size mismatch)";
    // The verifier runs only on a fully decoded tree, and its refusal releases the whole function.
    if (!error && !vez_VerifyFunction(C, out->u.f))
        error = "invalid byte code";
    if (error)
        vez_ReleaseValue(C, out);
    return error;
}

int vez_LoadByteCode(vez_Context *C, const char *buffer, uint64_t size)
{
    // Buffers of 2^31 bytes or more are refused before any parsing.
    if (size >= 2147483648ULL)
        return VEZ_EINVAL;
    const vez_String *file = C->fileName;
    vez_Variable f;
    const char *error = vez_ReadByteCode(C, buffer, size, file ? vez_StringBytes(file) : "",
                                         file ? file->length : 0, &f);
    if (error) {
        vez_Msg(C, VEZ_ERROR, "Failed to read bytecode file (%s)", error);
        return VEZ_EINVAL;
    }
    vez_PushVariable(C, &f);  // the stack takes its own reference
    // The local reference is dropped after the push.
    vez_ReleaseValue(C, &f);
    return VEZ_SUCCESS;
}
