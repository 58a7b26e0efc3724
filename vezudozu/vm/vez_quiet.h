// Running one step with the context's quiet flag set: lookups and writes
// that may fail as part of normal work report nothing.
#pragma once

#include <type_traits>

#include "vezudozu/vm/vez_context.h"

// Runs fn with the quiet flag set, restoring the previous flag after; fn's
// result, if any.
template <typename Fn>
auto vez_Quietly(vez_Context *C, Fn fn)
{
    const uint32_t quiet = C->flags & VEZ_CTX_QUIET;
    C->flags |= VEZ_CTX_QUIET;
    if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        C->flags = (C->flags & ~VEZ_CTX_QUIET) | quiet;
    } else {
        auto r = fn();
        C->flags = (C->flags & ~VEZ_CTX_QUIET) | quiet;
        return r;
    }
}
