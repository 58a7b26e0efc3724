// Engine counters and the debug dumps, read back from the output callback.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vezudozu/test_engine.h"
#include "vezudozu/debug/vez_stats.h"
#include "vezudozu/vezudozu.h"

namespace {

// Each test gets an engine whose output callback appends into out, so counters and dumps are read
// back as text. Errors go to the fixture's capture, which run() prints on a failed compile.
class StatsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A lambda without captures converts to the plain function pointer the callback field
        // takes; the user pointer routes the bytes to out.
        S()->output = [](void *user, vez_Context *, const char *bytes, size_t n) {
            static_cast<std::string *>(user)->append(bytes, n);
        };
        S()->outputUser = &out;
        captureErrors();
    }
    void TearDown() override
    {
        // Tests that destroy the root context set C to null, leaving no stack to clear.
        if (C)
            vez_Pop(C, static_cast<int>(C->top - C->frameBase));
        EngineTest::TearDown();
    }

    // out is cleared first so the result is this dump alone.
    std::string dumpVar(const vez_Variable &v)
    {
        out.clear();
        vez_DumpVar(C, &v);
        return out;
    }
    // Dump codes write through the output callback and return 0. Counter codes return their value
    // instead, so they are read straight from vez_Stat.
    std::string stat(int code)
    {
        out.clear();
        EXPECT_EQ(vez_Stat(C, code), 0) << code;
        return out;
    }
    // Runs script source on the root context; results are left on the stack.
    int run(const std::string &source)
    {
        EXPECT_EQ(vez_CompileOrLoad(C, source.data(), source.size()), VEZ_SUCCESS) << errors;
        return vez_XFCall(C, 0, 0);
    }
    // Pointers are formatted with %p, the same form the engine's dumps print, so expected text can
    // be built from them.
    static std::string ptr(const void *p)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", p);
        return buffer;
    }

    std::string out;
};

// A substring check, for dumps whose other parts vary between runs.
bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Counters are compared against values read at the start, not against absolute numbers.
TEST_F(StatsTest, CountersFollowAllocations)
{
    EXPECT_EQ(vez_Stat(C, VEZ_STAT_VERSION), VEZ_VERSION);
    EXPECT_EQ(vez_Stat(C, VEZ_STAT_CONTEXTS), 1);

    const int64_t bytes = vez_Stat(C, VEZ_STAT_MEM_BYTES);
    const int64_t allocated = vez_Stat(C, VEZ_STAT_BLOCKS_ALLOCATED);
    const int64_t freed = vez_Stat(C, VEZ_STAT_BLOCKS_FREED);
    const int64_t inUse = vez_Stat(C, VEZ_STAT_BLOCKS_IN_USE);
    EXPECT_EQ(allocated - freed, inUse);

    void *block = vez_Alloc(C, 100);
    const int64_t withBlock = vez_Stat(C, VEZ_STAT_MEM_BYTES);
    // The rise is at least 100 bytes, since the byte counter may include per-block bookkeeping.
    EXPECT_GE(withBlock, bytes + 100);
    EXPECT_EQ(vez_Stat(C, VEZ_STAT_BLOCKS_ALLOCATED), allocated + 1);
    EXPECT_EQ(vez_Stat(C, VEZ_STAT_BLOCKS_IN_USE), inUse + 1);
    // Whatever a block's bookkeeping costs, a larger block costs exactly
    // its extra bytes more.
    void *larger = vez_Alloc(C, 300);
    // If a block of n bytes costs n + k, the 100-byte block raised the total by 100 + k and the
    // 300-byte block by 300 + k, which equals that first rise plus 200.
    EXPECT_EQ(vez_Stat(C, VEZ_STAT_MEM_BYTES) - withBlock, withBlock - bytes + 200);
    vez_Free(C, larger);
    EXPECT_EQ(vez_Stat(C, VEZ_STAT_BLOCKS_FREED), freed + 1);
    vez_Free(C, block);
    // Freeing both blocks returns the byte count exactly to where it began.
    EXPECT_EQ(vez_Stat(C, VEZ_STAT_MEM_BYTES), bytes);
    EXPECT_EQ(vez_Stat(C, VEZ_STAT_BLOCKS_FREED), freed + 2);
    EXPECT_EQ(vez_Stat(C, VEZ_STAT_BLOCKS_IN_USE), inUse);

    const int64_t objects = vez_Stat(C, VEZ_STAT_OBJECTS);
    vez_Variable dict;
    vez_NewDict(C, &dict);
    // Creating a dictionary adds one object, and releasing its only reference removes it again.
    EXPECT_EQ(vez_Stat(C, VEZ_STAT_OBJECTS), objects + 1);
    vez_ReleaseValue(C, &dict);
    EXPECT_EQ(vez_Stat(C, VEZ_STAT_OBJECTS), objects);

    vez_Context *F = vez_ForkContext(C);
    // The fork's refcount is set to 1 so that a single release drops it and the context count
    // falls back.
    F->refcount = 1;
    EXPECT_EQ(vez_Stat(C, VEZ_STAT_CONTEXTS), 2);
    vez_ReleaseContext(F);
    EXPECT_EQ(vez_Stat(C, VEZ_STAT_CONTEXTS), 1);
    // None of the counter reads writes to the output.
    EXPECT_EQ(out, "");
}

