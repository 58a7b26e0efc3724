// Publishing the metaobject, event, coroutine and thread functions.
#include "vezudozu/vm/vez_coro.h"

#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/types/vez_event.h"
#include "vezudozu/lib/core/vez_metaobj.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/vm/vez_quiet.h"
#include "vezudozu/serial/vez_serialize.h"

namespace {

// Pairs each global name with the native function that is published under it.
const vez_FunctionDef coroutineFunctions[] = {
    {"metaobj_set", vez_core_metaobj_set},
    {"metaobj_get", vez_core_metaobj_get},
    {"metamethods_enable", vez_core_metamethods_enable},
    {"metamethods_test", vez_core_metamethods_test},
    {"mm_getindex_router", vez_core_mm_getindex_router},
    {"mm_setindex_router", vez_core_mm_setindex_router},
    {"event", vez_core_event},
    {"pooled_event", vez_core_pooled_event},
    {"end_on", vez_core_end_on},
    {"co_create", vez_core_co_create},
    {"co_resume", vez_core_co_resume},
    {"yield", vez_core_yield},
    {"abort", vez_core_abort},
    {"thread_create", vez_core_thread_create},
    {"subthread_create", vez_core_subthread_create},
    {"process_threads", vez_core_process_threads},
    {"pcall", vez_core_pcall},
    {"assert", vez_core_assert},
};

} // namespace

void vez_LoadCoroutineLibrary(vez_Context *C)
{
    for (const vez_FunctionDef &def : coroutineFunctions) {
        const vez_Variable fn = vez_MakeCFunc(def.fn);
        // Unlike vez_PublishFunctions, the global is set inside vez_Quietly, so messages from that
        // write are suppressed.
        vez_Quietly(C, [&] { vez_SetGlobalByName(C, def.name, &fn); });
        // The symbol is registered under an empty first name, as in vez_PublishFunctions.
        vez_RegisterSymbol(C, "", def.name, &fn);
    }
    // Serialized events are rebuilt by calling "event" with their state.
    vez_RegisterSerialCreator(C, "event", vez_core_event);
}
