// The `fmtstream` object: its buffer, the refill from its source, reading
// runs of a character class, and its member table.
#include "vezudozu/lib/fmt/vez_fmtlib_stream.h"

#include <cstring>

#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_gc.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/runtime/vez_string.h"

using namespace vez_corelib;

namespace vez_fmtlib {

namespace {

int streamGCMark(vez_Context *C, vez_Object *obj)
{
    vez_GCMarkValue(C, streamOf(obj)->source);
    return 0;
}

int streamDestruct(vez_Context *C, vez_Object *obj)
{
    FmtStream *s = streamOf(obj);
    vez_ReleaseValue(C, &s->source);
    if (s->buffer)
        vez_Free(C, s->buffer);
    s->buffer = nullptr;
    s->capacity = s->limit = s->position = 0;
    return 0;
}

int getAtEnd(vez_Context *C, vez_Object *obj)
{
    pushBool(C, streamOf(obj)->state == STREAM_END);
    return 1;
}

int getStreamOffset(vez_Context *C, vez_Object *obj)
{
    const FmtStream *s = streamOf(obj);
    pushInt(C, s->offset + s->position);
    return 1;
}

#define VEZ_FMT_METHOD(name, fn) {name, sizeof(name) - 1, VEZ_MEMBER_METHOD, 0, {.method = fn}, nullptr}

const vez_MemberDef streamMembers[] = {
    {"at_end", 6, VEZ_MEMBER_ACCESSOR, VEZ_MEMBER_NOWRITE, {.getter = getAtEnd}, nullptr},
    {"stream_offset", 13, VEZ_MEMBER_ACCESSOR, VEZ_MEMBER_NOWRITE, {.getter = getStreamOffset}, nullptr},
    VEZ_FMT_METHOD("read", fmtstream_read),
    VEZ_FMT_METHOD("getchar", fmtstream_getchar),
    VEZ_FMT_METHOD("readcc", fmtstream_readcc),
    VEZ_FMT_METHOD("skipcc", fmtstream_skipcc),
    VEZ_FMT_METHOD("read_real", fmtstream_read_real),
    VEZ_FMT_METHOD("read_int", fmtstream_read_int),
    VEZ_FMT_METHOD("read_binary_int", fmtstream_read_binary_int),
    VEZ_FMT_METHOD("read_octal_int", fmtstream_read_octal_int),
    VEZ_FMT_METHOD("read_decimal_int", fmtstream_read_decimal_int),
    VEZ_FMT_METHOD("read_hex_int", fmtstream_read_hex_int),
    VEZ_FMT_METHOD("check", fmtstream_check),
    {nullptr, 0, 0, 0, {.offset = 0}, nullptr},
};

#undef VEZ_FMT_METHOD

bool isStringable(uint32_t type)
{
    return type == VT_BOOL || type == VT_INT || type == VT_REAL || type == VT_STRING || type == VT_OBJECT;
}

enum { REFILL_ERROR = -1, REFILL_END = 0, REFILL_OK = 1, REFILL_EMPTY = 2 };

// Compacts the buffer and, when it was empty or full, asks the source for
// as many bytes as fit. Only a null result (or none) ends the stream; an
// empty string ends the read under way (the source has nothing now), so a
// source that keeps answering "" cannot hold the script in a loop.
int refill(vez_Context *C, FmtStream *s)
{
    const bool mayRead = s->limit == s->capacity || s->limit == 0;
    const int32_t unread = s->limit - s->position;
    if (unread > 0 && s->position > 0)
        std::memmove(s->buffer, s->buffer + s->position, static_cast<size_t>(unread));
    s->offset += s->position;
    s->limit = unread;
    s->position = 0;
    if (s->limit == s->capacity || !mayRead)
        return REFILL_OK;

    const vez_Variable source = s->source;
    vez_PushVariable(C, &source);
    pushInt(C, s->capacity - s->limit);
    const int results = vez_XFCall(C, 1, 0);
    if (results <= 0 || C->top[-results].type == VT_NULL) {
        vez_Pop(C, results > 0 ? results : 0);
        s->state = STREAM_END;
        return REFILL_END;
    }
    if (!isStringable(C->top[-results].type)) {
        vez_Pop(C, results);
        return REFILL_ERROR;
    }
    uint32_t length = 0;
    const char *bytes = vez_ItemToString(C, -results, &length);
    // The source may have read from this stream itself: the free space is
    // taken from the stream as it is now.
    if (!bytes || length > static_cast<uint32_t>(s->capacity - s->limit)) {
        vez_Pop(C, results);
        return REFILL_ERROR;
    }
    std::memcpy(s->buffer + s->limit, bytes, length);
    s->limit += static_cast<int32_t>(length);
    s->state = STREAM_READ;
    vez_Pop(C, results);
    return length > 0 ? REFILL_OK : REFILL_EMPTY;
}

} // namespace

void pushNewStream(vez_Context *C, const vez_Variable *source, int32_t capacity)
{
    vez_Variable obj;
    vez_Object *o = vez_NewObject(C, &obj, nullptr, &vez_FmtStreamInterface, sizeof(FmtStream));
    FmtStream *s = streamOf(o);
    s->source = *source;
    vez_AddRef(s->source);
    s->buffer = static_cast<char *>(vez_Alloc(C, static_cast<size_t>(capacity)));
    s->offset = 0;
    s->capacity = capacity;
    s->limit = 0;
    s->position = 0;
    s->state = STREAM_FRESH;
    pushOwned(C, &obj);
}

int fillByte(vez_Context *C, FmtStream *s)
{
    while (s->position >= s->limit) {
        if (s->state == STREAM_END)
            return FILL_END;
        const int r = refill(C, s);
        if (r == REFILL_ERROR)
            return FILL_ERROR;
        if (r == REFILL_EMPTY)
            return FILL_END;
    }
    return FILL_BYTE;
}

bool readRun(vez_Context *C, FmtStream *s, const CharClass &cc, int64_t max, vez_MemBuf *out, int64_t *taken)
{
    *taken = 0;
    while (*taken < max && s->state != STREAM_END) {
        if (s->position >= s->limit) {
            const int r = refill(C, s);
            if (r == REFILL_ERROR)
                return false;
            if (r == REFILL_EMPTY)
                break;
            continue;
        }
        // The matching bytes already in the buffer, taken in one piece.
        int32_t end = s->position;
        while (end < s->limit && *taken + (end - s->position) < max &&
               cc.matches(static_cast<unsigned char>(s->buffer[end])))
            ++end;
        const int32_t n = end - s->position;
        if (out)
            vez_MemBufAppend(out, C, s->buffer + s->position, static_cast<uint64_t>(n));
        s->position = end;
        *taken += n;
        if (end < s->limit)
            break;  // a byte outside the class, or max reached
    }
    return true;
}

} // namespace vez_fmtlib

const vez_ObjInterface vez_FmtStreamInterface = {
    "fmtstream", vez_fmtlib::streamDestruct, vez_fmtlib::streamGCMark, nullptr, nullptr, nullptr,
    nullptr,     nullptr,                    nullptr, nullptr, nullptr, vez_fmtlib::streamMembers,
};
