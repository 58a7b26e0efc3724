// Statements, functions with `use`, classes and decltree, as tree dumps.
#include <gtest/gtest.h>

#include "vezudozu/parse_fixture.h"

namespace {

// One parser case: the source text and the tree dump that the fixture's parse() must return for
// it, compared as text.
struct StmtCase {
    const char *source;
    const char *tree;
};

// Adds a batch runner to ParseTest so each test can list its cases as a table.
class StatementTest : public ParseTest {
protected:
    // Checks every case, then requires that no case produced a message. Messages are checked once
    // after the loop, so a message from any row fails the table without saying which row caused
    // it.
    void expectAll(const StmtCase *cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(parse(cases[i].source), cases[i].tree) << cases[i].source;
        // Only the first message is printed, and the ternary avoids indexing an empty vector when
        // the check passes.
        EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
    }
};

// A parse yields a block root even when the source holds no tokens at all.
TEST_F(StatementTest, EmptyProgramIsAnEmptyBlock)
{
    EXPECT_EQ(parse(""), "(block)");
    EXPECT_EQ(parse("// nothing"), "(block)");
}

// Plain statements are wrapped in exprs nodes, and a dangling else binds to the nearest if. A
// do-while needs no closing semicolon; when one is written, the ';' becomes its own empty (exprs)
// statement. 'for name : (...)' gives nfor, ':.' gives nforreal, and a missing foreach key or
// value shows as '_'.
TEST_F(StatementTest, ControlFlow)
{
    const StmtCase cases[] = {
        {"if (a) b; else c;", "(block (if a (exprs b) (exprs c)))"},
        {"if (a) { b; }", "(block (if a (block (exprs b))))"},
        {"if (a) if (b) c; else d;", "(block (if a (if b (exprs c) (exprs d))))"},
        {"if (a) b; else if (c) d; else e;", "(block (if a (exprs b) (if c (exprs d) (exprs e))))"},
        {"while (x) x--;", "(block (while x (exprs (post-- x))))"},
        {"do x++; while (x < 3)", "(block (dowhile (< x 3) (exprs (post++ x))))"},
        {"do { x++; } while (x < 3); y;", "(block (dowhile (< x 3) (block (exprs (post++ x)))) (exprs) (exprs y))"},
        {"for (var i = 0, j; i < 3; i++, j++) ;",
         "(block (for (exprs (var (name i 0) (name j))) (exprs (< i 3)) (exprs (post++ i) (post++ j)) (exprs)))"},
        {"for (;;) break;", "(block (for (exprs) (exprs) (exprs) (break)))"},
        {"for (i = 0; i < n; ++i) {}", "(block (for (exprs (= i 0)) (exprs (< i n)) (exprs (++ i)) (block)))"},
        {"for i : (3) ;", "(block (nfor i (exprs 3) (exprs)))"},
        {"for i : (1, n, 2) f(i);", "(block (nfor i (exprs 1 n 2) (exprs (call f (exprs i)))))"},
        {"for x :. (0, 1, 0.5) {}", "(block (nforreal x (exprs 0 1 0.5) (block)))"},
        {"foreach (v : list) ;", "(block (foreach _ v (exprs list) (exprs)))"},
        {"foreach (k, v : a, b) {}", "(block (foreach k v (exprs a b) (block)))"},
        {"foreach (k, : d) ;", "(block (foreach k _ (exprs d) (exprs)))"},
        {"while (1) { break 2; continue; continue 255; }",
         "(block (while 1 (block (break 2) (continue) (continue 255))))"},
        {"return;", "(block (return))"},
        {"return a, b + 1;", "(block (return a (+ b 1)))"},
        {"defer f();", "(block (defer (exprs (call f (exprs)))))"},
        {"defer { a; }", "(block (defer (block (exprs a))))"},
        {"{ a; ; }", "(block (block (exprs a) (exprs)))"},
        {"x = 1; y = 2;", "(block (exprs (= x 1)) (exprs (= y 2)))"},
        {"a, b;", "(block (exprs a b))"},
    };
    // std::size counts the rows of the local array, so adding a case needs no other change.
    expectAll(cases, std::size(cases));
}

// Without parentheses, print, println and yield become call nodes directly under the block, while
// a parenthesised call stays an expression statement. include splits its list into one call per
// item inside a nested block, so an empty include leaves an empty block. 'join 1, x;' also parses
// to an empty block.
TEST_F(StatementTest, DeclarationsAndPseudoStatements)
{
    const StmtCase cases[] = {
        {"var a = 1, b;", "(block (var (name a 1) (name b)))"},
        {"var a = f(1, 2), b = [3, 4];", "(block (var (name a (call f (exprs 1 2))) (name b (array 3 4))))"},
        {"global g = 2;", "(block (global (name g 2)))"},
        {"print a, b;", "(block (call print (exprs a b)))"},
        {"println 'x' $ y;", "(block (call println (exprs ($ \"x\" y))))"},
        {"print(a);", "(block (exprs (call print (exprs a))))"},
        {"yield;", "(block (call yield (exprs)))"},
        {"yield 5;", "(block (call yield (exprs 5)))"},
        {"include 'a', b;", "(block (block (call include (exprs \"a\")) (call include (exprs b))))"},
        {"include;", "(block (block))"},
        {"include('x');", "(block (exprs (call include (exprs \"x\"))))"},
        {"join('x');", "(block (exprs (call join (exprs \"x\"))))"},
        {"join 1, x;", "(block (block))"},
        {"thread f();", "(block (exprs (thread f (exprs))))"},
        {"x = new P(1); y = this;", "(block (exprs (= x (new P (exprs 1)))) (exprs (= y this)))"},
    };
    expectAll(cases, std::size(cases));
}

// A function node lists its parameters, its use list, its body and, last, its name. A '= list;'
// body becomes a return node, and a dotted name becomes a '.' node. The use list stays empty
// unless 'use(...)' follows the parameters.
TEST_F(StatementTest, FunctionsWithUse)
{
    const StmtCase cases[] = {
        {"function f(a) { return a, 1; }", "(block (function (args (name a)) (use) (block (return a 1)) f))"},
        {"function a.b() {}", "(block (function (args) (use) (block) (. a b)))"},
        {"function f() = 1, 2;", "(block (function (args) (use) (return 1 2) f))"},
        {"function f(a, b = [1], c = x + 1) use(u, v) {}",
         "(block (function (args (name a) (name b (array 1)) (name c (+ x 1))) (use (name u) (name v)) (block) f))"},
        // The short body's list runs to its ';', so a second one ends the return.
        {"function outer(x) { return function() use(x) = x;; }",
         "(block (function (args (name x)) (use) (block (return (function (args) (use (name x)) (return x)))) outer))"},
        {"function f() {} function g() {}",
         "(block (function (args) (use) (block) f) (function (args) (use) (block) g))"},
    };
    expectAll(cases, std::size(cases));
}

// Reads the use-list node directly to see which token it keeps.
TEST_F(StatementTest, UseListTokens)
{
    // Without a use list the node carries the token after the parameters.
    vez_TokenList list = vez_Tokenize(C, "function f() { }", 16);
    vez_NodeArena *tree = vez_ParseTokens(C, list);
    ASSERT_NE(tree, nullptr);
    // The path runs root, then the function node, then its first child (the parameters), then that
    // child's next sibling, which is the use list.
    const vez_SyntaxNode *uses = tree->root->child->child->next;
    ASSERT_EQ(uses->kind, NODE_USE_LIST);
    EXPECT_EQ(vez_TokenKind(uses->token), '{');
    // The tree is freed first, before the token list whose tokens its nodes refer to, as the read
    // of uses->token above shows.
    vez_FreeSyntaxTree(C, tree);
    vez_Free(C, list);

    list = vez_Tokenize(C, "function f() use(a) { }", 23);
    tree = vez_ParseTokens(C, list);
    ASSERT_NE(tree, nullptr);
    // With an explicit use list the node holds no token.
    EXPECT_EQ(tree->root->child->child->next->token, nullptr);
    vez_FreeSyntaxTree(C, tree);
    vez_Free(C, list);
}

// Class members keep their source order: an optional base, then globals and methods as written,
// with each method named (method Class name). 'class' is not a keyword, so 'class(x)' parses as an
// ordinary call.
TEST_F(StatementTest, Classes)
{
    const StmtCase cases[] = {
        {"class A {}", "(block (class A))"},
        {"class A : B { global x = 1, y; function m(p) { return this; } }",
         "(block (class A (base B) (globals (name x 1) (name y)) "
         "(function (args (name p)) (use) (block (return this)) (method A m))))"},
        {"class P { function a() = 1; global z; function b() {} }",
         "(block (class P (function (args) (use) (return 1) (method P a)) (globals (name z)) "
         "(function (args) (use) (block) (method P b))))"},
        {"class(x);", "(block (exprs (call class (exprs x))))"},
    };
    expectAll(cases, std::size(cases));
}

// A decltree body comes out flat rather than nested. Each '{' and '}' becomes an (open) or (close)
// marker, '=' gives an ident with its value, a call form gives an ident with targs, and a bare
// name stays as written.
TEST_F(StatementTest, Decltree)
{
    const StmtCase cases[] = {
        {"decltree T : Base { }", "(block (decltree T Base))"},
        {"decltree T : Base { a = 1; b { c = 2; } d(1, x) { } e() { f { } } }",
         "(block (decltree T Base (ident a 1) b (open) (ident c 2) (close) (ident d (targs 1 x)) (open) (close) "
         "(ident e (targs)) (open) f (open) (close) (close)))"},
        {"decltree T : B { a = 1; } x = T;", "(block (decltree T B (ident a 1)) (exprs (= x T)))"},
    };
    expectAll(cases, std::size(cases));
}

// For 'a;' the tree has three nodes, which fit in the first arena block, so no further block is
// chained.
TEST_F(StatementTest, ArenaFirstBlockHoldsTheRoot)
{
    vez_TokenList list = vez_Tokenize(C, "a;", 2);
    vez_NodeArena *tree = vez_ParseTokens(C, list);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->root->kind, NODE_BLOCK);
    // The root block has no source token of its own.
    EXPECT_EQ(tree->root->token, nullptr);
    EXPECT_EQ(tree->next, nullptr);
    EXPECT_EQ(tree->count, 3u);  // root, statement list, identifier
    vez_FreeSyntaxTree(C, tree);
    vez_Free(C, list);
    // Freeing a null tree is called here and is expected simply to return.
    vez_FreeSyntaxTree(C, nullptr);
}

} // namespace
