// The stream constructors fmt_parser, fmt_string_parser and
// fmt_file_parser, and the two callable reader objects that feed a stream
// from a string or from an open file.
#include <climits>
#include <cstring>

#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/fmt/vez_fmtlib_stream.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/runtime/vez_gc.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/runtime/vez_string.h"

using namespace vez_corelib;
using namespace vez_fmtlib;

namespace {

// Buffer capacity used when a constructor is given no size. Each refill asks the reader for at
// most this many bytes, less those still unread.
constexpr int64_t kDefaultBufferSize = 1024;

// State of the string reader, held inline in the object's data. Each call hands out the next bytes
// of text, starting at offset.
struct StringReader {
    vez_Variable text;  // a counted string
    // Set to the constructor's starting offset and only ever grows. A start past the end of the
    // text makes the first call return nothing.
    int64_t offset;
};

// Holds its own counted reference to the file, so the file lives as long as the reader. The
// destructor releases it and the collector marks it.
struct FileReader {
    vez_Variable file;  // a counted object of the io library's "file" type
};

// The byte count a reader is called with: a number, or a string holding
// one, from 0 to 2147483647.
bool readerCount(vez_Context *C, int64_t *count)
{
    // With no argument the reader returns VEZ_EINVAL, so refill sees no result.
    if (frameSize(C) < 1)
        return false;
    // Only types that vez_ParseInt may convert go on; any other type is refused before conversion
    // is tried.
    const uint32_t type = C->frameBase[0].type;
    if (type != VT_BOOL && type != VT_INT && type != VT_REAL && type != VT_STRING && type != VT_OBJECT)
        return false;
    // The upper bound keeps the count within int, which is the type of the length passed to
    // vez_PushBytes below.
    return vez_ParseInt(C, 0, count) && *count >= 0 && *count <= INT32_MAX;
}

int stringReaderDestruct(vez_Context *C, vez_Object *obj)
{
    // Drops the reference that fmt_string_parser took with vez_AddRef.
    vez_ReleaseValue(C, &static_cast<StringReader *>(obj->data)->text);
    return 0;
}

int fileReaderGCMark(vez_Context *C, vez_Object *obj)
{
    // Keeps the file reachable while only this reader refers to it.
    vez_GCMarkValue(C, static_cast<FileReader *>(obj->data)->file);
    return 0;
}

int stringReaderCall(vez_Context *C, vez_Object *obj)
{
    int64_t count = 0;
    if (!readerCount(C, &count))
        return VEZ_EINVAL;
    auto *r = static_cast<StringReader *>(obj->data);
    // Text that is not a string counts as empty, so every call returns no result.
    const int64_t length = r->text.type == VT_STRING ? r->text.u.s->length : 0;
    // Returning no result makes refill set STREAM_END.
    if (r->offset >= length)
        return 0;
    // Takes the smaller of what is left and what was asked for. Example: length 10, offset 8,
    // count 1024 gives n = 2 and offset 10, so the next call returns nothing.
    const int64_t n = length - r->offset < count ? length - r->offset : count;
    // n is at most count, which is at most INT32_MAX, so the cast to int keeps its value.
    vez_PushBytes(C, vez_StringBytes(r->text.u.s) + r->offset, static_cast<int>(n));
    r->offset += n;
    return 1;
}

int fileReaderDestruct(vez_Context *C, vez_Object *obj)
{
    // Drops the reference that fmt_file_parser took with vez_AddRef.
    vez_ReleaseValue(C, &static_cast<FileReader *>(obj->data)->file);
    return 0;
}

// The truth of a property of the file (false when it cannot be read).
bool fileFlag(vez_Context *C, const vez_Variable *file, const char *name)
{
    // Pushes the property, converts it to a truth value and pops it, so the stack ends as it
    // began.
    vez_PushPropertyByName(C, file, name);
    const vez_Variable v = C->top[-1];
    const bool truth = vez_ToBool(C, &v);
    vez_Pop(C, 1);
    return truth;
}

int fileReaderCall(vez_Context *C, vez_Object *obj)
{
    int64_t count = 0;
    if (!readerCount(C, &count))
        return VEZ_EINVAL;
    const vez_Variable file = static_cast<FileReader *>(obj->data)->file;
    // A closed file, or one already at its end, returns no result, and refill reads that as the
    // end of the stream.
    if (file.type != VT_OBJECT || !fileFlag(C, &file, "is_open") || fileFlag(C, &file, "eof"))
        return 0;
    // Pushes the file's read function, the file itself and the byte count, then makes the call.
    vez_PushPropertyByName(C, &file, "read");
    vez_PushVariable(C, &file);
    pushInt(C, count);
    const int results = vez_XFCall(C, 1, 1);
    // Extra results are popped, so refill sees only the first one on top.
    if (results > 1)
        vez_Pop(C, results - 1);
    // An empty read is the end too: a file whose reads fail without
    // reaching its end would otherwise be asked again forever.
    if (results >= 1 && C->top[-1].type == VT_STRING && C->top[-1].u.s->length == 0) {
        vez_Pop(C, 1);
        return 0;
    }
    // A non-empty first result is left on the stack for refill. A null there still ends the stream
    // in refill.
    return results >= 1 ? 1 : 0;
}

// Buffer sizes a stream accepts: 1 to 2147483647 bytes.
bool checkBufferSize(vez_Context *C, int64_t size, int argument)
{
    // The upper bound matches the int32_t capacity field of the stream.
    if (size >= 1 && size <= INT32_MAX)
        return true;
    // argument is the position shown in the warning: 2 for fmt_parser and fmt_file_parser, 3 for
    // fmt_string_parser.
    vez_Msg(C, VEZ_WARNING, "buffer size (argument %d) must be between 1 and 2147483647", argument);
    return false;
}

bool isFileObject(const vez_Variable &v)
{
    // The check is by interface name, so any object whose interface is named "file" passes.
    return v.type == VT_OBJECT && v.u.o->iface && v.u.o->iface->name && std::strcmp(v.u.o->iface->name, "file") == 0;
}

} // namespace

