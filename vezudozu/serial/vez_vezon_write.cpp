// Writing VEZON text. The walk first collects every value into a list of
// positions (objects and symbols once each, as calls with argument
// positions), then the outermost call emits the text from the top value.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/serial/vez_serialize.h"
#include "vezudozu/serial/vez_serialize_internal.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/serial/vez_vezon.h"

using namespace vez_serial;

namespace {

// Turns a value into VEZON text in two passes. First, collect walks the value depth-first and
// records it as slots, calls and argument positions, using pending as a stack of positions. An
// object's own serialize callback pushes its arguments and then calls vez_SerializeObjectMode3 to
// wrap them into one call. Because the Writer is installed as C->serialization, nested
// vez_SerializeMode3 calls made from callbacks add to the running record. Then finish has the
// Emitter write text recursively from the single remaining position, within TEXT_LIMIT bytes (2^31
// - 1).
constexpr uint64_t TEXT_LIMIT = (uint64_t(1) << 31) - 1;

// One written call such as name(a, b): its arguments are args[first] to args[first + count - 1],
// and each of those is a slot position. height is checked by addCall against
// VEZ_SERIALIZE_MAX_DEPTH.
struct Call {
    std::string name;
    uint32_t first;   // into Writer::args
    uint32_t count;
    int32_t height;   // calls nested in it, itself included
};

// The reference is taken by addSlot and released in vez_SerializeMode3 once the text has been
// emitted; call indexes Writer::calls.
struct Slot {
    vez_Variable value;  // one reference held
    int32_t call;        // -1: no call (plain value, or written as null)
};

// The running mode-3 record. The base's table maps functions and objects
// to their position, `path`/`depth` guard the object walk.
struct Writer : vez_Serialization {
    std::vector<Slot> slots;
    std::vector<Call> calls;
    std::vector<uint32_t> args;
    // Each successful collect leaves exactly one position here; addCall replaces its arguments'
    // positions with the position of the call's object.
    std::vector<uint32_t> pending;   // positions written and not yet consumed
    // Limits vez_SerializeObjectMode3 to the positions pushed since the current object's callback
    // began, so it cannot consume an enclosing object's arguments.
    size_t callbackBase = 0;         // pending size when the running callback began
    // nullptr selects compact output, and indentLength is then 0.
    const char *indent = nullptr;
    int indentLength = 0;

