// Long native loops: the checks between their steps.
#include "vezudozu/vm/vez_native_steps.h"

#include <cstring>

#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_deadline.h"
#include "vezudozu/vm/vez_engine.h"

namespace {

// Whether the script that called the running native has been stopped: the
// last script frame of the context is aborted.
bool callerStopped(const vez_Context *C)
{
    // Walks back from the newest frame; the first frame with an instruction pointer is the nearest
    // script frame, and only its aborted flag decides, whatever native frames lie above it.
    for (const vez_CallFrame *f = C->lastFrame; f; f = f->prev)
        if (f->ip)
            return (f->flags & VEZ_FRAME_ABORTED) != 0;
    // No script frame on the chain: nothing to stop, so the loop goes on.
    return false;
}

}  // namespace

bool vez_NativeSteps::check(vez_Context *C)
{
    // Once stopped, every later check returns false at once without testing the deadline again, so
    // mayGoOn stays false.
    if (m_stopped)
        return false;
    // Reloads the step budget, which mayGoOn may have driven to zero or below, so the next check
    // comes after another full count.
    m_left = VEZ_NATIVE_STEPS_PER_CHECK;
    const vez_SharedState *S = C->shared;
    if (S->deadlineSet)
        vez_CheckRunDeadline(C);
    m_stopped = S->deadlinePassed || callerStopped(C);
    return !m_stopped;
}

bool vez_NativeSteps::fill(vez_Context *C, void *dst, unsigned char byte, uint64_t n)
{
    auto *out = static_cast<unsigned char *>(dst);
    for (uint64_t done = 0; done < n;) {
        // Chunks are at most 4096 * 16 = 65536 bytes: n = 100000 is written as 65536 and then
        // 34464 bytes.
        const uint64_t k = n - done < VEZ_NATIVE_CHUNK_BYTES ? n - done : VEZ_NATIVE_CHUNK_BYTES;
        std::memset(out + done, byte, static_cast<size_t>(k));
        done += k;
        // Steps are counted rounded up: 34464 bytes make 2154 steps, and a full chunk makes 4096,
        // enough for a check by itself. With n zero the loop never runs and no check is made.
        if (!mayGoOn(C, (k + VEZ_NATIVE_BYTES_PER_STEP - 1) / VEZ_NATIVE_BYTES_PER_STEP))
            return false;
    }
    return true;
}

bool vez_NativeSteps::copy(vez_Context *C, void *dst, const void *src, uint64_t n)
{
    auto *out = static_cast<unsigned char *>(dst);
    const auto *in = static_cast<const unsigned char *>(src);
    for (uint64_t done = 0; done < n;) {
        const uint64_t k = n - done < VEZ_NATIVE_CHUNK_BYTES ? n - done : VEZ_NATIVE_CHUNK_BYTES;
        std::memcpy(out + done, in + done, static_cast<size_t>(k));
        done += k;
        // Counted and checked as in fill; a stop leaves the rest of dst uncopied.
        if (!mayGoOn(C, (k + VEZ_NATIVE_BYTES_PER_STEP - 1) / VEZ_NATIVE_BYTES_PER_STEP))
            return false;
    }
    return true;
}
