// The include family: standard libraries by name, script files found
// through the pattern list VEZ_PATH, and native modules.
//
// Pattern list: patterns separated by ';'; in a pattern '?' stands for the
// requested name, '|' for the folder of the calling script's file and '@'
// for the executable's folder. The include table `_INC` records what was
// included (libraries under ":" and their name, files under their path), so
// a second include of the same thing runs nothing unless forced.
//
// A plain include runs script files only; a file is loaded as a native
// module only when it is one (the script reader refused it as a native
// program), and never while the untrusted-code setting is on.
#include "vezudozu/lib/core/vez_include.h"

#include <cstring>
#include <iterator>
#include <string>

#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/lib/core/vez_include_search.h"
#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/io/vez_iolib.h"
#include "vezudozu/lib/json/vez_json.h"
#include "vezudozu/lib/math/vez_mathlib.h"
#include "vezudozu/lib/os/vez_oslib.h"
#include "vezudozu/lib/re/vez_relib.h"
#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/platform/vez_platform.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_trust.h"

using namespace vez_corelib;

const char vez_DefaultIncludeExtensions[] = "?;?.so;lib?.so;?.vzc;?.vez";

namespace {

struct StandardLibrary {
    const char *name;
    void (*load)(vez_Context *C);
    bool reachesSystem;  // closed to untrusted code
};

const StandardLibrary kLibraries[] = {
    {"fmt", vez_LoadFmtLibrary, false},       {"io", vez_LoadIOLibrary, true}, {"json", vez_LoadJsonFunctions, false},
    {"math", vez_LoadMathLibrary, false},     {"os", vez_LoadOSLibrary, true}, {"re", vez_LoadReLibrary, false},
    {"string", vez_LoadStringLibrary, false},
};

std::string libraryKey(const char *name, size_t length)
{
    return ":" + std::string(name, length < 14 ? length : 14);
}

// Runs a native module's entry procedure; its result, with the stack left
// as it was.
int callModuleMain(vez_Context *C, void *proc)
{
    const int base = vez_AbsTop(C);
    const int r = reinterpret_cast<vez_ModuleMain>(proc)(C);
    vez_PopToAbs(C, base);
    return r;
}

// The warnings of include_shared and import_cfunc for a failed load.
int reportLoadFailure(vez_Context *C, vez_NativeStatus status, const char *path, const char *procName)
{
    switch (status) {
    case vez_NativeStatus::NotFound:
        return vez_Msg(C, VEZ_WARNING, "file '%s' was not found", path);
    case vez_NativeStatus::NoProcedure:
        return vez_Msg(C, VEZ_WARNING, "procedure '%s' was not found", procName);
    case vez_NativeStatus::Unsupported:
        return vez_Msg(C, VEZ_WARNING, "feature is not supported on this platform");
    default:
        return vez_Msg(C, VEZ_WARNING, "unknown error occured");
    }
}

// Names the frame unless something named it already (include calls these
// functions' code under its own name).
void nameIfUnnamed(vez_Context *C, const char *name)
{
    if (C->lastFrame && !C->lastFrame->nativeName)
        vez_SetFuncName(C, name);
}

// Runs a script file and drops what it returned: the count of returned
// values or a negative status.
int runFileDroppingResults(vez_Context *C, const char *path)
{
    const int r = vez_ExecScriptFile(C, path);
    if (r > 0)
        vez_Pop(C, r);
    return r;
}

int include(vez_Context *C)
{
    vez_SetFuncName(C, "include");
    const char *name = nullptr;
    int nameLength = 0;
    int force = 0;
    if (!vez_LoadArgs(C, "m|b", &name, &nameLength, &force))
        return 0;
    // A copy: the name's item is replaced by the path found below.
    const std::string requested(name, static_cast<size_t>(nameLength));
    name = requested.c_str();
    const size_t length = requested.size();
    switch (vez_LoadLibraryByName(C, name, length, force != 0)) {
    case vez_LibraryLoad::Loaded:
        vez_RecordInclude(C, name, length);
        pushBool(C, true);
        return 1;
    case vez_LibraryLoad::Refused:
        return vez_Msg(C, VEZ_WARNING, "library '%.*s' is not available to untrusted code", nameLength, name);
    case vez_LibraryLoad::Unknown:
        break;
    }

    std::string path, patterns;
    if (!vez_FindIncludeFile(C, name, length, &path, &patterns) || path.empty())
        return vez_Msg(C, VEZ_WARNING, "could not find '%.*s' with include path '%.*s'", nameLength, name,
                       static_cast<int>(patterns.size()), patterns.data());
    // The path found is the include table's key from here on.
    vez_Variable found;
    vez_MakeString(C, &found, path.data(), static_cast<uint32_t>(path.size()));
    vez_ReplaceStackItem(C, 0, &found);
    vez_ReleaseValue(C, &found);

    if (force || !vez_IsIncluded(C, path.data(), path.size())) {
        // Messages raised while the file is read and compiled name it.
        const std::string frameName = path + " - include";
        vez_SetFuncName(C, frameName.c_str());
        const int r = runFileDroppingResults(C, path.c_str());
        vez_SetFuncName(C, "include");
        if (r == VEZ_ECOMP || r == VEZ_EINVAL) {
            pushBool(C, false);
            return 1;
        }
        if (r == VEZ_ENOTSUP) {
            // The file is a native program: load it as a module.
            if (vez_RefuseUntrusted(C))
                return 0;
            void *proc = nullptr;
            const vez_NativeStatus status = vez_LoadNativeProc(path.c_str(), "vezudozu_main", &proc);
            if (status != vez_NativeStatus::Found)
                return vez_Msg(C, VEZ_ERROR, "failed to load native module '%.*s'%s", nameLength, name,
                               status == vez_NativeStatus::NoProcedure
                                   ? " (library was loaded but 'vezudozu_main' function was not found)"
                                   : "");
            if (callModuleMain(C, proc) < 0) {
                vez_Msg(C, VEZ_WARNING, "could not load '%.*s'", nameLength, name);
                pushBool(C, false);
                return 1;
            }
        } else if (r != 0) {
            // A script that returned values, or one that could not be read.
            pushBool(C, false);
            return 1;
        }
    }
    vez_RecordInclude(C, path.data(), path.size());
    pushBool(C, true);
    return 1;
}

int include_library(vez_Context *C)
{
    nameIfUnnamed(C, "include_library");
    const char *name = nullptr;
    int force = 0;
    if (!vez_LoadArgs(C, "s|b", &name, &force))
        return 0;
    switch (vez_LoadLibraryByName(C, name, std::strlen(name), force != 0)) {
    case vez_LibraryLoad::Loaded:
        pushBool(C, true);
        return 1;
    case vez_LibraryLoad::Refused:
        return vez_Msg(C, VEZ_WARNING, "library '%s' is not available to untrusted code", name);
    case vez_LibraryLoad::Unknown:
        break;
    }
    return vez_Msg(C, VEZ_WARNING, "library not found");
}

// The start of include_file and include_shared: names the frame, loads the
// path and the force flag, closes the door to untrusted code and answers
// true at once for a path included before (unless forced).
enum class PathInclude {
    Failed,    // reported; the function returns nothing
    Included,  // true pushed
    Load,
};

PathInclude beginPathInclude(vez_Context *C, const char *name, std::string *path)
{
    nameIfUnnamed(C, name);
    const char *given = nullptr;
    int force = 0;
    if (!vez_LoadArgs(C, "s|b", &given, &force) || vez_RefuseUntrusted(C))
        return PathInclude::Failed;
    path->assign(given);
    if (!force && vez_IsIncluded(C, path->data(), path->size())) {
        pushBool(C, true);
        return PathInclude::Included;
    }
    return PathInclude::Load;
}

int include_file(vez_Context *C)
{
    std::string key;
    const PathInclude begun = beginPathInclude(C, "include_file", &key);
    if (begun != PathInclude::Load)
        return begun == PathInclude::Included ? 1 : 0;
    const int r = runFileDroppingResults(C, key.c_str());
    if (r == VEZ_ENOTFND)
        return vez_Msg(C, VEZ_WARNING, "file '%s' was not found", key.c_str());
    if (r == 0)
        vez_RecordInclude(C, key.data(), key.size());
    pushBool(C, r == 0);
    return 1;
}

int include_shared(vez_Context *C)
{
    std::string key;
    const PathInclude begun = beginPathInclude(C, "include_shared", &key);
    if (begun != PathInclude::Load)
        return begun == PathInclude::Included ? 1 : 0;
    void *proc = nullptr;
    const vez_NativeStatus status = vez_LoadNativeProc(key.c_str(), "vezudozu_main", &proc);
    if (status != vez_NativeStatus::Found)
        return reportLoadFailure(C, status, key.c_str(), "vezudozu_main");
    if (callModuleMain(C, proc) != 0)
        return vez_Msg(C, VEZ_WARNING, "module failed to initialize");
    vez_RecordInclude(C, key.data(), key.size());
    pushBool(C, true);
    return 1;
}

int import_cfunc(vez_Context *C)
{
    vez_SetFuncName(C, "import_cfunc");
    const char *path = nullptr;
    const char *procName = nullptr;
    if (!vez_LoadArgs(C, "ss", &path, &procName) || vez_RefuseUntrusted(C))
        return 0;
    void *proc = nullptr;
    const vez_NativeStatus status = vez_LoadNativeProc(path, procName, &proc);
    if (status != vez_NativeStatus::Found)
        return reportLoadFailure(C, status, path, procName);
    const vez_Variable fn = vez_MakeCFunc(reinterpret_cast<vez_CFunc>(proc));
    vez_PushVariable(C, &fn);
    return 1;
}

int find_include_file(vez_Context *C)
{
    vez_SetFuncName(C, "find_include_file");
    const char *name = nullptr;
    int nameLength = 0;
    if (!vez_LoadArgs(C, "m", &name, &nameLength))
        return 0;
    std::string path, patterns;
    if (!vez_FindIncludeFile(C, name, static_cast<size_t>(nameLength), &path, &patterns))
        return 0;
    vez_PushBytes(C, path.data(), static_cast<int>(path.size()));
    return 1;
}

// The elements of a ';'-separated list, empty ones included.
template <typename Fn>
void forEachElement(const char *list, Fn fn)
{
    for (const char *at = list;; ++at) {
        const char *end = std::strchr(at, ';');
        const size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
        fn(at, length);
        if (!end)
            return;
        at = end;
    }
}

int multiply_path_ext_lists(vez_Context *C)
{
    vez_SetFuncName(C, "multiply_path_ext_lists");
    const char *paths = nullptr;
    const char *joiner = "/";
    const char *exts = vez_DefaultIncludeExtensions;
    if (!vez_LoadArgs(C, "s|ss", &paths, &joiner, &exts))
        return 0;
    // The texts live in the frame's items; copies keep them while strings
    // are pushed above them.
    const std::string pathList(paths), join(joiner), extList(exts);
    const int base = vez_AbsTop(C);
    bool tooLong = false;
    forEachElement(pathList.c_str(), [&](const char *path, size_t pathLength) {
        forEachElement(extList.c_str(), [&](const char *ext, size_t extLength) {
            if (tooLong)
                return;
            const size_t total = pathLength + join.size() + extLength;
            if (total > 2147483647u) {
                tooLong = true;
                return;
            }
            std::string item(path, pathLength);
            item += join;
            item.append(ext, extLength);
            vez_PushBytes(C, item.data(), static_cast<int>(item.size()));
        });
    });
    if (tooLong) {
        vez_PopToAbs(C, base);
        return vez_Msg(C, VEZ_WARNING, "generated path size is bigger than allowed to store");
    }
    vez_Variable array;
    if (!vez_CreateArray(C, &array, vez_AbsTop(C) - base))
        return 0;
    pushOwned(C, &array);
    return 1;
}

}  // namespace

