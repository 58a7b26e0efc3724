// Message levels, quiet mode, native-name prefixes, backtraces and aborts.
#include "vezudozu/test_engine.h"
#include "vezudozu/vm/vez_frame.h"

namespace {

class MsgTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        captureErrors();
    }
    // The frames opened by frame() are unlinked and returned. The stack slots, which each hold a
    // callee reference, are released next, and the functions last.
    void TearDown() override
    {
        // Frames built by a test hold no references; hand them back.
        while (vez_CallFrame *f = C->lastFrame) {
            C->lastFrame = f->prev;
            vez_ReturnFrame(C, f);
        }
        // Every frame has been returned, so the list is emptied at both ends.
        C->firstFrame = nullptr;
        while (C->top > C->stackBase) {
            --C->top;
            vez_ReleaseValue(C, C->top);
        }
        for (vez_Function *f : functions) {
            vez_Variable v;
            v.type = VT_FUNC;
            v.u.f = f;
            vez_ReleaseValue(C, &v);
        }
        EngineTest::TearDown();
    }

    // A function of n `nop`s ending in `return`, lines 10, 11, ...
    vez_Function *function(const char *name, const char *file, uint32_t n, bool lines = true)
    {
        vez_Function *f = vez_AllocFunction(C, 0, n);
        for (uint32_t i = 0; i < n; ++i) {
            // Only the last instruction is a return; the others are nops.
            vez_FuncInstrs(f)[i] = i + 1 == n ? vez_InstrABC(VEZ_OP_RETURN, 0, 0, 0) : VEZ_OP_NOP;
            f->lineTable[i] = static_cast<uint16_t>(10 + i);
        }
        if (!lines) {
            vez_Free(C, f->lineTable);
            f->lineTable = nullptr;
        }
        vez_Variable v;
        // The name and file strings are handed to the function, and TearDown releases them along
        // with it.
        vez_MakeCString(C, &v, name);
        f->name = v.u.s;
        vez_MakeCString(C, &v, file);
        f->fileName = v.u.s;
        functions.push_back(f);
        return f;
    }

    // Pushes the callee and opens a frame for it; a script frame's next
    // instruction is `next`.
    vez_CallFrame *frame(const vez_Variable &callee, int next = -1)
    {
        *C->top = callee;
        // The stack slot holds its own reference, released by TearDown's stack sweep.
        vez_AddRef(callee);
        vez_CallFrame *f = vez_AllocFrame(C);
        f->callee = C->top++;
        // Native frames and next < 0 leave the ip unset.
        if (callee.type == VT_FUNC && next >= 0)
            f->ip = vez_FuncInstrs(callee.u.f) + next;
        f->prev = C->lastFrame;
        if (C->lastFrame)
            C->lastFrame->next = f;
        else
            C->firstFrame = f;
        C->lastFrame = f;
        // Kept in step with the frame list.
        C->depth++;
        return f;
    }

    static vez_Variable funcVar(vez_Function *f)
    {
        vez_Variable v;
        v.type = VT_FUNC;
        v.u.f = f;
        return v;
    }

    std::vector<vez_Function *> functions;
};

TEST_F(MsgTest, LevelNames)
{
    const struct {
        int level;
        const char *name;
    } cases[] = {{-5, "Info"},  {99, "Info"},     {100, "Info"},   {199, "Info"},  {200, "Warning"},
                 {299, "Warning"}, {300, "Error"}, {330, "Error"}, {360, "Error"}, {1000, "Error"}};
    for (const auto &c : cases)
        EXPECT_STREQ(vez_LevelName(c.level), c.name) << c.level;
}

TEST_F(MsgTest, LevelsAndQuietMode)
{
    const struct {
        int minLevel;
        bool quiet;
        int level;
        bool shown;
    } cases[] = {
        {100, false, 100, true},  {100, false, 99, false}, {201, false, 200, false},
        {201, false, 300, true},  {100, true, 300, false}, {100, true, 301, true},
        {100, true, 330, true},   {400, true, 330, false}, {0, false, 99, true},
    };
    for (const auto &c : cases) {
        C->minLevel = c.minLevel;
        C->flags = c.quiet ? static_cast<uint32_t>(VEZ_CTX_QUIET) : 0u;
        errors.clear();
        // vez_Msg returns 0 whether or not the message is shown.
        EXPECT_EQ(vez_Msg(C, c.level, "x"), 0);
        EXPECT_EQ(!errors.empty(), c.shown) << c.minLevel << " " << c.quiet << " " << c.level;
    }
}

