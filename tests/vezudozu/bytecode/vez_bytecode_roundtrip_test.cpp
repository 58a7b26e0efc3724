// Byte-code files round trip: compiled source written to a file and read
// back (in this machine's order and in the other one) is the same function
// and runs with the same output.
#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vezudozu/bytecode_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace bytecode;

// Tests that compiled functions survive being encoded to a byte-code file and decoded again, both
// in the writer's byte order and after toOtherOrder swaps it. Each round trip compiles through the
// ByteCodeTest fixture and runs the source for reference output. It then writes the file, calls
// restart and compares the file's run against that output; expectSameFunction compares decoded
// records field by field and recurses into nested function constants. Hand-built Records check
// that the writer reproduces a known layout byte for byte. Other cases probe header checks, the
// choice between loading and compiling, and failures that must leave the stack and output buffers
// empty.
std::string text(const vez_String *s) { return s ? std::string(vez_StringBytes(s), s->length) : ""; }

// Reads the debug block's leading four bytes, in host order, as the block's total size; a function
// without a debug block counts as zero, so two such functions compare equal without touching
// memory.
uint32_t debugSize(const vez_Function *f)
{
    uint32_t size = 0;
    if (f->debugVars)
        std::memcpy(&size, f->debugVars, 4);
    return size;
}

// Everything but the file name, nested functions included.
void expectSameFunction(vez_Function *a, vez_Function *b)
{
    // Counts are asserted first because the memcmp calls below size their ranges from a's counts
    // and would read past b's record if these differed.
    ASSERT_EQ(vez_FuncConstCount(a), vez_FuncConstCount(b));
    ASSERT_EQ(vez_FuncInstrCount(a), vez_FuncInstrCount(b));
    EXPECT_EQ(a->usesThis, b->usesThis);
    EXPECT_EQ(a->argCount, b->argCount);
    EXPECT_EQ(a->tempCount, b->tempCount);
    EXPECT_EQ(a->closureCount, b->closureCount);
    EXPECT_EQ(a->inClosureCount, b->inClosureCount);
    EXPECT_EQ(a->line, b->line);
    EXPECT_EQ(text(a->name), text(b->name));
    const uint32_t n = vez_FuncInstrCount(a);
    // Instructions are four-byte words, so three instructions compare 12 bytes.
    EXPECT_EQ(std::memcmp(vez_FuncInstrs(a), vez_FuncInstrs(b), 4u * n), 0);
    // Both records must agree on having a line table before its entries, two bytes per
    // instruction, are compared.
    ASSERT_EQ(a->lineTable != nullptr, b->lineTable != nullptr);
    if (n) {
        EXPECT_EQ(std::memcmp(a->lineTable, b->lineTable, 2u * n), 0);
    }
    ASSERT_EQ(debugSize(a), debugSize(b));
    if (debugSize(a)) {
        EXPECT_EQ(std::memcmp(a->debugVars, b->debugVars, debugSize(a)), 0);
    }
    vez_Variable *ka = vez_FuncConstants(a), *kb = vez_FuncConstants(b);
    for (uint32_t i = 0; i < vez_FuncConstCount(a); ++i) {
        // Types must match before the payload is read through the union; function constants
        // recurse, bools compare their flag and null has no payload to compare.
        ASSERT_EQ(ka[i].type, kb[i].type) << "constant " << i;
        if (ka[i].type == VT_FUNC) {
            expectSameFunction(ka[i].u.f, kb[i].u.f);
        } else if (ka[i].type == VT_BOOL) {
            EXPECT_EQ(ka[i].u.b, kb[i].u.b);
        } else if (ka[i].type != VT_NULL) {
            EXPECT_EQ(ka[i].u.bits, kb[i].u.bits) << "constant " << i;  // strings: one interned record
        }
    }
}