// Codes outside the known set, including negative and large ones, return VEZ_EINVAL and write
// nothing.
TEST_F(StatsTest, UnknownCodesAreInvalidAndWriteNothing)
{
    for (int code : {7, 8, 9, 18, 19, 21, -1, 1000})
        EXPECT_EQ(vez_Stat(C, code), VEZ_EINVAL) << code;
    EXPECT_EQ(out, "");
}

TEST_F(StatsTest, SysStatGivesTheCounterToScripts)
{
    // Each script result is what vez_Stat returns for the same code: here 1, then VEZ_EINVAL, then
    // the version.
    ASSERT_EQ(run("return sys_stat(1), sys_stat(7), sys_stat(0);"), 3);
    EXPECT_EQ(vez_GetInt(C, -3), 1);
    EXPECT_EQ(vez_GetInt(C, -2), VEZ_EINVAL);
    EXPECT_EQ(vez_GetInt(C, -1), VEZ_VERSION);
    vez_Pop(C, 3);
    // A dump code returns 0 to the script and writes its text through the same callback.
    ASSERT_EQ(run("return sys_stat(14);"), 1);
    EXPECT_EQ(vez_GetInt(C, -1), 0);
    EXPECT_TRUE(contains(out, "\nSTATS ---- ---- ----\n"));
}

// Threads and dfunc values are not dumped by value; they print INVALID TYPE with their type number
// and a newline, unlike the other one-line forms.
TEST_F(StatsTest, DumpVarOfPlainValues)
{
    struct Case {
        vez_Variable v;
        const char *text;
    };
    vez_Variable thread;
    thread.type = VT_THREAD;
    thread.u.t = C;
    vez_DFuncData data{nullptr};
    vez_Variable dfunc;
    dfunc.type = VT_DFUNC;
    dfunc.u.df = &data;
    const Case cases[] = {
        {vez_MakeNull(), "null"},
        {vez_MakeBool(true), "bool = true"},
        {vez_MakeBool(false), "bool = false"},
        {vez_MakeInt(-42), "int = -42"},
        {vez_MakeReal(2.5), "real = 2.500000"},
        {thread, "INVALID TYPE 9\n"},
        {dfunc, "INVALID TYPE 10\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dumpVar(c.v), c.text) << c.text;

    int marker = 0;
    EXPECT_EQ(dumpVar(vez_MakePtr(&marker)), "ptr = " + ptr(&marker));
    const vez_Variable cf = vez_MakeCFunc(vez_core_sys_stat);
    EXPECT_EQ(dumpVar(cf), "cfunc (size:16) = " + ptr(reinterpret_cast<void *>(vez_core_sys_stat)));
}

// The size shown is 28 plus the byte count: 33 for 'hello', 44 for 16 bytes and 48 for 20. Only
// the first 16 bytes are printed, followed by '...'. Unprintable bytes appear as uppercase \x
// escapes, and a quote inside the string is not escaped.
TEST_F(StatsTest, DumpVarOfStringsCutsAfterSixteenBytes)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"hello", "string (size:33) [rc:1] = \"hello\""},
        {"0123456789abcdef", "string (size:44) [rc:1] = \"0123456789abcdef\""},
        {"0123456789abcdefWXYZ", "string (size:48) [rc:1] = \"0123456789abcdef...\""},
        {std::string("a\0\x7f\"", 4), "string (size:32) [rc:1] = \"a\\x00\\x7F\"\""},
    };
    for (const Case &c : cases) {
        vez_Variable s;
        vez_MakeString(C, &s, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(dumpVar(s), c.text);
        vez_ReleaseValue(C, &s);
    }
}

