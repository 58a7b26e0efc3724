// Feeds arbitrary bytes to the byte-code file reader, as a game server's
// cached client script would arrive. Any crash, sanitizer report or engine
// memory left behind is a finding. A file that reads must write again, and
// that file must read and write back to the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vezudozu/bytecode/vez_bytecode.h"
#include "vezudozu/vezudozu.h"

namespace {

// The verifier's findings are expected by the thousand; not printed.
void dropMessage(void *, vez_Context *, int, const char *) {}

vez_Context *engine()
{
    static vez_Context *C = [] {
        vez_Context *context = vez_NewEngine();
        context->msgFunc = dropMessage;
        return context;
    }();
    return C;
}

// Writes the function and reads the file again; the written bytes in *out.
vez_Variable rewrite(vez_Context *C, vez_Function *f, vez_MemBuf *out)
{
    if (!vez_EncodeFunction(C, f, out))
        std::abort();  // everything that reads can be written
    vez_Variable again;
    if (vez_ReadByteCode(C, out->data, out->size, "fuzz", 4, &again))
        std::abort();  // and what was written reads
    return again;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vez_Context *C = engine();
    // Blocks, not bytes: the string table may grow or shrink meanwhile.
    const uint64_t blocksBefore = C->shared->memBlocksInUse;
    const char *bytes = reinterpret_cast<const char *>(data);

    vez_CheckByteCodeHeader(bytes, size);
    vez_Variable f;
    if (!vez_ReadByteCode(C, bytes, size, "fuzz", 4, &f)) {
        vez_MemBuf first{}, second{};
        vez_Variable g = rewrite(C, f.u.f, &first);
        vez_Variable h = rewrite(C, g.u.f, &second);
        if (first.size != second.size || std::memcmp(first.data, second.data, first.size) != 0)
            std::abort();
        vez_ReleaseValue(C, &h);
        vez_ReleaseValue(C, &g);
        vez_ReleaseValue(C, &f);
        vez_MemBufFree(&first, C);
        vez_MemBufFree(&second, C);
    }
    if (vez_LoadByteCode(C, bytes, size) == VEZ_SUCCESS)
        vez_PopOne(C);
    if (C->shared->memBlocksInUse != blocksBefore)
        std::abort();  // engine memory left behind
    return 0;
}
