// Expressions: precedence and associativity, calls, indexing, literals,
// multi-sets and the thread/subthread/new prefixes, as tree dumps.
#include <gtest/gtest.h>

#include "vezudozu/parse_fixture.h"

namespace {

// Pairs a source expression with its exact tree dump from expr.
struct ExprCase {
    const char *source;
    const char *tree;
};

class ExpressionTest : public ParseTest {
protected:
    // Compares each dump exactly, then checks after the whole table that no message was recorded.
    // On failure it prints the first message.
    void expectAll(const ExprCase *cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(expr(cases[i].source), cases[i].tree) << cases[i].source;
        EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
    }
};

TEST_F(ExpressionTest, PrecedenceAndAssociativity)
{
    const ExprCase cases[] = {
        {"a = b = c", "(= a (= b c))"},
        {"a += b -= c", "(+= a (-= b c))"},
        {"a - b - c", "(- (- a b) c)"},
        {"a / b * c % d", "(% (* (/ a b) c) d)"},
        {"a + b * c", "(+ a (* b c))"},
        {"a * b + c", "(+ (* a b) c)"},
        {"a + b << c", "(<< (+ a b) c)"},
        {"a << b & c", "(& (<< a b) c)"},
        {"a & b == c", "(== (& a b) c)"},
        {"a | b $ c", "($ (| a b) c)"},
        {"a $ b <=> c", "(<=> ($ a b) c)"},
        {"a <=> b < c", "(< (<=> a b) c)"},
        {"a ?? b == c", "(== (?? a b) c)"},
        {"a == b ?? c", "(?? (== a b) c)"},
        {"a < b === c !== d", "(!== (=== (< a b) c) d)"},
        {"a == b && c != d", "(&& (== a b) (!= c d))"},
        {"a || b && c", "(&& (|| a b) c)"},
        {"a = b || c", "(= a (|| b c))"},
        {"a ||= b &&= c ?\?= d", "(||= a (&&= b (?\?= c d)))"},
        {"a ? b", "(? a b)"},
        {"a ~ b + c", "(+ (~ a b) c)"},
        {"a @ b", "(@ a b)"},
        {"a . b + c", "(+ (. a b) c)"},
        {"a.b.c", "(. (. a b) c)"},
    };
    expectAll(cases, std::size(cases));
}

// Postfix binds tighter than prefix, and prefix binds tighter than binary: "-a++" gives (- (post++
// a)). A lone "-" parses to an operator node with no operand and raises no message.
TEST_F(ExpressionTest, PrefixAndPostfixOperators)
{
    const ExprCase cases[] = {
        {"-a", "(- a)"},
        {"+a", "(+ a)"},
        {"!a == b", "(== (! a) b)"},
        {"-a * b", "(* (- a) b)"},
        {"a * -b", "(* a (- b))"},
        {"a - -b", "(- a (- b))"},
        {"- - a", "(- (- a))"},
        {"~a & b", "(& (~ a) b)"},
        {"a = -b", "(= a (- b))"},
        {"a++", "(post++ a)"},
        {"a--", "(post-- a)"},
        {"++a", "(++ a)"},
        {"-a++", "(- (post++ a))"},
        {"a++ + b", "(+ (post++ a) b)"},
        {"a-- - --b", "(- (post-- a) (-- b))"},
        {"a.b++", "(post++ (. a b))"},
        {"a[1]--", "(post-- (index a 1))"},
        {"@f()", "(@ (call f (exprs)))"},
        {"@x", "(@ x)"},
        {"!(a)", "(! (exprs a))"},
        {"-", "(-)"},
    };
    expectAll(cases, std::size(cases));
}

// Postfix calls, indexes and members nest left to right. A parenthesised callee keeps its exprs
// wrapper. 'if', 'sync' and 'class' followed by '(' parse as ordinary calls. In "a!f(1)" the '!'
// pair becomes the callee. ".{...}" and "[]{...}" produce mprop and mindex with a dict payload.
TEST_F(ExpressionTest, CallsIndexingAndMembers)
{
    const ExprCase cases[] = {
        {"f()", "(call f (exprs))"},
        {"f(1, 2)", "(call f (exprs 1 2))"},
        {"-a.b(c)", "(- (call (. a b) (exprs c)))"},
        {"a.b(c)(d)", "(call (call (. a b) (exprs c)) (exprs d))"},
        {"f(a)(b)[c]", "(index (call (call f (exprs a)) (exprs b)) c)"},
        {"x.y(z).w", "(. (call (. x y) (exprs z)) w)"},
        {"a[1]", "(index a 1)"},
        {"a[1][2]", "(index (index a 1) 2)"},
        {"a.b[1]", "(index (. a b) 1)"},
        {"a[1].b", "(. (index a 1) b)"},
        {"a[i] += 1", "(+= (index a i) 1)"},
        {"a.b = c", "(= (. a b) c)"},
        {"a!f(1)", "(call (! a f) (exprs 1))"},
        {"a.b!c.d(1)", "(call (! (. a b) (. c d)) (exprs 1))"},
        {"f(g(1), [2])", "(call f (exprs (call g (exprs 1)) (array 2)))"},
        {"x = if(c, a, b)", "(= x (call if (exprs c a b)))"},
        {"sync(a(), b())", "(call sync (exprs (call a (exprs)) (call b (exprs))))"},
        {"class(x)", "(call class (exprs x))"},
        {"(f)(1)", "(call (exprs f) (exprs 1))"},
        {"(a, b) = f()", "(= (exprs a b) (call f (exprs)))"},
        {"this.x", "(. this x)"},
        {"o.{a = 1, b}", "(mprop o (dict (name a) 1 (name b) b))"},
        {"a[]{x = 1}", "(mindex a (dict (name x) 1))"},
        {"a.b[]{[0] = 1}", "(mindex (. a b) (dict 0 1))"},
    };
    expectAll(cases, std::size(cases));
}

// 0x10 dumps as decimal 16. Trailing commas are accepted in arrays, lists and dicts. A bare dict
// key a becomes (name a) with value a, [k] uses the expression as the key, and a quoted key is
// wrapped in name. "map" alone is an identifier, but followed by '{' it builds a map node.
TEST_F(ExpressionTest, Literals)
{
    const ExprCase cases[] = {
        {"1.5", "1.5"},
        {"5p", "5p"},
        {"0x10", "16"},
        {"'a'c", "\"a\"c"},
        {"'ab'", "\"ab\""},
        {"null ?? true", "(?? null true)"},
        {"[1, 2, 3,]", "(array 1 2 3)"},
        {"[]", "(array)"},
        {"[[1], []]", "(array (array 1) (array))"},
        {"(1, 2,)", "(exprs 1 2)"},
        {"()", "(exprs)"},
        {"x = {}", "(= x (dict))"},
        {"x = {a, b = 2, [k] = 3, 's' = 4}", "(= x (dict (name a) a (name b) 2 k 3 (name \"s\") 4))"},
        {"x = {a = 1,}", "(= x (dict (name a) 1))"},
        {"x = {true, [1 + 2] = x}", "(= x (dict (name true) true (+ 1 2) x))"},
        {"map{a = 1, b}", "(map (name a) 1 (name b) b)"},
        {"map", "map"},
        {"x = {y = {z = 1}}", "(= x (dict (name y) (dict (name z) 1)))"},
    };
    expectAll(cases, std::size(cases));
}

// '$' and '..' produce the same '$' node, and adjacent ones merge: "a $ b .. c $ d" gives ($ a b c
// d). '..=' becomes '$='. A parenthesised '$' stays a separate child and is not merged.
TEST_F(ExpressionTest, ConcatenationIsFlattened)
{
    const ExprCase cases[] = {
        {"a $ b", "($ a b)"},
        {"a $ b .. c $ d", "($ a b c d)"},
        {"x $= a $ b", "($= x a b)"},
        {"x ..= a", "($= x a)"},
        {"(a $ b) $ c", "($ (exprs ($ a b)) c)"},
        {"a + b $ c * d", "($ (+ a b) (* c d))"},
        {"a $ f(b $ c)", "($ a (call f (exprs ($ b c))))"},
        {"a++ $ b", "($ (post++ a) b)"},
    };
    expectAll(cases, std::size(cases));
}

// When prefixes are stacked, the inner one wins. "thread subthread f()" yields subthread, and
// "thread new f()" yields new.
TEST_F(ExpressionTest, ThreadSubthreadAndNew)
{
    const ExprCase cases[] = {
        {"x = thread f(1)", "(= x (thread f (exprs 1)))"},
        {"subthread f()", "(subthread f (exprs))"},
        {"thread o.m()", "(thread (. o m) (exprs))"},
        {"new Foo(1)", "(new Foo (exprs 1))"},
        {"thread subthread f()", "(subthread f (exprs))"},
        {"thread new f()", "(new f (exprs))"},
    };
    expectAll(cases, std::size(cases));
}

// A named literal puts its name last in the dump. The '=' short form wraps its expression in a
// return node.
TEST_F(ExpressionTest, FunctionLiterals)
{
    const ExprCase cases[] = {
        {"x = function() {}", "(= x (function (args) (use) (block)))"},
        {"x = function(a, b = 1) use(c) { return a; }",
         "(= x (function (args (name a) (name b 1)) (use (name c)) (block (return a))))"},
        {"x = function named() {}", "(= x (function (args) (use) (block) named))"},
        {"f(function(x) { return x; }, 2)",
         "(call f (exprs (function (args (name x)) (use) (block (return x))) 2))"},
        // The short form's list runs to the ';', which belongs to the function.
        {"x = function(a) = a + 1;", "(= x (function (args (name a)) (use) (return (+ a 1))))"},
        {"x = function() use() = 1;", "(= x (function (args) (use) (return 1)))"},
    };
    expectAll(cases, std::size(cases));
}

TEST_F(ExpressionTest, NodeTokensCarryTheirLines)
{
    // 11 is the byte length of the source, which spans three lines.
    vez_TokenList list = vez_Tokenize(C, "x =\n f(\n1);", 11);
    vez_NodeArena *tree = vez_ParseTokens(C, list);
    ASSERT_NE(tree, nullptr);
    // root->child is the first statement. Its child is the '=' operator, and that operator's
    // child->next is the right operand.
    const vez_SyntaxNode *statement = tree->root->child;
    ASSERT_EQ(statement->kind, NODE_EXPR_LIST);
    const vez_SyntaxNode *assign = statement->child;
    EXPECT_EQ(assign->kind, NODE_OPERATOR);
    EXPECT_EQ(vez_TokenLine(assign->token), 1);
    const vez_SyntaxNode *call = assign->child->next;
    EXPECT_EQ(call->kind, NODE_CALL);
    EXPECT_EQ(vez_TokenKind(call->token), '(');
    EXPECT_EQ(vez_TokenLine(call->token), 2);
    EXPECT_EQ(vez_TokenLine(call->child->next->child->token), 3);
    // The tree handle's own token is null.
    EXPECT_EQ(tree->token, nullptr);
    // Tree and token list are freed separately, and the tree is freed first.
    vez_FreeSyntaxTree(C, tree);
    vez_Free(C, list);
}

// A 1000-element array needs more than 31 arena blocks linked by next, so the walk checks that
// nodes continue across block boundaries.
TEST_F(ExpressionTest, ManyNodesSpanSeveralArenaBlocks)
{
    std::string source = "x = [";
    for (int i = 0; i < 1000; ++i)
        source += std::to_string(i) + ",";
    source += "];";
    vez_TokenList list = vez_Tokenize(C, source.data(), source.size());
    vez_NodeArena *tree = vez_ParseTokens(C, list);
    ASSERT_NE(tree, nullptr);
    int blocks = 0;
    for (vez_NodeArena *b = tree; b; b = b->next)
        ++blocks;
    EXPECT_GT(blocks, 1000 / 32);
    int items = 0;
    // Path: statement, then '=', then x, then the array via next, then its first element. The loop
    // then counts the siblings.
    for (const vez_SyntaxNode *n = tree->root->child->child->child->next->child; n; n = n->next)
        ++items;
    EXPECT_EQ(items, 1000);
    vez_FreeSyntaxTree(C, tree);
    vez_Free(C, list);
}

} // namespace