    Writer() : vez_Serialization{} {}
};

// Casts only when the record in progress is a VEZON record; a record of another mode yields
// nullptr.
Writer *runningWriter(vez_Context *C)
{
    vez_Serialization *S = C->serialization;
    return S && S->mode == VEZ_SERIALIZE_VEZON ? static_cast<Writer *>(S) : nullptr;
}

// The returned position is the new slot's index in slots.
uint32_t addSlot(vez_Context *, Writer *W, const vez_Variable &v, int32_t call)
{
    vez_AddRef(v);
    W->slots.push_back({v, call});
    return static_cast<uint32_t>(W->slots.size() - 1);
}

void pushSlot(vez_Context *C, Writer *W, const vez_Variable &v)
{
    W->pending.push_back(addSlot(C, W, v, -1));
}

// Takes the position in place of a value that could not be written, so the
// positions of its neighbours stay in line (the text is not produced then).
void fail(vez_Context *C, Writer *W)
{
    W->ok = 0;
    pushSlot(C, W, vez_MakeNull());
}

// The table stores positions as integers; a hit means the value already has a slot, so the same
// position is pushed again instead of walking it twice.
bool findPosition(Writer *W, const vez_Variable &v, uint32_t *pos)
{
    const vez_VarTableEntry *e = vez_VarTableGet(&W->table, v);
    if (!e)
        return false;
    *pos = static_cast<uint32_t>(e->value.u.i);
    return true;
}

// Maps v to pos, so later encounters of v reuse pos through findPosition.
void enter(vez_Context *C, Writer *W, const vez_Variable &v, uint32_t pos)
{
    const vez_Variable number = vez_MakeInt(pos);
    vez_VarTableSet(&W->table, C, v, &number);
}

// Adds a call over the last `count` pending positions and replaces them
// by the position of `self`: false when it would nest too deeply.
bool addCall(vez_Context *C, Writer *W, const vez_Variable &self, const char *name, uint32_t count)
{
    // Example: the arguments are two plain values and one call of height 2, which gives height
    // max(1, 2 + 1) = 3.
    const size_t first = W->pending.size() - count;
    int32_t height = 1;
    for (size_t i = first; i < W->pending.size(); ++i) {
        const int32_t call = W->slots[W->pending[i]].call;
        if (call >= 0)
            height = std::max(height, W->calls[size_t(call)].height + 1);
    }
    if (height > VEZ_SERIALIZE_MAX_DEPTH) {
        vez_Msg(C, VEZ_WARNING, "cannot serialize objects nested deeper than %d", VEZ_SERIALIZE_MAX_DEPTH);
        W->ok = 0;
        // The arguments are dropped without pushing a replacement, and self is never entered, so
        // collectObject's findPosition fails and reports.
        W->pending.resize(first);
        return false;
    }
    W->calls.push_back({name, static_cast<uint32_t>(W->args.size()), count, height});
    // Arguments keep their pending order, which is the order the emitter writes them in.
    W->args.insert(W->args.end(), W->pending.begin() + static_cast<std::ptrdiff_t>(first), W->pending.end());
    W->pending.resize(first);
    const uint32_t pos = addSlot(C, W, self, static_cast<int32_t>(W->calls.size() - 1));
    // Entered before the position is pushed, so later references to self, including cyclic ones,
    // find this position.
    enter(C, W, self, pos);
    W->pending.push_back(pos);
    return true;
}

void collect(vez_Context *C, Writer *W, const vez_Variable *v);

void collectObject(vez_Context *C, Writer *W, const vez_Variable *v)
{
    vez_Object *obj = v->u.o;
    const vez_ObjProc callback = serializeCallback(obj);
    if (!callback) {
        // Written as null, nested or not, so its neighbours keep their place.
        vez_Msg(C, VEZ_WARNING, "cannot serialize object of type '%s'", obj->iface->name);
        pushSlot(C, W, vez_MakeNull());
        return;
    }
    // Callbacks can nest when an object's callback serializes another object, so the current
    // object and base are saved here and restored after the callback.
    vez_Object *savedObject = W->currentObject;
    const size_t savedBase = W->callbackBase;
    const size_t before = W->pending.size();
    W->currentObject = obj;
    W->callbackBase = before;
    const int r = runObjectCallback(C, W, obj, callback);
    W->currentObject = savedObject;
    W->callbackBase = savedBase;
    // Discards positions the callback pushed and left unconsumed; std::min keeps resize from
    // adding entries when fewer than before remain.
    W->pending.resize(std::min(W->pending.size(), before));
    uint32_t pos;
    if (r < 0) {
        vez_Msg(C, VEZ_ERROR, "failed to serialize object of type '%s'", obj->iface->name);
        fail(C, W);
    } else if (!findPosition(W, *v, &pos)) {
        // The callback did not record how to create its object.
        vez_Msg(C, VEZ_WARNING, "failed to serialize object of type '%s'", obj->iface->name);
        fail(C, W);
    } else {
        W->pending.push_back(pos);
    }
}

void collect(vez_Context *C, Writer *W, const vez_Variable *v)
{
    switch (v->type) {
    case VT_FUNC:
    case VT_CFUNC:
    case VT_DFUNC:
    case VT_OBJECT:
    case VT_THREAD:
    case VT_PTR: {
        uint32_t pos;
        // A value already recorded, or one with a symbol name, is written by reference rather than
        // by content.
        if (findPosition(W, *v, &pos)) {
            W->pending.push_back(pos);
            return;
        }
        vez_Variable name;
        if (findSymbolName(C, v, &name)) {
            pushSlot(C, W, name);
            vez_ReleaseValue(C, &name);
            // Consumes the name just pushed and records v, so later references to the same value
            // become this one sym_get(name) call.
            addCall(C, W, *v, "sym_get", 1);
            return;
        }
        break;
    }
    default:
        break;
    }
    switch (v->type) {
    case VT_FUNC:
    case VT_CFUNC:
    case VT_DFUNC:
        vez_Msg(C, VEZ_WARNING, "serialization mode 3 (VEZON text) does not support function serialization");
        fail(C, W);
        return;
    case VT_THREAD:
        vez_Msg(C, VEZ_WARNING, "serialization mode 3 (VEZON text) does not support thread serialization");
        fail(C, W);
        return;
    case VT_PTR:
        vez_Msg(C, VEZ_WARNING, "serialization mode 3 (VEZON text) does not support pointer serialization");
        fail(C, W);
        return;
    case VT_OBJECT:
        collectObject(C, W, v);
        return;
    case VT_NULL:
    case VT_BOOL:
    case VT_INT:
    case VT_REAL:
    case VT_STRING:
        pushSlot(C, W, *v);
        return;
    default:
        vez_Msg(C, VEZ_INTERNAL, "vez_Serialize: unknown memory error");
        fail(C, W);
        return;
    }
}

// ---- emitting ---------------------------------------------------------------

class Emitter {
public:
    // Reads only what collect recorded; the text is appended to W->out.
    Emitter(vez_Context *C, Writer *W) : C(C), W(W) {}

