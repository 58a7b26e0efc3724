// Mode 1, the operation stream: a program for a small stack machine that
// pushes plain values, maps names to symbols, calls creation functions and
// sets indices.
#include <algorithm>
#include <string_view>
#include <vector>

#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/vm/vez_quiet.h"
#include "vezudozu/serial/vez_serialize.h"
#include "vezudozu/serial/vez_serialize_internal.h"
#include "vezudozu/runtime/vez_string.h"

using namespace vez_serial;

namespace {

bool isNameable(uint32_t type)
{
    return type == VT_FUNC || type == VT_CFUNC || type == VT_OBJECT || type == VT_THREAD || type == VT_DFUNC;
}

void writeValue(vez_Context *C, vez_Serialization *S, const vez_Variable *v)
{
    if (isNameable(v->type)) {
        vez_Variable name;
        if (findSymbolName(C, v, &name)) {
            appendPlain(C, &S->out, &name);
            vez_MemBufAppendByte(&S->out, C, char(OP_SYMBOL));
            vez_ReleaseValue(C, &name);
            return;
        }
    }
    switch (v->type) {
    case VT_CFUNC:
    case VT_DFUNC:
        vez_Msg(C, VEZ_ERROR, "serialization mode 1 does not support C function serialization");
        S->ok = 0;
        return;
    case VT_OBJECT: {
        vez_Object *obj = v->u.o;
        const vez_ObjProc callback = serializeCallback(obj);
        if (!callback) {
            vez_Msg(C, VEZ_ERROR, "cannot serialize object of type '%s'", obj->iface->name);
            S->ok = 0;
        } else if (runObjectCallback(C, S, obj, callback) < 0) {
            S->ok = 0;
        }
        return;
    }
    case VT_PTR:
        vez_Msg(C, VEZ_ERROR, "serialization mode 1 does not support pointer serialization");
        S->ok = 0;
        return;
    case VT_THREAD:
        vez_Msg(C, VEZ_ERROR, "serialization mode 1 does not support thread serialization");
        S->ok = 0;
        return;
    case VT_NULL:
    case VT_BOOL:
    case VT_INT:
    case VT_REAL:
    case VT_STRING:
    case VT_FUNC:
        if (!appendPlain(C, &S->out, v)) {
            const vez_Function *f = v->u.f;
            vez_Msg(C, VEZ_INTERNAL, "failed to serialize function: error in data");
            vez_Msg(C, VEZ_INTERNAL, "vez_Serialize: failed to serialize function (ptr = %p, name = %s, file = %s)",
                    static_cast<const void *>(f), f->name ? vez_StringBytes(f->name) : "",
                    f->fileName ? vez_StringBytes(f->fileName) : "");
            S->ok = 0;
        }
        return;
    default:
        vez_Msg(C, VEZ_INTERNAL, "vez_Serialize: unknown memory error");
        S->ok = 0;
        return;
    }
}

constexpr PlainChecks MODE1_PLAIN = {232, 239, 244, 255, 268, 272, 282, 286, 295};

// Check numbers of the reader's own guards (besides those of the format).
enum {
    CHECK_CREATE_NUL = 309,      // creation name not ended by its NUL
    CHECK_CREATE_ARGS = 310,     // more arguments than items
    CHECK_CREATE_SIZE = 312,     // a sized array larger than the data could fill
    CHECK_CREATE_DEPTH = 313,    // nesting too deep
    CHECK_SYMBOL_EMPTY = 317,    // 'S' on an empty stack
    CHECK_INDEX_ITEMS = 325,     // '[' with fewer than three items
    CHECK_INDEX_TARGET = 326,    // '[' on a value this data did not create
    CHECK_INDEX_DEPTH = 327,     // nesting too deep
    CHECK_INDEX_KEY = 328,       // a key the container's writer never emits
};

// Per stack item: whether this data created it (only such objects take
// index writes, so the data cannot change the program's own objects) and
// how deeply objects nest under it.
struct ItemInfo {
    bool made;
    int depth;
};

} // namespace