TEST_F(MsgTest, FormatsShortAndLongTexts)
{
    vez_Msg(C, VEZ_WARNING, "value %d of %s", 7, "x");
    EXPECT_EQ(errors, "Warning: value 7 of x\n");
    errors.clear();
    const std::string longText(1000, 'z');
    // A 1000-character text must come out whole, not cut.
    vez_Msg(C, VEZ_INFO, "%s!", longText.c_str());
    EXPECT_EQ(errors, "Info: " + longText + "!\n");
}

TEST_F(MsgTest, NativeFrameNamesPrefixTheText)
{
    frame(vez_MakeCFunc(nullptr));
    // Names the innermost native frame, and the message then carries that name as its prefix.
    vez_SetFuncName(C, "string_cut");
    vez_Msg(C, VEZ_WARNING, "bad %s", "index");
    // The native innermost frame is named by the prefix, not listed.
    EXPECT_EQ(errors, "Warning: string_cut(): bad index\n");
}

TEST_F(MsgTest, SuppressedFramesDropMessages)
{
    // A frame with msgSuppress set drops even an error.
    frame(vez_MakeCFunc(nullptr))->msgSuppress = 1;
    vez_Msg(C, VEZ_ERROR, "hidden");
    EXPECT_EQ(errors, "");
}

