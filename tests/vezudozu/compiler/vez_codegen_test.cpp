// Instruction sequences the generator must produce exactly, the function
// record's counts and the generator's limits.
#include "vezudozu/codegen_fixture.h"

TEST_F(CodegenTest, TopLevelAssignmentMakesALocal)
{
    vez_Function *f = compile("x = 1;");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(listing(f), "set R0, K0\nreturn 0\n");
    EXPECT_EQ(f->tempCount, 1);
    EXPECT_EQ(name(f), "<main>");
    EXPECT_EQ(f->lineTable[0], 1);
    EXPECT_EQ(f->lineTable[1], 0);  // the final return
}

TEST_F(CodegenTest, NameOnlyReadIsAGlobal)
{
    EXPECT_EQ(listing("x = y;"), "getvar R0, K0\nreturn 0\n");
}

TEST_F(CodegenTest, DeclaredGlobalIsWrittenWithSetvar)
{
    // The value is compiled first (K0 = 1), then the name (K1 = "g").
    EXPECT_EQ(listing("global g; g = 1;"), "setvar K1, K0\nreturn 0\n");
    vez_Function *f = compile("function h() { global g; g = 1; }");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(listing(nested(f, 0)), "setvar K1, K0\nreturn 0\n");
}

TEST_F(CodegenTest, ShortCircuitOperators)
{
    const char *expected =
        "getvar R2, K0\n"
        "%s 2, R2\n"
        "set R1, R2\n"
        "jump 2\n"
        "getvar R3, K1\n"
        "set R1, R3\n"
        "set R0, R1\n"
        "return 0\n";
    struct Case {
        const char *op;
        const char *jump;
    } cases[] = {{"&&", "jump_if_true"}, {"||", "jump_if_false"}, {"??", "jump_if_null"}};
    for (const Case &c : cases) {
        char want[256];
        std::snprintf(want, sizeof want, expected, c.jump);
        EXPECT_EQ(listing(std::string("a = b ") + c.op + " c;"), want) << c.op;
    }
}

TEST_F(CodegenTest, ShortCircuitAssignmentWritesBackIntoTheTarget)
{
    EXPECT_EQ(listing("a = 1; a &&= b;"),
              "set R0, K0\n"
              "jump_if_true 1, R0\n"
              "jump 2\n"
              "getvar R1, K1\n"
              "set R0, R1\n"
              "return 0\n");
}

TEST_F(CodegenTest, CompoundAssignment)
{
    // A named local is operated on in place.
    EXPECT_EQ(listing("x = 0; x += 2;"), "set R0, K0\nadd R0, R0, K1\nreturn 0\n");
    // A property is read, written and read again.
    EXPECT_EQ(listing("o.x += 1;"),
              "getvar R2, K0\n"
              "getprop R1, R2, K1\n"
              "add R0, R1, K2\n"
              "getvar R2, K0\n"
              "setprop R2, K1, R0\n"
              "getvar R1, K0\n"
              "getprop R0, R1, K1\n"
              "return 0\n");
}

