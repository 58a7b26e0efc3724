// Feeds arbitrary bytes to the value-table reader (mode 2), the form that
// game servers send.
//
// An input starting with the byte 'T' is not read as it stands: it patches
// the bytes of a real suspended coroutine (two script frames deep), so the
// thread records, their frames and the frame checks are reached. The rest
// of such an input is a list of patches, each a 16-bit offset (little
// endian) and a byte, applied to the thread header or to the stack record
// and its frames (never to the embedded byte code, which has a fuzzer of
// its own). A thread that reads back is resumed: whatever passed the
// checks must run without a fault.
#include <string>

#include "serial_fuzz.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/bytecode/vez_bytecode.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/vm/vez_deadline.h"

namespace {

constexpr char COROUTINE[] =
    "inner = function(x) { got = yield(x * 2); return got + 1; };"
    "outer = function(x, step) { total = 0; for (n = 0; n < 8; n++) total += step(x + total); return total; };"
    "co = co_create(outer); co_resume(co, 1, inner); co_resume(co, 5); return serialize(co);";

void loadCore(vez_Context *C)
{
    vez_Variable fn;
    if (!vez_GetGlobalByName(C, "co_resume", &fn))
        vez_LoadCoreLibrary(C);
}

// The serialized coroutine and where its stack record starts. Its functions
// are values, not declared ones, so they travel in the data (declared
// functions travel by symbol name, and frames never run those).
struct Base {
    std::string bytes;
    size_t stack = 0;
};

const Base &base()
{
    static const Base b = [] {
        Base out;
        vez_Context *C = vez_NewEngine();
        C->msgFunc = serial_fuzz::dropMessage;
        loadCore(C);
        if (vez_CompileOrLoad(C, COROUTINE, sizeof COROUTINE - 1) == VEZ_SUCCESS && vez_XFCall(C, 0, 0) == 1) {
            vez_Variable s;
            vez_PopVariable(C, &s);
            if (s.type == VT_STRING)
                out.bytes.assign(vez_StringBytes(s.u.s), s.u.s->length);
            vez_ReleaseValue(C, &s);
        }
        vez_DestroyContext(C);
        if (out.bytes.empty())
            std::abort();  // the base coroutine must serialize
        out.stack = out.bytes.rfind('s', out.bytes.size() - 5 - 2 * 30 - 17);
        return out;
    }();
    return b;
}

int runThread(const uint8_t *input, size_t size)
{
    const Base &b = base();
    std::string data = b.bytes;
    const size_t header = 45, tail = data.size() - b.stack;
    for (size_t i = 0; i + 3 <= size; i += 3) {
        const size_t at = size_t(input[i]) | size_t(input[i + 1]) << 8;
        const size_t pos = at % (header + tail);
        data[pos < header ? pos : b.stack + (pos - header)] = char(input[i + 2]);
    }
    vez_Context *C = vez_NewEngine();
    C->msgFunc = serial_fuzz::dropMessage;
    loadCore(C);
    // A patched frame can loop for ever (a counter that no longer counts):
    // the run deadline ends it, as it ends scripts in the game.
    vez_SetRunDeadline(C, 500);
    const int32_t objectsBefore = C->shared->objectCount;
    vez_Variable value;
    if (serial_fuzz::read(C, data.data(), data.size(), 2, &value) && value.type == VT_THREAD) {
        vez_Variable resume;
        vez_GetGlobalByName(C, "co_resume", &resume);
        for (int i = 0; i < 3; ++i) {
            vez_PushVariable(C, &resume);
            vez_PushVariable(C, &value);
            const vez_Variable n = vez_MakeInt(i);
            vez_PushVariable(C, &n);
            const int results = vez_XFCall(C, 2, 0);
            vez_Pop(C, results);
        }
    }
    vez_ReleaseValue(C, &value);
    if (C->shared->objectCount != objectsBefore)
        std::abort();  // objects left behind
    vez_DestroyContext(C);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0 && data[0] == 'T')
        return runThread(data + 1, size - 1);
    return serial_fuzz::run(data, size, 2);
}
