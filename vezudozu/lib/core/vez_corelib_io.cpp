// Core functions that write to the engine's output callbacks, dump values
// and read standard input.
#include <cstdio>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/lib/core/vez_corelib_funcs.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/runtime/vez_string.h"

using namespace vez_corelib;

namespace {

// None writes the arguments back to back, AtEnd adds one break after all of them, and AfterEach
// adds a break after every argument.
enum class Newlines { None, AtEnd, AfterEach };

// When the stream's callback is unset, the bytes are dropped silently. Each stream passes its own
// user pointer.
void write(vez_Context *C, bool toError, const char *bytes, size_t length)
{
    vez_SharedState *S = C->shared;
    vez_OutputFunc out = toError ? S->errOutput : S->output;
    if (out)
        out(toError ? S->errOutputUser : S->outputUser, C, bytes, length);
}

// Returns 0 for every print function, so printing gives no result.
int printArgs(vez_Context *C, const char *name, bool toError, Newlines newlines)
{
    vez_SetFuncName(C, name);
    const int n = frameSize(C);
    for (int i = 0; i < n; ++i) {
        uint32_t size = 0;
        const char *bytes = vez_ItemToString(C, i, &size);
        // An item with no string form writes nothing, but AfterEach still writes its line break.
        if (bytes)
            write(C, toError, bytes, size);
        if (newlines == Newlines::AfterEach)
            write(C, toError, "\n", 1);
    }
    if (newlines == Newlines::AtEnd)
        write(C, toError, "\n", 1);
    return 0;
}

// Writes the dump text of the value at that depth and a line break.
void writeDump(vez_Context *C, vez_Variable value, int depth)
{
    vez_PushDumpText(C, &value, depth);
    // The dump is converted only when it is not already a string. The second test below guards
    // against a conversion that did not produce one.
    if (C->top[-1].type != VT_STRING)
        vez_ToStringInPlace(C, -1);
    const vez_Variable text = C->top[-1];
    if (text.type == VT_STRING)
        write(C, false, vez_StringBytes(text.u.s), text.u.s->length);
    write(C, false, "\n", 1);
    // Pops the dump text so the stack is as it was before.
    vez_Pop(C, 1);
}

} // namespace

int vez_core_print(vez_Context *C)
{
    return printArgs(C, "print", false, Newlines::None);
}
int vez_core_println(vez_Context *C)
{
    return printArgs(C, "println", false, Newlines::AtEnd);
}
int vez_core_printlns(vez_Context *C)
{
    return printArgs(C, "printlns", false, Newlines::AfterEach);
}
int vez_core_errprint(vez_Context *C)
{
    return printArgs(C, "errprint", true, Newlines::None);
}
int vez_core_errprintln(vez_Context *C)
{
    return printArgs(C, "errprintln", true, Newlines::AtEnd);
}
int vez_core_errprintlns(vez_Context *C)
{
    return printArgs(C, "errprintlns", true, Newlines::AfterEach);
}

int vez_core_printvar(vez_Context *C)
{
    vez_SetFuncName(C, "printvar");
    const int n = frameSize(C);
    for (int i = 0; i < n; ++i)
        writeDump(C, C->frameBase[i], 5);
    return 0;
}

int vez_core_printvar_ext(vez_Context *C)
{
    vez_SetFuncName(C, "printvar_ext");
    int64_t depth = 5;
    // The depth defaults to 5 when it is not given.
    if (!vez_LoadArgs(C, ">|i.", &depth))
        return 0;
    // Example: 5000000 clamps to 1000000 and -7 clamps to -1, so the value always fits an int.
    const int clamped = depth > 1000000 ? 1000000 : depth < -1 ? -1 : static_cast<int>(depth);
    writeDump(C, argOrNull(C, 0), clamped);
    return 0;
}

int vez_core_read_stdin(vez_Context *C)
{
    vez_SetFuncName(C, "read_stdin");
    int all = 0;
    if (!vez_LoadArgs(C, "|b", &all))
        return 0;
    vez_MemBuf buf = {nullptr, 0, 0};
    char piece[1024];
    // Each fgets call reads at most 1023 bytes. A longer line comes in several pieces, and only
    // the last piece ends with '\n'.
    while (std::fgets(piece, sizeof piece, stdin)) {
        size_t length = 0;
        // This is a strlen bounded to the buffer. An embedded NUL byte ends the piece early.
        while (length < sizeof piece - 1 && piece[length])
            ++length;
        vez_MemBufAppend(&buf, C, piece, length);
        // Without 'all', reading stops after the first complete line. Without this test, all of
        // standard input would be read.
        if (!all && length > 0 && piece[length - 1] == '\n') {
            buf.size--;  // one line, without its line break
            break;
        }
    }
    // vez_PushBytes takes an int length, so anything over INT32_MAX bytes is refused.
    if (buf.size > 2147483647u) {
        vez_MemBufFree(&buf, C);
        return vez_Msg(C, VEZ_WARNING, "read more bytes than allowed to store");
    }
    // With no input, data stays null and an empty string is pushed.
    vez_PushBytes(C, buf.data ? buf.data : "", static_cast<int>(buf.size));
    vez_MemBufFree(&buf, C);
    return 1;
}
