// Pieces shared by the serializer's writers and readers (modes 1 and 2).
#pragma once

#include <cstdint>

#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/serial/vez_serialize.h"
#include "vezudozu/runtime/vez_value.h"

namespace vez_serial {

// Record bytes.
enum : uint8_t {
    OP_PLAIN = 'P',
    OP_SYMBOL = 'S',
    OP_CREATE = 'C',         // mode 1: call a creator
    OP_INDEX = '[',
    OP_PROPERTY = '.',
};

// ---- frames ---------------------------------------------------------------

// Moves the frame base to the top so that what follows works on a frame
// of its own; returns the old base as an offset from the stack base.
int64_t openFrame(vez_Context *C);
// Drops everything above the frame base and puts the old base back.
void closeFrame(vez_Context *C, int64_t savedBase);

// ---- writing ----------------------------------------------------------------

inline void appendU32(vez_MemBuf *out, vez_Context *C, uint32_t n)
{
    uint8_t b[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    vez_MemBufAppend(out, C, b, 4);
}
inline void appendU64(vez_MemBuf *out, vez_Context *C, uint64_t n)
{
    appendU32(out, C, uint32_t(n));
    appendU32(out, C, uint32_t(n >> 32));
}

// Appends the plain-value record ('P', type, payload) of null, bool, int,
// real, string or script function: 1, or 0 when a function cannot be
// encoded (nothing appended then).
int appendPlain(vez_Context *C, vez_MemBuf *out, const vez_Variable *v);

// The name under which the value is registered in the symbol table (a
// counted string in *name): 1, or 0 when it has none.
int findSymbolName(vez_Context *C, const vez_Variable *v, vez_Variable *name);
// The value registered under the name (counted copy in *out): 1, or 0.
int findSymbolValue(vez_Context *C, const vez_Variable *name, vez_Variable *out);

// The serialize callback of an object: its type's own, or the library's for
// arrays, dicts and maps whose type record carries none.
vez_ObjProc serializeCallback(const vez_Object *obj);
// Runs it in the running record's mode on a frame of its own, guarding
// against a value that contains itself and against deep nesting: the
// callback's result, or -1 when it was not run (reported).
int runObjectCallback(vez_Context *C, vez_Serialization *S, vez_Object *obj, vez_ObjProc callback);

// Makes a record the running one / puts the previous one back and frees it.
void beginRecord(vez_Context *C, vez_Serialization *S, int mode);
void endRecord(vez_Context *C, vez_Serialization *S);
// Pushes the finished bytes as a string when ok, else null.
void pushResult(vez_Context *C, vez_Serialization *S);

// ---- reading ----------------------------------------------------------------

inline uint32_t readU32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t readU64(const uint8_t *p)
{
    return uint64_t(readU32(p)) | uint64_t(readU32(p + 4)) << 32;
}

// Check numbers of the plain-value reader, per form.
struct PlainChecks {
    int typeByte, boolByte, intBytes, realBytes, stringLength, stringBytes, funcLength, funcBytes, badType;
};
// Result of reading a plain value.
enum PlainResult { PLAIN_OK, PLAIN_INCOMPLETE, PLAIN_BAD_TYPE, PLAIN_BAD_FUNCTION };

// Reads the plain value after a 'P' byte at *at into *out (counted). On
// PLAIN_INCOMPLETE / PLAIN_BAD_TYPE *check holds the number to report;
// PLAIN_BAD_FUNCTION was already reported by the byte-code reader.
PlainResult readPlain(vez_Context *C, const uint8_t **at, const uint8_t *end, const PlainChecks &checks,
                      vez_Variable *out, int *check);

// Whether an index record may use this key on the object: dicts take
// string keys and arrays integer keys (what their writers emit), so no
// key conversion runs while reading; other types take any key.
bool keyFitsObject(const vez_Object *obj, const vez_Variable &key);

// Level-200 reader messages.
int failIncomplete(vez_Context *C, int check);
int failData(vez_Context *C, int check);
int failCreate(vez_Context *C, int check);
int failSymbol(vez_Context *C, const vez_Variable *name, int check);

// Calls the registered creator `name` with the top argCount items, which it
// replaces by its one result: 1, or 0 (stack untouched) when no creator of
// that name is registered.
int callCreator(vez_Context *C, const char *name, uint32_t length, uint32_t argCount);

} // namespace vez_serial
