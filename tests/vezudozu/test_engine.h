// A fresh engine per test, torn down at the end: the teardown must be
// silent on standard error (no leak report).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vezudozu/vezudozu.h"

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { C = vez_NewEngine(); }
    void TearDown() override
    {
        if (!C)
            return;
        ::testing::internal::CaptureStderr();
        vez_DestroyContext(C);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    vez_SharedState *S() const { return C->shared; }

    vez_Variable str(const char *text)
    {
        vez_Variable v;
        vez_MakeCString(C, &v, text);
        return v;
    }

    // Routes the engine's error output (messages, backtraces) into `errors`.
    void captureErrors()
    {
        S()->errOutput = [](void *user, vez_Context *, const char *bytes, size_t n) {
            static_cast<std::string *>(user)->append(bytes, n);
        };
        S()->errOutputUser = &errors;
    }

    vez_Context *C = nullptr;
    std::string errors;
};
