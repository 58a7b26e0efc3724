// Byte-code files: a compiled function, with every function nested in its
// constants, stored as a 14-byte header and a function record.
//
// Header: "VEZ", 0x00, the engine version 1 4 1, two 0x08 bytes, a flags
// byte (bit 0: the writer was little-endian; no other bit is used) and the
// u32 length of the whole file. Counts, lengths, line numbers, instructions
// and debug fields follow the writer's byte order; the 8-byte payloads of
// int, real and pointer constants are copied as they are.
//
// Record: u16 constant count K, u16 instruction count M, the five one-byte
// counts (usesThis, argCount, tempCount, closureCount, inClosureCount), i16
// line, M x u16 line table, u32 name length and the name, K constants (a
// type byte and its payload; type 5 is a nested record), M x u32 code, then
// the debug-variable block as held in memory (its u32 size counts itself)
// or a u32 0.
//
// Byte code reaches the game from its server (the cached client script), so
// the reader trusts nothing: every count and length is checked against the
// bytes left before anything is allocated, nesting is bounded, the stored
// length must match, and every decoded function must pass the interpreter's
// verifier before it may run.
#pragma once

#include <cstdint>

#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/runtime/vez_value.h"

constexpr uint32_t VEZ_BYTECODE_HEADER_SIZE = 14;
// A header and the smallest record (no constants, no code, no name).
constexpr uint64_t VEZ_BYTECODE_MIN_SIZE = 22;
// Result of vez_CheckByteCodeHeader for a header this engine reads.
constexpr int VEZ_BYTECODE_HEADER_OK = 14;
// Functions nested deeper than this in constants are neither written nor
// read (the interpreter's verifier draws the same line).
constexpr int VEZ_BYTECODE_MAX_NESTING = 64;
constexpr uint8_t VEZ_BYTECODE_FLAG_LITTLE_ENDIAN = 1;

// Constant type bytes.
enum : uint8_t {
    VEZ_BC_NULL = 0,
    VEZ_BC_BOOL = 1,
    VEZ_BC_INT = 2,
    VEZ_BC_REAL = 3,
    VEZ_BC_STRING = 4,
    VEZ_BC_FUNCTION = 5,
    VEZ_BC_POINTER = 8,
};

// -1 when the length is below VEZ_BYTECODE_MIN_SIZE; otherwise the position
// (0..8) of the first of the nine signature and version bytes that differs,
// or VEZ_BYTECODE_HEADER_OK when all nine match.
int vez_CheckByteCodeHeader(const char *bytes, uint64_t length);

// Whether a buffer starts with the signature "VEZ" and a NUL (the reader's
// first check). vez_CompileOrLoad takes a buffer as byte code only when the
// whole header check passes.
bool vez_IsByteCode(const char *bytes, uint64_t length);

// ---- writing ------------------------------------------------------------

// Appends a whole byte-code file of the function in this machine's byte
// order: 1 on success; 0 (the buffer back at its old size) when a constant
// has a type that cannot be stored, a count does not fit its field or
// functions are nested too deeply.
int vez_EncodeFunction(vez_Context *C, vez_Function *f, vez_MemBuf *out);
// The record alone (as nested in a constant); depth counts the nesting.
int vez_EncodeFunctionRecord(vez_Context *C, vez_Function *f, vez_MemBuf *out, int depth);
int vez_EncodeConstant(vez_Context *C, const vez_Variable *v, vez_MemBuf *out, int depth);

// vez_CompileToByteCode (declared with the engine): compiles (or loads) the
// buffer and hands out a new byte-code file, freed with vez_Free.

// ---- reading ------------------------------------------------------------

struct vez_ByteCodeReader {
    vez_Context *C;
    const uint8_t *at;
    const uint8_t *end;
    int swap;                  // the file's byte order is not this machine's
    const char *fileName;      // given to every function read
    uint32_t fileNameLength;
    int depth;                 // of the record being read
};

// Reads one function record at R->at: null and a counted VT_FUNC in *out,
// or a fixed error text with nothing left allocated and *out null.
const char *vez_DecodeFunction(vez_ByteCodeReader *R, vez_Variable *out);
// Reads one constant into *out (null on failure); same contract.
const char *vez_DecodeConstant(vez_ByteCodeReader *R, vez_Variable *out);

// Reads a whole file: header, stored length, the record, no bytes after it,
// and the verifier over every function. Null and a counted VT_FUNC in *out,
// or the reason it was refused (the verifier reports its own finding).
const char *vez_ReadByteCode(vez_Context *C, const char *bytes, uint64_t size, const char *fileName,
                             uint32_t fileNameLength, vez_Variable *out);

// The byte-code half of vez_CompileOrLoad: reads the buffer under the
// context's file name and pushes the function (0), or reports "Failed to
// read bytecode file (%s)" at level 300 and returns -6 with nothing pushed.
int vez_LoadByteCode(vez_Context *C, const char *buffer, uint64_t size);