// A script function's dump begins with its footprint from vez_VariableFootprint and its refcount,
// then gives its name with the argument count in brackets. clsr=0 shows that nothing was captured,
// and no (method) mark appears for a plain function.
TEST_F(StatsTest, DumpVarOfFunctionsAndObjects)
{
    ASSERT_EQ(run("return function add(a, b) { c = a + b; return c; };"), 1);
    const vez_Variable fn = C->top[-1];
    ASSERT_EQ(fn.type, VT_FUNC);
    const std::string text = dumpVar(fn);
    const std::string size = std::to_string(vez_VariableFootprint(&fn));
    EXPECT_EQ(text.rfind("func (size:" + size + ") [rc:", 0), 0u) << text;
    EXPECT_TRUE(contains(text, "] 'add'[2] tmp=")) << text;
    EXPECT_TRUE(contains(text, " clsr=0")) << text;
    EXPECT_FALSE(contains(text, "(method)")) << text;
    vez_Pop(C, 1);

    vez_Variable dict;
    vez_NewDict(C, &dict);
    const vez_Object *o = dict.u.o;
    // The object line is rebuilt from the dictionary's own fields, since its pointers change from
    // run to run.
    const std::string line = "OBJECT " + ptr(o) + " refcount=1 data=" + ptr(o->data) + " iface=" + ptr(o->iface) +
                             " prev=" + ptr(o->prev) + " next=" + ptr(o->next) + " redblue=" +
                             (o->colour ? "R" : "B");
    EXPECT_EQ(dumpVar(dict), "obj (size:16) = " + line);
    // The object-list dump carries the same line between its START and END markers.
    EXPECT_TRUE(contains(stat(VEZ_STAT_DUMP_OBJECTS), "\n" + line + "\n"));
    EXPECT_EQ(out.rfind("\nOBJECT ---- LIST ---- START ----\n", 0), 0u);
    EXPECT_TRUE(contains(out, "\nOBJECT ---- LIST ---- END ----\n"));
    vez_ReleaseValue(C, &dict);
}

// Bytes from space through '~' pass unchanged; every other byte here becomes an uppercase \x
// escape.
TEST_F(StatsTest, WriteSafeBytesEscapesUnprintableBytes)
{
    const std::string bytes("a ~\x01\x7f\xff", 6);
    vez_WriteSafeBytes(C, bytes.data(), bytes.size());
    EXPECT_EQ(out, "a ~\\x01\\x7F\\xFF");
    // Longer than the writer's chunk, and still whole.
    out.clear();
    const std::string many(300, '\n');
    vez_WriteSafeBytes(C, many.data(), many.size());
    std::string expected;
    for (int i = 0; i < 300; ++i)
        expected += "\\x0A";
    EXPECT_EQ(out, expected);
}

