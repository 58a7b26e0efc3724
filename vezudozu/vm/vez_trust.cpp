// The untrusted-code setting and its folder list.
#include "vezudozu/vm/vez_trust.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_msg.h"

// Owned by the shared state: created when the first folder is allowed, deleted only by
// vez_FreeTrustedFolders.
struct vez_TrustedFolders {
    std::vector<std::string> folders;  // resolved, each ending in '/'
};

namespace {

// The path with links and dot segments resolved, or false.
bool resolve(const char *path, std::string *out)
{
    // realpath with a null buffer allocates the result with malloc, so it is released with
    // std::free.
    char *real = realpath(path, nullptr);
    if (!real)
        return false;
    out->assign(real);
    std::free(real);
    return true;
}

}  // namespace

void vez_SetUntrusted(vez_Context *C, bool untrusted)
{
    C->shared->untrusted = untrusted;
}

bool vez_IsUntrusted(const vez_Context *C)
{
    return C->shared->untrusted;
}

bool vez_AllowIncludeFolder(vez_Context *C, const char *folder)
{
    std::string real;
    struct stat st;
    if (!folder || !resolve(folder, &real) || stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // The trailing slash makes the prefix test below match whole folder names: allowing
    // /games/mods/ does not admit /games/mods2/a.vez.
    if (real.empty() || real.back() != '/')
        real += '/';
    vez_SharedState *S = C->shared;
    if (!S->trustedFolders)
        S->trustedFolders = new vez_TrustedFolders;
    // Duplicates are not checked; adding a folder twice only lengthens the scan.
    S->trustedFolders->folders.push_back(real);
    return true;
}

bool vez_ResolveIncludePath(vez_Context *C, const char *path, std::string *usePath)
{
    const vez_SharedState *S = C->shared;
    if (!S->untrusted) {
        usePath->assign(path);
        return true;
    }
    std::string real;
    struct stat st;
    // With no folder ever allowed, every include is refused.
    if (!S->trustedFolders || !resolve(path, &real) || stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    for (const std::string &folder : S->trustedFolders->folders) {
        // Prefix match of the resolved file path against each allowed folder.
        if (real.compare(0, folder.size(), folder) == 0) {
            *usePath = real;
            return true;
        }
    }
    return false;
}

bool vez_RefuseUntrusted(vez_Context *C)
{
    if (!C->shared->untrusted)
        return false;
    vez_Msg(C, VEZ_WARNING, "not available to untrusted code");
    return true;
}

void vez_FreeTrustedFolders(vez_SharedState *S)
{
    // Deleting a null pointer does nothing, so teardown works when no folder was ever allowed.
    delete S->trustedFolders;
    S->trustedFolders = nullptr;
}
