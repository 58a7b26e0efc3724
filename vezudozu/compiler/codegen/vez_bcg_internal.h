// Shared helpers of the code generator's files: reading tokens and nodes,
// reporting errors, name lists, constants, registers, jumps and deferred
// statements. Not part of the engine's public interface.
#pragma once

#include <cstring>

#include "vezudozu/compiler/codegen/vez_bcg.h"
#include "vezudozu/compiler/vez_syntax.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/bytecode/vez_opcodes.h"

// ---- tokens -------------------------------------------------------------

inline const uint8_t *vez_BcgTok(const vez_SyntaxNode *n)
{
    return n ? reinterpret_cast<const uint8_t *>(n->token) : nullptr;
}
// Thin views over the token accessors of vez_token.h.
inline const char *vez_TokChars(const uint8_t *t) { return reinterpret_cast<const char *>(t); }
inline int vez_TokKind(const uint8_t *t) { return t ? t[0] : 0; }
// Line of a token, -1 for none or the end-of-code token.
inline int vez_TokLine(const uint8_t *t) { return vez_TokenLine(vez_TokChars(t)); }
// Name or keyword bytes ('N', 'K').
inline const char *vez_TokName(const uint8_t *t) { return vez_TokenNameBytes(vez_TokChars(t)); }
inline uint16_t vez_TokNameLen(const uint8_t *t) { return vez_TokenNameLength(vez_TokChars(t)); }
inline int64_t vez_TokInt(const uint8_t *t) { return vez_TokenInt(vez_TokChars(t)); }      // 'I', 'P'
inline double vez_TokReal(const uint8_t *t) { return vez_TokenReal(vez_TokChars(t)); }     // 'R'
inline int32_t vez_TokStrLen(const uint8_t *t) { return vez_TokenStringLength(vez_TokChars(t)); }
inline const char *vez_TokStr(const uint8_t *t) { return vez_TokenStringBytes(vez_TokChars(t)); }
// The token after this one (not to be called on the end token).
inline const uint8_t *vez_TokNext(const uint8_t *t)
{
    return reinterpret_cast<const uint8_t *>(vez_NextToken(vez_TokChars(t)));
}
// The token is an identifier or keyword with this text.
inline bool vez_TokIs(const uint8_t *t, const char *text)
{
    return t && (vez_TokenIs(vez_TokChars(t), 'N', text) || vez_TokenIs(vez_TokChars(t), 'K', text));
}

inline int vez_NodeLine(const vez_SyntaxNode *n) { return vez_TokLine(vez_BcgTok(n)); }
inline int vez_NodeOp(const vez_SyntaxNode *n) { return vez_TokKind(vez_BcgTok(n)); }
int vez_ChildCount(const vez_SyntaxNode *n);
const vez_SyntaxNode *vez_ChildAt(const vez_SyntaxNode *n, int index);

// ---- errors -------------------------------------------------------------