// Each source is one parameter of ByteCodeRoundTrip, and the first three are also joined into one
// program for the decoding test.
const char *const kSources[] = {
    // closures sharing a captured cell, nested three deep
    "function outer(a) { n = a; inc = function(d) use(n) { n += d; return function() use(n) { return n; }; };\n"
    "  return inc; }\n"
    "f = outer(10); g = f(5); println(g(), ' ', f(1)());\n",
    // every constant type the compiler makes: strings with NUL and high bytes, reals, big ints
    "s = \"a\\x00b\\xff\"; println(s.length, ' ', 123.456 * 2, ' ', -0.25, ' ', 9223372036854775807, ' ',\n"
    "  null, ' ', true, ' ', false);\n",
    // loops, dicts, arrays, methods, 'this'
    "d = { k = 3 }; a = [];\n"
    "for (i = 0; i < d.k; i++) a.push(i * i);\n"
    "foreach (k, v : { x = 1, y = 2 }) print(k, '=', v, ';');\n"
    "function Thing(x) { this.x = x; }\n"
    "t = new Thing(7); println(a, ' ', t.x);\n",
    // a runtime error: the backtrace names functions and lines read from the file
    "function fails(x)\n{\n  return x.missing();\n}\nprintln('before');\nfails(null);\nprintln('after');\n",
    // a script that returns values and uses many constants
    "x = 0; y = 'a'; z = 2.5; w = [1, 2, 3, 'four', 5.5, null, true];\n"
    "println(x, y, z, w.size, w[3]);\n",
};

class ByteCodeRoundTrip : public ByteCodeTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(ByteCodeRoundTrip, RunsAsTheSourceDoesInEitherByteOrder)
{
    const std::string source = GetParam();
    // The source run gives the expected output, which must not be the fixture's compile-error
    // marker.
    const std::string want = runSource(source);
    ASSERT_NE(want, "<compile error>") << errors;
    const std::string file = compileToFile(source);
    ASSERT_EQ(status, VEZ_SUCCESS);
    // Writing the file must leave nothing on the stack.
    ASSERT_EQ(vez_StackSize(C), 0);
    // A fresh context keeps the file's run from reusing state left by the source run.
    restart();
    EXPECT_EQ(runFile(file), want);
    const std::string swapped = toOtherOrder(file);
    // The swapped file must differ, or the second run would not exercise the other byte order.
    ASSERT_NE(swapped, file);
    restart();
    EXPECT_EQ(runFile(swapped), want);
}

INSTANTIATE_TEST_SUITE_P(Sources, ByteCodeRoundTrip, ::testing::ValuesIn(kSources));

TEST_F(ByteCodeTest, DecodedFunctionsEqualTheCompiledOnesInEitherByteOrder)
{
    const std::string source = std::string(kSources[0]) + kSources[1] + kSources[2];
    ASSERT_EQ(vez_CompileOrLoad(C, source.data(), source.size()), VEZ_SUCCESS) << errors;
    // The compiled function is the top stack value; taking a reference before popping keeps it
    // alive until the release at the end.
    vez_Variable original = C->top[-1];
    vez_AddRef(original);
    vez_PopOne(C);
    vez_MemBuf buf{};
    // Encoding returns 1 on success and fills buf, whose bytes are copied into file before the
    // buffer is freed.
    ASSERT_EQ(vez_EncodeFunction(C, original.u.f, &buf), 1);
    const std::string file(buf.data, buf.size);
    vez_MemBufFree(&buf, C);
    for (const std::string &f : {file, toOtherOrder(file)}) {
        vez_Variable decoded;
        // A null result means the read succeeded; the name given is "named.byte" with its length,
        // 10.
        ASSERT_EQ(vez_ReadByteCode(C, f.data(), f.size(), "named.byte", 10, &decoded), nullptr);
        expectSameFunction(original.u.f, decoded.u.f);
        // expectSameFunction skips the file name, so the decoded record is checked here for the
        // name given to the reader.
        EXPECT_EQ(text(decoded.u.f->fileName), "named.byte");
        vez_ReleaseValue(C, &decoded);
    }
    vez_ReleaseValue(C, &original);
}

TEST_F(ByteCodeTest, HeaderSaysVersionOrderAndLength)
{
    const std::string file = compileToFile("return 1;");
    ASSERT_GE(file.size(), VEZ_BYTECODE_MIN_SIZE);
    EXPECT_EQ(file.substr(0, 10), std::string("VEZ\0\x01\x04\x01\x08\x08\x01", 10));  // little-endian writer
    // The four bytes at offset 10 hold the whole file's length.
    EXPECT_EQ(get32(file, 10), file.size());
    EXPECT_EQ(vez_CheckByteCodeHeader(file.data(), file.size()), VEZ_BYTECODE_HEADER_OK);
}

