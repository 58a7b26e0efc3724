// vezrun: runs one script file on an engine set up as the game sets one up
// and tells by its exit status how the run ended. With --untrusted the
// engine's untrusted-code setting is on, the include search may read only
// the current folder and the game's memory budget holds
// (SCRIPT_MEMORY_BUDGET), as for code that came from a game server; without
// it the engine has no budget. It prints nothing of its own: the script's
// output goes to standard output, the engine's messages (with their
// backtraces) to standard error, as the engine writes them.
//
// Exit status: 0 the script ran (warnings allowed), 1 an error message was
// reported while it ran, 2 it did not compile, 3 the file could not be read
// (missing, a native program file, too large), 64 wrong usage.
//
// Standard output that is not a terminal is written in blocks of
// OUTPUT_BUFFER_BYTES: a collection writes a line for every object it frees,
// and with the C library's block of a few kilobytes those lines cost a
// system call every hundred objects.
//
// Usage: vezrun [--untrusted] script
#include "engine/script/script_memory_budget.h"
#include "vezudozu/lib/fmt/vez_fmtlib.h"
#include "vezudozu/lib/json/vez_json.h"
#include "vezudozu/lib/math/vez_mathlib.h"
#include "vezudozu/lib/re/vez_relib.h"
#include "vezudozu/lib/string/vez_stringlib.h"
#include "vezudozu/vezudozu.h"

#include <cstdio>
#include <string_view>

#include <unistd.h>

namespace {

constexpr size_t OUTPUT_BUFFER_BYTES = size_t{64} << 10;

enum { RUN_OK = 0, RUN_ERROR = 1, RUN_COMPILE_ERROR = 2, RUN_NO_FILE = 3, RUN_USAGE = 64 };

struct Watch {
    vez_MsgFunc previous;
    void *previousUser;
    int worstLevel;
};

// Remembers the worst level, then lets the engine's own callback print
// (and abort, at error level) exactly as it always does.
void watchMessages(void *user, vez_Context *C, int level, const char *text)
{
    auto *watch = static_cast<Watch *>(user);
    if (level > watch->worstLevel)
        watch->worstLevel = level;
    watch->previous(watch->previousUser, C, level, text);
}

// The libraries the game loads after creating its engine, in its order
// (the core library, with its coroutine, metaobject and serialization
// functions, comes with the engine).
void loadGameLibraries(vez_Context *C)
{
    vez_LoadJsonFunctions(C);
    vez_LoadStringLibrary(C);
    vez_LoadFmtLibrary(C);
    vez_LoadReLibrary(C);
    vez_LoadMathLibrary(C);
}

} // namespace

int main(int argc, char **argv)
{
    const bool untrusted = argc == 3 && std::string_view(argv[1]) == "--untrusted";
    if (argc != 2 && !untrusted)
        return RUN_USAGE;
    const char *script = argv[argc - 1];
    if (!isatty(fileno(stdout)))
        std::setvbuf(stdout, nullptr, _IOFBF, OUTPUT_BUFFER_BYTES);
    vez_Context *C = vez_NewEngine();
    loadGameLibraries(C);
    if (untrusted) {
        vez_AllowIncludeFolder(C, ".");
        vez_SetUntrusted(C, true);
        vez_SetMemoryBudget(C, OrvikOnline::SCRIPT_MEMORY_BUDGET);
    }
    Watch watch{C->msgFunc, C->msgUser, 0};
    C->msgFunc = watchMessages;
    C->msgUser = &watch;

    const int r = vez_ExecScriptFile(C, script);
    int status = RUN_OK;
    if (r == VEZ_ECOMP)
        status = RUN_COMPILE_ERROR;
    else if (r < 0)
        status = RUN_NO_FILE;
    else if (watch.worstLevel >= VEZ_ERROR)
        status = RUN_ERROR;
    vez_DestroyContext(C);
    return status;
}