TEST_F(MsgTest, BacktraceListsFramesOutermostFirst)
{
    vez_Function *main = function("<main>", "game/start.vez", 4);
    vez_Function *anon = function("", "", 3);
    vez_Function *noLines = function("helper", "x.vez", 2, false);
    vez_Function *lineZero = function("gen", "gen.vez", 2);
    // A line of 0 makes the backtrace leave the line out.
    lineZero->lineTable[0] = 0;
    static const vez_ObjInterface callable = {"callable", nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    vez_Variable obj;
    // An object frame is listed by its interface name.
    vez_NewObject(C, &obj, nullptr, &callable, 0);
    vez_DFuncData dfunc{nullptr};
    vez_Variable dvar;
    dvar.type = VT_DFUNC;
    dvar.u.df = &dfunc;

    frame(funcVar(main), 3);     // executing instruction 2 -> line 12
    frame(funcVar(anon), 1);     // instruction 0 -> line 10
    frame(funcVar(noLines), 1);  // no line table -> line 1
    frame(funcVar(lineZero), 1); // line 0 -> short form
    frame(vez_MakeCFunc(nullptr))->nativeName = "sort";
    frame(vez_MakeCFunc(nullptr));
    frame(obj);
    frame(dvar);
    frame(vez_MakeInt(3));
    frame(vez_MakeCFunc(nullptr))->nativeName = "inner";
    // The frame holds its own reference, so the local one can go.
    vez_ReleaseValue(C, &obj);

    // Each frame is listed outermost first. The innermost native "inner" is not listed, since its
    // name is already in the text.
    vez_PrintMsgFunc(nullptr, C, VEZ_ERROR, "inner(): broken");
    EXPECT_EQ(errors,
              "- \"<main>\" in game/start.vez, line 12\n"
              "- \"<anonymous function>\" in <buffer>, line 10\n"
              "- \"helper\" in x.vez, line 1\n"
              "- \"gen\" in gen.vez\n"
              "- \"sort\" in [C code]\n"
              "- \"[C function]\" in [C code]\n"
              "- \"callable\" in [C code]\n"
              "- \"[C function w/ data]\" in [C code]\n"
              "- \"<non-callable type>\" in <buffer>\n"
              "Error: inner(): broken\n");

    errors.clear();
    vez_MemBuf buf{};
    vez_MemBufWriter writer{C, &buf};
    // VEZ_BT_MESSAGE writes only the message line into the buffer, and nothing reaches the error
    // capture.
    vez_WriteBacktrace(C, VEZ_BT_MESSAGE, vez_AppendToMemBuf, &writer, VEZ_WARNING, "only the line");
    EXPECT_EQ(std::string(buf.data, buf.size), "Warning: only the line\n");
    vez_MemBufFree(&buf, C);
    EXPECT_EQ(errors, "");
}

TEST_F(MsgTest, ErrorsAbortScriptFramesDownToTheNativeCaller)
{
    vez_Function *outer = function("outer", "a.vez", 5);
    vez_Function *inner = function("inner", "a.vez", 4);
    vez_CallFrame *below = frame(funcVar(outer), 2);
    frame(vez_MakeCFunc(nullptr));  // a native caller in between
    vez_CallFrame *f1 = frame(funcVar(outer), 1);
    vez_CallFrame *f2 = frame(funcVar(inner), 2);
    frame(vez_MakeCFunc(nullptr))->nativeName = "lib";

    // A warning leaves every frame where it was.
    vez_Msg(C, VEZ_WARNING, "just a warning");
    EXPECT_EQ(f2->ip, vez_FuncInstrs(inner) + 2);
    EXPECT_EQ(f2->flags & VEZ_FRAME_ABORTED, 0);

    // An error moves each script frame above the nearest native caller to its last instruction, a
    // return, and marks it aborted.
    vez_Msg(C, VEZ_ERROR, "fatal");
    EXPECT_EQ(f2->ip, vez_FuncInstrs(inner) + 3);  // its final `return`
    EXPECT_EQ(f1->ip, vez_FuncInstrs(outer) + 4);
    EXPECT_TRUE(f2->flags & VEZ_FRAME_ABORTED);
    EXPECT_TRUE(f1->flags & VEZ_FRAME_ABORTED);
    EXPECT_EQ(below->ip, vez_FuncInstrs(outer) + 2);  // beyond the native caller
    EXPECT_EQ(below->flags & VEZ_FRAME_ABORTED, 0);
}

TEST_F(MsgTest, PrintOnlyCallbackAndExplicitAbort)
{
    vez_Function *fn = function("f", "a.vez", 3);
    vez_CallFrame *f = frame(funcVar(fn), 1);
    // vez_PrintMsgFunc only prints, so the frame stays at instruction 1 until vez_AbortContext
    // moves it.
    C->msgFunc = vez_PrintMsgFunc;
    vez_Msg(C, VEZ_ERROR, "printed only");
    EXPECT_EQ(f->ip, vez_FuncInstrs(fn) + 1);
    // Returns 1 when a script frame was aborted; the frame is now on its return, at index 2 of 3.
    EXPECT_EQ(vez_AbortContext(C), 1);
    EXPECT_EQ(f->ip, vez_FuncInstrs(fn) + 2);
    C->msgFunc = vez_DefaultMsgFunc;
}

TEST_F(MsgTest, AbortWithoutScriptFramesDoesNothing)
{
    // With no frames, or only a native one, there is nothing to abort and the call returns 0.
    EXPECT_EQ(vez_AbortContext(C), 0);
    frame(vez_MakeCFunc(nullptr));
    EXPECT_EQ(vez_AbortContext(C), 0);
}

TEST_F(MsgTest, WritersUseTheOutputCallbacks)
{
    std::string out;
    // Normal output goes to this callback, which appends to out.
    S()->output = [](void *user, vez_Context *, const char *bytes, size_t n) {
        static_cast<std::string *>(user)->append(bytes, n);
    };
    S()->outputUser = &out;
    EXPECT_EQ(vez_Writef(C, "%s=%d", "a", 1), 1);
    // Error output goes to the error capture, not to out.
    EXPECT_EQ(vez_ErrWritef(C, "err %d", 2), 1);
    EXPECT_EQ(out, "a=1");
    EXPECT_EQ(errors, "err 2");
    // Restores the default output so later tests write to stdout again.
    S()->output = vez_DefaultOutputFunc;
    S()->outputUser = stdout;
}

TEST(MsgDefault, GoesToStandardError)
{
    // A fresh engine uses the default message callback, which writes to standard error.
    vez_Context *C = vez_NewEngine();
    ::testing::internal::CaptureStderr();
    vez_Msg(C, VEZ_ERROR, "to %s", "stderr");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: to stderr\n");
    vez_DestroyContext(C);
}

} // namespace
