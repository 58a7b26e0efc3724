// json_encode: the text of every kind of value, what cannot be encoded and
// its messages, values that contain themselves, the nesting limit, and
// round trips through json_decode.
#include <cmath>
#include <limits>

#include "vezudozu/json_fixture.h"

namespace {

class JsonEncodeTest : public JsonTest {
protected:
    // json_encode of the value of a script expression.
    std::string encodeEval(const std::string &expression)
    {
        pushEval(expression);
        if (stackSize() == 0)
            return "<eval failed>";
        const vez_Variable v = C->top[-1];
        std::string s = encode(v);
        vez_Pop(C, 1);
        return s;
    }
};

struct Encoded {
    const char *expression;
    const char *text;
};

TEST_F(JsonEncodeTest, ValuesAreWrittenCompactly)
{
    const Encoded cases[] = {
        {"null", "null"},
        {"true", "true"},
        {"false", "false"},
        {"42", "42"},
        {"-9223372036854775807 - 1", "-9223372036854775808"},
        {"0.1", "0.1"},
        {"1 / 3.0", "0.333333"},
        {"2.0", "2"},
        {"1000000000.0 * 100000000000", "1e+20"},
        {"-0.0", "-0"},
        {"\"x\"", "\"x\""},
        {"\"\"", "\"\""},
        {"[1, 2]", "[1,2]"},
        {"[]", "[]"},
        {"{}", "{}"},
        {"{ a = 1, b = \"x\" }", "{\"a\":1,\"b\":\"x\"}"},
        {"{ b = 1, a = 2 }", "{\"b\":1,\"a\":2}"},
        {"[[1, [2, []]], { k = [{}] }, null]", "[[1,[2,[]]],{\"k\":[{}]},null]"},
        {"map{ [1] = \"one\", [true] = \"yes\", [2.5] = null }", "{\"1\":\"one\",\"true\":\"yes\",\"2.5\":null}"},
    };
    for (const Encoded &c : cases)
        EXPECT_EQ(encodeEval(c.expression), c.text) << c.expression;
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(JsonEncodeTest, StringsEscapeQuotesBackslashesAndControlCharacters)
{
    const std::pair<std::string, std::string> cases[] = {
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"a/b", "\"a/b\""},
        // Control characters are escaped so that the text stays JSON.
        {"line\nnext", "\"line\\nnext\""},
        {"\t\r\b\f", "\"\\t\\r\\b\\f\""},
        {std::string("\x01\x1f\x00", 3), "\"\\u0001\\u001f\\u0000\""},
        // Every other byte is written as it is.
        {"\x7f\xc3\xa9\xff", "\"\x7f\xc3\xa9\xff\""},
    };
    for (const auto &c : cases) {
        vez_Variable s;
        vez_MakeString(C, &s, c.first.data(), static_cast<uint32_t>(c.first.size()));
        EXPECT_EQ(encode(s), c.second) << c.first;
        vez_ReleaseValue(C, &s);
    }
    // Keys are written as strings in the same way.
    pushStr("k\"\n");
    pushInt(1);
    vez_Variable d;
    ASSERT_TRUE(vez_CreateDict(C, &d, 2));
    EXPECT_EQ(encode(d), "{\"k\\\"\\n\":1}");
    vez_ReleaseValue(C, &d);
}

TEST_F(JsonEncodeTest, NonFiniteRealsComeOutAsPrintfWritesThem)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(encode(vez_MakeReal(inf)), "inf");
    EXPECT_EQ(encode(vez_MakeReal(-inf)), "-inf");
}