// An operator whose caller names a register writes its result there: the
// operands are read before the one instruction writes it, so no `set`
// follows. Forms that write their register more than once keep a new one.
TEST_F(CodegenTest, OperatorResultGoesStraightIntoTheWantedRegister)
{
    struct Case {
        const char *body;
        const char *code;
    } cases[] = {
        {"s = (s * 31 + i) % 1000003;", "mul R4, R1, K0\nadd R3, R4, R2\nmod R1, R3, K1\n"},
        {"f(n - 1);", "getvar R3, K0\nsub R4, R0, K1\ncall 0, R3, R4\n"},
        {"s = n - s;", "sub R1, R0, R1\n"},
        {"s = -s;", "negate R1, R1\n"},
        {"s = !n;", "bool_inv R1, R0\n"},
        {"s = ~n;", "invert R1, R0\n"},
        {"s = n < s;", "lt R1, R0, R1\n"},
        {"s = +s;", ""},  // a copy onto itself
        {"s = n.p;", "getprop R1, R0, K0\n"},
        {"s = s $ n;", "push R1\npush R0\nmconcat R1, 2\n"},
        {"s $= n;", "push R1\npush R0\nmconcat R1, 2\n"},
        {"s += n;", "add R1, R1, R0\n"},
        {"s <<= 1;", "lsh R1, R1, K0\n"},
        {"s = i = n + 1;", "add R2, R0, K0\nset R1, R2\n"},
        // A container whose items read no variable is built in place.
        {"s = [];", "array R1, 0\n"},
        {"s = { k = 1, q = null };", "dict R1\nsetindex R1, K0, K1\nsetindex R1, K2, K3\n"},
        {"s = [s];", "array R3, 1\narrpush R3, R1\nset R1, R3\n"},
        {"s = { k = n };", "dict R3\nsetindex R3, K0, R0\nset R1, R3\n"},
        // Only the last item of a list goes to the destination.
        {"s = (n[0], s);", "getindex R3, R0, K0\n"},
        // Written twice: into a new register first.
        {"s = n && i;", "jump_if_true 2, R0\nset R3, R0\njump 1\nset R3, R2\nset R1, R3\n"},
        {"s = if(n, 1, 2);", "jump_if_false 2, R0\nset R3, K0\njump 1\nset R3, K1\nset R1, R3\n"},
    };
    for (const Case &c : cases) {
        // n, s and i are registers 0, 1 and 2; temporaries start at 3.
        vez_Function *f = compile(std::string("function g(n, s, i) { ") + c.body + " }");
        ASSERT_NE(f, nullptr) << c.body;
        EXPECT_EQ(listing(nested(f, 0)), std::string(c.code) + "return 0\n") << c.body;
    }
}

// A dict or map literal compiles to `dict` / `map` naming only its
// register, each entry an index write into it (what the interpreter's
// literal sizing looks for).
TEST_F(CodegenTest, ContainerLiteralsAreAnEmptyContainerAndIndexWrites)
{
    struct Case {
        const char *body;
        std::vector<uint32_t> writes;  // index writes into each literal's register, in order
    } cases[] = {
        {"s = {};", {0}},
        {"s = { k = 1 };", {1}},
        {"s = { a = 1, b = n, c = s };", {3}},
        {"s = map{[1] = 2, [n] = 3};", {2}},
        {"s = { a = { b = 1, c = 2, d = 3 }, e = [] };", {2, 3}},
    };
    for (const Case &c : cases) {
        vez_Function *f = compile(std::string("function g(n, s, i) { ") + c.body + " }");
        ASSERT_NE(f, nullptr) << c.body;
        vez_Function *g = nested(f, 0);
        const uint32_t *code = vez_FuncInstrs(g);
        const uint32_t count = vez_FuncInstrCount(g);
        std::vector<uint32_t> writes;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t op = vez_InstrOp(code[k]);
            if (op != VEZ_OP_DICT && op != VEZ_OP_MAP)
                continue;
            EXPECT_EQ(code[k], vez_InstrABC(op, 0, 0, vez_InstrC(code[k]))) << c.body;
            uint32_t n = 0;
            for (uint32_t j = k + 1; j < count; ++j)
                n += vez_InstrOp(code[j]) == VEZ_OP_SETINDEX && vez_InstrA(code[j]) == vez_InstrC(code[k]);
            writes.push_back(n);
        }
        EXPECT_EQ(writes, c.writes) << c.body;
    }
}

// A captured variable read right after the instruction that stored it from
// the same register is not read again, unless a jump lands in between.
TEST_F(CodegenTest, CapturedVariableReadRightAfterItsWrite)
{
    struct Case {
        const char *body;
        const char *code;
    } cases[] = {
        {"n = n + d; return n;", "getclsr R3, C0\nadd R2, R3, R0\nsetclsr C0, R2\nret1 R2\n"},
        // Another register wanted: read from the cell.
        {"n = d + 1; x = n;", "add R2, R0, K1\nsetclsr C0, R2\ngetclsr R1, C0\n"},
        // A loop's start is a jump target.
        {"n = d + 1; while (n) n = 0;",
         "add R2, R0, K1\nsetclsr C0, R2\ngetclsr R2, C0\njump_if_false 2, R2\nsetclsr C0, K2\njump -4\n"},
        // So is the end of an `if`.
        {"if (d) n = d + 1; return n;",
         "jump_if_false 2, R0\nadd R2, R0, K1\nsetclsr C0, R2\ngetclsr R2, C0\nret1 R2\n"},
    };
    for (const Case &c : cases) {
        // d is register 0, x register 1 and n cell 0; K0 is the closure.
        vez_Function *f = compile(std::string("function g(d) { x = function() use(n) {}; ") + c.body + " }");
        ASSERT_NE(f, nullptr) << c.body;
        const std::string code = listing(nested(f, 0));
        const std::string prologue = "makeclsr R2, K0, R1\nclsrinfo R0, R0, R0\nset R1, R2\n";
        ASSERT_EQ(code.compare(0, prologue.size(), prologue), 0) << code;
        EXPECT_EQ(code.substr(prologue.size()), std::string(c.code) + "return 0\n") << c.body;
    }
}

