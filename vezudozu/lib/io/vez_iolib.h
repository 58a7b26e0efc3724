// The script library "io": the current folder, the executable's path,
// renaming, existence tests, file information, folder creation and removal,
// deleting, whole-file reading and writing, `file` objects (read, write,
// seek) and `directory_iterator` objects. Scripts reach it through
// include("io") or include_library("io"); under the untrusted-code setting
// it is not loaded and every function and method refuses to run.
//
// Functions that call the operating system record the outcome in the
// context's last error number (0 on success, the platform's errno on
// failure), which the script function errno reads. Paths are byte strings;
// a path holding a NUL byte names no file (ENOENT).
#pragma once

#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/runtime/vez_value.h"

extern const vez_ObjInterface vez_FileInterface;
extern const vez_ObjInterface vez_DirectoryIteratorInterface;

// Sets the eight constants, then the 14 functions as globals and symbols.
void vez_LoadIOLibrary(vez_Context *C);

namespace vez_iolib {

// Records errno (or 0) as the context's last error number.
void recordErrno(vez_Context *C, bool ok);
// Whether an argument's bytes form a usable path (no NUL inside); records
// ENOENT when not.
bool usablePath(vez_Context *C, const char *path, int length);
// fopen's mode for FILE_READ and FILE_WRITE, or null when neither is set.
const char *openMode(int64_t flags);

int io_file(vez_Context *C);
int io_dir(vez_Context *C);

}  // namespace vez_iolib
