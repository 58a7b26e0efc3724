// The byte-code generator: turns a syntax tree into compiled functions
// (constants, 32-bit instructions, a line per instruction, counts, name and
// debug-variable list). One vez_FuncState per function being compiled; the
// one being compiled is the context's `compiler`.
#pragma once

#include <unordered_map>
#include <vector>

#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/runtime/vez_memory.h"

struct vez_SyntaxNode;

// A name in a function's local, global or closure list. The bytes live in
// the token list (or are static for the hidden numeric-for names).
struct vez_VarName {
    const char *name;
    uint16_t length;
    uint8_t numFor;  // 1 for the index variable of a numeric `for`
    // A parameter used as a numeric-for index keeps its register (the
    // caller fills it); its loop counts in this hidden block instead.
    int16_t loopBlock = -1;
};

// A `break` or `continue` waiting for its loop's end or continuation.
struct vez_LoopJump {
    uint32_t offset;  // instruction index of the placeholder
    uint16_t depth;   // loop depth it targets
    uint8_t kind;     // VEZ_JUMP_BREAK or VEZ_JUMP_CONTINUE
    int32_t line;     // for the range message
};
enum { VEZ_JUMP_BREAK = 0, VEZ_JUMP_CONTINUE = 1 };

// What is being built for one function (the record's parts).
struct vez_FuncCode {
    vez_MemBuf consts;  // vez_Variable constants (counted)
    vez_MemBuf code;    // 32-bit instructions
    vez_MemBuf lines;   // 16-bit line per instruction
    uint8_t usesThis;
    uint8_t argCount;
    uint8_t tempCount;
    uint8_t closureCount;
    uint8_t inClosureCount;
    // Reusable constants by type and payload, so a large table is not
    // searched entry by entry.
    std::unordered_map<uint64_t, std::vector<int>> constIndex;
    // Highest instruction index a jump may land on so far (-1: none). An
    // instruction after it is reached only from the one before it.
    int64_t lastJumpTarget = -1;
};

constexpr int VEZ_MAX_DEFERRED = 256;

struct vez_FuncState {
    int32_t isFunction;   // 0 for a file's top level
    int32_t nextReg;      // next free register
    int32_t highReg;      // highest register count reached, -1 at start
    std::vector<vez_VarName> locals;
    std::vector<vez_VarName> globals;   // starts with "_G"
    std::vector<vez_VarName> closures;
    int32_t inClosureCount;
    int32_t closureCount;
    int32_t syncDepth;
    uint16_t loopDepth;
    std::vector<vez_LoopJump> loopJumps;
    std::vector<int32_t> blocks;  // deferred count when each open block began
    std::vector<int32_t> loops;   // deferred count when each open loop body began
    const vez_SyntaxNode *deferred[VEZ_MAX_DEFERRED];
    int32_t deferCount;
    vez_FuncCode code;
    // Parameter list whose default values the body's prologue applies.
    const vez_SyntaxNode *argList;
    int32_t line;  // line of the definition (messages about the whole function)
};

// Destinations accepted by vez_CompileExpression besides a register.
enum {
    VEZ_DEST_ANY = -1,   // any register or constant operand
    VEZ_DEST_NONE = -2,  // the value is not used
};

// Creating and releasing a state (constants, code, lines, lists).
vez_FuncState *vez_NewFuncState(vez_Context *C);
void vez_FreeFuncState(vez_Context *C, vez_FuncState *F);

// Compiles a function body (the root block for a file) into the context's
// current state. 1, or 0 with the compile-error flag set.
int vez_CompileFunctionBody(vez_Context *C, vez_FuncCode *code, vez_SyntaxNode *body, int argCount);

// Builds the record from a finished state (constants move into it).
vez_Function *vez_MakeFunction(vez_Context *C, vez_FuncState *F, const char *name, uint32_t nameLength,
                               int line);

// Appends an instruction with the line of the node's token (0xFFFF without).
void vez_EmitInstr(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *node, uint32_t word);

// Takes n consecutive registers; the first.
int vez_AllocRegisters(vez_Context *C, int n);

// Compile operations (1, or 0 with the compile-error flag set).
// `operand` holds the wanted destination (a register, VEZ_DEST_ANY or
// VEZ_DEST_NONE) and receives the operand that holds the result.
int vez_CompileExpression(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *node, int *operand);
int vez_CompileInto(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *node, int reg);
int vez_CompileWrite(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *target, int value);
int vez_CompileStatement(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *node);
int vez_CompileCall(vez_Context *C, vez_FuncCode *code, const vez_SyntaxNode *call, int *operand,
                    int wanted);

// Compiles a source buffer into the function "<main>", left on the stack
// top. 0, or VEZ_ECOMP after the compile messages (nothing pushed).
int vez_CompileSource(vez_Context *C, const char *buffer, uint64_t size);
