// The native interface: how native code works with a context's current
// stack frame. Stack indices count from the frame base when non-negative
// and from the top when negative (-1 = top). Pushes take a new reference;
// reads copy without one unless stated.
#pragma once

#include <cstdint>

#include "vezudozu/vm/vez_call.h"
#include "vezudozu/runtime/vez_value.h"

// Pushing values (1 unless a result is named).
int vez_PushBytes(vez_Context *C, const char *bytes, int length);
int vez_PushCString(vez_Context *C, const char *text);
int vez_PushObject(vez_Context *C, vez_Object *obj);
// Pushes an unfinished string of `length` zero bytes and returns its bytes
// to fill; vez_FinalizeStringAlloc on the top item finishes it.
char *vez_PushStringAlloc(vez_Context *C, uint32_t length);
int vez_PushClone(vez_Context *C, const vez_Variable *v);
int vez_PushTypeName(vez_Context *C, const vez_Variable *v);
int vez_PushDumpText(vez_Context *C, const vez_Variable *v, int depth);
int vez_PushPropertyNames(vez_Context *C, const vez_Variable *v);
// Pushes the global VEZ_PATH (null when missing): 1 when it exists.
int vez_PushIncludePath(vez_Context *C);
// A string variable (one reference) in *out, nothing pushed.
int vez_MakeStringBuf(vez_Context *C, vez_Variable *out, const char *bytes, int length);

// Reading and converting items.
vez_Variable vez_PeekStackItem(vez_Context *C, int index);
int64_t vez_GetInt(vez_Context *C, int index);
double vez_GetReal(vez_Context *C, int index);
int vez_ParseInt(vez_Context *C, int index, int64_t *out);
int vez_ParseReal(vez_Context *C, int index, double *out);
int vez_ParseBoolValue(vez_Context *C, const vez_Variable *v, int *out);
const char *vez_GetStringPtr(vez_Context *C, int index);
uint32_t vez_GetStringSize(vez_Context *C, int index);
const char *vez_ItemToString(vez_Context *C, int index, uint32_t *size);
const char *vez_TopToStringShallow(vez_Context *C);
vez_Object *vez_GetObjectAt(vez_Context *C, int index);
// Moves the top item (with its reference) into *out.
void vez_PopVariable(vez_Context *C, vez_Variable *out);

// Type checks.
int vez_IsObjectWithInterface(vez_Context *C, int index, const vez_ObjInterface *iface);
int vez_IsCallableItem(vez_Context *C, int index);

// Stack manipulation.
void vez_InsertVariable(vez_Context *C, int index, const vez_Variable *v);
void vez_ReplaceStackItem(vez_Context *C, int index, const vez_Variable *v);
// Brings 'this' into the frame as item 0: 1 when the frame was entered as
// a method and 'this' was still outside.
int vez_UnlockThis(vez_Context *C);
// Moves 'this' (or the first item) out of the frame: 1 when it did.
int vez_TakeThis(vez_Context *C);

// Indexing and globals (reads and writes in quiet mode).
int vez_GetIndexQuiet(vez_Context *C, const vez_Variable *obj, const vez_Variable *key, vez_Variable *out,
                      int isProperty);
int vez_PushPropertyByName(vez_Context *C, const vez_Variable *obj, const char *name);
int vez_SetPropertyByName(vez_Context *C, const vez_Variable *obj, const char *name, const vez_Variable *value);
int vez_PushIndexInt(vez_Context *C, const vez_Variable *obj, int64_t index);
// *out holds its own reference afterwards (null when missing); 1 when found.
int vez_GetGlobalByName(vez_Context *C, const char *name, vez_Variable *out);
void vez_SetGlobalByName(vez_Context *C, const char *name, const vez_Variable *value);
// The registry (0), symbol table (1) or include table (2), no new reference.
void vez_Registry(vez_Context *C, vez_Variable *out, int kind);

// Calls the value below the top argCount items (and 'this'): the number of
// results left on the stack.
int vez_XFCall(vez_Context *C, int argCount, int withThis);
// Calls the global function with the top argCount items, leaving exactly
// one result: 1, or 0 when the global does not exist.
int vez_CallGlobalByName(vez_Context *C, const char *name, uint32_t argCount);

// Indents a dump text: two spaces after every newline of the top string.
int vez_PadString(vez_Context *C);
// Replaces the top item by its text with bytes outside 32..126 as \xHH.
int vez_MakePrintSafe(vez_Context *C);

// Pushes key and/or value of the iterator's current item.
void vez_IterPushKeyValue(vez_Context *C, const vez_Variable *iterator, int wantKey, int wantValue);
// Estimated memory held by a variable (engine dump).
uint64_t vez_VariableFootprint(const vez_Variable *v);