TEST_F(JsonEncodeTest, FunctionsPointersAndThreadsCannotBeEncoded)
{
    const std::string message = "200: json_encode(): cannot encode functions, pointers or threads";
    EXPECT_EQ(encodeEval("{ a = 1, f = function() {} }"), "<none>");
    EXPECT_EQ(takeMessage(), message);
    EXPECT_EQ(encodeEval("[1, print]"), "<none>");
    EXPECT_EQ(takeMessage(), message);
    EXPECT_EQ(encode(vez_MakePtr(this)), "<none>");
    EXPECT_EQ(takeMessage(), message);
    vez_Variable thread;
    thread.type = VT_THREAD;
    thread.u.t = C;
    EXPECT_EQ(encode(thread), "<none>");
    EXPECT_EQ(takeMessage(), message);

    // Native functions with data fail without a message, as do objects
    // without an iterator.
    static vez_DFuncData record{[](vez_Context *, void *) { return 0; }};
    vez_Variable dfunc;
    dfunc.type = VT_DFUNC;
    dfunc.u.df = &record;
    EXPECT_EQ(encode(dfunc), "<none>");
    pushVec2(C, 1, 2);
    const vez_Variable vec = C->top[-1];
    EXPECT_EQ(encode(vec), "<none>");
    vez_Pop(C, 1);
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(JsonEncodeTest, ExactlyOneArgument)
{
    EXPECT_EQ(call(vez_json_encode, 0), 0);
    EXPECT_EQ(takeMessage(), "200: json_encode(): function expects 1 argument");
    pushInt(1);
    pushInt(2);
    EXPECT_EQ(call(vez_json_encode, 2), 0);
    EXPECT_EQ(takeMessage(), "200: json_encode(): function expects 1 argument");
}

TEST_F(JsonEncodeTest, AValueThatContainsItselfIsRefused)
{
    const std::string refused = "200: json_encode(): cannot encode a value that contains itself";
    EXPECT_EQ(runPrinted("a = [1]; a.push(a); println(json_encode(a)); a.clear();\n"
                  "d = { x = 1 }; d.me = [d]; println(json_encode(d)); d.me = null;"),
              "null\nnull\n");
    EXPECT_EQ(takeMessage(), refused + " | " + refused);
    // The same container twice, side by side, is no cycle.
    EXPECT_EQ(runPrinted("a = [1]; println(json_encode([a, a, { p = a, q = a }]));"),
              "[[1],[1],{\"p\":[1],\"q\":[1]}]\n");
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(JsonEncodeTest, ScriptCodeRunDuringEncodingMayEmptyTheContainers)
{
    // Converting the map's key to text runs a script that empties the
    // array being written and drops the map: the writer stops at the
    // array's new end and keeps the map alive until it is written.
    EXPECT_EQ(runPrinted("key = class({}, { __tostring = function() { arr.clear(); return \"k\"; } });\n"
                  "m = map{}; m[key] = 1;\n"
                  "global arr = [m, 2, 3]; m = null;\n"
                  "println(json_encode(arr), \" \", arr.size);"),
              "[{\"k\":1}] 0\n");
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(JsonEncodeTest, NestingIsBoundedWithAWarning)
{
    std::string deep;
    for (int i = 0; i < VEZ_JSON_MAX_DEPTH; ++i)
        deep += "[";
    deep += "{}";
    for (int i = 0; i < VEZ_JSON_MAX_DEPTH; ++i)
        deep += "]";
    // Exactly the limit with an empty dict at the bottom: one level too many.
    vez_PushBytes(C, deep.data(), static_cast<int>(deep.size()));
    EXPECT_EQ(call(vez_json_decode, 1), 0);
    EXPECT_EQ(takeMessage(), "200: json_decode(): JSON text nests deeper than 1000 levels");

    const std::string limit = deep.substr(1, deep.size() - 2);  // 999 arrays around {}
    vez_PushBytes(C, limit.data(), static_cast<int>(limit.size()));
    ASSERT_EQ(call(vez_json_decode, 1), 1);
    const vez_Variable value = C->top[-1];
    EXPECT_EQ(encode(value), limit);
    EXPECT_EQ(takeMessage(), "");

    // One more level around it is refused.
    vez_Variable outer;
    ASSERT_TRUE(vez_CreateArray(C, &outer, 1));
    EXPECT_EQ(encode(outer), "<none>");
    EXPECT_EQ(takeMessage(), "200: json_encode(): value nests deeper than 1000 levels");
    vez_ReleaseValue(C, &outer);
}

TEST_F(JsonEncodeTest, DecodedTextsEncodeBackTheSame)
{
    const std::string texts[] = {
        "[1,2.5,\"a\",true,null]",
        "{\"a\":{\"b\":[1,{\"c\":\"d\"}]},\"e\":[]}",
        "\"line\\nquote\\\"slash\\\\tab\\t\\u0001\"",
        "\"\xc3\xa9\xf0\x9f\x98\x80\"",
        "-12345678901234",
        "{}",
    };
    for (const std::string &text : texts) {
        vez_PushBytes(C, text.data(), static_cast<int>(text.size()));
        ASSERT_EQ(call(vez_json_decode, 1), 1) << text;
        const vez_Variable v = C->top[-1];
        EXPECT_EQ(encode(v), text);
        vez_Pop(C, 1);
    }
    // An escaped character comes back as its UTF-8 bytes.
    EXPECT_EQ(runPrinted("println(json_encode(json_decode('\"\\\\u00e9\\\\ud83d\\\\ude00\"')));"),
              "\"\xc3\xa9\xf0\x9f\x98\x80\"\n");
    EXPECT_EQ(takeMessage(), "");
}

} // namespace
