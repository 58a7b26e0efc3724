// Static checks of byte code from outside sources.
#include "vezudozu/bytecode/vez_interp_verify.h"
#include "vezudozu/vm_fixture.h"

namespace {

// Checks vez_VerifyFunction, which inspects a function's instructions and reports the first fault
// by function name and instruction index. The check helper assembles the given words after one int
// constant, so K0 (operand 256) is the only valid constant; it verifies the result and returns
// "ok" or the collected messages.
class VerifyTest : public VmTest {
protected:
    // Verifies a function with one int constant and the given code (a final
    // `return 0` is added by the assembler).
    std::string check(std::initializer_list<uint32_t> words)
    {
        Asm a(C);
        a.kInt(1);
        for (uint32_t w : words)
            a.emit(w);
        Held fn(C, a.build("f"));
        const int ok = vez_VerifyFunction(C, fn.v.u.f);
        const std::string m = takeMessages();
        return ok ? "ok" : m;
    }
};

TEST_F(VerifyTest, SoundCodePasses)
{
    // Every operand stays in range: 256 names K0, the only constant, and each jump and closure
    // cell list stays inside the code.
    EXPECT_EQ(check({vez_InstrABC(VEZ_OP_SET, 0, 256, 0), vez_InstrABC(VEZ_OP_ADD, 0, 0, 256),
                     vez_InstrJC(VEZ_OP_JUMP_IF_TRUE, -3, 256), vez_InstrCE(VEZ_OP_LOADCONST, 511, 0),
                     vez_InstrABC(VEZ_OP_CLASS, 4, 256, 4), vez_InstrABC(VEZ_OP_CALL, 1, 256 | 3, 5),
                     vez_InstrJC(VEZ_OP_NUM_FOR_PREP, 0, 256 | 7), vez_InstrABC(VEZ_OP_MAKECLSR, 0, 256, 3),
                     vez_InstrABC(VEZ_OP_CLSRINFO, 0, 1, 2)}),
              "ok");
}

TEST_F(VerifyTest, FaultsAreNamed)
{
    struct Case {
        uint32_t word;
        const char *message;
    } cases[] = {
        {vez_InstrABC(VEZ_OP_SET, 0, 257, 0),
         "300: invalid byte code in function 'f': constant operand out of range at instruction 0"},
        {vez_InstrABC(VEZ_OP_ADD, 0, 0, 300),
         "300: invalid byte code in function 'f': constant operand out of range at instruction 0"},
        {vez_InstrABC(VEZ_OP_CLASS, 0, 256, 301),
         "300: invalid byte code in function 'f': constant operand out of range at instruction 0"},
        {vez_InstrCE(VEZ_OP_LOADCONST, 0, 1),
         "300: invalid byte code in function 'f': constant index out of range at instruction 0"},
        {vez_InstrJC(VEZ_OP_JUMP, 2, 0), "300: invalid byte code in function 'f': jump out of the code at instruction 0"},
        {vez_InstrJC(VEZ_OP_YLDJMP, -2, 256),
         "300: invalid byte code in function 'f': jump out of the code at instruction 0"},
        {vez_InstrABC(VEZ_OP_MAKECLSR, 0, 256, 4),
         "300: invalid byte code in function 'f': closure cell list out of the code at instruction 0"},
    };
    // With one constant, operands 257, 300 and 301 and LOADCONST index 1 are all out of range;
    // each message names instruction 0.
    for (const Case &c : cases)
        EXPECT_EQ(check({c.word}), c.message) << vez_OpNames[vez_InstrOp(c.word)];
}

TEST_F(VerifyTest, CodeMustEndWithReturnAndNestedFunctionsAreChecked)
{
    // A single NOP with no return is reported at index 1, just past the code; Held releases the
    // record afterwards.
    vez_Function *f = vez_AllocFunction(C, 0, 1);
    vez_FuncInstrs(f)[0] = vez_InstrABC(VEZ_OP_NOP, 0, 0, 0);
    vez_Variable v;
    v.type = VT_FUNC;
    v.u.f = f;
    Held bare(C, v);
    EXPECT_EQ(vez_VerifyFunction(C, f), 0);
    EXPECT_EQ(takeMessages(), "300: invalid byte code in function '<anonymous>': code does not end with a return at "
                              "instruction 1");

    Asm inner(C);
    inner.emit(vez_InstrABC(VEZ_OP_SET, 0, 256, 0));  // no constants at all
    Held innerFn(C, inner.build("inner"));
    Asm outer(C);
    outer.k(innerFn.v);
    Held outerFn(C, outer.build("outer"));
    // Verifying the outer function descends into its function constant, and the message names the
    // inner function, whose K0 does not exist.
    EXPECT_EQ(vez_VerifyFunction(C, outerFn.v.u.f), 0);
    EXPECT_EQ(takeMessages(),
              "300: invalid byte code in function 'inner': constant operand out of range at instruction 0");
}

} // namespace
