// Protected calls, which pass every message of the calling context through
// a script handler while the protected function runs, and assertions.
#include "vezudozu/vm/vez_coro.h"

#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/vm/vez_coro_internal.h"
#include "vezudozu/lib/core/vez_corelib_util.h"

using namespace vez_corelib;

namespace {

// Lives on the machine stack of the pcall that installed it.
struct MessageFilter {
    vez_Context *context;     // the protected context
    vez_MsgFunc keptFunc;     // the callback in place before the call
    void *keptUser;
    vez_Variable handler;     // counted, or null
    int depth;                // > 1 while the handler's own messages arrive
};

void passOn(MessageFilter *filter, vez_Context *C, int level, const char *text)
{
    if (filter->keptFunc)
        filter->keptFunc(filter->keptUser, C, level, text);
}

// handler(level, text): its first result as an integer (0 for none), or
// the message's own level when the handler cannot run. The handler runs on
// a context of its own (sharing the globals): messages arrive from deep
// inside native code, which may hold on to the current stack, so the
// caller's stack is never touched. Its own messages reach the kept
// callback unchanged.
int64_t askHandler(MessageFilter *filter, vez_Context *C, int level, const char *text)
{
    vez_coro::NestingGuard guard(C);
    if (!guard.ok())
        return level;
    vez_Context *H = vez_ForkContext(C);
    H->flags |= VEZ_CTX_SCRIPT_THREAD;
    vez_Variable hold = vez_coro::threadRef(H);
    vez_PushVariable(H, &filter->handler);
    const vez_Variable levelVar = vez_MakeInt(level);
    vez_PushVariable(H, &levelVar);
    vez_PushCString(H, text);
    const int n = vez_XFCall(H, 2, 0);
    if (H->flags & VEZ_CTX_ABORTED)
        vez_AbortContext(C);  // the handler aborted: so does the protected call
    int64_t result = 0;
    if (n > 0) {
        const vez_Variable first = H->top[-n];
        result = vez_ToInt(H, &first);
    }
    vez_Pop(H, vez_StackSize(H));
    vez_ReleaseValue(C, &hold);
    return result;
}

void filterMessage(void *user, vez_Context *C, int level, const char *text)
{
    auto *filter = static_cast<MessageFilter *>(user);
    if (C != filter->context) {
        passOn(filter, C, level, text);
        return;
    }
    if (++filter->depth > 1) {
        passOn(filter, C, level, text);
    } else if (filter->handler.type != VT_NULL) {
        const int64_t passLevel = askHandler(filter, C, level, text);
        if (passLevel > 0)
            passOn(filter, C, passLevel > INT32_MAX ? INT32_MAX : static_cast<int>(passLevel), text);
    }
    --filter->depth;
}

} // namespace

bool vez_UnwrapMessageFilter(vez_Context *T)
{
    if (T->msgFunc != filterMessage)
        return false;
    const auto *filter = static_cast<const MessageFilter *>(T->msgUser);
    T->msgFunc = filter->keptFunc;
    T->msgUser = filter->keptUser;
    return true;
}

int vez_core_pcall(vez_Context *C)
{
    vez_SetFuncName(C, "pcall");
    int hasHandler = 0;
    if (!vez_LoadArgs(C, "?p|p", &hasHandler))
        return 0;
    MessageFilter filter{C, C->msgFunc, C->msgUser, vez_MakeNull(), 0};
    if (hasHandler) {
        filter.handler = C->frameBase[1];
        vez_AddRef(filter.handler);
    }
    C->msgFunc = filterMessage;
    C->msgUser = &filter;
    const int base = vez_AbsTop(C);
    vez_PushVariable(C, &C->frameBase[0]);
    vez_XFCall(C, 0, 0);
    vez_PopToAbs(C, base);
    C->msgFunc = filter.keptFunc;
    C->msgUser = filter.keptUser;
    vez_ReleaseValue(C, &filter.handler);
    return 0;
}

int vez_core_assert(vez_Context *C)
{
    vez_SetFuncName(C, nullptr);
    const char *message = nullptr;
    if (!vez_LoadArgs(C, "?v|s", &message))
        return 0;
    if (vez_ToBool(C, &C->frameBase[0]))
        return 0;
    if (message)
        return vez_Msg(C, VEZ_ERROR, "assertion failed: %s", message);
    return vez_Msg(C, VEZ_ERROR, "assertion failed");
}
