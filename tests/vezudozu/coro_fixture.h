// Runs script source on a fresh engine (its core library carries the
// coroutine, thread, event and metaobject functions), capturing what scripts print and every message
// ("LEVEL: text", in order) while the engine's own message handling (the
// abort at error level) still applies.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vezudozu/vez_coro.h"
#include "vezudozu/vezudozu.h"

class CoroScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        C = vez_NewEngine();
        C->msgFunc = &CoroScriptTest::captureMsg;
        C->msgUser = this;
        C->shared->output = &CoroScriptTest::append;
        C->shared->outputUser = &out;
        C->shared->errOutput = &CoroScriptTest::append;
        C->shared->errOutputUser = &err;
    }
    void TearDown() override
    {
        vez_Pop(C, static_cast<int>(C->top - C->frameBase));
        ::testing::internal::CaptureStderr();
        vez_DestroyContext(C);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }

    static void captureMsg(void *user, vez_Context *ctx, int level, const char *text)
    {
        static_cast<CoroScriptTest *>(user)->messages.push_back(std::to_string(level) + ": " + text);
        vez_DefaultMsgFunc(nullptr, ctx, level, text);
    }
    static void append(void *user, vez_Context *, const char *bytes, size_t length)
    {
        static_cast<std::string *>(user)->append(bytes, length);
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
    std::string msgs()
    {
        std::string all;
        for (size_t i = 0; i < messages.size(); ++i)
            all += (i ? " | " : "") + messages[i];
        messages.clear();
        return all;
    }

    vez_Context *C = nullptr;
    std::vector<std::string> messages;
    std::string out;
    std::string err;
};
