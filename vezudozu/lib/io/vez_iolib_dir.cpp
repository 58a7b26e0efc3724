// The `directory_iterator` object: walks the entries of a folder in the
// order the platform lists them ("." and ".." included), giving false as
// the key of those two and true for every other entry, and the entry's
// name as the value. Paths and names are used whole.
#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/lib/io/vez_iolib.h"
#include "vezudozu/vm/vez_trust.h"

using namespace vez_corelib;
using namespace vez_iolib;

namespace {

struct DirWalk {
    DIR *dir;
    const char *name;  // of the current entry (owned by dir), or null
};

DirWalk *walkOf(vez_Object *obj)
{
    return static_cast<DirWalk *>(obj->data);
}

int dirDestruct(vez_Context *, vez_Object *obj)
{
    DirWalk *w = walkOf(obj);
    if (w->dir)
        closedir(w->dir);
    w->dir = nullptr;
    w->name = nullptr;
    return 0;
}

int dirConvert(vez_Context *C, vez_Object *obj, int code)
{
    if (code != VEZ_CONVERT_ITERATOR)
        return VEZ_ENOTSUP;
    vez_PushObject(C, obj);
    return VEZ_SUCCESS;
}

int dirGetNext(vez_Context *C, vez_Object *obj, int mode)
{
    DirWalk *w = walkOf(obj);
    if (mode == VEZ_GETNEXT_ADVANCE) {
        const struct dirent *entry = w->dir ? readdir(w->dir) : nullptr;
        w->name = entry ? entry->d_name : nullptr;
        return w->name ? 1 : 0;
    }
    if (!w->name)
        return VEZ_EINVAL;
    if (mode & VEZ_GETNEXT_KEY)
        pushBool(C, std::strcmp(w->name, ".") != 0 && std::strcmp(w->name, "..") != 0);
    if (mode & VEZ_GETNEXT_VALUE)
        vez_PushCString(C, w->name);
    return VEZ_SUCCESS;
}

}  // namespace

const vez_ObjInterface vez_DirectoryIteratorInterface = {
    "directory_iterator", dirDestruct, nullptr, nullptr, nullptr, dirConvert, nullptr, nullptr,
    dirGetNext,           nullptr,     nullptr, nullptr,
};

int vez_iolib::io_dir(vez_Context *C)
{
    vez_SetFuncName(C, "io_dir");
    const char *path = nullptr;
    int length = 0;
    if (vez_RefuseUntrusted(C) || !vez_LoadArgs(C, "m", &path, &length))
        return 0;
    DIR *dir = nullptr;
    if (length == 0) {
        C->lastError = ENOENT;
    } else if (usablePath(C, path, length)) {
        dir = opendir(path);
        recordErrno(C, dir != nullptr);
    }
    if (!dir)
        return vez_Msg(C, VEZ_WARNING, "failed to open directory");
    vez_Variable iterator;
    vez_Object *obj = vez_NewObject(C, &iterator, nullptr, &vez_DirectoryIteratorInterface, sizeof(DirWalk));
    *walkOf(obj) = DirWalk{dir, nullptr};
    pushOwned(C, &iterator);
    return 1;
}
