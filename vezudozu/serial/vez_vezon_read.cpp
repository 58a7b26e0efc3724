// Reading VEZON text: one pass with an explicit stack of open constructs,
// so the machine stack never grows with the text's nesting. Values are
// built on the context's stack; arrays, dicts and maps are made here, any
// other call goes to a registered creation function (sym_get to the symbol
// table). Nothing the text names is looked up among the globals.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_number.h"
#include "vezudozu/serial/vez_serialize.h"
#include "vezudozu/serial/vez_serialize_internal.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/serial/vez_vezon.h"

using namespace vez_serial;

namespace {

enum class Kind : uint8_t {
    Call,      // name( ... : arguments above `base`
    Array,     // [ ... : the array at `base`
    Key,       // { ... where a key is expected: the dict or map at `base`
    Value,     // key = ... : the key at base + 1
    KeyValue,  // { [ ... : a bracketed key being read
};

struct Frame {
    Kind kind;
    bool isDict;
    uint8_t nameLength;
    int base;            // absolute stack position
    const uint8_t *name; // Call: the name in the text
};

bool isSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isIdentStart(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}
bool isIdentChar(uint8_t c)
{
    return isIdentStart(c) || isDigit(c);
}
class Reader {
public:
    Reader(vez_Context *C, const uint8_t *start, const uint8_t *end) : C(C), start(start), p(start), end(end) {}

    // Null on success (the value on the top), else the error position.
    const uint8_t *run();

private:
    vez_Context *C;
    const uint8_t *start;
    const uint8_t *p;
    const uint8_t *end;
    std::vector<Frame> frames;
    const uint8_t *error = nullptr;

    bool fail(const uint8_t *at)
    {
        error = at;
        return false;
    }
    void skipSpace()
    {
        while (p < end && isSpace(*p))
            ++p;
    }
    void push(vez_Variable *v)  // takes v's reference
    {
        vez_ReserveStack(C, 1);
        *C->top++ = *v;
        *v = vez_MakeNull();
    }
    bool open(Kind kind, int base, const uint8_t *name = nullptr, size_t nameLength = 0, bool isDict = false)
    {
        if (frames.size() >= size_t(VEZ_SERIALIZE_MAX_DEPTH))
            return false;
        frames.push_back({kind, isDict, uint8_t(nameLength), base, name});
        return true;
    }

    size_t identifierLength(const uint8_t *at) const
    {
        const uint8_t *q = at;
        while (q < end && isIdentChar(*q))
            ++q;
        return size_t(q - at);
    }
    // A literal word ends at one of these (or the end of the text).
    bool wordEnds(const uint8_t *at) const
    {
        return at >= end || std::string_view(")}]=, \n\r\t").find(char(*at)) != std::string_view::npos;
    }

