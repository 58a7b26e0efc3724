// The include search and the include table, shared by the include family
// and the information functions.
#pragma once

#include <cstddef>
#include <string>

#include "vezudozu/runtime/vez_value.h"

// Runs the include search for the name: *found gets the first candidate that
// exists (and, under the untrusted-code setting, lies in an allowed folder;
// then it is the resolved path to read), *patterns the pattern list used.
// Quiet. False when no candidate exists.
bool vez_FindIncludeFile(vez_Context *C, const char *name, size_t length, std::string *found, std::string *patterns);

// Whether the include table holds the key; recording sets it to true.
bool vez_IsIncluded(vez_Context *C, const char *key, size_t length);
void vez_RecordInclude(vez_Context *C, const char *key, size_t length);

// The file name of the function that called the running native function:
// its file name, "<buffer>" when that is empty, "[C code]" for native
// callers. False when there is no calling frame.
bool vez_CallerFileName(vez_Context *C, std::string *out);
// The bytes before the last '/' or '\' that lies after the first byte;
// `none` when there is no such separator.
std::string vez_DirectoryOf(const std::string &path, const char *none);