// Only the destructor and call slots are filled: refill calls the reader with the byte count it
// wants.
const vez_ObjInterface vez_FmtStringReaderInterface = {
    "fmt_parser_string_reader", stringReaderDestruct, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, stringReaderCall, nullptr, nullptr,
};

// Like the string reader, but it also marks the file for the collector.
const vez_ObjInterface vez_FmtFileReaderInterface = {
    "fmt_parser_file_reader", fileReaderDestruct, fileReaderGCMark, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, fileReaderCall, nullptr, nullptr,
};

int fmt_parser(vez_Context *C)
{
    // A name already set on the frame is kept; otherwise the frame is named fmt_parser.
    if (C->lastFrame && !C->lastFrame->nativeName)
        vez_SetFuncName(C, "fmt_parser");
    int64_t size = kDefaultBufferSize;
    // On a loading failure no result is returned; the source stays at frame slot 0.
    if (!vez_LoadArgs(C, "?p|i", &size))
        return 0;
    if (!checkBufferSize(C, size, 2))
        return 0;
    // Any value loaded here becomes the source; refill calls it with a byte count.
    const vez_Variable source = C->frameBase[0];
    // The size was checked just above, so the cast keeps its value.
    pushNewStream(C, &source, static_cast<int32_t>(size));
    return 1;
}

int fmt_string_parser(vez_Context *C)
{
    vez_SetFuncName(C, "fmt_string_parser");
    int64_t start = 0, size = kDefaultBufferSize;
    if (!vez_LoadArgs(C, "?m|ii", &start, &size))
        return 0;
    // Only negative starts are refused; a start past the end just gives an empty stream.
    if (start < 0)
        return vez_Msg(C, VEZ_WARNING, "starting offset (argument 2) must not be negative");
    if (!checkBufferSize(C, size, 3))
        return 0;
    vez_Variable reader;
    vez_Object *o = vez_NewObject(C, &reader, nullptr, &vez_FmtStringReaderInterface, sizeof(StringReader));
    auto *r = static_cast<StringReader *>(o->data);
    r->text = C->frameBase[0];  // a string after the loader's conversion
    // This reference belongs to the reader and is released in stringReaderDestruct.
    vez_AddRef(r->text);
    r->offset = start;
    pushNewStream(C, &reader, static_cast<int32_t>(size));
    // Drops the local reference; the stream keeps its own counted copy of the reader, so the
    // reader lives as long as the stream.
    vez_ReleaseValue(C, &reader);
    return 1;
}

int fmt_file_parser(vez_Context *C)
{
    vez_SetFuncName(C, "fmt_file_parser");
    // The file is checked by hand before any loading, because the loader only reads the arguments
    // that follow it.
    if (frameSize(C) < 1 || !isFileObject(C->frameBase[0])) {
        vez_ArgError(C, 0, 0, "custom object", "");
        return 0;
    }
    int64_t size = kDefaultBufferSize;
    // Loading starts at argument 1, after the file.
    if (!vez_LoadArgsExt(C, 1, "|i", &size))
        return 0;
    if (!checkBufferSize(C, size, 2))
        return 0;
    vez_Variable reader;
    vez_Object *o = vez_NewObject(C, &reader, nullptr, &vez_FmtFileReaderInterface, sizeof(FileReader));
    auto *r = static_cast<FileReader *>(o->data);
    r->file = C->frameBase[0];
    // Released in fileReaderDestruct.
    vez_AddRef(r->file);
    pushNewStream(C, &reader, static_cast<int32_t>(size));
    vez_ReleaseValue(C, &reader);
    return 1;
}