TEST_F(ByteCodeTest, HeaderCheckGivesTheFirstDifferingPosition)
{
    const std::string good = compileToFile("return 1;");
    // A buffer cut to 21 bytes is rejected with -1 rather than with a position.
    EXPECT_EQ(vez_CheckByteCodeHeader(good.data(), 21), -1);
    // Flipping one bit in any of the first nine bytes makes the check return that byte's index, so
    // each of those bytes is examined in order.
    for (int i = 0; i < 9; ++i) {
        std::string bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0x40);
        EXPECT_EQ(vez_CheckByteCodeHeader(bad.data(), bad.size()), i);
    }
    // vez_IsByteCode looks only at the four-byte signature: three bytes are too few, and a space
    // where the NUL belongs is source.
    EXPECT_TRUE(vez_IsByteCode("VEZ\0", 4));
    EXPECT_FALSE(vez_IsByteCode("VEZ", 3));
    EXPECT_FALSE(vez_IsByteCode("VEZ x = 1;", 10));
}

// Only a buffer whose whole header says so is read as byte code; one that
// merely starts with the signature is source (and here does not compile).
TEST_F(ByteCodeTest, CompileOrLoadTakesByteCodeByItsWholeHeader)
{
    const std::string good = compileToFile("return 1;");
    std::string otherVersion = good;
    // Byte 8 now differs from the writer's header, so the whole-header check fails even though the
    // signature still matches.
    otherVersion[8] = 4;
    for (const std::string &notByteCode : {good.substr(0, 21), otherVersion}) {
        errors.clear();
        // Both buffers go to the compiler, fail with VEZ_ECOMP and report no byte-code read error.
        EXPECT_EQ(vez_CompileOrLoad(C, notByteCode.data(), notByteCode.size()), VEZ_ECOMP);
        EXPECT_EQ(errors.find("Failed to read bytecode file"), std::string::npos) << errors;
        EXPECT_EQ(vez_StackSize(C), 0);
    }
    // The unaltered file loads and leaves its function on the stack for the pop.
    EXPECT_EQ(vez_CompileOrLoad(C, good.data(), good.size()), VEZ_SUCCESS);
    vez_PopOne(C);
}

// Every constant type and a debug block, written by hand: reading and
// writing again gives the same bytes, so the writer keeps the layout.
TEST_F(ByteCodeTest, WriterReproducesAHandBuiltFileByteForByte)
{
    Record inner;
    inner.name = "inner";
    inner.code = {0, 4};
    inner.lines = {7, 8};
    inner.line = 7;
    Record r;
    r.name = "<main>";
    r.counts[0] = 1;
    r.counts[1] = 2;
    r.counts[2] = 3;
    // One constant of each stored kind: null with no payload, a one-byte bool, eight-byte int and
    // real, a length-prefixed string holding a NUL, a pointer, and a nested function record.
    r.constant(VEZ_BC_NULL, "")
        .constant(VEZ_BC_BOOL, "\x01")
        .constant(VEZ_BC_INT, u64(0x0102030405060708ull))
        .constant(VEZ_BC_REAL, u64(0x3ff8000000000000ull))
        .constant(VEZ_BC_STRING, sized(std::string("a\0b", 3)))
        .constant(VEZ_BC_POINTER, u64(0))
        .function(inner);
    // one local "x" over instructions 0..1 in slot 1
    r.debug = u32(4 + 11 + 1) + u32(0) + u32(1) + std::string("\x01\0\x01x", 4);
    // The debug block's first u32, 4 + 11 + 1 = 16, equals the block's full length (three u32
    // fields plus four bytes), which is how debugSize reads it.
    const std::string file = bytecode::file(r);
    vez_Variable f;
    ASSERT_EQ(vez_ReadByteCode(C, file.data(), file.size(), "", 0, &f), nullptr);
    vez_MemBuf buf{};
    ASSERT_EQ(vez_EncodeFunction(C, f.u.f, &buf), 1);
    // Re-encoding the decoded function must reproduce every byte of the hand-built file.
    EXPECT_EQ(std::string(buf.data, buf.size), file);
    vez_MemBufFree(&buf, C);
    EXPECT_EQ(vez_FuncConstants(f.u.f)[2].u.i, 0x0102030405060708ll);
    // The real's stored bits 0x3ff8000000000000 read back as 1.5.
    EXPECT_EQ(vez_FuncConstants(f.u.f)[3].u.r, 1.5);
    vez_ReleaseValue(C, &f);
}

