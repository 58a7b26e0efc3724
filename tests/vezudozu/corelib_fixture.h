// A fresh engine per test with its messages and output captured, and small
// helpers to push values, run script source in-process and call native
// functions the way scripts do.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_engine.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/types/vez_closure.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/lib/core/vez_corelib_deps.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vezudozu.h"

class CoreLibTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        C->msgFunc = &CoreLibTest::captureMsg;
        C->msgUser = this;
        C->shared->output = &CoreLibTest::captureOut;
        C->shared->outputUser = &out;
        C->shared->errOutput = &CoreLibTest::captureOut;
        C->shared->errOutputUser = &err;
    }
    void TearDown() override
    {
        vez_Pop(C, static_cast<int>(C->top - C->frameBase));
        EngineTest::TearDown();
    }

    static void captureMsg(void *user, vez_Context *, int level, const char *text)
    {
        static_cast<CoreLibTest *>(user)->messages.push_back(std::to_string(level) + ": " + text);
    }
    static void captureOut(void *user, vez_Context *, const char *bytes, size_t length)
    {
        static_cast<std::string *>(user)->append(bytes, length);
    }

    // The single captured message ("" when none), clearing the list.
    std::string takeMessage()
    {
        std::string all;
        for (size_t i = 0; i < messages.size(); ++i)
            all += (i ? " | " : "") + messages[i];
        messages.clear();
        return all;
    }

    int stackSize() const { return static_cast<int>(C->top - C->frameBase); }

    // Runs the source as a script: the number of results on the stack, or
    // -1 when it did not compile.
    int runScript(const std::string &source)
    {
        const int r = vez_CompileOrLoad(C, source.data(), source.size());
        EXPECT_EQ(r, VEZ_SUCCESS) << source << "\n" << takeMessage();
        if (r != VEZ_SUCCESS)
            return -1;
        return vez_XFCall(C, 0, 0);
    }

    // Runs script statements and drops their results: what they printed.
    std::string runPrinted(const std::string &source)
    {
        out.clear();
        const int n = runScript(source);
        if (n > 0)
            vez_Pop(C, n);
        return out;
    }

    void push(const vez_Variable &v) { vez_PushVariable(C, &v); }
    void pushInt(int64_t i) { push(vez_MakeInt(i)); }
    void pushReal(double r) { push(vez_MakeReal(r)); }
    void pushBool(bool b) { push(vez_MakeBool(b)); }
    void pushNull() { vez_PushNulls(C, 1); }
    void pushStr(const char *s) { vez_PushCString(C, s); }

    // Pushes an array of the given ints.
    void pushIntArray(std::initializer_list<int64_t> items)
    {
        for (int64_t i : items)
            pushInt(i);
        vez_Variable a;
        ASSERT_TRUE(vez_CreateArray(C, &a, static_cast<int32_t>(items.size())));
        push(a);
        vez_ReleaseValue(C, &a);
    }

    // Calls fn with the top argCount items (and 'this' below them when
    // withThis): the number of results left on the stack.
    int call(vez_CFunc fn, int argCount, bool withThis = false)
    {
        const vez_Variable f = vez_MakeCFunc(fn);
        vez_InsertVariable(C, -(argCount + (withThis ? 1 : 0)) - 1, &f);
        return vez_XFCall(C, argCount, withThis ? 1 : 0);
    }

    // The top item's string form (the item is left in place).
    std::string topString()
    {
        push(C->top[-1]);
        vez_ToStringInPlace(C, -1);
        std::string s(vez_StringBytes(C->top[-1].u.s), C->top[-1].u.s->length);
        vez_Pop(C, 1);
        return s;
    }
    // The string form of the top item, popping it.
    std::string popString()
    {
        std::string s = topString();
        vez_Pop(C, 1);
        return s;
    }
    // The dump text of the top item at a depth, popping it.
    std::string popDump(int depth)
    {
        const vez_Variable v = C->top[-1];
        vez_PushDumpText(C, &v, depth);
        std::string s(vez_StringBytes(C->top[-1].u.s), C->top[-1].u.s->length);
        vez_Pop(C, 2);
        return s;
    }

    std::vector<std::string> messages;
    std::string out;
    std::string err;
};