// The stack dump opens with BASE, prints OFFSET where the frame base lies, numbers each item in
// two digits and closes with TOP. The text variant adds each item's text form under its line.
TEST_F(StatsTest, StackDumpMarksFrameBaseAndTop)
{
    vez_Variable s;
    vez_MakeCString(C, &s, "x");
    vez_PushVariable(C, &s);
    // Releasing after the push leaves the stack's copy as the only reference, hence rc:1 in the
    // dump; size 29 is 28 plus the string's one byte.
    vez_ReleaseValue(C, &s);
    const vez_Variable five = vez_MakeInt(5);
    vez_PushVariable(C, &five);
    EXPECT_EQ(stat(VEZ_STAT_DUMP_STACK),
              "\nVARIABLE -- ---- STACK ---- BASE ----\n"
              "VARIABLE -- ---- STACK ---- OFFSET ----\n"
              "VARIABLE 00 string (size:29) [rc:1] = \"x\"\n"
              "VARIABLE 01 int = 5\n"
              "VARIABLE -- ---- STACK ---- TOP ----\n");
    EXPECT_EQ(stat(VEZ_STAT_DUMP_STACK_TEXT),
              "\nVARIABLE -- ---- STACK ---- BASE ----\n"
              "VARIABLE -- ---- STACK ---- OFFSET ----\n"
              "VARIABLE 00 string (size:29) [rc:1] = \"x\"\n"
              "string [1] \"x\"\n"
              "VARIABLE 01 int = 5\n"
              "int (5)\n"
              "VARIABLE -- ---- STACK ---- TOP ----\n");
    // Dumping leaves the stack exactly as it was.
    EXPECT_EQ(C->top - C->frameBase, 2);
}

// An item below the frame base is listed before OFFSET, and an empty frame has nothing between
// OFFSET and TOP.
TEST_F(StatsTest, StackDumpOfEmptyFrameAboveItems)
{
    const vez_Variable one = vez_MakeInt(1);
    vez_PushVariable(C, &one);
    vez_Variable *saved = C->frameBase;
    // Moving frameBase up to top makes an empty frame above the pushed int. It is restored so that
    // TearDown pops the int.
    C->frameBase = C->top;
    EXPECT_EQ(stat(VEZ_STAT_DUMP_STACK),
              "\nVARIABLE -- ---- STACK ---- BASE ----\n"
              "VARIABLE 00 int = 1\n"
              "VARIABLE -- ---- STACK ---- OFFSET ----\n"
              "VARIABLE -- ---- STACK ---- TOP ----\n");
    C->frameBase = saved;
}

TEST_F(StatsTest, StatisticsDump)
{
    const vez_SharedState *s = S();
    // The object count is printed with %d, and the GC state as red or blue according to gcColour.
    char expected[512];
    // Every counter is read before the dump writes.
    std::snprintf(expected, sizeof expected,
                  "\nSTATS ---- ---- ----\n# allocs: %llu\n# frees: %llu\n# mem blocks: %llu\n# mem bytes: %llu\n"
                  "# objects: %d\nGC state: %s\n---- ---- ---- -----\n",
                  static_cast<unsigned long long>(s->memBlocksAllocated),
                  static_cast<unsigned long long>(s->memBlocksFreed),
                  static_cast<unsigned long long>(s->memBlocksInUse), static_cast<unsigned long long>(s->memBytes),
                  s->objectCount, s->gcColour ? "red" : "blue");
    EXPECT_EQ(stat(VEZ_STAT_DUMP_STATS), expected);
}