    // False when the text would pass the limit (overflowed()) or the
    // script was stopped meanwhile (the run deadline, the memory budget).
    bool run(uint32_t pos)
    {
        value(pos, 0);
        return !overflow;
    }
    bool stopped() const { return W->steps.stopped(); }

private:
    vez_Context *C;
    Writer *W;
    bool overflow = false;

    // Counts steps of writing; a stop ends the text as an overflow does.
    void step(uint64_t n = 1)
    {
        // Setting overflow makes every later put return at once; finish tells a stop apart from a
        // length overflow through stopped().
        if (!W->steps.mayGoOn(C, n))
            overflow = true;
    }

    void put(const char *bytes, size_t n)
    {
        if (overflow)
            return;
        // The text's length is the value's doing: it may grow only as far
        // as the script may allocate.
        const uint64_t needed = W->out.size + n;
        // The script's allocation budget is consulted only when the buffer must grow past its
        // current capacity.
        if (needed > TEXT_LIMIT || (needed > W->out.capacity && !vez_ScriptMayAllocate(C, needed))) {
            overflow = true;
            return;
        }
        vez_MemBufAppend(&W->out, C, bytes, n);
    }
    void put(const char *text) { put(text, std::strlen(text)); }
    void put(char c) { put(&c, 1); }

    void newline(int depth)
    {
        put('\n');
        for (int i = 0; i < depth; ++i)
            put(W->indent, size_t(W->indentLength));
    }

    void real(double r)
    {
        if (std::isnan(r)) {
            put("nan");
            return;
        }
        if (std::isinf(r)) {
            put(r < 0 ? "-inf" : "inf");
            return;
        }
        // Like %g, but free of the locale's decimal point.
        char buf[64];
        // Six significant digits in general format, for example 0.1 gives "0.1", 1e20 gives
        // "1e+20" and 3.14159265 gives "3.14159".
        const auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::general, 6);
        put(buf, size_t(res.ptr - buf));
    }