    bool readString();
    bool readNumber();
    bool readKey();
    bool readValue(bool *complete);
    bool afterValue(bool *complete);
    bool closeCall();
};

bool Reader::readString()
{
    const uint8_t quote = *p++;
    std::string bytes;
    while (p < end && *p != quote) {
        uint8_t c = *p;
        if (c < 32 || c == 127)
            return fail(p);
        if (c != '\\') {
            bytes.push_back(char(c));
            ++p;
            continue;
        }
        if (end - p < 2)
            return fail(end);
        switch (p[1]) {
        case '"':
        case '\'':
        case '\\':
            c = p[1];
            break;
        case 'n':
            c = '\n';
            break;
        case 'r':
            c = '\r';
            break;
        case 't':
            c = '\t';
            break;
        case 'x': {
            if (end - p < 4 || vez_HexDigitValue(char(p[2])) < 0 || vez_HexDigitValue(char(p[3])) < 0)
                return fail(p);
            c = uint8_t(vez_HexDigitValue(char(p[2])) * 16 + vez_HexDigitValue(char(p[3])));
            p += 2;
            break;
        }
        default:
            return fail(p);
        }
        bytes.push_back(char(c));
        p += 2;
    }
    if (p >= end)
        return fail(end);
    ++p;
    vez_Variable s;
    vez_MakeString(C, &s, bytes.data(), static_cast<uint32_t>(bytes.size()));
    push(&s);
    return true;
}

// Integers must fit in 64 bits (decimal: signed; 0x, 0o, 0b: the bit
// pattern), reals are read exactly rounded and must be finite.
bool Reader::readNumber()
{
    const uint8_t *begin = p;
    vez_Variable v;
    if (end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
        const int base = p[1] == 'x' ? 16 : p[1] == 'o' ? 8 : 2;
        const uint8_t *digits = p + 2;
        uint64_t value = 0;
        const auto r = std::from_chars(reinterpret_cast<const char *>(digits), reinterpret_cast<const char *>(end),
                                       value, base);
        if (r.ec != std::errc())
            return fail(begin);
        p = reinterpret_cast<const uint8_t *>(r.ptr);
        v = vez_MakeInt(static_cast<int64_t>(value));
        push(&v);
        return true;
    }
    const uint8_t *q = p;
    if (q < end && *q == '-')
        ++q;
    if (q >= end || !isDigit(*q))
        return fail(begin);
    while (q < end && isDigit(*q))
        ++q;
    bool isReal = false;
    if (q < end && *q == '.') {
        isReal = true;
        ++q;
        while (q < end && isDigit(*q))
            ++q;
    }
    if (q < end && (*q == 'e' || *q == 'E')) {
        isReal = true;
        ++q;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        if (q >= end || !isDigit(*q))
            return fail(begin);
        while (q < end && isDigit(*q))
            ++q;
    }
    const char *first = reinterpret_cast<const char *>(begin);
    const char *last = reinterpret_cast<const char *>(q);
    if (isReal) {
        double r = 0;
        const auto res = std::from_chars(first, last, r, std::chars_format::general);
        if (res.ec != std::errc() || res.ptr != last)
            return fail(begin);
        v = vez_MakeReal(r);
    } else {
        int64_t i = 0;
        const auto res = std::from_chars(first, last, i);
        if (res.ec != std::errc() || res.ptr != last)
            return fail(begin);
        v = vez_MakeInt(i);
    }
    p = q;
    push(&v);
    return true;
}

// Where a dict or map expects a key: '}' closes it; a string or identifier
// is the key, '[' starts a bracketed one.
bool Reader::readKey()
{
    Frame &f = frames.back();
    if (p >= end)
        return fail(end);
    const uint8_t c = *p;
    if (c == '[') {
        ++p;
        f.kind = Kind::KeyValue;
        return true;
    }
    if (c == '"' || c == '\'') {
        if (!readString())
            return false;
    } else if (isIdentStart(c)) {
        const size_t n = identifierLength(p);
        if (n > size_t(VEZ_VEZON_MAX_NAME))
            return fail(p);
        vez_Variable key;
        vez_MakeString(C, &key, reinterpret_cast<const char *>(p), static_cast<uint32_t>(n));
        push(&key);
        p += n;
    } else {
        return fail(p);
    }
    skipSpace();
    if (p >= end || *p != '=')
        return fail(p);
    ++p;
    f.kind = Kind::Value;
    return true;
}

// Where a value is expected. *complete: a whole value now lies on the top;
// otherwise a construct was opened or closed empty.
bool Reader::readValue(bool *complete)
{
    *complete = false;
    if (p >= end)
        return fail(end);
    const uint8_t c = *p;
    const uint8_t *begin = p;
    // A closer right after an opener or a comma.
    if (!frames.empty()) {
        const Kind k = frames.back().kind;
        if ((c == ']' && k == Kind::Array) || (c == ')' && k == Kind::Call)) {
            ++p;
            if (k == Kind::Call)
                return closeCall() && ((*complete = true));
            frames.pop_back();
            *complete = true;
            return true;
        }
    }
    if (c == '"' || c == '\'')
        return readString() && ((*complete = true));
    if (c == '-' || isDigit(c)) {
        if (end - p >= 4 && std::string_view(reinterpret_cast<const char *>(p), 4) == "-inf" && wordEnds(p + 4)) {
            vez_Variable v = vez_MakeReal(-HUGE_VAL);
            p += 4;
            push(&v);
            *complete = true;
            return true;
        }
        return readNumber() && ((*complete = true));
    }
    if (c == '[' || c == '{') {
        vez_Variable container;
        if (c == '[')
            vez_NewArray(C, &container, 0, 0);
        else
            vez_NewDict(C, &container);
        const int base = vez_AbsTop(C);
        push(&container);
        if (!open(c == '[' ? Kind::Array : Kind::Key, base, nullptr, 0, c == '{'))
            return fail(begin);
        ++p;
        return true;
    }
    if (!isIdentStart(c))
        return fail(p);
    const size_t n = identifierLength(p);
    const std::string_view word(reinterpret_cast<const char *>(p), n);
    if (wordEnds(p + n)) {
        vez_Variable v = vez_MakeNull();
        bool literal = true;
        if (word == "true" || word == "false")
            v = vez_MakeBool(word == "true");
        else if (word == "inf")
            v = vez_MakeReal(HUGE_VAL);
        else if (word == "nan")
            v = vez_MakeReal(std::numeric_limits<double>::quiet_NaN());
        else
            literal = word == "null";
        if (literal) {
            p += n;
            push(&v);
            *complete = true;
            return true;
        }
    }
    if (n > size_t(VEZ_VEZON_MAX_NAME))
        return fail(begin);
    p += n;
    skipSpace();
    if (word == "map" && p < end && *p == '{') {
        vez_Variable container;
        vez_NewMap(C, &container);
        const int base = vez_AbsTop(C);
        push(&container);
        if (!open(Kind::Key, base))
            return fail(begin);
        ++p;
        return true;
    }
    if (p < end && *p == '(') {
        if (!open(Kind::Call, vez_AbsTop(C), begin, n))
            return fail(begin);
        ++p;
        return true;
    }
    return fail(p < end ? p : end);
}

// Calls the creator the closing call names with its arguments, which its
// one result replaces.
bool Reader::closeCall()
{
    const Frame f = frames.back();
    frames.pop_back();
    const std::string_view name(reinterpret_cast<const char *>(f.name), f.nameLength);
    const uint32_t argCount = static_cast<uint32_t>(vez_AbsTop(C) - f.base);
    if (name == "sym_get") {
        vez_Variable value;
        if (argCount != 1 || !findSymbolValue(C, &C->top[-1], &value))
            return fail(f.name);
        vez_ReplaceStackItem(C, -1, &value);
        vez_ReleaseValue(C, &value);
        return true;
    }
    // A sized array holds only nulls: no more than the text has bytes.
    if (name == "array_sized" && argCount == 1 && C->top[-1].type == VT_INT &&
        C->top[-1].u.i > static_cast<int64_t>(end - start))
        return fail(f.name);
    if (!callCreator(C, reinterpret_cast<const char *>(f.name), f.nameLength, argCount))
        return fail(f.name);
    return true;
}

// After a complete value on the top: store it in its construct and read
// the separator or closer that must follow.
bool Reader::afterValue(bool *complete)
{
    *complete = false;
    skipSpace();
    if (frames.empty()) {
        if (p < end)
            return fail(p);
        return true;
    }
    Frame &f = frames.back();
    const uint8_t *valueEnd = p;
    switch (f.kind) {
    case Kind::Array: {
        vez_ArrayData *a = vez_GetArrayData(C->stackBase[f.base].u.o);
        vez_ArrayInsertValue(C, a, a->size, &C->top[-1]);
        vez_PopTop(C);
        break;
    }
    case Kind::Value: {
        vez_VarTable *t = vez_GetTable(C->stackBase[f.base].u.o);
        vez_VarTableSet(t, C, C->stackBase[f.base + 1], &C->top[-1]);
        vez_PopTop(C);
        vez_PopTop(C);
        f.kind = Kind::Key;
        break;
    }
    case Kind::KeyValue:
        // The bracketed key lies on the top: ']' and '=' must follow.
        if (f.isDict && C->top[-1].type != VT_STRING)
            return fail(valueEnd);
        if (p >= end || *p != ']')
            return fail(p);
        ++p;
        skipSpace();
        if (p >= end || *p != '=')
            return fail(p);
        ++p;
        f.kind = Kind::Value;
        return true;
    case Kind::Call:
        break;  // arguments stay on the stack
    case Kind::Key:
        return fail(p);
    }
    if (p >= end)
        return fail(end);
    const uint8_t c = *p;
    if (c == ',') {
        ++p;
        return true;
    }
    const Kind k = f.kind;
    if ((c == ']' && k == Kind::Array) || (c == '}' && k == Kind::Key) || (c == ')' && k == Kind::Call)) {
        ++p;
        if (k == Kind::Call)
            return closeCall() && ((*complete = true));
        frames.pop_back();
        *complete = true;
        return true;
    }
    return fail(p);
}

const uint8_t *Reader::run()
{
    const int base = vez_AbsTop(C);
    bool complete = false;
    skipSpace();
    if (!readValue(&complete))
        return error;
    for (;;) {
        if (complete) {
            if (frames.empty()) {
                if (!afterValue(&complete))
                    return error;
                return vez_AbsTop(C) == base + 1 ? nullptr : p;
            }
            if (!afterValue(&complete))
                return error;
            continue;
        }
        skipSpace();
        if (!frames.empty() && frames.back().kind == Kind::Key) {
            if (p < end && *p == '}') {
                ++p;
                frames.pop_back();
                complete = true;
                continue;
            }
            if (!readKey())
                return error;
            continue;
        }
        if (!readValue(&complete))
            return error;
    }
}

} // namespace

const uint8_t *vez_UnserializeMode3(vez_Context *C, const uint8_t *start, const uint8_t *end)
{
    Reader reader(C, start, end);
    return reader.run();
}
