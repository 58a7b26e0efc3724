// The operating-system services the script engine needs beyond the C
// library: native script modules, the current directory, the executable's
// path and the table of error names. Built on POSIX and dlopen.
#pragma once

#include <cstddef>
#include <string>

#include "vezudozu/runtime/vez_value.h"

// Outcome of vez_LoadNativeProc.
enum class vez_NativeStatus : int {
    Found = 0,
    NotFound = -1,     // no such file, or a path that cannot be used
    NoProcedure = -2,  // the library loaded (and stays loaded) but lacks the procedure
    Unsupported = -3,  // no native modules on this platform
    BadFormat = -4,    // not a loadable module of this machine
    Failed = -5,       // any other load failure
};

// The entry procedure of a native module: 0 or more is success.
typedef int (*vez_ModuleMain)(vez_Context *C);

// Loads the shared library at the path as given (a bare file name is taken
// from the current folder, never from the system's library folders) and
// looks up the procedure. Libraries are never unloaded.
vez_NativeStatus vez_LoadNativeProc(const char *path, const char *procName, void **proc);

// Changes the process's current folder: true, or false with errno set.
bool vez_SetCurrentDir(const char *path);
// The process's current folder: true, or false with errno set.
bool vez_GetCurrentDir(std::string *out);
// The running executable's path (/proc/self/exe): true, or false with
// errno set.
bool vez_GetExecPath(std::string *out);

// Error names the scripts may ask for, with this platform's values.
struct vez_ErrnoName {
    const char *name;
    int value;
};
extern const vez_ErrnoName vez_ErrnoNames[38];