    void string(const vez_String *s)
    {
        static const char hex[] = "0123456789ABCDEF";
        const uint8_t *b = reinterpret_cast<const uint8_t *>(vez_StringBytes(s));
        put('"');
        for (uint32_t i = 0; i < s->length && !overflow; ++i) {
            // Charges steps once per VEZ_NATIVE_CHUNK_BYTES bytes instead of once per byte.
            if ((i + 1) % VEZ_NATIVE_CHUNK_BYTES == 0)
                step(VEZ_NATIVE_CHUNK_BYTES / VEZ_NATIVE_BYTES_PER_STEP);
            const uint8_t c = b[i];
            switch (c) {
            case '"':
                put("\\\"");
                break;
            case '\\':
                put("\\\\");
                break;
            case '\n':
                put("\\n");
                break;
            case '\r':
                put("\\r");
                break;
            case '\t':
                put("\\t");
                break;
            default:
                // Any other byte outside printable ASCII becomes \x and two uppercase hex digits,
                // for example byte 0xE9 becomes \xE9.
                if (c < 32 || c > 126) {
                    const char esc[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
                    put(esc, 4);
                } else {
                    put(char(c));
                }
            }
        }
        put('"');
    }

    // Scalars short enough to share a line in an array; strings and calls are not simple.
    bool simple(uint32_t pos) const
    {
        const uint32_t t = W->slots[pos].value.type;
        return t == VT_NULL || t == VT_BOOL || t == VT_INT || t == VT_REAL;
    }

    // A string key that can stand bare: an identifier of 1 to 32 bytes that
    // the reader would not take for a literal.
    static bool bareKey(const vez_Variable &k)
    {
        // Examples: "x1" and "_a" stand bare, while "1x", "a-b", "true" and an empty string are
        // bracketed.
        if (k.type != VT_STRING || k.u.s->length < 1 || k.u.s->length > 32)
            return false;
        const char *b = vez_StringBytes(k.u.s);
        const uint32_t n = k.u.s->length;
        for (uint32_t i = 0; i < n; ++i) {
            const char c = b[i];
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            if (!letter && !(i > 0 && c >= '0' && c <= '9'))
                return false;
        }
        const std::string_view word(b, n);
        return word != "null" && word != "true" && word != "false" && word != "inf" && word != "nan";
    }

    void value(uint32_t pos, int depth)
    {
        step();
        if (overflow)
            return;
        const vez_Variable &v = W->slots[pos].value;
        char buf[32];
        switch (v.type) {
        case VT_NULL:
            put("null");
            return;
        case VT_BOOL:
            put(v.u.b ? "true" : "false");
            return;
        case VT_INT: {
            const auto res = std::to_chars(buf, buf + sizeof buf, v.u.i);
            put(buf, size_t(res.ptr - buf));
            return;
        }
        case VT_REAL:
            real(v.u.r);
            return;
        case VT_STRING:
            string(v.u.s);
            return;
        default:
            break;
        }
        // A non-scalar slot without a call is an object whose vez_SerializeObjectMode3 call was
        // rejected, and it is written as null.
        const int32_t call = W->slots[pos].call;
        if (call < 0) {
            put("null");
            return;
        }
        const Call &c = W->calls[size_t(call)];
        // The names array, dict and map get literal syntax; every other name is written as
        // name(arg, ...).
        if (c.name == "array")
            array(c, depth);
        else if (c.name == "dict")
            table(c, depth);
        else if (c.name == "map") {
            put("map");
            table(c, depth);
        } else {
            put(c.name.data(), c.name.size());
            put('(');
            for (uint32_t i = 0; i < c.count; ++i) {
                if (i)
                    put(", ");
                value(W->args[c.first + i], depth);
            }
            put(')');
        }
    }

    void array(const Call &c, int depth)
    {
        const bool indenting = W->indent != nullptr;
        put('[');
        for (uint32_t i = 0; i < c.count; ++i) {
            const uint32_t pos = W->args[c.first + i];
            // Example: items 1 to 15 that are simple after a simple item share its line, while
            // item 16, and any item next to a string or call, starts a new line when indenting or
            // gets no space when compact.
            const bool sameLine = i % 16 != 0 && simple(pos) && simple(W->args[c.first + i - 1]);
            if (i)
                put(',');
            if (indenting) {
                if (sameLine)
                    put(' ');
                else
                    newline(depth + 1);
            } else if (sameLine) {
                put(' ');
            }
            value(pos, depth + 1);
        }
        if (indenting && c.count)
            newline(depth);
        put(']');
    }

    void table(const Call &c, int depth)
    {
        const bool indenting = W->indent != nullptr;
        put('{');
        // Arguments are read as key, value pairs; with an odd count the last argument is not
        // written.
        for (uint32_t i = 0; i + 1 < c.count; i += 2) {
            if (i)
                put(',');
            if (indenting)
                newline(depth + 1);
            const uint32_t key = W->args[c.first + i];
            const vez_Variable &k = W->slots[key].value;
            if (bareKey(k)) {
                put(vez_StringBytes(k.u.s), k.u.s->length);
            } else {
                put('[');
                value(key, depth + 1);
                put(']');
            }
            // The spaces around = appear only in indented output.
            put(indenting ? " = " : "=");
            value(W->args[c.first + i + 1], depth + 1);
        }
        if (indenting && c.count)
            newline(depth);
        put('}');
    }
};

void finish(vez_Context *C, Writer *W)
{
    // Text is produced only when the walk succeeded and left exactly the top value's position.
    if (W->ok && W->pending.size() == 1) {
        Emitter emitter(C, W);
        if (!emitter.run(W->pending[0])) {
            if (!emitter.stopped())
                vez_Msg(C, VEZ_WARNING, "generated more string data than allowed to store");
            W->ok = 0;
        }
    } else {
        W->ok = 0;
    }
    pushResult(C, W);
}

} // namespace

