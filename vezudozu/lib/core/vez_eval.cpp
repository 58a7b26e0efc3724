// Evaluating text and files from scripts, and compiling text to byte code.
#include <iterator>

#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/lib/core/vez_include.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_trust.h"

using namespace vez_corelib;

namespace {

// Compiles or loads the text, then calls it with no arguments. The result of vez_XFCall is
// returned as eval's own result count.
int eval(vez_Context *C)
{
    vez_SetFuncName(C, "eval");
    const char *source = nullptr;
    int length = 0;
    if (!vez_LoadArgs(C, "m", &source, &length))
        return 0;
    if (vez_CompileOrLoad(C, source, static_cast<uint64_t>(length)) != VEZ_SUCCESS)
        return 0;
    return vez_XFCall(C, 0, 0);
}

int eval_file(vez_Context *C)
{
    vez_SetFuncName(C, "eval_file");
    const char *path = nullptr;
    // The trust check comes before any file access, and a refusal returns no result.
    if (!vez_LoadArgs(C, "s", &path) || vez_RefuseUntrusted(C))
        return 0;
    const int r = vez_ExecScriptFile(C, path);
    if (r == VEZ_ENOTFND)
        return vez_Msg(C, VEZ_WARNING, "file not found");
    // A missing file warns. Every other non-positive code gives no result.
    return r > 0 ? r : 0;
}

// While compile_vez compiles: each message becomes a dict {"type", "msg"}
// appended to the array, nothing is printed.
struct MessageCollector {
    vez_Variable array;
};

// The dict is built from four pushed items (two key/value pairs). If it cannot be made, the
// message is lost.
void collectMessage(void *user, vez_Context *C, int level, const char *text)
{
    auto *collector = static_cast<MessageCollector *>(user);
    vez_PushCString(C, "type");
    pushInt(C, level);
    vez_PushCString(C, "msg");
    vez_PushCString(C, text);
    vez_Variable entry;
    if (!vez_CreateDict(C, &entry, 4))
        return;
    pushOwned(C, &entry);
    vez_ArrayPush(C, &collector->array, 1);
}

int compile_vez(vez_Context *C)
{
    vez_SetFuncName(C, "compile_vez");
    const char *source = nullptr;
    int length = 0;
    if (!vez_LoadArgs(C, "m", &source, &length))
        return 0;
    MessageCollector collector;
    if (!vez_CreateArray(C, &collector.array, 0))
        return 0;
    // The stack holds the array while the compiler runs.
    vez_PushVariable(C, &collector.array);

    // The previous handler is saved and restored after compiling, so later messages reach it
    // again.
    const vez_MsgFunc savedFunc = C->msgFunc;
    void *const savedUser = C->msgUser;
    C->msgFunc = collectMessage;
    C->msgUser = &collector;
    vez_SetFuncName(C, nullptr);
    char *bytes = nullptr;
    uint64_t size = 0;
    const int r = vez_CompileToByteCode(C, source, static_cast<uint64_t>(length), &bytes, &size);
    // Restores the name after compiling, so the size warning below names compile_vez.
    vez_SetFuncName(C, "compile_vez");
    C->msgFunc = savedFunc;
    C->msgUser = savedUser;

    // Byte code larger than INT32_MAX cannot be pushed, so a warning is given and null is pushed
    // in its place.
    if (r == VEZ_SUCCESS && size > 2147483647u)
        vez_Msg(C, VEZ_WARNING, "size of compiled code is bigger than allowed to store");
    if (r == VEZ_SUCCESS && size <= 2147483647u)
        vez_PushBytes(C, bytes, static_cast<int>(size));
    else
        pushNull(C);
    // The compiled bytes are freed on every path; the pushed string holds its own copy.
    vez_Free(C, bytes);
    pushOwned(C, &collector.array);
    // Two results are returned: the byte code or null, then the array of messages.
    return 2;
}

}  // namespace

void vez_LoadEvalLibrary(vez_Context *C)
{
    // Each name is published both as a global and as a symbol, through vez_PublishFunctions.
    static const vez_FunctionDef functions[] = {
        {"eval", eval},
        {"eval_file", eval_file},
        {"compile_vez", compile_vez},
    };
    vez_PublishFunctions(C, functions, std::size(functions));
}