// The globals dump lists globals set by a script beside predefined ones such as VT_THREAD. Both
// this dump and the symbols dump end with a 31-byte END line, which is checked from the end of the
// text.
TEST_F(StatsTest, GlobalsAndSymbolsDumps)
{
    ASSERT_GE(run("global answer = 42;"), 0);
    const std::string globals = stat(VEZ_STAT_DUMP_GLOBALS);
    EXPECT_EQ(globals.rfind("\nGLOBAL ---- LIST ---- START ----\n", 0), 0u);
    EXPECT_TRUE(contains(globals, "GLOBAL 'answer' = int = 42\n")) << globals;
    EXPECT_TRUE(contains(globals, "GLOBAL 'VT_THREAD' = int = 9\n"));
    EXPECT_EQ(globals.substr(globals.size() - 31), "GLOBAL ---- LIST ---- END ----\n");

    const std::string symbols = stat(VEZ_STAT_DUMP_SYMBOLS);
    EXPECT_EQ(symbols.rfind("\nSYMBOL ---- LIST ---- START ----\n", 0), 0u);
    EXPECT_TRUE(contains(symbols, "SYMBOL 'sys_stat' = cfunc (size:16) = " +
                                      ptr(reinterpret_cast<void *>(vez_core_sys_stat)) + "\n"));
    // Only the name -> value half of the table is listed.
    EXPECT_FALSE(contains(symbols, "SYMBOL '" + ptr(reinterpret_cast<void *>(vez_core_sys_stat))));
    EXPECT_EQ(symbols.substr(symbols.size() - 31), "SYMBOL ---- LIST ---- END ----\n");
}

TEST_F(StatsTest, FrameDumpNamesEachCallFromOutermost)
{
    ASSERT_GE(run("function inner() { sys_stat(13); }\ninner();"), 0);
    const std::string header = "\nFRAME ---- LIST ---- START (thread=" + ptr(C) + ") ----\n";
    EXPECT_EQ(out.rfind(header, 0), 0u) << out;
    const size_t inner = out.find("FRAME \"inner\" in ");
    const size_t native = out.find("FRAME \"sys_stat\" in [C code], line 0\n");
    ASSERT_NE(inner, std::string::npos) << out;
    ASSERT_NE(native, std::string::npos) << out;
    EXPECT_LT(header.size(), inner);
    EXPECT_LT(inner, native);
    EXPECT_TRUE(contains(out.substr(inner), ", line 1\n")) << out;
    EXPECT_EQ(out.substr(out.size() - 30), "FRAME ---- LIST ---- END ----\n");
}

// The extended frame dump numbers the called function's closure cells from 0, with their refcounts
// and values: x first, then y. The string cell reads size 32, which is 28 plus the four bytes of
// 'cell'.
TEST_F(StatsTest, ExtendedFrameDumpListsClosureCells)
{
    ASSERT_GE(run("x = 5; y = 'cell';\nf = function() use(x, y) { sys_stat(17); };\nf();"), 0);
    EXPECT_EQ(out.rfind("\nFRAME [EXT] ---- LIST ---- START (thread=" + ptr(C) + ") ----\n", 0), 0u) << out;
    const size_t first = out.find("- closure 0 [rc=");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_TRUE(contains(out.substr(first), "]: int = 5\n- closure 1 [rc=")) << out;
    EXPECT_TRUE(contains(out, "]: string (size:32) [rc:")) << out;
    EXPECT_EQ(out.substr(out.size() - 30), "FRAME ---- LIST ---- END ----\n");
}

