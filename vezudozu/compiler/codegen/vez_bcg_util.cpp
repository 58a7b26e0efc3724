// Small pieces every generator file uses: token and node reading, error
// reporting, name lists, registers, instructions and jumps.
#include <cstdarg>
#include <cstdio>

#include "vezudozu/compiler/codegen/vez_bcg_internal.h"

// ---- nodes --------------------------------------------------------------

int vez_ChildCount(const vez_SyntaxNode *n)
{
    int count = 0;
    // A null node counts as having 0 children.
    for (const vez_SyntaxNode *c = n ? n->child : nullptr; c; c = c->next)
        ++count;
    return count;
}

const vez_SyntaxNode *vez_ChildAt(const vez_SyntaxNode *n, int index)
{
    const vez_SyntaxNode *c = n ? n->child : nullptr;
    // Returns null when the index is past the end or the node is null.
    while (c && index-- > 0)
        c = c->next;
    return c;
}

// ---- errors -------------------------------------------------------------

namespace {

int report(vez_Context *C, const vez_SyntaxNode *at, uint32_t flags, const char *format, va_list args)
{
    // Longer messages are cut by vsnprintf to fit the 512-byte buffer.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    C->flags |= flags;
    return vez_Msg(C, VEZ_ERROR, "[line %d] %s", vez_NodeLine(at), text);
}

} // namespace

void vez_FieldOutOfRange(vez_Context *C, const vez_SyntaxNode *n)
{
    // A register past the limit was reported already where it was taken.
    if (!vez_BcgFailed(C))
        vez_BcgFatal(C, n, "Expression too large for one instruction");
}

int vez_BcgError(vez_Context *C, const vez_SyntaxNode *at, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report(C, at, VEZ_CTX_COMPILE_ERROR, format, args);
    va_end(args);
    // Both error helpers return 0 so callers can fail with return vez_BcgError(...). Error keeps
    // compiling so more problems can be reported, while Fatal also sets STOP_AT_ONCE.
    return 0;
}

int vez_BcgFatal(vez_Context *C, const vez_SyntaxNode *at, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report(C, at, VEZ_CTX_COMPILE_ERROR | VEZ_CTX_STOP_AT_ONCE, format, args);
    va_end(args);
    return 0;
}

int vez_BcgInternal(vez_Context *C, const vez_SyntaxNode *at, int number, const char *file, int line)
{
    // Only the part after the last slash is printed.
    const char *base = std::strrchr(file, '/');
    C->flags |= VEZ_CTX_COMPILE_ERROR;
    vez_Msg(C, VEZ_INTERNAL, "[line %d] error VEZINT%d [%s:%d,v1.4.1]", vez_NodeLine(at), number,
            base ? base + 1 : file, line);
    return 0;
}

// ---- name lists ---------------------------------------------------------

int vez_FindName(const std::vector<vez_VarName> &list, const char *name, size_t length)
{
    // Linear search that needs an exact length and matching bytes; it returns the first matching
    // index, or -1.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].length == length && std::memcmp(list[i].name, name, length) == 0)
            return static_cast<int>(i);
    return -1;
}

int vez_AddName(std::vector<vez_VarName> &list, const char *name, size_t length, uint8_t numFor)
{
    // A name already in the list returns its existing index, so adding a name twice still yields
    // one slot.
    int i = vez_FindName(list, name, length);
    if (i >= 0)
        return i;
    list.push_back(vez_VarName{name, static_cast<uint16_t>(length), numFor});
    return static_cast<int>(list.size() - 1);
}

// ---- registers and code -------------------------------------------------

int vez_AllocRegisters(vez_Context *C, int n)
{
    vez_FuncState *F = vez_Bcg(C);
    const int first = F->nextReg;
    F->nextReg += n;
    // The limit is 256 registers. The message appears only once because STOP_AT_ONCE is set with
    // it, and the first register is still returned, so callers continue until they check for
    // failure.
    if (F->nextReg > 256 && !(C->flags & VEZ_CTX_STOP_AT_ONCE)) {
        C->flags |= VEZ_CTX_COMPILE_ERROR | VEZ_CTX_STOP_AT_ONCE;
        vez_Msg(C, VEZ_ERROR, "Max. register count exceeded");
    }
    return first;
}

void vez_ReleaseRegs(vez_Context *C, int saved)
{
    vez_FuncState *F = vez_Bcg(C);
    // Before rewinding, the highest nextReg seen so far is kept in highReg.
    if (F->nextReg > F->highReg)
        F->highReg = F->nextReg;
    F->nextReg = saved;
}

void vez_EmitInstr(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *node, uint32_t word)
{
    const int line = vez_NodeLine(node);
    // A negative line is stored as 0xFFFF; code and lines grow together, by 4 bytes and 2 bytes
    // per instruction.
    const uint16_t stored = static_cast<uint16_t>(line < 0 ? 0xFFFF : line);
    vez_MemBufAppend(&code->code, C, &word, sizeof word);
    vez_MemBufAppend(&code->lines, C, &stored, sizeof stored);
}

void vez_DropLastInstr(vez_FuncCode *code)
{
    // Both buffers shrink together so they stay in step; with no instruction, nothing is dropped.
    if (code->code.size >= 4) {
        code->code.size -= 4;
        code->lines.size -= 2;
    }
}