TEST_F(CodegenTest, NumericForSetsHiddenRegisters)
{
    EXPECT_EQ(listing("for i : (3) {}"),
              "set R1, K0\n"
              "set R2, K1\n"
              "set R3, K2\n"
              "num_for_prep 1, R0 int\n"
              "num_for_jump -1, R0 int\n"
              "return 0\n");
    vez_Function *f = compile("for x :. (1) {}");
    ASSERT_NE(f, nullptr);
    vez_Variable *k = vez_FuncConstants(f);
    // 0.0, the int 1 as written (the loop converts it) and the step 1.0.
    ASSERT_EQ(vez_FuncConstCount(f), 3u);
    EXPECT_EQ(k[0].type, VT_REAL);
    EXPECT_EQ(k[1].type, VT_INT);
    EXPECT_EQ(k[2].type, VT_REAL);
    EXPECT_EQ(listing(f),
              "set R1, K0\n"
              "set R2, K1\n"
              "set R3, K2\n"
              "num_for_prep 1, R0 real\n"
              "num_for_jump -1, R0 real\n"
              "return 0\n");
}

TEST_F(CodegenTest, ForeachWithKeyOnly)
{
    EXPECT_EQ(listing("foreach (k, : d) {}"),
              "getvar R1, K0\n"
              "for_prep R2, R1\n"
              "for_jump 3, R2\n"
              "for_load R2, R3, -\n"
              "set R0, R3\n"
              "jump -4\n"
              "return 0\n");
}

