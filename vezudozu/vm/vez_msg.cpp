// Messages, formatted output and backtraces.
#include "vezudozu/vm/vez_msg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/runtime/vez_string.h"

namespace {

// Formats into `local` when it fits, else into a heap block (*heap, freed
// by the caller). Returns the text or null when formatting failed.
char *formatText(char *local, size_t localSize, char **heap, int *length, const char *format, va_list args)
{
    *heap = nullptr;
    // The argument list is copied for each vsnprintf pass, because a va_list used by one call
    // cannot be reused; `args` itself is left for the caller to end.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(local, localSize, format, copy);
    va_end(copy);
    if (n < 0)
        return nullptr;
    *length = n;
    // `n` is the full length without the terminator, so 300 characters with a 256-byte buffer fail
    // this test and get a 301-byte heap block.
    if (static_cast<size_t>(n) < localSize)
        return local;
    *heap = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
    if (!*heap)
        vez_OutOfMemory(static_cast<size_t>(n) + 1);
    // The second pass uses a fresh copy and writes the whole text into the exactly sized block.
    va_copy(copy, args);
    std::vsnprintf(*heap, static_cast<size_t>(n) + 1, format, copy);
    va_end(copy);
    return *heap;
}

// Formats, then hands the text and its length to `out`; a null `out` still counts as success and
// returns 1. `heap` is null when the text fit locally, so the free is then a no-op.
int writeVia(vez_Context *C, vez_OutputFunc out, void *user, const char *format, va_list args)
{
    char local[256];
    char *heap;
    int length = 0;
    char *text = formatText(local, sizeof local, &heap, &length, format, args);
    if (!text)
        return 0;
    if (out)
        out(user, C, text, static_cast<size_t>(length));
    std::free(heap);
    return 1;
}

// An empty string counts as missing, so a zero-length name or file shows the fallback.
const char *stringOr(const vez_String *s, const char *fallback)
{
    return s && s->length ? vez_StringBytes(s) : fallback;
}

void writeFrame(const vez_CallFrame *f, vez_WriterFunc writer, void *data)
{
    const vez_Variable *callee = f->callee;
    const uint32_t type = callee ? callee->type : VT_NULL;
    switch (type) {
    case VT_FUNC: {
        vez_Function *fn = callee->u.f;
        const uint32_t *code = vez_FuncInstrs(fn);
        // `ip` points past the instruction being run, so the index is one back: ip = code + 5
        // gives index 4. A null ip, or one at the start, gives 0.
        uint32_t index = f->ip && f->ip > code ? static_cast<uint32_t>(f->ip - code - 1) : 0;
        int line = vez_FuncLineOf(fn, index);
        const char *name = stringOr(fn->name, "<anonymous function>");
        const char *file = stringOr(fn->fileName, "<buffer>");
        // A line of 0 means none is known, and the line part is left out.
        if (line)
            writer(data, "- \"%s\" in %s, line %d\n", name, file, line);
        else
            writer(data, "- \"%s\" in %s\n", name, file);
        break;
    }
    case VT_CFUNC:
        writer(data, "- \"%s\" in %s\n", f->nativeName ? f->nativeName : "[C function]", "[C code]");
        break;
    case VT_OBJECT: {
        const vez_ObjInterface *iface = callee->u.o->iface;
        writer(data, "- \"%s\" in %s\n", iface && iface->name ? iface->name : "<object>", "[C code]");
        break;
    }
    case VT_DFUNC:
        writer(data, "- \"%s\" in %s\n", f->nativeName ? f->nativeName : "[C function w/ data]", "[C code]");
        break;
    default:
        writer(data, "- \"%s\" in %s\n", "<non-callable type>", "<buffer>");
        break;
    }
}

} // namespace

const char *vez_LevelName(int level)
{
    static const char *const names[3] = {"Info", "Warning", "Error"};
    // Levels map by hundreds: 250 gives 2 - 1 = 1, "Warning". Anything below 200 gives "Info", and
    // 300 and up (330 and 360 too) gives "Error".
    int index = level / 100 - 1;
    if (index < 0)
        index = 0;
    if (index > 2)
        index = 2;
    return names[index];
}

