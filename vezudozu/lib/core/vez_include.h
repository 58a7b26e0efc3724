// Loading code from scripts: standard libraries by name, script files found
// through the include pattern list VEZ_PATH, and native modules; and the
// evaluation, symbol, message, error-number, process, dump and collector
// functions of the core library. All of them obey the engine's
// untrusted-code setting (vezudozu/vm/vez_trust.h).
#pragma once

#include <cstddef>

#include "vezudozu/runtime/vez_value.h"

// Outcome of vez_LoadLibraryByName.
enum class vez_LibraryLoad {
    Loaded,   // loaded now, or recorded in the include table before
    Unknown,  // no standard library has this name; nothing recorded
    Refused,  // io or os while the untrusted-code setting is on
};

// Loads a standard library by its exact name: "fmt", "io", "json", "math",
// "os", "re" or "string". Unless force is set, a library recorded in the
// include table (key ":" and at most 14 bytes of the name) is not loaded
// again. The caller's stack is left as it was.
vez_LibraryLoad vez_LoadLibraryByName(vez_Context *C, const char *name, size_t length, bool force);

// The include family: include, include_library, include_file,
// include_shared, import_cfunc, find_include_file, multiply_path_ext_lists.
void vez_LoadIncludeLibrary(vez_Context *C);
// eval, eval_file and compile_vez.
void vez_LoadEvalLibrary(vez_Context *C);
// Symbols, information and messages, error numbers, the process, dumps and
// the collector.
void vez_LoadSystemLibrary(vez_Context *C);

// The default pattern list (VEZ_PATH) and extension list of this platform.
extern const char vez_DefaultIncludeExtensions[];
