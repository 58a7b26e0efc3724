// Byte-code files from outside (a game server's cached client script) are
// refused with a reason, a failure status and nothing left allocated when
// they are cut short, lie about a count or a length, carry unknown versions,
// flags or constant types, nest without end or hold code that would run
// outside the function; what passes the verifier runs without harm.
#include <functional>

#include "vezudozu/bytecode_fixture.h"
#include "vezudozu/bytecode/vez_opcodes.h"

namespace {

using namespace bytecode;

// A script whose file has every part: nested functions, strings, numbers,
// line tables and debug blocks.
const char *const kScript =
    "function outer(a, b) { n = a; return function(d) use(n) { n += d; return [n, 'text', 2.5, null, true]; }; }\n"
    "f = outer(1, 2);\nprintln(f(3));\n";

// The base record for every hostile case: named "<main>", with a string constant and an int
// constant; the tests below show it reads in both byte orders, and each case changes one thing in
// it.
Record valid()
{
    Record r;
    r.name = "<main>";
    r.constant(VEZ_BC_STRING, sized("abc")).constant(VEZ_BC_INT, u64(7));
    return r;
}

// Appends a third constant of the given type and raw payload to the valid record.
Record withConstant(uint8_t type, const std::string &payload)
{
    Record r = valid();
    r.constant(type, payload);
    return r;
}

// Records nested `depth` levels below the outer one.
std::string chain(int depth)
{
    // Each link declares one constant and ends its head with the function type byte, so the next
    // link, or finally the empty innermost Record, is read as that constant; the tails close the
    // links in reverse, and fixLength sets the stored total.
    Record link;
    link.constantCount = 1;
    std::string head, tail;
    for (int i = 0; i < depth; ++i) {
        head += link.head() + static_cast<char>(VEZ_BC_FUNCTION);
        tail += link.tail();
    }
    return fixLength(header() + head + Record().bytes() + tail);
}

// Takes the file by value, so the caller's copy stays intact.
std::string setByte(std::string file, size_t at, uint8_t value)
{
    file[at] = static_cast<char>(value);
    return file;
}

// The name becomes the test name, file builds the bytes when the test runs, and reason is the
// exact refusal text expected.
struct HostileCase {
    const char *name;
    std::function<std::string()> file;
    const char *reason;
};

const HostileCase kCases[] = {
    {"ShorterThanAHeaderAndRecord", [] { return file(valid()).substr(0, 20); }, "data error (expected fn. header)"},
    {"StoredLengthOneMore",
     [] {
         std::string f = file(valid());
         // Offset 10 holds a 32-bit stored length that must equal the real size, so one more and
         // one less are both refused with the same mismatch.
         set32(f, 10, static_cast<uint32_t>(f.size() + 1));
         return f;
     },
     "data error (fn. data size mismatch)"},
    {"StoredLengthOneLess",
     [] {
         std::string f = file(valid());
         set32(f, 10, static_cast<uint32_t>(f.size() - 1));
         return f;
     },
     "data error (fn. data size mismatch)"},
    {"BytesAfterTheRecord", [] { return fixLength(file(valid()) + '\0'); }, "data error (fn. data size mismatch)"},
    {"OtherEngineVersion", [] { return setByte(file(valid()), 5, 5); }, "data error (unsupported byte-code version)"},
    {"NinthByteNot8", [] { return setByte(file(valid()), 8, 4); }, "data error (unsupported byte-code version)"},
    {"UnknownFlag", [] { return setByte(file(valid()), 9, 0x03); }, "data error (unknown header flags)"},
    {"NativeFunctionConstant", [] { return file(withConstant(6, "")); }, "invalid variable type found"},
    {"ObjectConstant", [] { return file(withConstant(7, "")); }, "invalid variable type found"},
    {"ThreadConstant", [] { return file(withConstant(9, "")); }, "invalid variable type found"},
    {"ConstantType255", [] { return file(withConstant(255, "")); }, "invalid variable type found"},
    {"StringLongerThanTheFile", [] { return file(withConstant(VEZ_BC_STRING, u32(0xFFFFFFF0u) + "ab")); },
     "data error (expected string bytes)"},
    {"MoreConstantsThanBytes",
     [] {
         Record r = valid();
         // A count of 0xFFFF constants cannot fit in the bytes that remain.
         r.constantCount = 0xFFFF;
         return file(r);
     },
     "data error (expected fn. data)"},
    {"MoreInstructionsThanBytes",
     [] {
         std::string f = file(valid());
         f[16] = f[17] = '\xff';
         return f;
     },
     "data error (expected fn. data)"},
    {"NameLongerThanTheFile",
     [] {
         std::string f = file(valid());
         set32(f, 14 + 11 + 2, 0x7FFFFFFFu);
         return f;
     },
     "data error (expected fn. name)"},
    {"DebugBlockLongerThanTheFile",
     [] {
         Record r = valid();
         // The debug block claims 1000 bytes but only 11 follow.
         r.debug = u32(1000) + std::string(11, '\0');
         return file(r);
     },
     "data error (expected fn. debug variable info)"},
    {"DebugBlockSmallerThanItsSize",
     [] {
         Record r = valid();
         // A size of 2 cannot even cover its own 4-byte size field, which the other debug cases
         // count inside the size.
         r.debug = u32(2);
         return file(r);
     },
     "data error (expected fn. debug variable info)"},
    {"DebugEntryNameBeyondTheBlock",
     [] {
         Record r = valid();
         r.debug = u32(4 + 11 + 1) + u32(0) + u32(1) + std::string("\x01\0\x32x", 4);
         return file(r);
     },
     "data error (expected fn. debug variable info)"},
    {"DebugEntryCutShort",
     [] {
         Record r = valid();
         r.debug = u32(4 + 5) + std::string(5, '\0');
         return file(r);
     },
     "data error (expected fn. debug variable info)"},
    {"FunctionsNestedTooDeeply", [] { return chain(VEZ_BYTECODE_MAX_NESTING + 1); },
     "data error (functions nested too deeply)"},
    {"EndlessNesting", [] { return chain(100000); }, "data error (functions nested too deeply)"},
    {"NoInstructions",
     [] {
         Record r = valid();
         // The record itself decodes without instructions (see
         // ARecordWithoutInstructionsHasNoLineTable), so this refusal comes from the verifier.
         r.code.clear();
         return file(r);
     },
     "invalid byte code"},
    {"CodeNotEndingInReturn",
     [] {
         Record r = valid();
         // A lone NOP without the closing word is refused.
         r.code = {vez_InstrABC(VEZ_OP_NOP, 0, 0, 0)};
         return file(r);
     },
     "invalid byte code"},
    {"ConstantOperandBeyondTheConstants",
     [] {
         Record r = valid();
         // The code ends with the same word 4 that passing code uses, so only the operand is at
         // fault; going by the case name, 0x100 + 2 points one past valid()'s two constants.
         r.code = {vez_InstrABC(VEZ_OP_PUSH, 0, 0x100 + 2, 0), 4};
         return file(r);
     },
     "invalid byte code"},
    {"JumpOutOfTheCode",
     [] {
         Record r = valid();
         // A jump of 100 leaves the two-word code.
         r.code = {vez_InstrJC(VEZ_OP_JUMP, 100, 0), 4};
         return file(r);
     },
     "invalid byte code"},
    {"NestedFunctionWithBadCode",
     [] {
         Record bad;
         bad.code = {vez_InstrCE(VEZ_OP_LOADCONST, 0, 9), 4};
         Record r = valid();
         // The verifier also checks records nested as function constants, not only the outer one.
         r.function(bad);
         return file(r);
     },
     "invalid byte code"},
};

class HostileFile : public ByteCodeTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFile, IsRefusedWithItsReasonAndLeavesNothing)
{
    const std::string f = GetParam().file();
    // Blocks are counted after the file is built, so the check covers only the refusal.
    const uint64_t blocksBefore = S()->memBlocksInUse;
    EXPECT_EQ(refusal(f), GetParam().reason);
    EXPECT_EQ(S()->memBlocksInUse, blocksBefore);
    errors.clear();
    // The load must return VEZ_EINVAL, restore the stack top and report the same reason wrapped in
    // its error line, still leaving no blocks behind.
    const int top = vez_AbsTop(C);
    EXPECT_EQ(load(f), VEZ_EINVAL);
    EXPECT_EQ(vez_AbsTop(C), top);
    EXPECT_NE(errors.find(std::string("Error: Failed to read bytecode file (") + GetParam().reason + ")\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(S()->memBlocksInUse, blocksBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase> &info) { return info.param.name; });

TEST_F(ByteCodeTest, TheValidBaseOfTheHostileCasesReads)
{
    EXPECT_EQ(refusal(file(valid())), "");
    // The valid base also reads after conversion to the other byte order.
    EXPECT_EQ(refusal(toOtherOrder(file(valid()))), "");
}

TEST_F(ByteCodeTest, NestingUpToTheLimitReads)
{
    EXPECT_EQ(refusal(chain(VEZ_BYTECODE_MAX_NESTING)), "");
    EXPECT_EQ(refusal(toOtherOrder(chain(VEZ_BYTECODE_MAX_NESTING))), "");
}

TEST_F(ByteCodeTest, TheVerifierSaysWhatIsWrong)
{
    Record r = valid();
    r.code = {vez_InstrJC(VEZ_OP_JUMP, 100, 0), 4};
    EXPECT_EQ(load(file(r)), VEZ_EINVAL);
    // The verifier's message names the failing instruction's position.
    EXPECT_NE(errors.find("jump out of the code at instruction 0"), std::string::npos) << errors;
}

// A file cut at any length, with its stored length left alone or made to
// match, is refused in either byte order.
TEST_F(ByteCodeTest, EveryTruncationIsRefused)
{
    const std::string whole = compileToFile(kScript);
    ASSERT_EQ(status, VEZ_SUCCESS);
    const uint64_t blocksBefore = S()->memBlocksInUse;
    for (const std::string &f : {whole, toOtherOrder(whole)}) {
        // Byte 9 differs only in the converted copy, so the loop takes that as the other byte
        // order and swaps the length it writes.
        const bool swapped = f[9] != whole[9];
        for (size_t n = 0; n < f.size(); ++n) {
            std::string cut = f.substr(0, n);
            std::string matching = cut;
            // The length is written only once the cut holds all four bytes at offset 10, that is
            // from 14 bytes on.
            if (n >= 14) {
                const uint32_t length = static_cast<uint32_t>(n);
                set32(matching, 10, swapped ? __builtin_bswap32(length) : length);
            }
            EXPECT_NE(refusal(cut), "") << n;
            EXPECT_NE(refusal(matching), "") << n;
        }
        // The whole file reads in both orders, so every refusal above comes from the cut alone.
        EXPECT_EQ(refusal(f), "");
    }
    EXPECT_EQ(S()->memBlocksInUse, blocksBefore);
}

// Single bytes changed anywhere: the reader refuses or reads, never reads
// outside the file or leaves memory behind (the sanitizers watch).
TEST_F(ByteCodeTest, EveryChangedByteIsSurvived)
{
    const std::string whole = compileToFile(kScript);
    ASSERT_EQ(status, VEZ_SUCCESS);
    // Silences messages, because most changed files are refused and only memory is checked here.
    C->msgFunc = [](void *, vez_Context *, int, const char *) {};
    const uint64_t blocksBefore = S()->memBlocksInUse;
    for (const std::string &f : {whole, toOtherOrder(whole)}) {
        for (size_t at = 0; at < f.size(); ++at) {
            const uint8_t old = static_cast<uint8_t>(f[at]);
            // Each byte is tried as 0, as 0xFF, and with its lowest and its highest bit flipped.
            for (uint8_t value : {uint8_t{0}, uint8_t{0xFF}, static_cast<uint8_t>(old ^ 1), static_cast<uint8_t>(old ^ 0x80)}) {
                vez_Variable fn;
                const std::string changed = setByte(f, at, value);
                vez_ReadByteCode(C, changed.data(), changed.size(), "", 0, &fn);
                // The result is ignored, and fn is released after every attempt whether the read
                // worked or not.
                vez_ReleaseValue(C, &fn);
            }
        }
    }
    EXPECT_EQ(S()->memBlocksInUse, blocksBefore);
}

// The reader's own steps, for reasons that a whole file cannot reach
// because other bytes follow the constants.
struct ConstantCase {
    const char *name;
    std::string bytes;
    const char *reason;
};

class ConstantBytes : public ByteCodeTest, public ::testing::WithParamInterface<ConstantCase> {};

TEST_P(ConstantBytes, AreRefusedWithTheirReason)
{
    const std::string &b = GetParam().bytes;
    const auto *data = reinterpret_cast<const uint8_t *>(b.data());
    // The reader spans exactly the case's bytes, starting at the first.
    vez_ByteCodeReader R{C, data, data + b.size(), 0, "", 0, 0};
    vez_Variable v;
    const char *error = vez_DecodeConstant(&R, &v);
    EXPECT_STREQ(error, GetParam().reason);
    // On every refusal the output is left null.
    EXPECT_EQ(v.type, static_cast<uint32_t>(VT_NULL));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConstantBytes,
                         ::testing::Values(ConstantCase{"Nothing", "", "data error (expected type)"},
                                           ConstantCase{"BoolWithoutValue", "\x01", "data error (expected value)"},
                                           ConstantCase{"ShortInt", std::string("\x02\0\0\0", 4),
                                                        "data error (expected value)"},
                                           ConstantCase{"ShortReal", "\x03\x01", "data error (expected value)"},
                                           ConstantCase{"ShortPointer", "\x08", "data error (expected value)"},
                                           ConstantCase{"StringWithoutLength", "\x04\x01\x00",
                                                        "data error (expected string length)"},
                                           ConstantCase{"StringCutShort", "\x04" + u32(4) + "abc",
                                                        "data error (expected string bytes)"},
                                           ConstantCase{"FunctionCutShort", "\x05" + std::string(9, '\0'),
                                                        "data error (expected fn. data)"}),
                         [](const ::testing::TestParamInfo<ConstantCase> &info) { return info.param.name; });

TEST_F(ByteCodeTest, AnyNonZeroBoolByteIsTrue)
{
    // The bool byte 0x7f is non-zero, and the decoded value is stored as 1.
    const std::string b = "\x01\x7f";
    const auto *data = reinterpret_cast<const uint8_t *>(b.data());
    vez_ByteCodeReader R{C, data, data + b.size(), 0, "", 0, 0};
    vez_Variable v;
    ASSERT_EQ(vez_DecodeConstant(&R, &v), nullptr);
    EXPECT_EQ(v.type, static_cast<uint32_t>(VT_BOOL));
    EXPECT_EQ(v.u.b, 1);
}

TEST_F(ByteCodeTest, ARecordWithoutInstructionsHasNoLineTable)
{
    Record r;
    r.code.clear();
    const std::string b = r.bytes();
    const auto *data = reinterpret_cast<const uint8_t *>(b.data());
    vez_ByteCodeReader R{C, data, data + b.size(), 0, "", 0, 0};
    vez_Variable v;
    ASSERT_EQ(vez_DecodeFunction(&R, &v), nullptr);
    EXPECT_EQ(v.u.f->lineTable, nullptr);
    // The reader consumed the whole record and no more.
    EXPECT_EQ(R.at, R.end);
    vez_ReleaseValue(C, &v);
}

} // namespace

namespace {

// Code that passes the verifier but lies about its counts still runs
// without harm: registers beyond tempCount, closure cells it does not have,
// calls over the register file's end.
struct RunCase {
    const char *name;
    std::vector<uint32_t> code;
};

class VerifiedButLying : public ByteCodeTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(VerifiedButLying, RunsWithoutHarm)
{
    Record r = valid();
    r.code = GetParam().code;
    // The closing word 4 lets each lying body pass the verifier.
    r.code.push_back(4);
    ASSERT_EQ(load(file(r)), VEZ_SUCCESS) << errors;
    const int results = vez_XFCall(C, 0, 0);
    // Only a positive result count is popped; the stack must then be empty, so nothing the run did
    // was left behind.
    if (results > 0)
        vez_Pop(C, results);
    EXPECT_EQ(vez_StackSize(C), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifiedButLying,
    ::testing::Values(RunCase{"HighestRegister", {vez_InstrABC(VEZ_OP_SET, 255, 0x100, 0)}},
                      RunCase{"ReadHighestRegister", {vez_InstrABC(VEZ_OP_ADD, 0, 255, 254)}},
                      RunCase{"MissingClosureCell", {vez_InstrABC(VEZ_OP_GETCLSR, 0, 511, 0)}},
                      RunCase{"SetMissingClosureCell", {vez_InstrABC(VEZ_OP_SETCLSR, 0, 300, 0x100)}},
                      RunCase{"CallPastTheRegisters", {vez_InstrABC(VEZ_OP_CALL, 255, 255, 511)}},
                      RunCase{"ConcatMoreThanTheStack", {vez_InstrABC(VEZ_OP_MCONCAT, 0, 511, 0)}},
                      RunCase{"ReturnMoreThanTheStack", {vez_InstrABC(VEZ_OP_RETURN, 255, 0, 0)}},
                      RunCase{"ForLoadWithoutIterator", {vez_InstrABC(VEZ_OP_FOR_LOAD, 7, 8, 9)}},
                      RunCase{"NewPastTheRegisters", {vez_InstrABC(VEZ_OP_NEW, 0, 250, 511)}},
                      RunCase{"IllegalOpcode", {63u}}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return info.param.name; });

} // namespace