int vez_MsgV(vez_Context *C, int level, const char *format, va_list args)
{
    // The filters run in order: minimum level, then quiet mode below `quietLevel`, then the last
    // frame's suppression count.
    if (level < C->minLevel)
        return 0;
    if ((C->flags & VEZ_CTX_QUIET) && level < C->quietLevel)
        return 0;
    if (C->lastFrame && C->lastFrame->msgSuppress > 0)
        return 0;

    char local[128];
    char *heap;
    int length = 0;
    char *text = formatText(local, sizeof local, &heap, &length, format, args);
    // When formatting fails, a fixed error-level text goes to the callback instead of the message.
    if (!text) {
        if (C->msgFunc)
            C->msgFunc(C->msgUser, C, VEZ_ERROR, "vez_Msg ERROR: failed to print the message");
        return 0;
    }
    const char *nativeName = C->lastFrame ? C->lastFrame->nativeName : nullptr;
    char *prefixed = nullptr;
    // A running native function's name goes in front as "name(): text". The 4 is the length of
    // "(): " and the 1 the terminator, which the last copy takes from `text` by copying length +
    // 1.
    if (nativeName) {
        size_t nameLength = std::strlen(nativeName);
        prefixed = static_cast<char *>(std::malloc(nameLength + 4 + static_cast<size_t>(length) + 1));
        if (!prefixed)
            vez_OutOfMemory(nameLength + 5 + static_cast<size_t>(length));
        std::memcpy(prefixed, nativeName, nameLength);
        std::memcpy(prefixed + nameLength, "(): ", 4);
        std::memcpy(prefixed + nameLength + 4, text, static_cast<size_t>(length) + 1);
    }
    // The text handed to the callback lives only for the call, since both blocks are freed right
    // after.
    if (C->msgFunc)
        C->msgFunc(C->msgUser, C, level, prefixed ? prefixed : text);
    std::free(prefixed);
    std::free(heap);
    return 0;
}

int vez_Msg(vez_Context *C, int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vez_MsgV(C, level, format, args);
    va_end(args);
    return 0;
}

void vez_SetFuncName(vez_Context *C, const char *name)
{
    if (C->lastFrame)
        C->lastFrame->nativeName = name;
}

int vez_Writef(vez_Context *C, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int r = writeVia(C, C->shared->output, C->shared->outputUser, format, args);
    va_end(args);
    return r;
}

int vez_ErrWritef(vez_Context *C, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int r = writeVia(C, C->shared->errOutput, C->shared->errOutputUser, format, args);
    va_end(args);
    return r;
}

// Same as vez_ErrWritef, but the context comes as `void *` so the function fits vez_WriterFunc.
int vez_ErrWriter(void *context, const char *format, ...)
{
    auto *C = static_cast<vez_Context *>(context);
    va_list args;
    va_start(args, format);
    int r = writeVia(C, C->shared->errOutput, C->shared->errOutputUser, format, args);
    va_end(args);
    return r;
}

int vez_AppendToMemBuf(void *writer, const char *format, ...)
{
    auto *w = static_cast<vez_MemBufWriter *>(writer);
    char local[256];
    char *heap;
    int length = 0;
    va_list args;
    va_start(args, format);
    char *text = formatText(local, sizeof local, &heap, &length, format, args);
    va_end(args);
    if (!text)
        return 0;
    // The length is passed so the terminator is not appended.
    vez_MemBufAppend(w->buf, w->C, text, static_cast<uint64_t>(length));
    std::free(heap);
    return 1;
}

void vez_WriteBacktrace(vez_Context *C, int what, vez_WriterFunc writer, void *writerData, int level,
                        const char *text)
{
    if (what & VEZ_BT_FRAMES) {
        // Frames are written from the outermost along `next` to the innermost.
        for (const vez_CallFrame *f = C->firstFrame; f; f = f->next) {
            // The message prefix already names a native innermost frame.
            if (f == C->lastFrame && !f->ip)
                break;
            writeFrame(f, writer, writerData);
        }
    }
    // The message line reads like "Warning: text", with the level name from vez_LevelName.
    if (what & VEZ_BT_MESSAGE)
        writer(writerData, "%s: %s\n", vez_LevelName(level), text);
}

void vez_PrintMsgFunc(void *, vez_Context *C, int level, const char *text)
{
    vez_WriteBacktrace(C, VEZ_BT_FRAMES | VEZ_BT_MESSAGE, vez_ErrWriter, C, level, text);
}

void vez_DefaultMsgFunc(void *userData, vez_Context *C, int level, const char *text)
{
    vez_PrintMsgFunc(userData, C, level, text);
    // Error, API error and internal levels (all 300 or more) abort; info and warning only print.
    if (level >= VEZ_ERROR)
        vez_AbortContext(C);
}

int vez_AbortContext(vez_Context *C)
{
    // A native innermost frame has no ip to move, so aborting starts at its caller.
    vez_CallFrame *f = C->lastFrame;
    if (f && !f->ip)
        f = f->prev;
    int aborted = 0;
    // Each script frame jumps to its function's final `return`, so the calls
    // unwind at their next step down to the nearest native caller.
    for (; f && f->ip; f = f->prev) {
        // The walk stops at the first frame that is not a script function, and at an empty
        // function, which has no last instruction to jump to.
        if (!f->callee || f->callee->type != VT_FUNC)
            break;
        vez_Function *fn = f->callee->u.f;
        uint32_t n = vez_FuncInstrCount(fn);
        if (n == 0)
            break;
        f->flags |= VEZ_FRAME_ABORTED;
        // The flag marks the frame, and `ip` is set to the function's last instruction, which the
        // comment above takes to be its final `return`.
        f->ip = vez_FuncInstrs(fn) + (n - 1);
        aborted = 1;
    }
    return aborted;
}
