// Shared by the serialized-value fuzzers: reads arbitrary bytes in one
// form on a fresh engine. Any crash, sanitizer report, unbalanced stack,
// object left behind by a failed or released read, or a value that the
// writer writes but the reader then refuses, is a finding.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "vezudozu/vezudozu.h"
#include "vezudozu/serial/vez_serialize.h"

namespace serial_fuzz {

// Messages are expected by the thousand; they are not printed.
inline void dropMessage(void *, vez_Context *, int, const char *) {}

// Reads the data in the mode and returns the reader's result; the value is
// left in *out (owned).
inline int read(vez_Context *C, const char *bytes, size_t size, int mode, vez_Variable *out)
{
    vez_Variable data;
    vez_MakeString(C, &data, bytes, static_cast<uint32_t>(size));
    const int64_t before = C->top - C->frameBase;
    const int ok = vez_UnserializeExt(C, &data, mode);
    vez_ReleaseValue(C, &data);
    if (C->top - C->frameBase != before + 1)
        std::abort();  // exactly one item pushed
    vez_PopVariable(C, out);
    if (!ok && out->type != VT_NULL)
        std::abort();
    return ok;
}

inline int run(const uint8_t *input, size_t size, int mode)
{
    if (size > (1u << 20))
        return 0;
    vez_Context *C = vez_NewEngine();
    C->msgFunc = dropMessage;
    vez_LoadSerializeLibrary(C);
    const int32_t objectsBefore = C->shared->objectCount;

    vez_Variable value;
    if (read(C, reinterpret_cast<const char *>(input), size, mode, &value)) {
        vez_SerializeExt(C, &value, mode);
        vez_Variable written;
        vez_PopVariable(C, &written);
        if (written.type == VT_STRING) {
            vez_Variable again;
            if (!read(C, vez_StringBytes(written.u.s), written.u.s->length, mode, &again))
                std::abort();  // the reader refuses what the writer wrote
            vez_ReleaseValue(C, &again);
        }
        vez_ReleaseValue(C, &written);
    }
    vez_ReleaseValue(C, &value);
    if (C->shared->objectCount != objectsBefore)
        std::abort();  // objects left behind
    vez_DestroyContext(C);
    return 0;
}

} // namespace serial_fuzz
