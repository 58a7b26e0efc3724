// Feeds arbitrary text to the NPC class file reader, then compiles every
// code block the way a class wraps it (without running it): the reader
// either refuses the file or accepts it with its header, and neither it nor
// the compiler may crash on what it accepted.
#include "engine/classes/npc_class_file.h"
#include "fuzz_lines.h"
#include "vezudozu/vezudozu.h"
#include "vezudozu/vm/vez_trust.h"

#include <cstdlib>

using namespace OrvikOnline;

namespace {

vez_Context *engine()
{
    static vez_Context *root = [] {
        vez_Context *C = vez_NewEngine();
        vez_SetUntrusted(C, true);
        // Compile errors of fuzzed code are expected; keep them quiet.
        C->flags |= VEZ_CTX_QUIET;
        return C;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<std::string> lines = fuzz_lines::split(data, size);
    NpcClassFile file;
    if (!readNpcClassFile(lines, file))
        return 0;
    if (lines.empty() || lines[0] != kNpcClassFileHeader)
        std::abort();
    vez_Context *C = vez_ForkContext(engine());
    C->refcount = 1;
    for (const NpcClassFile::CodeBlock &block : file.code) {
        const std::string source = "class Fuzzed {" + block.code + "} return Fuzzed;";
        char *bytes = nullptr;
        uint64_t length = 0;
        vez_CompileToByteCode(C, source.data(), source.size(), &bytes, &length);
        vez_Free(C, bytes);
        C->flags &= ~VEZ_CTX_COMPILE_ERROR;
    }
    vez_ReleaseContext(C);
    return 0;
}
