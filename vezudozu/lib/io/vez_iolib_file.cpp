// The `file` object: an open stream (the object's data) or nothing, with
// read, write and seek methods and read-only properties. Each method can be
// called as obj.m(x) or as m(obj, x).
#include <cerrno>
#include <cstdio>
#include <string>

#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/lib/io/vez_iolib.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/vm/vez_trust.h"

using namespace vez_corelib;
using namespace vez_iolib;

namespace {

// The object's data is the open FILE, or null while the file is closed.
FILE *streamOf(const vez_Object *obj)
{
    return static_cast<FILE *>(obj->data);
}

// Setting data to null makes a second close, or a destruction after close, do nothing. The result
// of fclose is not checked.
void closeStream(vez_Object *obj)
{
    if (FILE *f = streamOf(obj))
        std::fclose(f);
    obj->data = nullptr;
}

int fileDestruct(vez_Context *, vez_Object *obj)
{
    // A file the script never closes is closed here when its object is destroyed.
    closeStream(obj);
    return 0;
}

int fileConvert(vez_Context *C, vez_Object *obj, int code)
{
    // Only a conversion to bool is supported: it is true while a stream is open.
    if (code != VT_BOOL)
        return VEZ_ENOTSUP;
    pushBool(C, streamOf(obj) != nullptr);
    return VEZ_SUCCESS;
}

// A method's start: names the frame, checks that 'this' (or the first
// argument) is a file and moves it out of the arguments. Null after a
// message.
vez_Object *enterMethod(vez_Context *C, const char *name)
{
    vez_SetFuncName(C, name);
    if (vez_RefuseUntrusted(C))
        return nullptr;
    // The value returned here is used only to shape the argument-error message.
    const int method = vez_UnlockThis(C);
    if (!vez_IsObjectWithInterface(C, 0, &vez_FileInterface)) {
        vez_ArgError(C, 0, method, "file", "");
        return nullptr;
    }
    // The object is read before vez_TakeThis removes it, because afterwards index 0 holds the
    // first real argument.
    vez_Object *obj = vez_GetObjectAt(C, 0);
    vez_TakeThis(C);
    return obj;
}

int notOpened(vez_Context *C, const char *what)
{
    // Returns vez_Msg's result, which methods return as is.
    return vez_Msg(C, VEZ_WARNING, "%s - file is not opened", what);
}

// Opens the object's stream anew: true when it is open.
bool openInto(vez_Context *C, vez_Object *obj, const char *path, int length, const char *mode)
{
    // The old stream is closed before the new open is tried, so a failed open leaves the object
    // closed, not holding its previous file.
    closeStream(obj);
    FILE *f = usablePath(C, path, length) ? std::fopen(path, mode) : nullptr;
    obj->data = f;
    recordErrno(C, f != nullptr);
    return f != nullptr;
}

// Shared by file.open and io_file.
const char kBadFlags[] = "argument 2 (flags) must be either FILE_READ or FILE_WRITE or both";

int file_open(vez_Context *C)
{
    vez_Object *obj = enterMethod(C, "file.open");
    const char *path = nullptr;
    int length = 0;
    int64_t flags = 0;
    if (!obj || !vez_LoadArgs(C, "mi", &path, &length, &flags))
        return 0;
    const char *mode = openMode(flags);
    // Bad flags are rejected before openInto runs, so any stream already open stays open.
    if (!mode)
        return vez_Msg(C, VEZ_WARNING, kBadFlags);
    pushBool(C, openInto(C, obj, path, length, mode));
    return 1;
}

int file_close(vez_Context *C)
{
    vez_Object *obj = enterMethod(C, "file.close");
    if (!obj || !vez_LoadArgs(C, "."))
        return 0;
    const bool wasOpen = streamOf(obj) != nullptr;
    closeStream(obj);
    // False when the file was already closed.
    pushBool(C, wasOpen);
    return 1;
}

int file_read(vez_Context *C)
{
    vez_Object *obj = enterMethod(C, "file.read");
    int64_t count = 0;
    if (!obj || !vez_LoadArgs(C, "i", &count))
        return 0;
    // The upper bound keeps the result's length within the int that vez_PushBytes takes.
    if (count < 0 || count > 2147483647)
        return vez_Msg(C, VEZ_WARNING, "attempted to read a negative or huge amount of bytes");
    FILE *f = streamOf(obj);
    if (!f)
        return notOpened(C, "file.read()");
    vez_MemBuf buf{};
    int64_t left = count;
    bool failed = false;
    while (left > 0) {
        // For example, count 2500 reads pieces of 1024, 1024 and 452 bytes. The buffer grows only
        // as far as bytes are asked for, so a huge count on a short file never allocates the full
        // count.
        const size_t piece = left > 1024 ? 1024 : static_cast<size_t>(left);
        vez_MemBufMakeRoom(&buf, C, piece);
        const size_t got = std::fread(buf.data + buf.size, 1, piece, f);
        buf.size += got;
        left -= static_cast<int64_t>(got);
        // A read of zero bytes ends the loop. Only the stream's error flag counts as failure; at
        // the end of the file the string is just shorter. A short but nonzero read goes round once
        // more and then reads zero.
        if (got == 0) {
            failed = std::ferror(f) != 0;
            break;
        }
    }
    C->lastError = failed ? errno : 0;
    // buf.data is null only when count is 0, so an empty string is pushed then.
    vez_PushBytes(C, buf.data ? buf.data : "", static_cast<int>(buf.size));
    vez_MemBufFree(&buf, C);
    return 1;
}

int file_write(vez_Context *C)
{
    vez_Object *obj = enterMethod(C, "file.write");
    const char *data = nullptr;
    int length = 0;
    if (!obj || !vez_LoadArgs(C, "m", &data, &length))
        return 0;
    FILE *f = streamOf(obj);
    if (!f)
        return notOpened(C, "file.write()");
    // True when fwrite accepts every byte. The bytes may still sit in the stream's buffer, so an
    // error can appear only at flush or close; lastError is not touched.
    pushBool(C, std::fwrite(data, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length));
    return 1;
}

int file_seek(vez_Context *C)
{
    vez_Object *obj = enterMethod(C, "file.seek");
    int64_t offset = 0, mode = 0;
    if (!obj || !vez_LoadArgs(C, "ii", &offset, &mode))
        return 0;
    if (mode < 0 || mode > 2)
        return vez_Msg(C, VEZ_WARNING, "'mode' not one of SEEK_(SET|CUR|END)");
    FILE *f = streamOf(obj);
    if (!f)
        return notOpened(C, "file.seek()");
    // Maps the script's 0, 1 and 2 to the C library's values, which need not be the same numbers.
    // For example, seek(-10, 2) moves to ten bytes before the end.
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    pushBool(C, fseeko(f, static_cast<off_t>(offset), whence[mode]) == 0);
    return 1;
}

int file_flush(vez_Context *C)
{
    vez_Object *obj = enterMethod(C, "file.flush");
    if (!obj || !vez_LoadArgs(C, "."))
        return 0;
    FILE *f = streamOf(obj);
    if (!f)
        return notOpened(C, "file.flush()");
    // Pushes whether fflush reported success.
    pushBool(C, std::fflush(f) == 0);
    return 1;
}

int file_setbuf(vez_Context *C)
{
    vez_Object *obj = enterMethod(C, "file.setbuf");
    int64_t size = 0;
    if (!obj || !vez_LoadArgs(C, "i", &size))
        return 0;
    FILE *f = streamOf(obj);
    if (!f)
        return notOpened(C, "file.setbuf()");
    // Size 0 makes the stream unbuffered; a positive size makes it fully buffered with a buffer
    // the library provides; a negative size gives false without reaching the cast. C permits
    // setvbuf only before any other operation on the stream.
    const bool ok = size >= 0 && std::setvbuf(f, nullptr, size == 0 ? _IONBF : _IOFBF, static_cast<size_t>(size)) == 0;
    pushBool(C, ok);
    return 1;
}

// A property's start: the open stream, or null after the warning.
FILE *propertyStream(vez_Context *C, vez_Object *obj, const char *name)
{
    vez_SetFuncName(C, name);
    if (vez_RefuseUntrusted(C))
        return nullptr;
    // A closed file gives the warning and no value. is_open does not come through here, so it
    // answers for a closed file too.
    FILE *f = streamOf(obj);
    if (!f)
        notOpened(C, name);
    return f;
}

int getIsOpen(vez_Context *C, vez_Object *obj)
{
    pushBool(C, streamOf(obj) != nullptr);
    return 1;
}

int getOffset(vez_Context *C, vez_Object *obj)
{
    FILE *f = propertyStream(C, obj, "file.offset");
    if (!f)
        return 0;
    const off_t at = ftello(f);
    recordErrno(C, at >= 0);
    // On failure the value is -1 and errno is recorded.
    pushInt(C, at >= 0 ? static_cast<int64_t>(at) : -1);
    return 1;
}

int getSize(vez_Context *C, vez_Object *obj)
{
    FILE *f = propertyStream(C, obj, "file.size");
    if (!f)
        return 0;
    // The position is saved and restored around the seek to the end, so reading size leaves the
    // offset where it was. fsetpos also clears the end-of-file flag, so eof reads false
    // afterwards.
    fpos_t saved;
    if (std::fgetpos(f, &saved) != 0) {
        recordErrno(C, false);
        return 0;
    }
    const off_t size = fseeko(f, 0, SEEK_END) == 0 ? ftello(f) : -1;
    const bool restored = std::fsetpos(f, &saved) == 0;
    // When the position cannot be restored, no size is given even if it was measured.
    if (size < 0 || !restored) {
        recordErrno(C, false);
        return 0;
    }
    C->lastError = 0;
    pushInt(C, static_cast<int64_t>(size));
    return 1;
}

int getError(vez_Context *C, vez_Object *obj)
{
    FILE *f = propertyStream(C, obj, "file.error");
    if (!f)
        return 0;
    pushBool(C, std::ferror(f) != 0);
    return 1;
}

int getEof(vez_Context *C, vez_Object *obj)
{
    FILE *f = propertyStream(C, obj, "file.eof");
    if (!f)
        return 0;
    // The end-of-file flag is set only after a read has run into the end, not merely by reaching
    // the last byte.
    pushBool(C, std::feof(f) != 0);
    return 1;
}

// The name's length is taken from sizeof without its terminator; for example, "size" gives 4. The
// entry is a read-only accessor.
#define VEZ_FILE_PROPERTY(name, fn)                                                              \
    {                                                                                            \
        name, sizeof(name) - 1, VEZ_MEMBER_ACCESSOR, VEZ_MEMBER_NOWRITE, {.getter = fn}, nullptr \
    }
#define VEZ_FILE_METHOD(name, fn)                                             \
    {                                                                         \
        name, sizeof(name) - 1, VEZ_MEMBER_METHOD, 0, {.method = fn}, nullptr \
    }

// The entry with a null name ends the table.
const vez_MemberDef kFileMembers[] = {
    VEZ_FILE_PROPERTY("is_open", getIsOpen),    VEZ_FILE_PROPERTY("offset", getOffset),
    VEZ_FILE_PROPERTY("size", getSize),         VEZ_FILE_PROPERTY("error", getError),
    VEZ_FILE_PROPERTY("eof", getEof),           VEZ_FILE_METHOD("open", file_open),
    VEZ_FILE_METHOD("close", file_close),       VEZ_FILE_METHOD("read", file_read),
    VEZ_FILE_METHOD("write", file_write),       VEZ_FILE_METHOD("seek", file_seek),
    VEZ_FILE_METHOD("flush", file_flush),       VEZ_FILE_METHOD("setbuf", file_setbuf),
    {nullptr, 0, 0, 0, {.offset = 0}, nullptr},
};

#undef VEZ_FILE_PROPERTY
#undef VEZ_FILE_METHOD

}  // namespace