void vez_EmitSet(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int dst, int src)
{
    // A move from a register onto itself emits nothing.
    if (dst != src)
        vez_EmitABC(C, code, n, VEZ_OP_SET, dst, src, 0);
}

// ---- jumps --------------------------------------------------------------

uint32_t vez_EmitPlaceholder(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    // The placeholder's index is returned so vez_PatchJump can rewrite it once the target is
    // known.
    const uint32_t at = vez_CodeSize(code);
    vez_EmitInstr(C, code, n, VEZ_JUMP_PLACEHOLDER);
    return at;
}

bool vez_PatchJump(vez_FuncCode *code, uint32_t at, uint32_t op, uint32_t target, uint32_t c)
{
    // The distance counts from the instruction after the jump: a jump at 10 to target 4 gives -7,
    // and to target 11 gives 0. When out of range, the placeholder stays as it is and false is
    // returned.
    const int64_t distance = static_cast<int64_t>(target) - (static_cast<int64_t>(at) + 1);
    if (distance < -VEZ_MAX_JUMP || distance > VEZ_MAX_JUMP)
        return false;
    vez_CodeWords(code)[at] = vez_InstrJC(op, static_cast<int32_t>(distance), c);
    vez_NoteJumpTarget(code, target);
    return true;
}

uint32_t vez_JumpTargetHere(vez_FuncCode *code)
{
    const uint32_t here = vez_CodeSize(code);
    vez_NoteJumpTarget(code, here);
    return here;
}

bool vez_EmitJumpTo(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, uint32_t op,
                    uint32_t target, uint32_t c)
{
    const uint32_t at = vez_EmitPlaceholder(C, code, n);
    return vez_PatchJump(code, at, op, target, c);
}

int vez_PatchLoopJumps(vez_Context *C, vez_FuncCode *code, uint8_t kind)
{
    vez_FuncState *F = vez_Bcg(C);
    const uint32_t here = vez_CodeSize(code);
    int ok = 1;
    // Only jumps at the current loop depth and of the given kind are patched to here. i advances
    // only when an entry is kept, because erasing shifts the next entry into i.
    for (size_t i = 0; i < F->loopJumps.size();) {
        const vez_LoopJump &j = F->loopJumps[i];
        if (j.depth != F->loopDepth || j.kind != kind) {
            ++i;
            continue;
        }
        // After the first range failure, later matching jumps are still erased but are neither
        // patched nor reported.
        if (ok && !vez_PatchJump(code, j.offset, VEZ_OP_JUMP, here)) {
            C->flags |= VEZ_CTX_COMPILE_ERROR;
            vez_Msg(C, VEZ_ERROR, "[line %d] Max. jump limit exceeded @ break/continue; reduce size of loops",
                    j.line);
            ok = 0;
        }
        F->loopJumps.erase(F->loopJumps.begin() + static_cast<long>(i));
    }
    return ok;
}

// ---- deferred statements ------------------------------------------------

void vez_OpenBlock(vez_Context *C)
{
    vez_FuncState *F = vez_Bcg(C);
    // Saves the deferred count, so the statements this block defers sit above it.
    F->blocks.push_back(F->deferCount);
}

int vez_RunAndDropDeferred(vez_Context *C, vez_FuncCode *code, int from)
{
    vez_FuncState *F = vez_Bcg(C);
    int ok = 1;
    // Each statement is compiled with only the older ones pending, so a
    // deferred `return` or `break` does not run itself again.
    for (int i = F->deferCount - 1; i >= from && ok; --i) {
        // With 3 pending and from 1, statement 2 compiles with 2 pending, then statement 1 with 1
        // pending, and the count ends at 1.
        const vez_SyntaxNode *stmt = F->deferred[i];
        F->deferCount = i;
        ok = vez_CompileStatement(C, code, stmt);
    }
    // When a statement fails early, the loop stops with deferCount above from; this clamps it down
    // to from in that case as well.
    F->deferCount = from < F->deferCount ? from : F->deferCount;
    return ok;
}

int vez_CompileDeferredFrom(vez_Context *C, vez_FuncCode *code, int from)
{
    vez_FuncState *F = vez_Bcg(C);
    const int saved = F->deferCount;
    if (from >= saved)
        return 1;
    // Compiling them may push and pop deferred statements of their own over
    // these slots; put the pending ones back afterwards.
    std::vector<const vez_SyntaxNode *> pending(F->deferred + from, F->deferred + saved);
    const int ok = vez_RunAndDropDeferred(C, code, from);
    for (size_t i = 0; i < pending.size(); ++i)
        F->deferred[from + static_cast<int>(i)] = pending[i];
    // The count is restored too, so the statements remain pending for the block close or any other
    // exit that follows.
    F->deferCount = saved;
    return ok;
}

int vez_CloseBlock(vez_Context *C, vez_FuncCode *code)
{
    vez_FuncState *F = vez_Bcg(C);
    // Runs and drops only the statements deferred since the matching vez_OpenBlock.
    const int from = F->blocks.back();
    F->blocks.pop_back();
    return vez_RunAndDropDeferred(C, code, from);
}