void vez_SerializeMode3(vez_Context *C, const vez_Variable *v, const char *indent, int indentLength)
{
    // A call made from inside a running callback records v as another pending position of the
    // running record instead of starting new text.
    if (Writer *running = runningWriter(C)) {
        collect(C, running, v);
        return;
    }
    Writer W;
    W.mode = VEZ_SERIALIZE_VEZON;
    W.ok = 1;
    W.currentMeta = -1;
    W.indent = indent;
    // A negative length, or a null indent, yields compact output.
    W.indentLength = indent && indentLength > 0 ? indentLength : 0;
    vez_VarTableInit(&W.table, C, 64, 64);
    // The outer record is kept in previous, so a serialization started while another mode runs
    // does not lose it.
    W.previous = C->serialization;
    C->serialization = &W;
    collect(C, &W, v);
    finish(C, &W);
    // Slot references are released only after emission, because the emitter reads the slot values.
    for (Slot &s : W.slots)
        vez_ReleaseValue(C, &s.value);
    endRecord(C, &W);
}

void vez_SerializeObjectMode3(vez_Context *C, int argCount, const char *name)
{
    Writer *W = runningWriter(C);
    if (!W || !W->currentObject) {
        vez_Msg(C, VEZ_APIERR, "vez_SerializeObject: called outside the serialization process");
        return;
    }
    const vez_Variable self = vez_MakeObjectVar(W->currentObject);
    // Only positions pushed by the current callback count as arguments.
    const size_t available = W->pending.size() - W->callbackBase;
    uint32_t pos;
    if (argCount < 0 || size_t(argCount) > available) {
        vez_Msg(C, VEZ_APIERR, "vez_SerializeObject: specified more arguments than there are serialized items");
        // The object is then written as null.
        if (!findPosition(W, self, &pos))
            enter(C, W, self, addSlot(C, W, self, -1));
        return;
    }
    // An object already recorded, for example by an earlier vez_SerializeObjectMode3 call in the
    // same callback, drops the new arguments and reuses its position.
    if (findPosition(W, self, &pos)) {
        W->pending.resize(W->pending.size() - size_t(argCount));
        W->pending.push_back(pos);
        return;
    }
    // Wraps the last argCount positions into a call named name, with the current object as the
    // call's value.
    addCall(C, W, self, name, static_cast<uint32_t>(argCount));
}