TEST_F(CodegenTest, ClosureCapturesAnArgument)
{
    vez_Function *f = compile("function f(x) { return function() use(x) { return x; }; }");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(listing(f), "setvar K1, K0\nrsym K1, K0\nreturn 0\n");
    vez_Function *outer = nested(f, 0);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(name(outer), "f");
    EXPECT_EQ(listing(outer),
              "setclsr C0, R0\n"
              "makeclsr R1, K0, R1\n"
              "clsrinfo R0, R0, R0\n"
              "ret1 R1\n"
              "return 0\n");
    EXPECT_EQ(outer->lineTable[0], 0);  // prologue
    EXPECT_EQ(outer->argCount, 1);
    EXPECT_EQ(outer->closureCount, 1);
    EXPECT_EQ(outer->inClosureCount, 0);
    vez_Function *inner = nested(outer, 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(name(inner), "");
    EXPECT_EQ(listing(inner), "getclsr R0, C0\nret1 R0\nreturn 0\n");
    EXPECT_EQ(inner->closureCount, 1);
    EXPECT_EQ(inner->inClosureCount, 1);
}

TEST_F(CodegenTest, BreakTwoRunsTheDeferredStatementsOfBothLoops)
{
    EXPECT_EQ(listing("while (a) { defer x(); while (b) { defer y(); break 2; } }"),
              "getvar R0, K0\n"        // a
              "jump_if_false 13, R0\n"
              "getvar R0, K1\n"        // b
              "jump_if_false 8, R0\n"
              "getvar R0, K2\n"        // break 2: y() then x()
              "call 0, R0, R0\n"
              "getvar R0, K3\n"
              "call 0, R0, R0\n"
              "jump 6\n"
              "getvar R0, K2\n"        // end of the inner body: y()
              "call 0, R0, R0\n"
              "jump -10\n"
              "getvar R0, K3\n"        // end of the outer body: x()
              "call 0, R0, R0\n"
              "jump -15\n"
              "return 0\n");
}

TEST_F(CodegenTest, ClassWithMemberAndMethod)
{
    vez_Function *f = compile("class A : B { global v = 1; function m() {} }");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(listing(f),
              "class R0, K0, K1\n"
              "setvar K0, R0\n"
              "setindex R0, K2, K3\n"
              "getvar R1, K0\n"
              "setindex R1, K5, K4\n"
              "rsym K6, K4\n"
              "return 0\n");
    EXPECT_EQ(name(nested(f, 4)), "A.m");
    EXPECT_EQ(listing("class A {}"), "class R0, K0, R0\nsetvar K0, R0\nreturn 0\n");
}

TEST_F(CodegenTest, DecltreeBuildsAConstructor)
{
    vez_Function *f = compile("decltree T : Base { a = 1; node(2) { } leaf { } }");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(listing(f), "class R0, K0, K1\nsetvar K0, R0\nsetprop R0, K3, K2\nreturn 0\n");
    vez_Function *ctor = nested(f, 2);
    ASSERT_NE(ctor, nullptr);
    EXPECT_EQ(name(ctor), "T.__construct");
    EXPECT_EQ(ctor->usesThis, 1);
    EXPECT_EQ(ctor->argCount, 1);
    EXPECT_EQ(listing(ctor),
              // base constructor
              "getvar R2, K0\n"
              "int 1\n"
              "getprop R1, R2, K1\n"
              "int 2\n"
              "jump_if_null 2, R1\n"
              "set R2, R0\n"
              "call 0, R1 (method), R2\n"
              "array R1, 0\n"
              "set R2, K6\n"
              // a = 1
              "getprop R4, R0, K3\n"
              "set R5, R0\n"
              "set R6, R2\n"
              "set R7, K7\n"
              "set R8, K8\n"
              "call 0, R4 (method), R8\n"
              // node(2)
              "getprop R4, R0, K2\n"
              "set R5, R0\n"
              "set R6, R2\n"
              "set R7, K9\n"
              "set R8, K10\n"
              "call 1, R4 (method), R8\n"
              "set R3, R4\n"
              // {
              "arrpush R1, R2\n"
              "set R2, R3\n"
              // }
              "set R3, R2\n"
              "getprop R4, R1, K5\n"
              "set R5, R1\n"
              "call 1, R4 (method), R5\n"
              "set R2, R4\n"
              "int 1\n"
              "getprop R4, R0, K4\n"
              "int 2\n"
              "jump_if_null 4, R4\n"
              "set R5, R0\n"
              "set R6, R2\n"
              "set R7, R3\n"
              "call 1, R4 (method), R7\n"
              // leaf (no arguments), { and }
              "getprop R4, R0, K2\n"
              "set R5, R0\n"
              "set R6, R2\n"
              "set R7, K11\n"
              "call 1, R4 (method), R7\n"
              "set R3, R4\n"
              "arrpush R1, R2\n"
              "set R2, R3\n"
              "set R3, R2\n"
              "getprop R4, R1, K5\n"
              "set R5, R1\n"
              "call 1, R4 (method), R5\n"
              "set R2, R4\n"
              "int 1\n"
              "getprop R4, R0, K4\n"
              "int 2\n"
              "jump_if_null 4, R4\n"
              "set R5, R0\n"
              "set R6, R2\n"
              "set R7, R3\n"
              "call 1, R4 (method), R7\n"
              "return 0\n");
}

TEST_F(CodegenTest, TheTwoHundredFiftySeventhConstantIsLoaded)
{
    std::string source = "x = [";
    for (int i = 0; i < 257; ++i)
        source.append(std::to_string(i)).append(",");
    source += "];";
    vez_Function *f = compile(source);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vez_FuncConstCount(f), 257u);
    const std::string text = listing(f);
    // Constant items: the array is built in x's own register.
    EXPECT_NE(text.find("arrpush R0, K255\nloadconst R1, K256\narrpush R0, R1\n"), std::string::npos) << text;
}

