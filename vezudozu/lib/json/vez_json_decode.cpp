// json_decode: one pass over the text without recursion. A byte stack
// records what kind of place the parser is in; the values being built (open
// containers, pending keys, finished values) sit on the context's stack
// until they are stored in their container.
#include <cstring>

#include "vezudozu/lib/json/vez_json.h"
#include "vezudozu/lib/json/vez_json_number.h"
#include "vezudozu/lib/json/vez_json_string.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/vm/vez_quiet.h"

namespace {

// Places on the container stack. The bottom byte is TOP_LEVEL.
enum : char {
    TOP_LEVEL = 0,
    IN_ARRAY = '[',    // a value is expected
    IN_OBJECT = '{',   // a key or the end is expected
    AFTER_KEY = ':',   // a member's value is expected
};

constexpr uint64_t kMaxStringBytes = 2147483647u;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

struct Decoder {
    vez_Context *C;
    const char *p;
    const char *end;
    vez_Variable prototype;  // an object, or null for plain dicts
    vez_MemBuf places{};
    vez_MemBuf text{};       // the bytes of the string being read

    Decoder(vez_Context *context, const char *bytes, int length, vez_Variable proto)
        : C(context), p(bytes), end(bytes + length), prototype(proto)
    {
        vez_MemBufAppendByte(&places, C, TOP_LEVEL);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    ~Decoder()
    {
        vez_MemBufFree(&places, C);
        vez_MemBufFree(&text, C);
    }

    char place() const { return places.data[places.size - 1]; }
    void setPlace(char c) { places.data[places.size - 1] = c; }
    int depth() const { return static_cast<int>(places.size - 1); }

    void skipSpace()
    {
        while (p < end && isSpace(*p))
            ++p;
    }

    void push(const vez_Variable &v) { vez_PushVariable(C, &v); }

    // Opens an array or object: false past the nesting limit.
    bool open(char kind)
    {
        if (depth() >= VEZ_JSON_MAX_DEPTH) {
            vez_Msg(C, VEZ_WARNING, "JSON text nests deeper than %d levels", VEZ_JSON_MAX_DEPTH);
            return false;
        }
        vez_MemBufAppendByte(&places, C, kind);
        if (kind == IN_OBJECT && prototype.type == VT_OBJECT) {
            vez_PushClone(C, &prototype);
            return true;
        }
        vez_Variable container;
        if (kind == IN_ARRAY)
            vez_CreateArray(C, &container, 0);
        else
            vez_NewDict(C, &container);
        push(container);
        vez_ReleaseValue(C, &container);
        return true;
    }

    // The string after the opening quote; pushes it.
    bool readString()
    {
        text.size = 0;
        if (!vez_JsonReadString(C, &p, end, &text) || text.size > kMaxStringBytes)
            return false;
        vez_PushBytes(C, text.data, static_cast<int>(text.size));
        return true;
    }

    bool readWord(const char *word, const vez_Variable &value)
    {
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(end - p) < n || std::memcmp(p, word, n) != 0)
            return false;
        p += n;
        push(value);
        return true;
    }

    // Stores the finished value on the top into the container below it,
    // after checking what follows it there.
    bool storeValue()
    {
        const char where = place();
        if (where == TOP_LEVEL)
            return true;
        skipSpace();
        if (p == end)
            return true;  // the loop ends and the open container fails it
        const char closer = where == IN_ARRAY ? ']' : '}';
        if (*p == ',') {
            ++p;
            skipSpace();
            if (p < end && (*p == closer || *p == ','))
                return false;
        } else if (*p != closer) {
            return false;  // the closer itself is read by the loop
        }
        if (where == IN_ARRAY) {
            vez_Variable array = C->top[-2];
            vez_ArrayPush(C, &array, 1);
            return true;
        }
        const vez_Variable object = C->top[-3], key = C->top[-2], value = C->top[-1];
        vez_Quietly(C, [&] { vez_SetIndex(C, &object, &key, &value, VEZ_ACCESS_INDEX); });
        vez_Pop(C, 2);
        setPlace(IN_OBJECT);
        return true;
    }

    // One step of the loop at the character *p: false on an error.
    bool step(int base)
    {
        const char where = place();
        const char c = *p;
        if (where == IN_OBJECT && c != '"' && c != '}')
            return false;
        if (where == TOP_LEVEL && vez_StackSize(C) > base)
            return false;  // a second top-level value
        if (c == '"') {
            ++p;
            if (!readString())
                return false;
            if (where == IN_OBJECT) {
                setPlace(AFTER_KEY);
                skipSpace();
                if (p == end || *p != ':')
                    return false;
                ++p;
                return true;
            }
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            vez_Variable number;
            if (!vez_JsonReadNumber(&p, end, &number))
                return false;
            push(number);
        } else if (c == 't') {
            if (!readWord("true", vez_MakeBool(true)))
                return false;
        } else if (c == 'f') {
            if (!readWord("false", vez_MakeBool(false)))
                return false;
        } else if (c == 'n') {
            if (!readWord("null", vez_MakeNull()))
                return false;
        } else if (c == '[' || c == '{') {
            ++p;
            return open(c);
        } else if (c == ']' || c == '}') {
            if (where != (c == ']' ? IN_ARRAY : IN_OBJECT))
                return false;
            ++p;
            --places.size;
        } else {
            return false;
        }
        return storeValue();
    }

    // The whole text: 1 with the value on the top, or 0.
    int run()
    {
        const int base = vez_StackSize(C);
        bool ok = true;
        for (;;) {
            skipSpace();
            if (p == end)
                break;
            if (!step(base)) {
                ok = false;
                break;
            }
        }
        if (ok && vez_StackSize(C) > base && depth() == 0)
            return 1;
        vez_Pop(C, vez_StackSize(C) - base);
        return 0;
    }
};

} // namespace

int vez_json_decode(vez_Context *C)
{
    vez_SetFuncName(C, "json_decode");
    char *bytes = nullptr;
    int length = 0;
    if (!vez_LoadArgs(C, "m|?o", &bytes, &length, static_cast<const vez_ObjInterface *>(nullptr)))
        return 0;
    vez_Variable prototype = vez_MakeNull();
    if (vez_StackSize(C) > 1 && C->frameBase[1].type == VT_OBJECT)
        prototype = C->frameBase[1];
    Decoder decoder(C, bytes, length, prototype);
    return decoder.run();
}