// The interface fills only the destructor, conversion and member slots; every other slot is null.
const vez_ObjInterface vez_FileInterface = {
    "file",  fileDestruct, nullptr, nullptr, nullptr, fileConvert,
    nullptr, nullptr,      nullptr, nullptr, nullptr, kFileMembers,
};

int vez_iolib::io_file(vez_Context *C)
{
    vez_SetFuncName(C, "io_file");
    if (vez_RefuseUntrusted(C))
        return 0;
    const char *path = nullptr;
    int length = 0;
    int64_t flags = 0;
    // If any argument is given, the path and the flags are both required.
    const bool withPath = vez_StackSize(C) > 0;
    if (withPath && !vez_LoadArgs(C, "mi", &path, &length, &flags))
        return 0;
    const char *mode = withPath ? openMode(flags) : nullptr;
    // Bad flags give a warning and no object at all.
    if (withPath && !mode)
        return vez_Msg(C, VEZ_WARNING, kBadFlags);
    vez_Variable file;
    vez_Object *obj = vez_NewObject(C, &file, nullptr, &vez_FileInterface, 0);
    // The result of openInto is not checked. The object is returned even when the open fails,
    // closed and with lastError set, so scripts test is_open or its bool value.
    if (withPath)
        openInto(C, obj, path, length, mode);
    pushOwned(C, &file);
    return 1;
}