TEST_F(CodegenTest, ConstantsAreSharedExceptFunctions)
{
    vez_Function *f = compile("a = \"s\"; b = \"s\"; c = 1; d = 1; e = 1.0; g = true; h = true; i = null; j = null;");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vez_FuncConstCount(f), 5u);  // "s", 1, 1.0, true and null, each once
    f = compile("a = function() {}; b = function() {};");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vez_FuncConstCount(f), 2u);
}

TEST_F(CodegenTest, FunctionRecordNamesLinesAndDebugVariables)
{
    vez_SetFileName(C, "test.vez");
    vez_Function *f = compile("\n\nfunction a.b(x) {\n  for i : (x) { y = i; }\n  global z;\n  return function() use(y) {};\n}");
    vez_SetFileName(C, nullptr);
    ASSERT_NE(f, nullptr);
    vez_Function *g = nested(f, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(name(g), "a.b");
    EXPECT_EQ(g->line, 3);
    EXPECT_EQ(std::string(vez_StringBytes(g->fileName)), "test.vez");
    // Locals x, i and its hidden registers; globals z; closures y.
    const char *block = static_cast<const char *>(g->debugVars);
    ASSERT_NE(block, nullptr);
    uint32_t total;
    std::memcpy(&total, block, 4);
    std::vector<std::pair<std::string, int>> vars;
    for (uint32_t at = 4; at < total;) {
        uint32_t first, end;
        int16_t slot;
        std::memcpy(&first, block + at, 4);
        std::memcpy(&end, block + at + 4, 4);
        std::memcpy(&slot, block + at + 8, 2);
        const uint8_t length = static_cast<uint8_t>(block[at + 10]);
        vars.emplace_back(std::string(block + at + 11, length), slot);
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(end, vez_FuncInstrCount(g));
        at += 11 + length;
    }
    const std::vector<std::pair<std::string, int>> expected = {
        {"x", 1}, {"i", 2}, {"(num.for init)", 3}, {"(num.for end)", 4}, {"(num.for step)", 5}, {"z", 0}, {"y", -1}};
    EXPECT_EQ(vars, expected);
}

TEST_F(CodegenTest, HoistedDeclarationsRunFirstInReverseOrder)
{
    vez_Function *f = compile("x = 1;\nfunction a() {}\ny = 2;\nfunction b() {}");
    ASSERT_NE(f, nullptr);
    // b, then a, then the statements in their order.
    EXPECT_EQ(f->lineTable[0], 4);
    EXPECT_EQ(f->lineTable[2], 2);
    EXPECT_EQ(f->lineTable[4], 1);
    EXPECT_EQ(f->lineTable[5], 3);
}

TEST_F(CodegenTest, CallForms)
{
    // Method call: object into the 'this' slot, the method read from it.
    EXPECT_EQ(listing("o.m(1);"), "getvar R1, K0\ngetprop R0, R1, K1\nset R2, K2\ncall 0, R0 (method), R2\nreturn 0\n");
    // obj!fn(): the function is any expression.
    EXPECT_EQ(listing("o!f();"), "getvar R1, K0\ngetvar R0, K1\ncall 0, R0 (method), R1\nreturn 0\n");
    // A thread call passes the function, 'this' (null) and the arguments
    // to thread_create.
    EXPECT_EQ(listing("t = thread f(1);"),
              "getvar R1, K0\n"
              "loadconst R3, K1\n"
              "getvar R2, K2\n"
              "set R4, K3\n"
              "call 1, R1, R4\n"
              "set R0, R1\n"
              "return 0\n");
    EXPECT_EQ(listing("subthread o.m();"),
              "getvar R0, K0\n"
              "getvar R2, K1\n"
              "getprop R1, R2, K2\n"
              "call 0, R0, R2\n"
              "return 0\n");
    EXPECT_EQ(listing("p = new P(1);"), "getvar R1, K0\nset R2, K1\nnew R1, R2\nset R0, R1\nreturn 0\n");
    // Three results wanted from a call without arguments.
    EXPECT_EQ(listing("(a, b, c) = f();"), "getvar R3, K0\ncall 3, R3, R3\nset R0, R3\nset R1, R4\nset R2, R5\nreturn 0\n");
}

TEST_F(CodegenTest, IfPseudoFunctionEvaluatesOneBranch)
{
    EXPECT_EQ(listing("x = if(c, 1, 2);"),
              "getvar R2, K0\n"
              "jump_if_false 2, R2\n"
              "set R1, K1\n"
              "jump 1\n"
              "set R1, K2\n"
              "set R0, R1\n"
              "return 0\n");
}

TEST_F(CodegenTest, SyncAndRace)
{
    EXPECT_EQ(listing("sync(a, b);"),
              "int 3\n"
              "set R0, K0\n"
              "getvar R1, K1\n"
              "cotrf R0, R1\n"
              "getvar R1, K2\n"
              "cotrf R0, R1\n"
              "yldjmp -6, R0\n"
              "return 0\n");
    EXPECT_EQ(listing("race(a);"),
              "int 3\n"
              "set R0, K0\n"
              "getvar R1, K1\n"
              "cotrt R0, R1\n"
              "coabort -4, R0\n"
              "yldjmp -5, R0\n"
              "return 0\n");
}

TEST_F(CodegenTest, SuppressionBracketsOnlyWhatEmitsCode)
{
    EXPECT_EQ(listing("x = 1; @x;"), "set R0, K0\nreturn 0\n");
    EXPECT_EQ(listing("@f();"), "int 1\ngetvar R0, K0\ncall 0, R0, R0\nint 2\nreturn 0\n");
}

TEST_F(CodegenTest, ConcatenationPushesEveryOperand)
{
    EXPECT_EQ(listing("print a $ b .. c;"),
              "getvar R0, K0\n"
              "getvar R2, K1\n"
              "push R2\n"
              "getvar R2, K2\n"
              "push R2\n"
              "getvar R2, K3\n"
              "push R2\n"
              "mconcat R1, 3\n"  // straight into the argument slot
              "call 0, R0, R1\n"
              "return 0\n");
}

TEST_F(CodegenTest, DefaultParameterValueAppliesToMissingOrNull)
{
    vez_Function *f = compile("function f(a, b = 5) { return b; }");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(listing(nested(f, 0)), "jump_if_null 1, R1\njump 1\nset R1, K0\nret1 R1\nreturn 0\n");
}

TEST_F(CodegenTest, ConsumedOperandsFreeTheirRegisters)
{
    // A long chain of reads and operators keeps one register per nesting
    // level, not one per operand read on the way.
    std::string source = "x = o.a[0]";
    for (int i = 0; i < 150; ++i)  // the parser nests at most 200 levels
        source.append(" + o.a[").append(std::to_string(i)).append("] * -y");
    vez_Function *f = compile(source + ";");
    ASSERT_NE(f, nullptr) << (messages.empty() ? "" : messages[0]);
    EXPECT_LT(f->tempCount, 160);
}

TEST_F(CodegenTest, CompileOrLoadOfSource)
{
    const int before = vez_StackSize(C);
    // Too large to be a script: refused before anything is read.
    EXPECT_EQ(vez_CompileOrLoad(C, "x", 2147483648ULL), VEZ_EINVAL);
    // A failing compile leaves nothing on the stack.
    EXPECT_EQ(vez_CompileOrLoad(C, "x = ;", 5), VEZ_ECOMP);
    EXPECT_EQ(vez_StackSize(C), before);
    EXPECT_EQ(vez_CompileOrLoad(C, "x = 1;", 6), VEZ_SUCCESS);
    EXPECT_EQ(vez_StackSize(C), before + 1);
    EXPECT_EQ(C->top[-1].type, VT_FUNC);
    vez_PopOne(C);
}

TEST_F(CodegenTest, TokenHookCanRefuseTheCompile)
{
    int calls = 0;
    S()->tokenHookUser = &calls;
    S()->tokenHook = [](void *user, vez_Context *, char **tokens) {
        ++*static_cast<int *>(user);
        return (*tokens)[0] == 'N' ? 1 : 0;  // only sources starting with a name
    };
    EXPECT_NE(compile("x = 1;"), nullptr);
    EXPECT_EQ(compile("5;"), nullptr);
    EXPECT_EQ(status, VEZ_ECOMP);
    EXPECT_EQ(calls, 2);
    S()->tokenHook = nullptr;
}