// "[line %d] " + text at level 300; sets the compile-error flag; 0.
int vez_BcgError(vez_Context *C, const vez_SyntaxNode *at, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// The same with the stop-at-once flag too.
int vez_BcgFatal(vez_Context *C, const vez_SyntaxNode *at, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// Internal consistency failure, level 360: script line, check number and
// where in the generator it was found.
int vez_BcgInternal(vez_Context *C, const vez_SyntaxNode *at, int number, const char *file, int line);
#define VEZ_BCG_INTERNAL(C, node, number) vez_BcgInternal((C), (node), (number), __FILE__, __LINE__)

inline bool vez_BcgFailed(const vez_Context *C)
{
    return (C->flags & (VEZ_CTX_COMPILE_ERROR | VEZ_CTX_STOP_AT_ONCE)) != 0;
}

// ---- name lists ---------------------------------------------------------

// Index of the name in the list, or -1.
int vez_FindName(const std::vector<vez_VarName> &list, const char *name, size_t length);
inline int vez_FindName(const std::vector<vez_VarName> &list, const uint8_t *tok)
{
    return vez_FindName(list, vez_TokName(tok), vez_TokNameLen(tok));
}
// Adds the name when it is not there; its index.
int vez_AddName(std::vector<vez_VarName> &list, const char *name, size_t length, uint8_t numFor = 0);

// ---- registers and code -------------------------------------------------

inline vez_FuncState *vez_Bcg(vez_Context *C) { return C->compiler; }
inline uint32_t vez_CodeSize(const vez_FuncCode *code) { return static_cast<uint32_t>(code->code.size / 4); }
inline uint32_t *vez_CodeWords(vez_FuncCode *code) { return reinterpret_cast<uint32_t *>(code->code.data); }
// Frees registers above `saved` (after raising the highest count).
void vez_ReleaseRegs(vez_Context *C, int saved);
// Removes the last instruction and its line.
void vez_DropLastInstr(vez_FuncCode *code);
// True when the register belongs to a named local (not a temporary).
inline bool vez_IsLocalReg(vez_Context *C, int operand)
{
    return operand >= 0 && operand < 256 && operand < static_cast<int>(vez_Bcg(C)->locals.size());
}

// Largest values of the instruction fields (see vez_opcodes.h).
constexpr int VEZ_MAX_FIELD_A = 255;
constexpr int VEZ_MAX_FIELD_BC = 511;
constexpr int VEZ_MAX_FIELD_E = 131071;
// Fails the compile: a value does not fit the instruction field meant for
// it. Callers split what can be split before they get here.
void vez_FieldOutOfRange(vez_Context *C, const vez_SyntaxNode *n);

// Every field is checked: an encoder would silently keep only its low bits.
inline void vez_EmitABC(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, uint32_t op, int a,
                        int b, int c)
{
    if (a < 0 || a > VEZ_MAX_FIELD_A || b < 0 || b > VEZ_MAX_FIELD_BC || c < 0 || c > VEZ_MAX_FIELD_BC)
        return vez_FieldOutOfRange(C, n);
    vez_EmitInstr(C, code, n, vez_InstrABC(op, static_cast<uint32_t>(a), static_cast<uint32_t>(b),
                                           static_cast<uint32_t>(c)));
}
inline void vez_EmitCE(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, uint32_t op, int c,
                       int e)
{
    if (c < 0 || c > VEZ_MAX_FIELD_BC || e < 0 || e > VEZ_MAX_FIELD_E)
        return vez_FieldOutOfRange(C, n);
    vez_EmitInstr(C, code, n, vez_InstrCE(op, static_cast<uint32_t>(c), static_cast<uint32_t>(e)));
}
// The register a result goes into: the wanted one when the caller named a
// register, else a new one (for VEZ_DEST_ANY and VEZ_DEST_NONE).
inline int vez_DestOrNew(vez_Context *C, int dest)
{
    return dest >= 0 ? dest : vez_AllocRegisters(C, 1);
}
// `set` A = dst, B = src, unless they are the same register.
void vez_EmitSet(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int dst, int src);

// ---- constants ----------------------------------------------------------

// Index of a constant (reused for null, bool, int, real, string, pointer;
// the value's reference moves into the table either way).
int vez_AddConst(vez_Context *C, vez_FuncCode *code, vez_Variable value);
// Appends a function constant (never reused); takes the reference.
int vez_AddFunctionConst(vez_Context *C, vez_FuncCode *code, vez_Function *f);
// Operand for constant i: 0x100 + i, or a register loaded by `loadconst`.
// -1 when the index is beyond the limit (reported).
int vez_ConstOperand(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int index);
int vez_StringConst(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, const char *bytes,
                    size_t length);
int vez_IntConst(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int64_t value);
int vez_RealConst(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, double value);
int vez_NullConst(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n);
int vez_BoolConst(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, bool value);
// The identifier or keyword text of a node as a string constant operand.
inline int vez_NameConst(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n)
{
    const uint8_t *t = vez_BcgTok(n);
    return vez_StringConst(C, code, n, vez_TokName(t), vez_TokNameLen(t));
}

// ---- jumps --------------------------------------------------------------

constexpr uint32_t VEZ_JUMP_PLACEHOLDER = 0x3F;
constexpr int VEZ_MAX_JUMP = 32767;

// Emits a placeholder; its index.
uint32_t vez_EmitPlaceholder(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n);
// Turns the instruction at `at` into a jump-type word to `target`; false
// when the distance does not fit.
bool vez_PatchJump(vez_FuncCode *code, uint32_t at, uint32_t op, uint32_t target, uint32_t c = 0);
// Emits a jump-type word back to `target`; false when too far.
bool vez_EmitJumpTo(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, uint32_t op,
                    uint32_t target, uint32_t c = 0);
// The current end as the target of a jump emitted later (a loop's start):
// recorded as a place a jump lands on.
uint32_t vez_JumpTargetHere(vez_FuncCode *code);
// Records that a jump lands on instruction `target`.
inline void vez_NoteJumpTarget(vez_FuncCode *code, int64_t target)
{
    if (target > code->lastJumpTarget)
        code->lastJumpTarget = target;
}
// Patches the current depth's pending jumps of a kind to the current end.
int vez_PatchLoopJumps(vez_Context *C, vez_FuncCode *code, uint8_t kind);

// ---- deferred statements ------------------------------------------------

void vez_OpenBlock(vez_Context *C);
// Compiles and drops the statements deferred since the innermost block began.
int vez_CloseBlock(vez_Context *C, vez_FuncCode *code);
// Compiles, most recent first, the statements deferred from `from` on,
// keeping them pending.
int vez_CompileDeferredFrom(vez_Context *C, vez_FuncCode *code, int from);
// Compiles and drops those from `from` on.
int vez_RunAndDropDeferred(vez_Context *C, vez_FuncCode *code, int from);

// ---- names --------------------------------------------------------------

int vez_CompileIdentRead(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand);
int vez_CompileIdentWrite(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int value);
// Pre-passes over a node and everything below it (nested function bodies
// not entered).
void vez_ClosurePrepass(vez_Context *C, const vez_SyntaxNode *n);
int vez_VariablePrepass(vez_Context *C, const vez_SyntaxNode *n, bool statement);

// Compiles `value` and stores it in `target` (straight into a named
// local's register when it is one).
int vez_AssignTo(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *target, const vez_SyntaxNode *value);
// obj.key = value.
int vez_CompilePropertyWrite(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int value);
int vez_CompileOperator(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *n, int *operand);

// ---- functions and classes ----------------------------------------------

// Function literal or declaration: its operand (constant or closure register).
int vez_CompileFunction(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *fn, int *operand);
int vez_CompileFunctionDecl(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *fn);
int vez_CompileClass(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *cls);
int vez_CompileDecltree(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *tree);
// Operand of an entry key of a dict literal or multi-set.
int vez_CompileDictKey(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *key, int *operand);
