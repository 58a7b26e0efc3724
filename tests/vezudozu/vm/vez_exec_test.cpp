// The engine with its core library: running script files under their file
// name, interface objects made once, messages with script backtraces.
#include "vezudozu/temp_file_fixture.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/api/vez_native.h"

namespace {

// Each test gets the engine context C from TempFileEngineTest. The fixture's write() stores a file
// and returns its path, and captureErrors() collects messages into errors.
class ExecTest : public TempFileEngineTest {};

TEST_F(ExecTest, RunsAFileAndLeavesItsResults)
{
    const std::string path = write("vez_exec_sum.vez", "return 1 + 2;\n");
    // A result of 1 here goes with one value being left at the top of the stack. The test reads
    // that value as 3 and pops it before checking the file name.
    ASSERT_EQ(vez_ExecScriptFile(C, path.c_str()), 1);
    vez_Variable result = vez_PeekStackItem(C, -1);
    EXPECT_EQ(result.type, static_cast<uint32_t>(VT_INT));
    EXPECT_EQ(result.u.i, 3);
    vez_Pop(C, 1);
    EXPECT_EQ(vez_GetFileName(C), nullptr);  // restored after the run
}

TEST_F(ExecTest, TheRunsFileNameAppearsInBacktracesAndIsRestored)
{
    vez_SetFileName(C, "outer.vez");
    captureErrors();
    const std::string path = write("vez_exec_fail.vez", "x = 1;\n\nnot_a_function();\n");
    EXPECT_EQ(vez_ExecScriptFile(C, path.c_str()), 0);
    EXPECT_NE(errors.find("- \"<main>\" in " + path + ", line 3\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Error: "), std::string::npos) << errors;
    EXPECT_STREQ(vez_GetFileName(C), "outer.vez");
}

TEST_F(ExecTest, RefusedAndMissingFilesAreNeverCompiled)
{
    captureErrors();
    // The explicit length of 13 keeps the embedded zero byte and the text after it, which a plain
    // C string would cut off at the zero.
    const std::string native = write("vez_exec_native.vez", std::string("MZ\x90\0print(1);", 13));
    // A refused file and a missing file each return their own status code. They print nothing and
    // leave the stack exactly where the frame began.
    EXPECT_EQ(vez_ExecScriptFile(C, native.c_str()), VEZ_ENOTSUP);
    EXPECT_EQ(vez_ExecScriptFile(C, "/nonexistent/vez/file.vez"), VEZ_ENOTFND);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(C->top, C->frameBase);
}

// Reset by the test that uses it, so it counts how often vez_PushInterface actually ran the
// generator.
int generatorRuns = 0;

int makeInterface(vez_Context *C)
{
    ++generatorRuns;
    // Only the type name is set; every callback and the member table are null.
    static const vez_ObjInterface iface = {"made", nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    vez_Variable obj;
    vez_NewObject(C, &obj, nullptr, &iface, 0);
    vez_PushVariable(C, &obj);
    // Only the stack's reference is kept after this release. A later pop therefore frees the
    // object, which the object count check relies on.
    vez_ReleaseValue(C, &obj);
    return 1;
}

// This generator pushes an int, not an object, so vez_PushInterface rejects it. It pushes null
// instead and reports the failure.
int makeNothing(vez_Context *C)
{
    vez_Variable v = vez_MakeInt(4);
    vez_PushVariable(C, &v);
    return 1;
}

TEST_F(ExecTest, InterfaceObjectsAreMadeOnce)
{
    generatorRuns = 0;
    // Recorded before the calls so the count can be compared once both pushed references are
    // popped.
    const int32_t objects = S()->objectCount;
    EXPECT_EQ(vez_PushInterface(C, makeInterface), 1);
    EXPECT_EQ(vez_PushInterface(C, makeInterface), 1);
    EXPECT_EQ(generatorRuns, 1);
    vez_Variable a = vez_PeekStackItem(C, -1), b = vez_PeekStackItem(C, -2);
    ASSERT_EQ(a.type, static_cast<uint32_t>(VT_OBJECT));
    EXPECT_EQ(a.u.o, b.u.o);
    EXPECT_EQ(a.u.o->refcount, 2);  // the two pushes; the cache holds none
    EXPECT_TRUE(a.u.o->cachedInterface);
    vez_Pop(C, 2);
    EXPECT_EQ(S()->objectCount, objects);  // freed, and gone from the cache

    captureErrors();
    EXPECT_EQ(vez_PushInterface(C, makeNothing), 1);
    EXPECT_EQ(vez_PeekStackItem(C, -1).type, static_cast<uint32_t>(VT_NULL));
    EXPECT_EQ(C->top - C->frameBase, 1);
    EXPECT_EQ(errors, "Error: vez_PushInterface: failed to create the interface\n");
    vez_Pop(C, 1);
}

TEST_F(ExecTest, ForkedContextsShareTheEnvironment)
{
    ASSERT_NE(C->env, nullptr);
    const int32_t count = C->env->refcount;
    vez_Context *F = vez_ForkContext(C);
    // With the fork's count set to 1, the single release below ends it. Its environment reference
    // then goes too, which brings the count back.
    F->refcount = 1;
    EXPECT_EQ(F->env, C->env);
    EXPECT_EQ(C->env->refcount, count + 1);
    vez_ReleaseContext(F);
    EXPECT_EQ(C->env->refcount, count);
}

} // namespace
