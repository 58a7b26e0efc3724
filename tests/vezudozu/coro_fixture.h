// Runs script source on a fresh engine (its core library carries the
// coroutine, thread, event and metaobject functions), capturing what scripts print and every message
// ("LEVEL: text", in order) while the engine's own message handling (the
// abort at error level) still applies.
#pragma once

#include <string>

#include "vezudozu/corelib_fixture.h"
#include "vezudozu/vm/vez_coro.h"

class CoroScriptTest : public CoreLibTest {
protected:
    void SetUp() override
    {
        CoreLibTest::SetUp();
        C->msgFunc = &CoroScriptTest::captureMsg;
    }

    // Records the message as the core-library fixture does, then lets the
    // engine handle it.
    static void captureMsg(void *user, vez_Context *ctx, int level, const char *text)
    {
        CoreLibTest::captureMsg(user, ctx, level, text);
        vez_DefaultMsgFunc(nullptr, ctx, level, text);
    }

    // Compiles and runs the source on the root context; what it printed.
    std::string run(const std::string &source)
    {
        out.clear();
        const int status = vez_CompileOrLoad(C, source.data(), source.size());
        EXPECT_EQ(status, 0) << source << "\n" << msgs();
        if (status != 0)
            return "<compile error>";
        const int n = vez_XFCall(C, 0, 0);
        vez_Pop(C, n);
        return out;
    }

    // The messages so far, " | " between them, clearing the list.
    std::string msgs() { return takeMessage(); }
};
