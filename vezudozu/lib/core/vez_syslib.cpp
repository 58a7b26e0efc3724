// The core library's system functions: symbols, the current file and the
// executable, backtraces, messages and their level, error numbers, ending
// the process, dumps and the collector.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/lib/core/vez_include.h"
#include "vezudozu/lib/core/vez_include_search.h"
#include "vezudozu/platform/vez_platform.h"
#include "vezudozu/runtime/vez_gc.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_trust.h"

using namespace vez_corelib;

namespace {

// Pushes every byte of the std::string, embedded NULs included, as one script string.
void pushText(vez_Context *C, const std::string &text)
{
    vez_PushBytes(C, text.data(), static_cast<int>(text.size()));
}

// The information functions take no arguments.
bool noArguments(vez_Context *C, const char *name)
{
    // The frame is named first so that the warning names the function. Any argument at all, even
    // null, makes the caller return nothing.
    vez_SetFuncName(C, name);
    if (frameSize(C) == 0)
        return true;
    vez_Msg(C, VEZ_WARNING, "function expects 0 arguments");
    return false;
}

int sym_register(vez_Context *C)
{
    vez_SetFuncName(C, "sym_register");
    const char *name = nullptr;
    vez_Variable value;
    if (!vez_LoadArgs(C, "sv", &name, &value))
        return 0;
    // Returns no values, whether registration succeeds or not.
    vez_RegisterSymbol(C, "", name, &value);
    return 0;
}

int sym_get(vez_Context *C)
{
    vez_SetFuncName(C, "sym_get");
    vez_Variable key;
    if (!vez_LoadArgs(C, "v", &key))
        return 0;
    const vez_Variable symbols = C->shared->symbols;
    // A symbol table that is not an object behaves like a missing key and produces the warning.
    // The key may be any value, not only a string.
    const vez_VarTableEntry *e = symbols.type == VT_OBJECT ? vez_VarTableGet(vez_GetTable(symbols.u.o), key) : nullptr;
    if (!e)
        return vez_Msg(C, VEZ_WARNING, "symbol not found");
    vez_PushVariable(C, &e->value);
    return 1;
}

int sys_curfile(vez_Context *C)
{
    std::string file;
    // Called from native code the answer is "[C code]"; from a script without a file name it is
    // "<buffer>".
    if (!noArguments(C, "sys_curfile") || !vez_CallerFileName(C, &file))
        return 0;
    pushText(C, file);
    return 1;
}

int sys_curfiledir(vez_Context *C)
{
    std::string file;
    if (!noArguments(C, "sys_curfiledir") || !vez_CallerFileName(C, &file))
        return 0;
    // A file name with no folder, such as "main.vez" or "<buffer>", yields ".".
    pushText(C, vez_DirectoryOf(file, "."));
    return 1;
}

int sys_curprocfile(vez_Context *C)
{
    std::string path;
    if (!noArguments(C, "sys_curprocfile"))
        return 0;
    if (!vez_GetExecPath(&path)) {
        // Only this function sets lastError here: errno from the failed lookup, or 0 on success,
        // so that errno() can read it afterwards.
        C->lastError = errno;
        return 0;
    }
    C->lastError = 0;
    pushText(C, path);
    return 1;
}

int sys_curprocdir(vez_Context *C)
{
    std::string path;
    if (!noArguments(C, "sys_curprocdir") || !vez_GetExecPath(&path))
        return 0;
    // Unlike sys_curfiledir, a path with no separator yields "" here.
    pushText(C, vez_DirectoryOf(path, ""));
    return 1;
}

// One frame of the backtrace as {"func", "line", "file"}.
void pushFrameDict(vez_Context *C, const vez_CallFrame *f)
{
    // A frame without a callee is treated as null and takes the default branch.
    const uint32_t type = f->callee ? f->callee->type : VT_NULL;
    std::string func, file = "[C code]";
    vez_Variable line = vez_MakeNull();
    switch (type) {
    case VT_FUNC: {
        vez_Function *fn = f->callee->u.f;
        func = fn->name && fn->name->length ? vez_StringBytes(fn->name) : "<anonymous function>";
        file = fn->fileName && fn->fileName->length ? vez_StringBytes(fn->fileName) : "<buffer>";
        const uint32_t *code = vez_FuncInstrs(fn);
        // ip points past the instruction being run, so one is subtracted: ip = code + 5 gives
        // instruction 4. A frame with ip null or at the start of the code reports instruction 0.
        const uint32_t index = f->ip && f->ip > code ? static_cast<uint32_t>(f->ip - code - 1) : 0;
        line = vez_MakeInt(vez_FuncLineOf(fn, index));
        break;
    }
    case VT_CFUNC:
        func = f->nativeName ? f->nativeName : "[C function]";
        break;
    case VT_OBJECT: {
        const vez_ObjInterface *iface = f->callee->u.o->iface;
        func = iface && iface->name ? iface->name : "<object>";
        break;
    }
    case VT_DFUNC:
        func = f->nativeName ? f->nativeName : "[C function w/ data]";
        break;
    default:
        func = "<non-callable type>";
        file = "<buffer>";
        break;
    }
    // The three key/value pairs are the six items vez_CreateDict is given. If creation fails, null
    // is pushed in place of the dict.
    vez_PushCString(C, "func");
    pushText(C, func);
    vez_PushCString(C, "line");
    vez_PushVariable(C, &line);
    vez_PushCString(C, "file");
    pushText(C, file);
    vez_Variable dict;
    if (vez_CreateDict(C, &dict, 6))
        pushOwned(C, &dict);
    else
        pushNull(C);
}

int sys_backtrace(vez_Context *C)
{
    vez_SetFuncName(C, "sys_backtrace");
    int asText = 0;
    if (!vez_LoadArgs(C, "|b", &asText))
        return 0;
    // The text form is written into a growing memory buffer. When nothing was written, data stays
    // null and "" is pushed.
    if (asText) {
        vez_MemBuf text{};
        vez_MemBufWriter writer{C, &text};
        vez_WriteBacktrace(C, VEZ_BT_FRAMES, vez_AppendToMemBuf, &writer, 0, "");
        vez_PushBytes(C, text.data ? text.data : "", static_cast<int>(text.size));
        vez_MemBufFree(&text, C);
        return 1;
    }
    const int base = vez_AbsTop(C);
    // The walk stops before lastFrame, so sys_backtrace's own frame is not listed. The array is
    // built from everything pushed since `base`.
    for (const vez_CallFrame *f = C->firstFrame; f && f != C->lastFrame; f = f->next)
        pushFrameDict(C, f);
    vez_Variable array;
    if (!vez_CreateArray(C, &array, vez_AbsTop(C) - base))
        return 0;
    pushOwned(C, &array);
    return 1;
}

int emitAt(vez_Context *C, int level, const char *name)
{
    vez_SetFuncName(C, name);
    const char *text = nullptr;
    if (!vez_LoadArgs(C, "s", &text))
        return 0;
    // The name is cleared only after the argument check, so argument warnings name the function
    // but the emitted message does not. "%s" keeps any '%' in the script's text from being read as
    // a format.
    vez_SetFuncName(C, nullptr);
    return vez_Msg(C, level, "%s", text);
}

int sys_msg(vez_Context *C)
{
    vez_SetFuncName(C, "sys_msg");
    int64_t level = 0;
    const char *text = nullptr;
    if (!vez_LoadArgs(C, "is", &level, &text))
        return 0;
    vez_SetFuncName(C, nullptr);
    // Any integer is passed on as the level after narrowing to int, not only the INFO, WARNING and
    // ERROR levels.
    return vez_Msg(C, static_cast<int>(level), "%s", text);
}

int INFO(vez_Context *C)
{
    return emitAt(C, VEZ_INFO, "INFO");
}
int WARNING(vez_Context *C)
{
    return emitAt(C, VEZ_WARNING, "WARNING");
}
int ERROR(vez_Context *C)
{
    return emitAt(C, VEZ_ERROR, "ERROR");
}

int sys_replevel(vez_Context *C)
{
    vez_SetFuncName(C, "sys_replevel");
    // With no arguments it reads the threshold. With one it sets the threshold, truncated to 32
    // bits, and returns nothing.
    if (frameSize(C) == 0) {
        pushInt(C, C->minLevel);
        return 1;
    }
    int64_t level = 0;
    if (vez_LoadArgs(C, "i", &level))
        C->minLevel = static_cast<int32_t>(level);
    return 0;
}

int errno_(vez_Context *C)
{
    vez_SetFuncName(C, "errno");
    int asText = 0;
    if (!vez_LoadArgs(C, "|b", &asText))
        return 0;
    // Reads lastError as the functions of this library left it, for example sys_curprocfile.
    if (asText)
        vez_PushCString(C, std::strerror(C->lastError));
    else
        pushInt(C, C->lastError);
    return 1;
}

int errno_string(vez_Context *C)
{
    vez_SetFuncName(C, "errno_string");
    int64_t code = 0;
    if (!vez_LoadArgs(C, "i", &code))
        return 0;
    vez_PushCString(C, std::strerror(static_cast<int>(code)));
    return 1;
}

int errno_value(vez_Context *C)
{
    vez_SetFuncName(C, "errno_value");
    const char *name = nullptr;
    if (!vez_LoadArgs(C, "s", &name))
        return 0;
    // Linear search for an exact, case-sensitive name; an unknown name gives an error-level
    // message, not a warning.
    for (const vez_ErrnoName &e : vez_ErrnoNames) {
        if (std::strcmp(e.name, name) == 0) {
            pushInt(C, e.value);
            return 1;
        }
    }
    return vez_Msg(C, VEZ_ERROR, "this errno value is unsupported");
}

int app_abort(vez_Context *C)
{
    vez_SetFuncName(C, "app_abort");
    // Both process-ending calls are refused under the untrusted-code setting; otherwise neither
    // returns. std::abort skips atexit handlers, while std::exit runs them.
    if (vez_RefuseUntrusted(C))
        return 0;
    std::abort();
}

int app_exit(vez_Context *C)
{
    vez_SetFuncName(C, "app_exit");
    int64_t code = 0;
    if (!vez_LoadArgs(C, "|i", &code) || vez_RefuseUntrusted(C))
        return 0;
    // The exit code defaults to 0 and is truncated to int.
    std::exit(static_cast<int>(code));
}

int dumpvar(vez_Context *C)
{
    vez_SetFuncName(C, "dumpvar");
    const int n = frameSize(C);
    // Every argument adds its dump text at depth 5 and a newline, so 2n items are joined into one
    // string.
    if (n == 0)
        return 0;
    for (int i = 0; i < n; ++i) {
        const vez_Variable v = C->frameBase[i];
        vez_PushDumpText(C, &v, 5);
        vez_PushCString(C, "\n");
    }
    return concatOrReport(C, 2 * n);
}

int dumpvar_ext(vez_Context *C)
{
    vez_SetFuncName(C, "dumpvar_ext");
    int64_t depth = 5;
    if (!vez_LoadArgs(C, ">|i.", &depth))
        return 0;
    // The depth is clamped to [-1, 1000000] before narrowing, so 2^40 becomes 1000000 instead of
    // wrapping. A missing value is dumped as null.
    const int clamped = depth > 1000000 ? 1000000 : depth < -1 ? -1 : static_cast<int>(depth);
    const vez_Variable v = argOrNull(C, 0);
    vez_PushDumpText(C, &v, clamped);
    return 1;
}

int gc_collect(vez_Context *C)
{
    vez_SetFuncName(C, "gc_collect");
    vez_SharedState *S = C->shared;
    // The result is the drop in the object count across one collection.
    const int32_t before = S->objectCount;
    vez_CollectGarbage(S);
    pushInt(C, before - S->objectCount);
    return 1;
}

// gc_findparents: the parents found for one object.
struct ParentSearch {
    // `count` counts every reference to the target, including repeats and references with no
    // parent; `parents` holds each parent once.
    vez_Object *target;
    int64_t count = 0;
    std::vector<vez_Variable> parents;  // objects and live threads, distinct
};

// Called for each reference the marking pass follows; only references to the target matter.
// Duplicates are found by type and raw bits with a linear scan.
void observeEdge(vez_Context *, void *user, vez_Object *child, const vez_Variable *parent)
{
    auto *search = static_cast<ParentSearch *>(user);
    if (child != search->target)
        return;
    search->count++;
    // A reference from outside every context has no parent to name.
    if (parent->type == VT_THREAD && !parent->u.t)
        return;
    for (const vez_Variable &known : search->parents)
        if (known.type == parent->type && known.u.bits == parent->u.bits)
            return;
    search->parents.push_back(*parent);
}

int gc_findparents(vez_Context *C)
{
    vez_SetFuncName(C, "gc_findparents");
    vez_Object *target = nullptr;
    if (!vez_LoadArgs(C, "*", &target))
        return 0;
    vez_SharedState *S = C->shared;
    ParentSearch search;
    search.target = target;
    // One marking pass with the observer set, then every colour restored.
    std::vector<std::pair<vez_Object *, uint8_t>> colours;
    for (vez_Object *o = S->objects; o; o = o->next)
        colours.emplace_back(o, o->colour);
    const uint8_t colour = S->gcColour;
    S->gcEdge = observeEdge;
    S->gcEdgeUser = &search;
    vez_CollectGarbage(S, 0);
    S->gcEdge = nullptr;
    S->gcEdgeUser = nullptr;
    S->gcColour = colour;
    for (const auto &[o, c] : colours)
        o->colour = c;

    const int base = vez_AbsTop(C);
    for (const vez_Variable &parent : search.parents)
        vez_PushVariable(C, &parent);
    vez_Variable array;
    if (!vez_CreateArray(C, &array, vez_AbsTop(C) - base))
        return 0;
    pushOwned(C, &array);
    // Two results: the array of distinct parents, then the reference count. For example, a dict
    // holding the target under two keys gives one parent and a count of 2.
    pushInt(C, search.count);
    return 2;
}

}  // namespace

void vez_LoadSystemLibrary(vez_Context *C)
{
    static const vez_FunctionDef functions[] = {
        {"sym_register", sym_register},
        {"sym_get", sym_get},
        {"sys_curfile", sys_curfile},
        {"sys_curfiledir", sys_curfiledir},
        {"sys_curprocfile", sys_curprocfile},
        {"sys_curprocdir", sys_curprocdir},
        {"sys_backtrace", sys_backtrace},
        {"sys_msg", sys_msg},
        {"INFO", INFO},
        {"WARNING", WARNING},
        {"ERROR", ERROR},
        {"app_abort", app_abort},
        {"app_exit", app_exit},
        {"sys_replevel", sys_replevel},
        {"errno", errno_},
        {"errno_string", errno_string},
        {"errno_value", errno_value},
        {"dumpvar", dumpvar},
        {"dumpvar_ext", dumpvar_ext},
        {"gc_collect", gc_collect},
        {"gc_findparents", gc_findparents},
    };
    // errno is published from errno_, because errno itself is a macro of <cerrno>.
    vez_PublishFunctions(C, functions, std::size(functions));
}
