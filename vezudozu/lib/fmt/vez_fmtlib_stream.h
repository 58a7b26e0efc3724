// The `fmtstream` record and the operations its methods share: refilling
// the buffer from the source and reading runs of a character class.
#pragma once

#include <cstdint>

#include "vezudozu/lib/fmt/vez_fmtlib_internal.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/runtime/vez_value.h"

namespace vez_fmtlib {

enum { STREAM_FRESH = 0, STREAM_READ = 1, STREAM_END = 2 };

// Held inline in the stream object.
struct FmtStream {
    vez_Variable source;  // callable: (count wanted) -> string, or null at the end
    char *buffer;         // capacity bytes from the engine's memory function
    int64_t offset;       // stream offset of buffer[0]
    int32_t capacity;
    int32_t limit;        // bytes held
    int32_t position;     // read position
    int32_t state;
};

inline FmtStream *streamOf(vez_Object *o)
{
    return static_cast<FmtStream *>(o->data);
}

// Pushes a new stream over the source (a counted copy is kept); capacity > 0.
void pushNewStream(vez_Context *C, const vez_Variable *source, int32_t capacity);

enum { FILL_ERROR = -1, FILL_END = 0, FILL_BYTE = 1 };
// Makes at least one unread byte available: FILL_BYTE, FILL_END at the end
// of the stream, or FILL_ERROR when the source gave what cannot be stored.
int fillByte(vez_Context *C, FmtStream *s);

// Takes up to `max` bytes that the class matches; the bytes go to `out`
// (when not null) and their count to *taken. False on a read error.
bool readRun(vez_Context *C, FmtStream *s, const CharClass &cc, int64_t max, vez_MemBuf *out, int64_t *taken);

// The methods of `fmtstream` (each takes the stream as 'this' or as its
// first argument).
int fmtstream_read(vez_Context *C);
int fmtstream_getchar(vez_Context *C);
int fmtstream_readcc(vez_Context *C);
int fmtstream_skipcc(vez_Context *C);
int fmtstream_read_real(vez_Context *C);
int fmtstream_read_int(vez_Context *C);
int fmtstream_read_binary_int(vez_Context *C);
int fmtstream_read_octal_int(vez_Context *C);
int fmtstream_read_decimal_int(vez_Context *C);
int fmtstream_read_hex_int(vez_Context *C);
int fmtstream_check(vez_Context *C);

} // namespace vez_fmtlib
