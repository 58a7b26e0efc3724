// The engine-wide setting for code that comes from outside: a game server's
// scripts, byte code and serialized values. The host switches it on before
// it runs such code. While it is on, every door from a script to the
// process, the shell or the file system is closed: native modules,
// include_file, eval_file, app_exit, app_abort and the io and os libraries
// report that they are not available and return nothing, and the include
// search finds script files only inside the folders the host allowed. With
// it off (the default) everything works as documented for each function.
#pragma once

#include <string>

#include "vezudozu/runtime/vez_value.h"

void vez_SetUntrusted(vez_Context *C, bool untrusted);
bool vez_IsUntrusted(const vez_Context *C);

// Adds a folder whose files (and those of every folder below it) the include
// search may use while the setting is on. False when it is not an existing
// folder.
bool vez_AllowIncludeFolder(vez_Context *C, const char *folder);

// For the include search: whether an existing file may be used, and the path
// to read it by. With the setting off, the path as given; with it on, only a
// regular file whose resolved path (links followed) lies inside an allowed
// folder, read by that resolved path so it cannot be swapped meanwhile.
bool vez_ResolveIncludePath(vez_Context *C, const char *path, std::string *usePath);

// With the setting on, reports "not available to untrusted code" (level 200,
// under the running function's name) and returns true: the caller returns
// nothing. With it off, returns false.
bool vez_RefuseUntrusted(vez_Context *C);

// Engine teardown: frees the folder list.
void vez_FreeTrustedFolders(vez_SharedState *S);
