// Compiled-function records, instruction fields and the disassembler.
#include "vezudozu/test_engine.h"

namespace {

using FunctionTest = EngineTest;

// Checks the instruction set from several sides: opcode numbers and their names, and packing and
// unpacking of the ABC, JC and CE instruction forms. It also checks the text vez_DisasmInstr gives
// for each form and the layout of a function record from vez_AllocFunction. That includes how the
// record disassembles and that releasing it frees its constants and name.
TEST(Opcodes, NamesInOrder)
{
    const struct {
        uint32_t op;
        const char *name;
    } cases[] = {{VEZ_OP_NOP, "nop"},         {VEZ_OP_RETURN, "return"},   {VEZ_OP_CALL, "call"},
                 {VEZ_OP_LOADCONST, "loadconst"}, {VEZ_OP_SET, "set"},     {VEZ_OP_ADD, "add"},
                 {VEZ_OP_MOD, "mod"},         {VEZ_OP_RSH, "rsh"},         {VEZ_OP_SEQ, "seq"},
                 {VEZ_OP_LTE, "lte"},         {VEZ_OP_RAWCMP, "rawcmp"},   {VEZ_OP_MAP, "map"},
                 {VEZ_OP_RSYM, "rsym"},       {VEZ_OP_YLDJMP, "yldjmp"}};
    for (const auto &c : cases)
        EXPECT_STREQ(vez_OpNames[c.op], c.name) << c.op;
    // The opcode numbers themselves are pinned, not only their order in the name table.
    EXPECT_EQ(VEZ_OP_ADD, 34u);
    EXPECT_EQ(VEZ_OP_RAWCMP, 52u);
    EXPECT_EQ(VEZ_OP_YLDJMP, 62u);
}

TEST(Opcodes, FieldsRoundTrip)
{
    // B and C carry nine bits here: 0x105 and 0x1FF set the 0x100 bit, which the disassembler
    // shows as a constant or method flag.
    const uint32_t w = vez_InstrABC(VEZ_OP_CALL, 255, 0x105, 0x1FF);
    EXPECT_EQ(vez_InstrOp(w), static_cast<uint32_t>(VEZ_OP_CALL));
    EXPECT_EQ(vez_InstrA(w), 255u);
    EXPECT_EQ(vez_InstrB(w), 0x105u);
    EXPECT_EQ(vez_InstrC(w), 0x1FFu);
    // The signed jump field keeps every value from -32768 to 32767 while C stays intact beside it.
    for (int32_t j : {-32768, -1, 0, 1, 32767}) {
        uint32_t jw = vez_InstrJC(VEZ_OP_JUMP_IF_TRUE, j, 0x103);
        EXPECT_EQ(vez_InstrJ(jw), j);
        EXPECT_EQ(vez_InstrC(jw), 0x103u);
    }
    // E holds 131071, the largest 17-bit value, alongside C.
    const uint32_t e = vez_InstrCE(VEZ_OP_LOADCONST, 300, 131071);
    EXPECT_EQ(vez_InstrE(e), 131071u);
    EXPECT_EQ(vez_InstrC(e), 300u);
    EXPECT_EQ(vez_InstrABC(VEZ_OP_RETURN, 0, 0, 0), 4u);
}

TEST(Disasm, Instructions)
{
    const struct {
        uint32_t word;
        const char *text;
    } cases[] = {
        {vez_InstrABC(VEZ_OP_NOP, 0, 0, 0), "nop"},
        {vez_InstrABC(VEZ_OP_RETURN, 2, 0, 0), "return 2"},
        {vez_InstrABC(VEZ_OP_ADD, 1, 2, 0x103), "add R1, R2, K3"},
        {vez_InstrABC(VEZ_OP_CALL, 1, 5, 5), "call 1, R5, R5"},
        {vez_InstrABC(VEZ_OP_CALL, 0, 0x105, 6), "call 0, R5 (method), R6"},
        {vez_InstrJC(VEZ_OP_JUMP, -1, 0), "jump -1"},
        {vez_InstrJC(VEZ_OP_JUMP_IF_FALSE, 7, 4), "jump_if_false 7, R4"},
        {vez_InstrJC(VEZ_OP_NUM_FOR_PREP, 3, 0x104), "num_for_prep 3, R4 real"},
        {vez_InstrCE(VEZ_OP_LOADCONST, 9, 300), "loadconst R9, K300"},
        {vez_InstrCE(VEZ_OP_ARRAY, 2, 10), "array R2, 10"},
        {vez_InstrABC(VEZ_OP_FOR_LOAD, 3, 0x1FF, 5), "for_load R3, -, R5"},
        {vez_InstrABC(VEZ_OP_GETCLSR, 1, 2, 0), "getclsr R1, C2"},
        {vez_InstrABC(VEZ_OP_SETCLSR, 0, 2, 0x101), "setclsr C2, K1"},
        {vez_InstrABC(VEZ_OP_MCONCAT, 4, 3, 0), "mconcat R4, 3"},
        {vez_InstrABC(VEZ_OP_PUSH, 0, 0x100, 0), "push K0"},
        {vez_InstrABC(VEZ_OP_RET1, 0, 0, 7), "ret1 R7"},
        {vez_InstrABC(VEZ_OP_INT, 0, 0, VEZ_INT_WAIT_RESET), "int 3"},
        {vez_InstrABC(VEZ_OP_DICT, 0, 0, 6), "dict R6"},
        {vez_InstrABC(VEZ_OP_NEW, 0, 2, 4), "new R2, R4"},
        {vez_InstrABC(VEZ_OP_RSYM, 0, 0x100, 0x101), "rsym K0, K1"},
        {63u, "illegal 0x0000003F"},
    };
    // Operands with the 0x100 bit print as K, 0x1FF in FOR_LOAD prints as a dash, and 63, one past
    // YLDJMP at 62, prints as illegal with the whole word in hex.
    for (const auto &c : cases)
        EXPECT_EQ(vez_DisasmInstr(c.word), c.text);
}

TEST_F(FunctionTest, RecordLayoutAndRelease)
{
    const uint64_t bytes = S()->memBytes;
    vez_Function *f = vez_AllocFunction(C, 2, 3);
    EXPECT_EQ(f->refcount, 1);
    // With two 16-byte constants, instructions start at offset 32; three 4-byte instructions make
    // dataSize 32 + 12 = 44.
    EXPECT_EQ(f->codeOffset, 32u);
    EXPECT_EQ(f->dataSize, 32u + 12u);
    EXPECT_EQ(vez_FuncConstCount(f), 2u);
    EXPECT_EQ(vez_FuncInstrCount(f), 3u);
    // New constants start as null.
    EXPECT_EQ(vez_FuncConstants(f)[1].type, static_cast<uint32_t>(VT_NULL));
    EXPECT_EQ(reinterpret_cast<char *>(vez_FuncInstrs(f)) - reinterpret_cast<char *>(vez_FuncConstants(f)), 32);
    ASSERT_NE(f->lineTable, nullptr);

    vez_Variable s;
    vez_MakeCString(C, &s, "constant text");
    vez_FuncConstants(f)[0] = s;  // the record owns this reference
    vez_Variable name;
    vez_MakeCString(C, &name, "f");
    f->name = name.u.s;
    vez_FuncInstrs(f)[0] = vez_InstrABC(VEZ_OP_SET, 0, 0x100, 0);
    vez_FuncInstrs(f)[1] = vez_InstrABC(VEZ_OP_RET1, 0, 0, 0);
    vez_FuncInstrs(f)[2] = vez_InstrABC(VEZ_OP_RETURN, 0, 0, 0);
    for (uint16_t i = 0; i < 3; ++i)
        f->lineTable[i] = static_cast<uint16_t>(i ? 5 : 0);
    EXPECT_EQ(vez_DisasmFunction(f), "   0 [0] set R0, K0\n   1 [5] ret1 R0\n   2 [5] return 0\n");
    EXPECT_EQ(vez_FuncLineOf(f, 1), 5);

    vez_Variable fv;
    fv.type = VT_FUNC;
    fv.u.f = f;
    vez_ReleaseValue(C, &fv);
    // Releasing the only reference frees the record along with the constant string and the name,
    // bringing memory back to its starting count.
    EXPECT_EQ(S()->memBytes, bytes);  // constants and name went with it
}

TEST_F(FunctionTest, EmptyFunctionHasNoLineTable)
{
    vez_Function *f = vez_AllocFunction(C, 0, 0);
    EXPECT_EQ(f->lineTable, nullptr);
    EXPECT_EQ(vez_FuncLineOf(f, 0), 1);
    vez_FreeFunction(C, f);
}

} // namespace
