// json_encode: writes a value as compact JSON text (no spaces, no line
// breaks). Containers are walked recursively; each one is held (counted)
// while it is written, since key conversions and iterators may run script
// code that drops it from its parent. A value that contains itself or nests
// past the limit is refused instead of recursing without end. The text may
// grow only as far as the script may allocate, and the walk runs under the
// run deadline (vez_native_steps.h): a script stopped meanwhile gets
// nothing back.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "vezudozu/lib/json/vez_json.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/vm/vez_operators.h"
#include "vezudozu/vm/vez_quiet.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/vm/vez_native_steps.h"

namespace {

constexpr uint64_t kMaxTextBytes = 2147483647u;

// A counted copy of a variable, released at scope end.
struct Held {
    vez_Context *C;
    vez_Variable v;
    Held(vez_Context *context, const vez_Variable &value) : C(context), v(value) { vez_AddRef(v); }
    explicit Held(vez_Context *context) : C(context), v(vez_MakeNull()) {}
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    ~Held() { vez_ReleaseValue(C, &v); }
};

// The letter of a two-character escape, or 0 for the \u form.
char shortEscape(unsigned char c)
{
    switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return 0;
    }
}

struct Encoder {
    vez_Context *C;
    vez_MemBuf out{};
    std::vector<const vez_Object *> open;  // the containers being written
    bool tooLong = false;
    vez_NativeSteps steps;

    explicit Encoder(vez_Context *context) : C(context) {}
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;
    ~Encoder() { vez_MemBufFree(&out, C); }

    bool put(const char *bytes, uint64_t n)
    {
        const uint64_t needed = out.size + n;
        if (needed > kMaxTextBytes || (needed > out.capacity && !vez_ScriptMayAllocate(C, needed))) {
            tooLong = true;
            return false;
        }
        vez_MemBufAppend(&out, C, bytes, n);
        return true;
    }
    bool put(char c) { return put(&c, 1); }

    // Quotes and backslashes get a backslash; control characters are
    // escaped so that the text stays JSON; every other byte (UTF-8
    // included) is written as it is.
    bool string(const char *s, uint64_t n)
    {
        if (!put('"'))
            return false;
        uint64_t run = 0;
        for (uint64_t i = 0; i < n; ++i) {
            if ((i + 1) % VEZ_NATIVE_CHUNK_BYTES == 0 &&
                !steps.mayGoOn(C, VEZ_NATIVE_CHUNK_BYTES / VEZ_NATIVE_BYTES_PER_STEP))
                return false;
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            if (!put(s + run, i - run))
                return false;
            run = i + 1;
            char esc[8];
            const int length = shortEscape(c) ? std::snprintf(esc, sizeof esc, "\\%c", shortEscape(c))
                                              : std::snprintf(esc, sizeof esc, "\\u%04x", c);
            if (!put(esc, static_cast<uint64_t>(length)))
                return false;
        }
        return put(s + run, n - run) && put('"');
    }

    bool string(const vez_String *s) { return string(vez_StringBytes(s), s->length); }

    bool enter(const vez_Object *o)
    {
        if (std::find(open.begin(), open.end(), o) != open.end()) {
            vez_Msg(C, VEZ_WARNING, "cannot encode a value that contains itself");
            return false;
        }
        if (static_cast<int>(open.size()) >= VEZ_JSON_MAX_DEPTH) {
            vez_Msg(C, VEZ_WARNING, "value nests deeper than %d levels", VEZ_JSON_MAX_DEPTH);
            return false;
        }
        open.push_back(o);
        return true;
    }

    bool array(vez_Object *o)
    {
        if (!put('['))
            return false;
        // The array is read afresh at every step: encoding an item may run
        // script code that changes it.
        for (int32_t i = 0; i < vez_GetArrayData(o)->size; ++i) {
            if (i > 0 && !put(','))
                return false;
            const Held item(C, vez_GetArrayData(o)->items[i]);
            if (!value(item.v))
                return false;
        }
        return put(']');
    }

    // Any other object: the key and value pairs its iterator yields.
    bool object(const vez_Variable &v)
    {
        Held iter(C);
        // A value without an iterator is refused without a message.
        const int made = vez_Quietly(C, [&] { return vez_MakeIterator(C, &iter.v, &v); });
        if (!made || !put('{'))
            return false;
        for (bool first = true; vez_IterNext(C, nullptr, nullptr, &iter.v) > 0; first = false) {
            Held key(C), item(C), keyText(C);
            if (!vez_IterNext(C, &key.v, &item.v, &iter.v))
                return false;
            vez_ToString(C, &keyText.v, &key.v);
            if ((!first && !put(',')) || keyText.v.type != VT_STRING || !string(keyText.v.u.s) || !put(':') ||
                !value(item.v))
                return false;
        }
        return put('}');
    }

    bool value(const vez_Variable &v)
    {
        if (!steps.mayGoOn(C))
            return false;
        char number[64];
        switch (v.type) {
        case VT_NULL:
            return put("null", 4);
        case VT_BOOL:
            return v.u.b ? put("true", 4) : put("false", 5);
        case VT_INT:
            return put(number, static_cast<uint64_t>(
                                   std::snprintf(number, sizeof number, "%lld", static_cast<long long>(v.u.i))));
        case VT_REAL:
            return put(number, static_cast<uint64_t>(std::snprintf(number, sizeof number, "%g", v.u.r)));
        case VT_STRING:
            return string(v.u.s);
        case VT_OBJECT: {
            if (!enter(v.u.o))
                return false;
            const Held hold(C, v);
            const bool ok = vez_IsArrayVar(v) ? array(v.u.o) : object(v);
            open.pop_back();
            return ok;
        }
        case VT_FUNC:
        case VT_CFUNC:
        case VT_PTR:
        case VT_THREAD:
            vez_Msg(C, VEZ_WARNING, "cannot encode functions, pointers or threads");
            return false;
        default:  // native functions with data
            return false;
        }
    }
};

} // namespace

int vez_json_encode(vez_Context *C)
{
    vez_SetFuncName(C, "json_encode");
    if (vez_StackSize(C) != 1)
        return vez_Msg(C, VEZ_WARNING, "function expects 1 argument");
    Encoder encoder(C);
    const vez_Variable v = C->frameBase[0];
    if (!encoder.value(v)) {
        if (encoder.tooLong && !encoder.steps.stopped())
            vez_Msg(C, VEZ_WARNING, "generated more string data than allowed to store");
        return 0;
    }
    vez_PushBytes(C, encoder.out.data, static_cast<int>(encoder.out.size));
    return 1;
}