void vez_SerializeMode1(vez_Context *C, const vez_Variable *v)
{
    vez_Serialization *S = C->serialization;
    if (S && S->mode == VEZ_SERIALIZE_OPSTREAM) {
        writeValue(C, S, v);
        return;
    }
    vez_Serialization record;
    beginRecord(C, &record, VEZ_SERIALIZE_OPSTREAM);
    writeValue(C, &record, v);
    pushResult(C, &record);
    endRecord(C, &record);
}

int vez_UnserializeMode1(vez_Context *C, const uint8_t *start, const uint8_t *end)
{
    std::vector<ItemInfo> info;
    const uint8_t *at = start;
    auto items = [&] { return static_cast<uint64_t>(vez_StackSize(C)); };
    while (at < end) {
        const uint8_t op = *at++;
        switch (op) {
        case OP_PLAIN: {
            vez_Variable v;
            int check = 0;
            const PlainResult r = readPlain(C, &at, end, MODE1_PLAIN, &v, &check);
            if (r == PLAIN_INCOMPLETE)
                return failIncomplete(C, check);
            if (r == PLAIN_BAD_TYPE)
                return failData(C, check);
            if (r == PLAIN_BAD_FUNCTION)
                return 0;
            vez_ReserveStack(C, 1);
            *C->top++ = v;
            info.push_back({false, 0});
            break;
        }
        case OP_SYMBOL: {
            if (items() == 0)
                return failData(C, CHECK_SYMBOL_EMPTY);
            const vez_Variable name = C->top[-1];
            vez_Variable value;
            if (!findSymbolValue(C, &name, &value))
                return failSymbol(C, &name, 319);
            vez_ReplaceStackItem(C, -1, &value);
            vez_ReleaseValue(C, &value);
            info.back() = {false, 0};
            break;
        }
        case OP_CREATE: {
            if (end - at < 5)
                return failIncomplete(C, 303);
            const uint32_t argCount = readU32(at);
            const uint8_t length = at[4];
            at += 5;
            if (end - at < length + 1)
                return failIncomplete(C, 308);
            const char *name = reinterpret_cast<const char *>(at);
            if (at[length] != 0)
                return failData(C, CHECK_CREATE_NUL);
            at += length + 1;
            if (argCount > items())
                return failData(C, CHECK_CREATE_ARGS);
            // Every item of a sized array costs at least one more byte.
            const vez_Variable last = argCount ? C->top[-1] : vez_MakeNull();
            if (argCount == 1 && last.type == VT_INT && last.u.i > end - at &&
                std::string_view(name, length) == "array_sized")
                return failData(C, CHECK_CREATE_SIZE);
            int depth = 0;
            for (uint32_t i = 0; i < argCount; ++i) {
                const ItemInfo &arg = info[info.size() - 1 - i];
                if (arg.made)
                    depth = std::max(depth, arg.depth + 1);
            }
            if (depth >= VEZ_SERIALIZE_MAX_DEPTH)
                return failData(C, CHECK_CREATE_DEPTH);
            if (!callCreator(C, name, length, argCount))
                return failCreate(C, 311);
            info.resize(info.size() - argCount);
            info.push_back({C->top[-1].type == VT_OBJECT, depth});
            break;
        }
        case OP_INDEX:
        case OP_PROPERTY: {
            if (items() < 3)
                return failData(C, CHECK_INDEX_ITEMS);
            ItemInfo &target = info[info.size() - 3];
            const ItemInfo &value = info.back();
            if (!target.made)
                return failData(C, CHECK_INDEX_TARGET);
            if (!keyFitsObject(C->top[-3].u.o, C->top[-2]))
                return failData(C, CHECK_INDEX_KEY);
            if (value.made) {
                target.depth = std::max(target.depth, value.depth + 1);
                if (target.depth >= VEZ_SERIALIZE_MAX_DEPTH)
                    return failData(C, CHECK_INDEX_DEPTH);
            }
            // Copies: the write may grow (and move) the stack; the stack
            // keeps the references.
            const vez_Variable obj = C->top[-3], key = C->top[-2], val = C->top[-1];
            const int access = op == OP_PROPERTY ? VEZ_ACCESS_PROPERTY : VEZ_ACCESS_INDEX;
            vez_Quietly(C, [&] { vez_SetIndex(C, &obj, &key, &val, access); });
            vez_Pop(C, 2);
            info.resize(info.size() - 2);
            break;
        }
        default:
            return failData(C, 332);
        }
    }
    return 1;
}