vez_LibraryLoad vez_LoadLibraryByName(vez_Context *C, const char *name, size_t length, bool force)
{
    const StandardLibrary *library = nullptr;
    for (const StandardLibrary &candidate : kLibraries)
        if (std::strlen(candidate.name) == length && std::memcmp(candidate.name, name, length) == 0)
            library = &candidate;
    if (!library)
        return vez_LibraryLoad::Unknown;
    if (library->reachesSystem && vez_IsUntrusted(C))
        return vez_LibraryLoad::Refused;
    const std::string key = libraryKey(name, length);
    if (!force && vez_IsIncluded(C, key.data(), key.size()))
        return vez_LibraryLoad::Loaded;
    const int base = vez_AbsTop(C);
    library->load(C);
    vez_PopToAbs(C, base);
    vez_RecordInclude(C, key.data(), key.size());
    return vez_LibraryLoad::Loaded;
}

void vez_LoadIncludeLibrary(vez_Context *C)
{
    static const vez_FunctionDef functions[] = {
        {"include_library", include_library},
        {"include_file", include_file},
        {"include_shared", include_shared},
        {"import_cfunc", import_cfunc},
        {"find_include_file", find_include_file},
        {"include", include},
        {"multiply_path_ext_lists", multiply_path_ext_lists},
    };
    vez_PublishFunctions(C, functions, std::size(functions));
}
