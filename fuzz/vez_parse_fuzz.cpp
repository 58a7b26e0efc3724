// Feeds arbitrary bytes to the script tokenizer and parser. Any crash,
// sanitizer report, engine memory left behind or a failed parse without the
// compile-error flag is a finding. `join` reads "self" (the input again) and "small" from
// memory, so joined and recursive files are covered too.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vezudozu/vezudozu.h"
#include "vezudozu/compiler/vez_syntax.h"
#include "vezudozu/compiler/vez_token.h"

namespace {

const uint8_t *inputData;
size_t inputSize;

int memoryFiles(void *, vez_Context *, int operation, vez_FileRecord *file)
{
    static const char small[] = "x = [1, 'a' $ b];\n";
    switch (operation) {
    case VEZ_FS_OPEN:
        if (std::strcmp(file->path, "self") == 0) {
            file->handle = const_cast<uint8_t *>(inputData);
            file->size = static_cast<int64_t>(inputSize);
        } else if (std::strcmp(file->path, "small") == 0) {
            file->handle = const_cast<char *>(small);
            file->size = sizeof small - 1;
        } else {
            return VEZ_ENOTFND;
        }
        return 0;
    case VEZ_FS_READ:
        std::memcpy(file->buffer, file->handle, static_cast<size_t>(file->size));
        return 0;
    case VEZ_FS_CLOSE:
        file->handle = nullptr;
        return 0;
    default:
        return VEZ_ENOTSUP;
    }
}

// Compile errors are expected by the thousand; they are not printed.
void dropMessage(void *, vez_Context *, int, const char *) {}

vez_Context *engine()
{
    static vez_Context *C = [] {
        vez_Context *context = vez_NewEngine();
        context->msgFunc = dropMessage;
        context->shared->fileSys = memoryFiles;
        return context;
    }();
    return C;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vez_Context *C = engine();
    inputData = data;
    inputSize = size;
    const uint64_t bytesBefore = C->shared->memBytes;
    C->flags &= ~(VEZ_CTX_COMPILE_ERROR | VEZ_CTX_STOP_AT_ONCE);

    vez_TokenList tokens = vez_Tokenize(C, reinterpret_cast<const char *>(data), size);
    vez_MemBuf dump{};
    vez_DumpTokens(C, tokens, &dump, 1);
    if (!(C->flags & VEZ_CTX_COMPILE_ERROR)) {
        vez_NodeArena *tree = vez_ParseTokens(C, tokens);
        if (tree) {
            vez_DumpSyntaxTree(C, tree->root, &dump);
        } else if (!(C->flags & VEZ_CTX_COMPILE_ERROR)) {
            std::abort();  // a failed parse must say so
        }
        vez_FreeSyntaxTree(C, tree);
    }
    vez_MemBufFree(&dump, C);
    vez_Free(C, tokens);
    if (C->shared->memBytes != bytesBefore)
        std::abort();  // engine memory left behind
    return 0;
}
