// Shared by the serializer's forms: frames of their own, the running
// record, the plain-value record, symbol names, the object callbacks and
// the registered creation functions.
#include <cstring>

#include "vezudozu/types/vez_array.h"
#include "vezudozu/bytecode/vez_bytecode.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/serial/vez_serialize_internal.h"
#include "vezudozu/serial/vez_serialize_library.h"
#include "vezudozu/runtime/vez_string.h"

namespace vez_serial {

int64_t openFrame(vez_Context *C)
{
    // The old base is kept as an offset from stackBase. closeFrame adds it back to the stack base
    // current at that later time.
    const int64_t saved = C->frameBase - C->stackBase;
    C->frameBase = C->top;
    return saved;
}

void closeFrame(vez_Context *C, int64_t savedBase)
{
    // Everything above the frame base is popped first, while the base still marks this frame. Only
    // then is the old base restored.
    vez_PopToAbs(C, static_cast<int>(C->frameBase - C->stackBase));
    C->frameBase = C->stackBase + savedBase;
}

void beginRecord(vez_Context *C, vez_Serialization *S, int mode)
{
    // Zeroing gives empty buffers, depth 0 and null table slots. endRecord tests those slots to
    // know whether a table was built, which happens only in mode 2. previous links the record to
    // the one it interrupts, so nested records unwind in order.
    std::memset(static_cast<void *>(S), 0, sizeof *S);
    S->mode = mode;
    S->ok = 1;
    S->currentMeta = -1;
    if (mode == VEZ_SERIALIZE_VALUETABLE)
        vez_VarTableInit(&S->table, C, 64, 64);
    S->previous = C->serialization;
    C->serialization = S;
}

void endRecord(vez_Context *C, vez_Serialization *S)
{
    // The output buffer is freed here, so pushResult must run before endRecord.
    vez_MemBufFree(&S->out, C);
    vez_MemBufFree(&S->indexStack, C);
    if (S->table.slots)
        vez_VarTableFree(&S->table, C);
    C->serialization = S->previous;
}

void pushResult(vez_Context *C, vez_Serialization *S)
{
    if (!S->ok) {
        vez_PushNulls(C, 1);
        return;
    }
    // Outputs of 2^31 bytes or more do not fit the int length given to vez_PushBytes, so they are
    // reported and yield null. An empty output with no buffer pushes "".
    if (S->out.size >= (uint64_t(1) << 31)) {
        vez_Msg(C, VEZ_ERROR, "serialized string too long");
        vez_PushNulls(C, 1);
        return;
    }
    vez_PushBytes(C, S->out.data ? S->out.data : "", static_cast<int>(S->out.size));
}

int appendPlain(vez_Context *C, vez_MemBuf *out, const vez_Variable *v)
{
    switch (v->type) {
    case VT_NULL:
    case VT_BOOL:
    case VT_INT:
    case VT_REAL:
    case VT_STRING:
        break;
    // A function is encoded into a buffer of its own first, because its byte count must be written
    // before the bytes.
    case VT_FUNC: {
        vez_MemBuf code = {};
        const int encoded = vez_EncodeFunction(C, v->u.f, &code);
        if (encoded && code.size <= UINT32_MAX) {
            const char head[2] = {char(OP_PLAIN), char(VT_FUNC)};
            vez_MemBufAppend(out, C, head, 2);
            appendU32(out, C, uint32_t(code.size));
            vez_MemBufAppend(out, C, code.data, code.size);
        }
        vez_MemBufFree(&code, C);
        return encoded;
    }
    default:
        return 0;
    }
    // All other accepted types share the 'P', type header. The payload is: bool 1 byte (0 or 1),
    // int and real the raw 64 bits little-endian, string a 4-byte length and then the bytes. For
    // example, "ab" takes 2+4+2 = 8 bytes, and null only 2.
    const char head[2] = {char(OP_PLAIN), char(v->type)};
    vez_MemBufAppend(out, C, head, 2);
    switch (v->type) {
    case VT_BOOL:
        vez_MemBufAppendByte(out, C, v->u.b ? 1 : 0);
        break;
    case VT_INT:
    case VT_REAL:
        appendU64(out, C, v->u.bits);
        break;
    case VT_STRING:
        appendU32(out, C, v->u.s->length);
        vez_MemBufAppend(out, C, vez_StringBytes(v->u.s), v->u.s->length);
        break;
    default:
        break;
    }
    return 1;
}

namespace {

vez_VarTable *symbolTable(vez_Context *C)
{
    const vez_Variable &symbols = C->shared->symbols;
    // The symbol table is the table of the shared symbols object. With no such object, both
    // lookups below find nothing.
    return symbols.type == VT_OBJECT ? vez_GetTable(symbols.u.o) : nullptr;
}

} // namespace

int findSymbolName(vez_Context *C, const vez_Variable *v, vez_Variable *name)
{
    vez_VarTable *table = symbolTable(C);
    // This is the reverse lookup: the table is keyed by value and holds the name. Only string
    // entries count, and the returned name carries a reference the caller must release.
    const vez_VarTableEntry *e = table ? vez_VarTableGet(table, *v) : nullptr;
    if (!e || e->value.type != VT_STRING)
        return 0;
    *name = e->value;
    vez_AddRef(*name);
    return 1;
}

int findSymbolValue(vez_Context *C, const vez_Variable *name, vez_Variable *out)
{
    // Only string names are looked up. Any entry found is returned with a reference added.
    if (name->type != VT_STRING)
        return 0;
    vez_VarTable *table = symbolTable(C);
    const vez_VarTableEntry *e = table ? vez_VarTableGet(table, *name) : nullptr;
    if (!e)
        return 0;
    *out = e->value;
    vez_AddRef(*out);
    return 1;
}

vez_ObjProc serializeCallback(const vez_Object *obj)
{
    // A type's own callback wins. The library fallback may also be null for types it does not
    // know.
    if (obj->iface->serialize)
        return obj->iface->serialize;
    return vez_LibrarySerializeCallback(obj->iface);
}

int runObjectCallback(vez_Context *C, vez_Serialization *S, vez_Object *obj, vez_ObjProc callback)
{
    // Mode 1 treats these refusals as errors, other modes as warnings.
    const int level = S->mode == VEZ_SERIALIZE_OPSTREAM ? VEZ_ERROR : VEZ_WARNING;
    // An object already on the path means its callback is still running further out, so writing it
    // again would recurse without end.
    for (int i = 0; i < S->depth; ++i) {
        if (S->path[i] == obj) {
            vez_Msg(C, level, "cannot serialize object of type '%s' that contains itself", obj->iface->name);
            return -1;
        }
    }
    if (S->depth >= VEZ_SERIALIZE_MAX_DEPTH) {
        vez_Msg(C, level, "cannot serialize objects nested deeper than %d", VEZ_SERIALIZE_MAX_DEPTH);
        return -1;
    }
    S->path[S->depth++] = obj;
    const int32_t savedArg = C->callbackArg;
    // Callbacks read the running mode from callbackArg. The old value is restored afterwards, so
    // an outer callback sees its own mode again.
    C->callbackArg = S->mode;
    const int64_t savedBase = openFrame(C);
    const int r = callback(C, obj);
    closeFrame(C, savedBase);
    C->callbackArg = savedArg;
    --S->depth;
    return r;
}

// *at moves forward only on PLAIN_OK, so any failure leaves the read position where it was. Each
// size is checked against the bytes that remain. For example, an int type byte followed by 5 bytes
// fails with checks.intBytes.
PlainResult readPlain(vez_Context *C, const uint8_t **at, const uint8_t *end, const PlainChecks &checks,
                      vez_Variable *out, int *check)
{
    *out = vez_MakeNull();
    const uint8_t *p = *at;
    auto incomplete = [&](int number) {
        *check = number;
        return PLAIN_INCOMPLETE;
    };
    if (p >= end)
        return incomplete(checks.typeByte);
    const uint8_t type = *p++;
    const size_t left = size_t(end - p);
    switch (type) {
    case VT_NULL:
        break;
    case VT_BOOL:
        if (left < 1)
            return incomplete(checks.boolByte);
        *out = vez_MakeBool(*p++ != 0);
        break;
    case VT_INT:
    case VT_REAL:
        if (left < 8)
            return incomplete(type == VT_INT ? checks.intBytes : checks.realBytes);
        out->type = type;
        out->u.bits = readU64(p);
        p += 8;
        break;
    case VT_STRING: {
        if (left < 4)
            return incomplete(checks.stringLength);
        const uint32_t length = readU32(p);
        p += 4;
        // The length is compared as size_t against what is left after the 4 length bytes, so a
        // huge stored length only fails the check.
        if (length > size_t(end - p))
            return incomplete(checks.stringBytes);
        vez_MakeString(C, out, reinterpret_cast<const char *>(p), length);
        p += length;
        break;
    }
    case VT_FUNC: {
        if (left < 4)
            return incomplete(checks.funcLength);
        const uint32_t length = readU32(p);
        p += 4;
        if (length > size_t(end - p))
            return incomplete(checks.funcBytes);
        const char *bytes = reinterpret_cast<const char *>(p);
        // The header is checked before the full byte-code read is attempted.
        if (vez_CheckByteCodeHeader(bytes, length) != VEZ_BYTECODE_HEADER_OK) {
            vez_Msg(C, VEZ_WARNING, "failed to unserialize function: incomplete data");
            return PLAIN_BAD_FUNCTION;
        }
        // The name "<anonymous>" is passed with its length, 11.
        const char *error = vez_ReadByteCode(C, bytes, length, "<anonymous>", 11, out);
        if (error) {
            vez_Msg(C, VEZ_WARNING, "failed to unserialize function: %s", error);
            return PLAIN_BAD_FUNCTION;
        }
        p += length;
        break;
    }
    default:
        *check = checks.badType;
        return PLAIN_BAD_TYPE;
    }
    *at = p;
    return PLAIN_OK;
}

bool keyFitsObject(const vez_Object *obj, const vez_Variable &key)
{
    if (obj->iface == &vez_DictInterface)
        return key.type == VT_STRING;
    if (obj->iface == &vez_ArrayInterface)
        return key.type == VT_INT;
    // Types other than dict and array accept any key type.
    return true;
}

int failIncomplete(vez_Context *C, int check)
{
    // The L number is the check number chosen by the form that failed.
    return vez_Msg(C, VEZ_WARNING, "failed to unserialize: incomplete data [L%d]", check);
}

int failData(vez_Context *C, int check)
{
    return vez_Msg(C, VEZ_WARNING, "failed to unserialize: error in data [L%d]", check);
}

int failCreate(vez_Context *C, int check)
{
    return vez_Msg(C, VEZ_WARNING, "failed to unserialize: could not create object from function [L%d]", check);
}

int failSymbol(vez_Context *C, const vez_Variable *name, int check)
{
    if (name->type == VT_STRING)
        return vez_Msg(C, VEZ_WARNING, "failed to unserialize: could not map name (%s) to symbol [L%d]",
                       vez_StringBytes(name->u.s), check);
    return vez_Msg(C, VEZ_WARNING, "failed to unserialize: could not map name to symbol [L%d]", check);
}

int callCreator(vez_Context *C, const char *name, uint32_t length, uint32_t argCount)
{
    // With no creator of that name registered, nothing is touched and 0 is returned.
    vez_Variable fn;
    if (!vez_FindSerialCreator(C, name, length, &fn))
        return 0;
    // base is the absolute index of the first argument. For example, with the top at 10 and 3
    // arguments: base is 7, fn is inserted at 7, and the arguments move to 8..10. After the call,
    // everything from 7 up is popped and only the result is pushed at 7.
    const int base = vez_AbsTop(C) - static_cast<int>(argCount);
    vez_InsertVariable(C, -static_cast<int>(argCount) - 1, &fn);
    const int results = vez_XFCall(C, static_cast<int>(argCount), 0);
    vez_Variable result = vez_MakeNull();
    // A call that yields no result still leaves one null, and the function returns 1.
    if (results > 0 && vez_AbsTop(C) > base)
        vez_PopVariable(C, &result);
    vez_PopToAbs(C, base);
    vez_ReserveStack(C, 1);
    *C->top++ = result;
    return 1;
}

} // namespace vez_serial