TEST_F(ByteCodeTest, ConstantPayloadsAreNotTurnedInTheOtherByteOrder)
{
    Record r;
    r.constant(VEZ_BC_INT, u64(0x0102030405060708ull)).constant(VEZ_BC_REAL, u64(0x3ff8000000000000ull));
    // The int and real must come back with the same values after the file is put in the other byte
    // order.
    const std::string swapped = toOtherOrder(file(r));
    vez_Variable f;
    ASSERT_EQ(vez_ReadByteCode(C, swapped.data(), swapped.size(), "", 0, &f), nullptr);
    EXPECT_EQ(vez_FuncConstants(f.u.f)[0].u.i, 0x0102030405060708ll);
    EXPECT_EQ(vez_FuncConstants(f.u.f)[1].u.r, 1.5);
    vez_ReleaseValue(C, &f);
}

TEST_F(ByteCodeTest, LoadedFunctionsTakeTheContextsFileName)
{
    const std::string file = compileToFile("x = 1;\n\nnot_a_function();\n");
    ASSERT_EQ(status, VEZ_SUCCESS);
    // The loaded functions report the name set on the context when the file is run.
    vez_SetFileName(C, "clientScript.byte");
    const std::string run = runFile(file);
    // Clearing the name keeps it from reaching later loads in this context.
    vez_SetFileName(C, nullptr);
    EXPECT_NE(run.find("- \"<main>\" in clientScript.byte, line 3\n"), std::string::npos) << run;
}

TEST_F(ByteCodeTest, CompileToByteCodeFailuresLeaveNothingBehind)
{
    const std::string bad = "x = ;";
    // The output pointer starts as a non-null value and the size as 1, so the checks below show
    // that failure resets them to null and zero.
    char *bytes = reinterpret_cast<char *>(this);
    uint64_t size = 1;
    EXPECT_EQ(vez_CompileToByteCode(C, bad.data(), bad.size(), &bytes, &size), VEZ_ECOMP);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(vez_StackSize(C), 0);

    // More instructions than the file's 16-bit count can hold.
    std::string huge;
    // 70000 assignments need more than 65535 instructions, so the call fails with VEZ_EINPROC
    // rather than a compile error, and bytes stays null.
    for (int i = 0; i < 70000; ++i)
        huge += "x = 1;\n";
    EXPECT_EQ(vez_CompileToByteCode(C, huge.data(), huge.size(), &bytes, &size), VEZ_EINPROC);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(vez_StackSize(C), 0);
}

TEST_F(ByteCodeTest, AConstantWithoutAStoredFormFailsTheEncodingAndKeepsTheBuffer)
{
    ASSERT_EQ(vez_CompileOrLoad(C, "return 12345;", 13), VEZ_SUCCESS);
    vez_Function *f = C->top[-1].u.f;
    ASSERT_GE(vez_FuncConstCount(f), 1u);
    vez_Variable *k = vez_FuncConstants(f);
    const vez_Variable kept = k[0];
    // A C function constant has no byte-code form, so encoding must return 0.
    k[0] = vez_MakeCFunc([](vez_Context *) { return 0; });
    vez_MemBuf buf{};
    vez_MemBufAppend(&buf, C, "abc", 3);
    EXPECT_EQ(vez_EncodeFunction(C, f, &buf), 0);
    // The failed encoding leaves the three bytes already in the buffer untouched.
    EXPECT_EQ(buf.size, 3u);
    // The original constant is put back before the pop releases the function, so its release sees
    // the constant the compiler made.
    k[0] = kept;
    vez_MemBufFree(&buf, C);
    vez_PopOne(C);
}

