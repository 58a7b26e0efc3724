// Building include candidates from the pattern list and testing them.
#include "vezudozu/lib/core/vez_include_search.h"

#include <cstring>

#include "vezudozu/api/vez_native.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/platform/vez_platform.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_trust.h"

using namespace vez_corelib;

namespace {

// The global VEZ_PATH in its string form, or the default list.
std::string patternList(vez_Context *C)
{
    // Records the stack top so that whatever vez_PushIncludePath pushed is popped again on every
    // path. The list starts as the default and is replaced only when the global converts to a
    // string.
    const int base = vez_AbsTop(C);
    std::string list = vez_DefaultIncludePath;
    if (vez_PushIncludePath(C)) {
        uint32_t size = 0;
        // The conversion runs through vez_Quietly, so a VEZ_PATH that cannot be turned into text
        // leaves the default list in place.
        if (const char *text = vez_Quietly(C, [&] { return vez_ItemToString(C, -1, &size); }))
            list.assign(text, size);
    }
    vez_PopToAbs(C, base);
    return list;
}

// A name taken as a path as it stands: "./x", ".\x" or a drive letter.
bool isExplicitPath(const char *name, size_t length)
{
    // Three bytes is the minimum, so "./" or "C:" alone is searched through the patterns, while
    // "./a" or "C:x" is taken as it stands.
    if (length < 3)
        return false;
    return (name[0] == '.' && (name[1] == '/' || name[1] == '\\')) || name[1] == ':';
}

// Whether the candidate exists for the file-system callback and may be used;
// *usePath gets the path to read it by.
bool usable(vez_Context *C, const std::string &candidate, std::string *usePath)
{
    // The file-system callback is asked first and any nonzero answer means the file is absent.
    // Only then does vez_ResolveIncludePath decide whether the candidate may be used and write the
    // path to read.
    vez_SharedState *S = C->shared;
    vez_FileRecord file{};
    file.path = candidate.c_str();
    if (S->fileSys(S->fileSysUser, C, VEZ_FS_EXISTS, &file) != 0)
        return false;
    return vez_ResolveIncludePath(C, candidate.c_str(), usePath);
}

}  // namespace

bool vez_CallerFileName(vez_Context *C, std::string *out)
{
    // lastFrame is the running native function, so its prev is the frame that called it.
    const vez_CallFrame *caller = C->lastFrame ? C->lastFrame->prev : nullptr;
    if (!caller || !caller->callee)
        return false;
    if (caller->callee->type != VT_FUNC) {
        *out = "[C code]";
        return true;
    }
    const vez_String *file = caller->callee->u.f->fileName;
    if (file && file->length)
        out->assign(vez_StringBytes(file), file->length);
    else
        *out = "<buffer>";
    return true;
}

std::string vez_DirectoryOf(const std::string &path, const char *none)
{
    // A separator at index 0 counts as none: "a/b/c.vez" gives "a/b", while "/x" and "c.vez" both
    // give `none`.
    const size_t at = path.find_last_of("/\\");
    if (at == std::string::npos || at == 0)
        return none;
    return path.substr(0, at);
}

bool vez_FindIncludeFile(vez_Context *C, const char *name, size_t length, std::string *found, std::string *patterns)
{
    *patterns = patternList(C);
    // A name with a NUL byte cannot be a path.
    if (std::memchr(name, 0, length))
        return false;
    const std::string requested(name, length);
    // An explicit path skips the pattern list entirely; it is found only if that exact path is
    // usable.
    if (isExplicitPath(name, length))
        return usable(C, requested, found);

    std::string callerFile, execPath;
    const bool haveCallerDir = vez_CallerFileName(C, &callerFile);
    // With "." as the fallback, a caller file with no folder (such as "<buffer>") makes '|' expand
    // to ".".
    const std::string callerDir = haveCallerDir ? vez_DirectoryOf(callerFile, ".") : std::string();
    const bool haveExecDir = vez_GetExecPath(&execPath);
    const std::string execDir = haveExecDir ? vez_DirectoryOf(execPath, "") : std::string();

    const std::string &list = *patterns;
    size_t start = 0;
    // Each pattern between ';' is expanded byte by byte; an empty pattern yields an empty
    // candidate. For example, list "?.vez;|/?.vez", name "m" and caller "s/a.vez" try "m.vez" and
    // then "s/m.vez".
    for (;;) {
        const size_t end = list.find(';', start);
        const size_t stop = end == std::string::npos ? list.size() : end;
        std::string candidate;
        bool available = true;
        for (size_t i = start; i < stop; ++i) {
            const char c = list[i];
            if (c == '?') {
                candidate += requested;
            } else if (c == '|') {
                // A pattern that uses '|' or '@' whose folder is unknown is skipped rather than
                // tried with an empty folder.
                available = available && haveCallerDir;
                candidate += callerDir;
            } else if (c == '@') {
                available = available && haveExecDir;
                candidate += execDir;
            } else {
                candidate += c;
            }
        }
        if (available && usable(C, candidate, found))
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

bool vez_IsIncluded(vez_Context *C, const char *key, size_t length)
{
    const vez_Variable includes = C->shared->includes;
    // When the include table is not an object nothing counts as included, so every include runs
    // again.
    if (includes.type != VT_OBJECT)
        return false;
    const uint32_t size = static_cast<uint32_t>(length);
    return vez_VarTableGetString(vez_GetTable(includes.u.o), key, size, vez_HashStringBytes(key, size)) != nullptr;
}

void vez_RecordInclude(vez_Context *C, const char *key, size_t length)
{
    const vez_Variable includes = C->shared->includes;
    // Without a table the record is dropped silently, matching vez_IsIncluded, which then keeps
    // answering false.
    if (includes.type != VT_OBJECT)
        return;
    vez_Variable k;
    vez_MakeString(C, &k, key, static_cast<uint32_t>(length));
    setQuiet(C, includes, k, vez_MakeBool(true));
    vez_ReleaseValue(C, &k);
}