// ---- creators ---------------------------------------------------------------

namespace {

// The creator table lives under this key in the registry.
constexpr const char *CREATORS_KEY = "$serial_creators";

// The creator table, a map kept in the registry (made on first use).
vez_VarTable *creatorTable(vez_Context *C, bool make)
{
    vez_SharedState *S = C->shared;
    // Without a registry object, no creator table exists and nothing can be registered or found.
    if (S->registry.type != VT_OBJECT)
        return nullptr;
    vez_VarTable *registry = vez_GetTable(S->registry.u.o);
    vez_Variable key;
    vez_MakeCString(C, &key, CREATORS_KEY);
    vez_VarTableEntry *e = vez_VarTableGet(registry, key);
    vez_VarTable *table = nullptr;
    // An entry that is not a map counts as absent. With make set, it is replaced by a new map. The
    // local reference is released once the registry holds it.
    if (e && vez_IsMapVar(e->value)) {
        table = vez_GetTable(e->value.u.o);
    } else if (make) {
        vez_Variable creators;
        table = vez_NewMap(C, &creators);
        vez_VarTableSet(registry, C, key, &creators);
        vez_ReleaseValue(C, &creators);
    }
    vez_ReleaseValue(C, &key);
    return table;
}

} // namespace

// Setting the same name again replaces the creator stored under it.
void vez_RegisterSerialCreator(vez_Context *C, const char *name, vez_CFunc fn)
{
    vez_VarTable *table = creatorTable(C, true);
    if (!table)
        return;
    vez_Variable key;
    vez_MakeCString(C, &key, name);
    const vez_Variable value = vez_MakeCFunc(fn);
    vez_VarTableSet(table, C, key, &value);
    vez_ReleaseValue(C, &key);
}

int vez_FindSerialCreator(vez_Context *C, const char *name, uint32_t length, vez_Variable *out)
{
    *out = vez_MakeNull();
    vez_VarTable *table = creatorTable(C, false);
    if (!table)
        return 0;
    // The lookup uses the raw bytes and their hash, so no string value is made. Only C-function
    // entries count.
    const vez_VarTableEntry *e =
        vez_VarTableGetString(table, name, length, vez_HashStringBytes(name, length));
    if (!e || e->value.type != VT_CFUNC)
        return 0;
    *out = e->value;
    return 1;
}
