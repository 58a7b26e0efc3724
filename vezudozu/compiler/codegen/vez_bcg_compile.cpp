// Source or byte code to function: byte code is read; source is tokenized,
// shown to the token hook, parsed and generated into the function "<main>".
// Either way the function is pushed.
#include "vezudozu/compiler/codegen/vez_bcg.h"
#include "vezudozu/bytecode/vez_bytecode.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/compiler/vez_syntax.h"

namespace {

constexpr uint32_t kCompileFlags = VEZ_CTX_COMPILE_ERROR | VEZ_CTX_STOP_AT_ONCE;

// Generates "<main>" from the tree; null on failure.
vez_Function *generate(vez_Context *C, vez_SyntaxNode *root)
{
    vez_FuncState *F = vez_NewFuncState(C);
    vez_FuncState *previous = C->compiler;
    C->compiler = F;
    F->line = root && root->child ? vez_TokenLine(root->child->token) : -1;
    const int ok = root && vez_CompileFunctionBody(C, &F->code, root, 0);
    C->compiler = previous;
    vez_Function *f = nullptr;
    if (ok && !(C->flags & kCompileFlags))
        f = vez_MakeFunction(C, F, "<main>", 6, 0);
    vez_FreeFuncState(C, F);
    return f;
}

} // namespace

int vez_CompileSource(vez_Context *C, const char *buffer, uint64_t size)
{
    if (size >= 2147483648ULL)
        return VEZ_EINVAL;
    C->flags &= ~kCompileFlags;
    vez_TokenList tokens = vez_Tokenize(C, buffer, size);
    if (!tokens)
        return VEZ_ECOMP;
    vez_SharedState *S = C->shared;
    if (!(C->flags & kCompileFlags) && S->tokenHook) {
        if (!S->tokenHook(S->tokenHookUser, C, &tokens) || !tokens) {
            vez_Free(C, tokens);
            C->flags |= VEZ_CTX_COMPILE_ERROR;
            return VEZ_ECOMP;
        }
    }
    if (C->flags & kCompileFlags) {
        vez_Free(C, tokens);
        return VEZ_ECOMP;
    }
    vez_NodeArena *tree = vez_ParseTokens(C, tokens);
    vez_Function *f = nullptr;
    if (tree && !(C->flags & kCompileFlags))
        f = generate(C, tree->root);
    vez_FreeSyntaxTree(C, tree);
    vez_Free(C, tokens);
    if (!f) {
        C->flags |= VEZ_CTX_COMPILE_ERROR;
        return VEZ_ECOMP;
    }
    vez_Variable v;
    v.type = VT_FUNC;
    v.u.bits = 0;
    v.u.f = f;
    vez_PushVariable(C, &v);  // the stack takes its own reference
    vez_ReleaseValue(C, &v);
    return VEZ_SUCCESS;
}

int vez_CompileOrLoad(vez_Context *C, const char *buffer, uint64_t size)
{
    if (size >= 2147483648ULL)
        return VEZ_EINVAL;
    // Byte code only when the whole header says so (signature, version and
    // room for a record): such a buffer is loaded or refused, never compiled
    // as source; anything else is source.
    if (vez_CheckByteCodeHeader(buffer, size) == VEZ_BYTECODE_HEADER_OK)
        return vez_LoadByteCode(C, buffer, size);
    return vez_CompileSource(C, buffer, size);
}