// Buffers that start with "VEZ" and a NUL are byte code: vez_CompileOrLoad
// (and with it vez_ExecScriptFile) loads them and never compiles them.
TEST_F(ByteCodeTest, CompileOrLoadLoadsByteCodeAndNeverCompilesIt)
{
    const std::string file = compileToFile("return 42;");
    ASSERT_EQ(vez_CompileOrLoad(C, file.data(), file.size()), VEZ_SUCCESS);
    // Loading leaves the function on the stack; calling it with no arguments gives one result, 42.
    ASSERT_EQ(vez_XFCall(C, 0, 0), 1);
    EXPECT_EQ(C->top[-1].u.i, 42);
    vez_PopOne(C);

    const std::string path = ::testing::TempDir() + "vez_bytecode_exec.byte";
    {
        std::ofstream out(path, std::ios::binary);
        out << file;
    }
    // vez_ExecScriptFile reads the same bytes from disk and loads them as byte code.
    EXPECT_EQ(vez_ExecScriptFile(C, path.c_str()), 1);
    // Whatever the run left is popped so the next checks start from an empty stack.
    vez_Pop(C, vez_StackSize(C));
    std::remove(path.c_str());

    std::string longer = file;
    // The length field now claims one byte more than the buffer holds, so loading fails with
    // VEZ_EINVAL and pushes nothing.
    set32(longer, 10, static_cast<uint32_t>(file.size() + 1));
    EXPECT_EQ(vez_CompileOrLoad(C, longer.data(), longer.size()), VEZ_EINVAL);
    EXPECT_EQ(vez_StackSize(C), 0);
    EXPECT_EQ(vez_CompileOrLoad(C, "return 1;", 9), VEZ_SUCCESS);  // source still compiles
    vez_PopOne(C);
}

// ---- the language test scripts ------------------------------------------

const fs::path kScripts = fs::path(__FILE__).parent_path().parent_path() / "scripts";

// Lists the .vez files in the scripts folder that can run here; scripts expecting a compile error
// or carrying vezrun or env directives are left out. The error_code form makes a missing folder
// give an empty list instead of throwing.
std::vector<std::string> runnableScripts()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(kScripts, ec)) {
        if (entry.path().extension() != ".vez")
            continue;
        std::ifstream in(entry.path());
        std::stringstream s;
        s << in.rdbuf();
        // Scripts that need vezrun's options (the untrusted-code setting) or
        // the environment and folder the script runner gives them run only
        // through vezrun.
        if (s.str().find("// expect status: compile error") == std::string::npos &&
            s.str().find("// vezrun: ") == std::string::npos && s.str().find("// env: ") == std::string::npos)
            names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting keeps the test order and names stable.
    std::sort(names.begin(), names.end());
    return names;
}

// Each script runs with the scripts folder as the working directory, and TearDown puts the
// previous one back.
class ScriptRoundTrip : public ByteCodeTest, public ::testing::WithParamInterface<std::string> {
protected:
    // Scripts join files relative to their folder, as vezrun runs them.
    void SetUp() override
    {
        ByteCodeTest::SetUp();
        previous = fs::current_path();
        fs::current_path(kScripts);
    }
    void TearDown() override
    {
        fs::current_path(previous);
        ByteCodeTest::TearDown();
    }
    fs::path previous;
};

TEST_P(ScriptRoundTrip, RunsFromItsByteCodeAsFromSource)
{
    std::ifstream in(kScripts / GetParam(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string source = s.str();
    // The name is set before compiling and again after every restart, so the source run and both
    // file runs report the same file name.
    vez_SetFileName(C, GetParam().c_str());
    const std::string file = compileToFile(source);
    ASSERT_EQ(status, VEZ_SUCCESS) << errors;
    const std::string want = runSource(source);
    // Output equal to just the fixture's errors separator means the script printed nothing.
    EXPECT_NE(want, "\n--- errors ---\n") << "the script wrote nothing";
    // The file runs as written and in the other byte order, each in a fresh context.
    for (const std::string &f : {file, toOtherOrder(file)}) {
        restart();
        vez_SetFileName(C, GetParam().c_str());
        EXPECT_EQ(runFile(f), want);
    }
    vez_SetFileName(C, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptRoundTrip, ::testing::ValuesIn(runnableScripts()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             // The test name drops the four-character .vez suffix and turns every
                             // non-alphanumeric character into an underscore, as test names
                             // require; basic-loops.vez becomes basic_loops.
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

} // namespace