// The engine dump opens with the shared state's counts and hooks. It then shows each context with
// its links, frames and stack, followed by the objects and the strings. An unprintable byte in a
// string shows as two hex digits without a backslash, so the three bytes a, 0x01, z list as a01z.
TEST_F(StatsTest, EngineDumpListsStateContextsObjectsAndStrings)
{
    vez_Variable odd;
    vez_MakeString(C, &odd, "a\x01z", 3);
    const vez_SharedState *s = S();
    char head[1024];
    std::snprintf(head, sizeof head,
                  "SYSTEM: %p\n- version: 0x%X\n- STATE COUNT: 1\n- OBJECT COUNT: %d\n- TYPE COUNT: %d\n"
                  "- STRING COUNT: %d\n- INTERFACE GEN. COUNT: %d\n- file system (func=%p, userdata=%p)\n"
                  "- memory system (func=%p, userdata=%p)\n",
                  static_cast<const void *>(s), s->version, s->objectCount, s->typeTable.count,
                  s->stringTable.count, s->interfaceCache.count, reinterpret_cast<void *>(s->fileSys),
                  s->fileSysUser, reinterpret_cast<void *>(s->memFunc), s->memUser);
    const std::string dump = stat(VEZ_STAT_DUMP_ENGINE);
    EXPECT_EQ(dump.rfind(head, 0), 0u) << dump;
    EXPECT_TRUE(contains(dump, "- REGISTRY (_R=" + ptr(s->registry.u.o) + ", _SYM=" + ptr(s->symbols.u.o) +
                                   ", _INC=" + ptr(s->includes.u.o) + ")\n"));
    EXPECT_TRUE(contains(dump, "\nCONTEXT: " + ptr(C) + " (rc=1)\n- links (prev=" + ptr(C->prev) +
                                   ", next=" + ptr(C->next) + ", parent=" + ptr(C->parent) + ")\n"))
        << dump;
    EXPECT_TRUE(contains(dump, "- SUBTHREADS: 0\n- END EVENTS: 0\n\nFRAME ---- LIST ---- START"));
    EXPECT_TRUE(contains(dump, "VARIABLE -- ---- STACK ---- TOP ----\nOBJECTS (" +
                                   std::to_string(s->objectCount) + "):\n"));
    const vez_Object *env = C->env;
    EXPECT_TRUE(contains(dump, "OBJECT: " + ptr(env) + " (rc=" + std::to_string(env->refcount) + ", app=" +
                                   std::to_string(env->inlineSize) + ")\n- misc (mm=N, iface=N)\n- interface: " +
                                   ptr(env->iface) + "\n- metaobj: (nil)\n"))
        << dump;
    const vez_Object *array = s->arrayInterface.u.o;  // cached interface object
    EXPECT_TRUE(contains(dump, "OBJECT: " + ptr(array) + " (rc=" + std::to_string(array->refcount) + ", app=" +
                                   std::to_string(array->inlineSize) + ")\n- misc (mm=" +
                                   (array->metaEnabled ? "Y" : "N") + ", iface=Y)\n"));
    EXPECT_TRUE(contains(dump, "\nSTRINGS (" + std::to_string(s->stringTable.count) + "):\n"));
    EXPECT_TRUE(contains(dump, "\n- [8]\"sys_stat\"\n"));
    EXPECT_TRUE(contains(dump, "\n- [3]\"a01z\"\n"));
    vez_ReleaseValue(C, &odd);
}

TEST_F(StatsTest, RootLeavingBeforeTwoContextsDumpsTheEngine)
{
    vez_Context *F = vez_ForkContext(C);
    // Each fork gets refcount 1 so that one vez_ReleaseContext call drops it.
    F->refcount = 1;
    vez_Context *G = vez_ForkContext(C);
    G->refcount = 1;
    // Destroying the root while two other contexts are alive writes the full engine dump, and that
    // dump lists both of them.
    vez_DestroyContext(C);
    // C is set to null so this fixture's TearDown skips the stack pop.
    C = nullptr;
    EXPECT_EQ(out.rfind("SYSTEM: ", 0), 0u) << out;
    EXPECT_TRUE(contains(out, "- STATE COUNT: 2\n"));
    EXPECT_TRUE(contains(out, "CONTEXT: " + ptr(F) + " (rc=1)\n"));
    EXPECT_TRUE(contains(out, "CONTEXT: " + ptr(G) + " (rc=1)\n"));

    // With one context left, the root's going is silent.
    out.clear();
    vez_ReleaseContext(F);
    EXPECT_EQ(out, "");
    ::testing::internal::CaptureStderr();
    vez_ReleaseContext(G);
    // Releasing the last context writes nothing, either to stderr or to out.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out, "");
}

// When only one other context is alive, destroying the root writes nothing, and releasing that
// context prints nothing to stderr either.
TEST_F(StatsTest, RootLeavingBesideOneContextWritesNothing)
{
    vez_Context *F = vez_ForkContext(C);
    F->refcount = 1;
    vez_DestroyContext(C);
    C = nullptr;
    EXPECT_EQ(out, "");
    ::testing::internal::CaptureStderr();
    vez_ReleaseContext(F);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
