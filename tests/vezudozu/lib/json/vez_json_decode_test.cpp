// json_decode: accepted texts and the values they give, rejected texts
// (nothing returned, no message), numbers, strings and escapes, prototypes,
// and the nesting limit.
#include <limits>

#include "vezudozu/json_fixture.h"

namespace {

// Adds nothing to JsonTest, so these tests get their own suite name while using the fixture's
// decode, call and takeMessage helpers.
class JsonDecodeTest : public JsonTest {};

// A JSON text and the result in the fixture's description notation: i for integers, r for reals, s
// with quotes for strings, bare keys inside braces.
struct Accepted {
    std::string text;
    const char *value;
};

TEST_F(JsonDecodeTest, AcceptedTextsGiveTheirValues)
{
    // These cases pin down several rules: a repeated key keeps its last value ("a" ends as 2),
    // keys stay in the order written (b before a), whitespace may surround any token, and an empty
    // string is a valid key.
    const Accepted cases[] = {
        {"[1, 2.5, \"a\", true, null]", "[i1,r2.5,s\"a\",true,null]"},
        {"{\"a\": 1, \"a\": 2}", "{a:i2}"},
        {"{\"b\":1,\"a\":[]}", "{b:i1,a:[]}"},
        {"{}", "{}"},
        {"[]", "[]"},
        {" \t\r\n 5 \n", "i5"},
        {"false", "false"},
        {"null", "null"},
        {"[[1,[2]],{\"k\":[{}]}]", "[[i1,[i2]],{k:[{}]}]"},
        {"[ 1 , 2 ]", "[i1,i2]"},
        {"{ \"a\" : { \"b\" : null } , \"c\" : \"d\" }", "{a:{b:null},c:s\"d\"}"},
        {"\"\"", "s\"\""},
        {"{\"\":0}", "{:i0}"},
    };
    for (const Accepted &c : cases)
        EXPECT_EQ(decode(c.text), c.value) << c.text;
    // Messages gather until taken, so one check after the loop shows that no accepted text warned.
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(JsonDecodeTest, RejectedTextsReturnNothingAndSayNothing)
{
    // The two texts built with an explicit length of 4 keep their embedded NUL byte, which a plain
    // C string literal would cut off; they show that a NUL outside a string or a raw one inside a
    // string is rejected.
    const std::string cases[] = {
        "[1,]",       "{\"a\":1,}", "[1,,2]",     "01",          "[01]",        "-01",        "+1",
        ".5",         "-.5",        "'a'",        "{a:1}",       "{\"a\"}",     "{\"a\":}",   "{\"a\" 1}",
        "[1 2]",      "{\"a\":1 \"b\":2}",        "\"a\nb\"",    "\"a\tb\"",    "\"\\x\"",    "\"\\U0041\"",
        "\"\\u12\"",  "\"\\u12g4\"", "\"abc",     "\"\\",        "",            "   ",        "1 2",
        "[1]x",       "1.5.3",      "1e5e5",      "--1",         "-a",          "[-]",        "[",
        "{",          "]",          "}",          "[}",          "{]",          "[]]",        "{\"a\":1}}",
        "tru",        "True",       "nul",        "nulll",       "falsey",      ",",          "[,]",
        "{,}",        "[,1]",       "{\"a\":1,,\"b\":2}",        "[\"a\":1]",   "{\"a\":1:2}", "{1:2}",
        "NaN",        "Infinity",   "[1,2",       "{\"a\":[1}",  std::string("\"a\0b", 4), std::string("[1\0]", 4),
    };
    for (const std::string &text : cases)
        EXPECT_EQ(decode(text), "<none>") << text;
    // Syntax errors are silent; only the depth limit below and bad arguments produce a message.
    EXPECT_EQ(takeMessage(), "");
}

// Holds the expected value itself rather than a description, so the type and the exact integer or
// real payload can both be compared.
struct Number {
    std::string text;
    vez_Variable value;
};

TEST_F(JsonDecodeTest, NumbersAreIntegersWhenWholeAndExactlyRounded)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Partial forms such as "1.", "1e", "1e+" and a lone "-" are accepted and keep the digits seen
    // so far. Whole values become ints, and 9007199254740993 (2^53 + 1) stays exact, which a
    // double could not hold. Digit runs and exponents offset each other: 400 zeros after the 1
    // with e-400 give 1. Leading zeros in an exponent count for nothing: "2e" + 100 zeros + "1" is
    // 2e1, that is 20. A thousand nines overflow to infinity.
    const Number cases[] = {
        {"0", vez_MakeInt(0)},
        {"-0", vez_MakeInt(0)},
        {"1.", vez_MakeInt(1)},
        {"1e", vez_MakeInt(1)},
        {"1e+", vez_MakeInt(1)},
        {"1.e2", vez_MakeInt(100)},
        {"1.0", vez_MakeInt(1)},
        {"1e3", vez_MakeInt(1000)},
        {"1E+2", vez_MakeInt(100)},
        {"-", vez_MakeInt(0)},
        {"1.5", vez_MakeReal(1.5)},
        {"-2.5e-1", vez_MakeReal(-0.25)},
        {"1e-2", vez_MakeReal(0.01)},
        {"0.3", vez_MakeReal(0.3)},  // not 3 x 0.1
        {"3.14159", vez_MakeReal(3.14159)},
        {"1e30", vez_MakeReal(1e30)},
        {"9007199254740993", vez_MakeInt(9007199254740993)},
        {"9223372036854775807", vez_MakeInt(std::numeric_limits<int64_t>::max())},
        {"-9223372036854775808", vez_MakeInt(std::numeric_limits<int64_t>::min())},
        {"9223372036854775808", vez_MakeReal(9223372036854775808.0)},
        {"-9223372036854775809", vez_MakeInt(std::numeric_limits<int64_t>::min())},  // rounds to -2^63
        {"12345678901234567890123", vez_MakeReal(1.2345678901234568e22)},
        {"1e400", vez_MakeReal(inf)},
        {"-1e400", vez_MakeReal(-inf)},
        {"1e-400", vez_MakeInt(0)},
        {"0e99999999999999999999", vez_MakeInt(0)},
        {"0.000e-99999999999999999999", vez_MakeInt(0)},
        {"1" + std::string(400, '0') + "e-400", vez_MakeInt(1)},
        {"0." + std::string(400, '0') + "1e401", vez_MakeInt(1)},
        {std::string(1000, '9'), vez_MakeReal(inf)},
        {"0." + std::string(1000, '0') + "1", vez_MakeInt(0)},
        {"2e" + std::string(100, '0') + "1", vez_MakeInt(20)},
    };
    for (const Number &c : cases) {
        // The explicit length lets long generated texts through without relying on a terminator.
        vez_PushBytes(C, c.text.data(), static_cast<int>(c.text.size()));
        // ASSERT stops at the first failure because a missing result would leave the stack out of
        // step for later cases; substr keeps the long generated texts readable in the failure
        // output.
        ASSERT_EQ(call(vez_json_decode, 1), 1) << c.text.substr(0, 60);
        const vez_Variable v = C->top[-1];
        EXPECT_EQ(v.type, c.value.type) << c.text.substr(0, 60);
        // Each payload is read as its own type. EXPECT_EQ on doubles is exact, and infinity
        // compares equal to itself.
        if (v.type == VT_INT)
            EXPECT_EQ(v.u.i, c.value.u.i) << c.text.substr(0, 60);
        else
            EXPECT_EQ(v.u.r, c.value.u.r) << c.text.substr(0, 60);
        // Pops the decoded value so each case starts with the same stack.
        vez_Pop(C, 1);
    }
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(JsonDecodeTest, StringsResolveTheirEscapes)
{
    const Accepted cases[] = {
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "s\"\"\\/\\x08\\x0C\\x0A\\x0D\\x09\""},
        {"\"\\u0041\\u00e9\\u00E9\"", "s\"A\\xC3\\xA9\\xC3\\xA9\""},
        {"\"\\u07ff\\u0800\\uffff\"", "s\"\\xDF\\xBF\\xE0\\xA0\\x80\\xEF\\xBF\\xBF\""},
        {"\"a\\u0000b\"", "s\"a\\x00b\""},
        // A pair of surrogate escapes is one character of four bytes.
        {"\"\\ud83d\\ude00\"", "s\"\\xF0\\x9F\\x98\\x80\""},
        {"\"\\uDBFF\\uDFFF\"", "s\"\\xF4\\x8F\\xBF\\xBF\""},
        // Halves without a partner keep their own three bytes.
        {"\"\\ud800\"", "s\"\\xED\\xA0\\x80\""},
        {"\"\\ud800\\u0041\"", "s\"\\xED\\xA0\\x80A\""},
        {"\"\\ude00\\ud83d\"", "s\"\\xED\\xB8\\x80\\xED\\xA0\\xBD\""},
        {"\"\\ud800x\"", "s\"\\xED\\xA0\\x80x\""},
        // Raw bytes of 0x80 and above are kept as they are, valid UTF-8 or not.
        {"\"\xC3\xA9\xFF\x7F\"", "s\"\\xC3\\xA9\\xFF\\x7F\""},
    };
    for (const Accepted &c : cases)
        EXPECT_EQ(decode(c.text), c.value) << c.text;
    // A high half followed by a broken escape fails as that escape does.
    EXPECT_EQ(decode("\"\\ud800\\uzzzz\""), "<none>");
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(JsonDecodeTest, LargeStringsAndArraysDecodeWhole)
{
    // A 1 MiB string, so decoding cannot depend on a small fixed buffer.
    const std::string big(1 << 20, 'x');
    EXPECT_EQ(decode("[\"" + big + "\"]"), "[s\"" + big + "\"]");
    // Builds "[0,1,...,9999" without the closing bracket, which is appended below in the engine.
    std::string many = "[";
    for (int i = 0; i < 10000; ++i)
        many += (i ? "," : "") + std::to_string(i);
    vez_PushBytes(C, many.data(), static_cast<int>(many.size() + 0));
    vez_PushBytes(C, "]", 1);
    // Joins the two pushed strings into one, leaving a single argument on the stack for
    // json_decode.
    ASSERT_TRUE(vez_StringConcat(C, 2));
    ASSERT_EQ(call(vez_json_decode, 1), 1);
    const vez_ArrayData *a = vez_GetArrayData(C->top[-1].u.o);
    // 10000 items with the last equal to 9999 shows that every element arrived, in order.
    ASSERT_EQ(a->size, 10000);
    EXPECT_EQ(a->items[9999].u.i, 9999);
    vez_Pop(C, 1);
}

// Repeats open depth times, then inner, then close depth times: nested(2, "[", "]", "7") is
// "[[7]]". Each level must use the same open and close pair, because close is not reversed level
// by level.
std::string nested(int depth, const std::string &open, const std::string &close, const std::string &inner)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += open;
    s += inner;
    for (int i = 0; i < depth; ++i)
        s += close;
    return s;
}

TEST_F(JsonDecodeTest, NestingIsBoundedWithAWarning)
{
    // The expected messages hard-code 1000, so they must change along with this constant.
    const int limit = VEZ_JSON_MAX_DEPTH;
    const std::string arrays = decode(nested(limit, "[", "]", "7"));
    EXPECT_EQ(arrays, nested(limit, "[", "]", "i7"));
    // Each "{\"k\":[" opens two levels, so limit / 2 repetitions reach exactly the limit. Only a
    // prefix is compared because the full description is long.
    EXPECT_EQ(decode(nested(limit / 2, "{\"k\":[", "]}", "")).substr(0, 10), "{k:[{k:[{k");
    EXPECT_EQ(takeMessage(), "");

    EXPECT_EQ(decode(nested(limit + 1, "[", "]", "")), "<none>");
    EXPECT_EQ(takeMessage(), "200: json_decode(): JSON text nests deeper than 1000 levels");
    // limit / 2 + 1 repetitions give limit + 2 levels: one pair too deep.
    EXPECT_EQ(decode(nested(limit / 2 + 1, "{\"k\":[", "]}", "")), "<none>");
    EXPECT_EQ(takeMessage(), "200: json_decode(): JSON text nests deeper than 1000 levels");
    // Hostile depth stops at the limit, long before memory or the stack run out.
    EXPECT_EQ(decode(std::string(1000000, '[')), "<none>");
    EXPECT_EQ(takeMessage(), "200: json_decode(): JSON text nests deeper than 1000 levels");
}

TEST_F(JsonDecodeTest, APrototypeShapesEveryObject)
{
    // Builds the prototype {x:1} from the key and value pushed here.
    pushStr("x");
    pushInt(1);
    vez_Variable proto;
    ASSERT_TRUE(vez_CreateDict(C, &proto, 2));
    pushStr("[{\"a\":2},{\"x\":5,\"o\":{}},[3]]");
    push(proto);
    // Each decoded object starts with x:1 and then takes its own members, so the second object's x
    // is 5. The nested empty object also gets x, while arrays are left as they are.
    EXPECT_EQ(callDescribe(vez_json_decode, 2), "[{x:i1,a:i2},{x:i5,o:{x:i1}},[i3]]");
    EXPECT_EQ(describe(proto), "{x:i1}");  // the prototype itself is untouched
    // Releases the reference that vez_CreateDict handed back.
    vez_ReleaseValue(C, &proto);

    // Without a prototype (or with null) objects are plain dicts.
    pushStr("{\"a\":{}}");
    pushNull();
    EXPECT_EQ(callDescribe(vez_json_decode, 2), "{a:{}}");
    EXPECT_EQ(takeMessage(), "");
}

// pts[1] has no y, so it keeps the prototype's 0 and sum gives 10. p.x stays 0, so the decoded
// objects get copies rather than the prototype itself.
TEST_F(JsonDecodeTest, PrototypeMethodsReachTheDecodedMembers)
{
    // The prototype's members, methods included, are copied into every
    // decoded object before its own members are set.
    EXPECT_EQ(runPrinted("p = { x = 0, y = 0, sum = function() { return this.x + this.y; } };\n"
                  "pts = json_decode('[{\"x\":1,\"y\":2},{\"x\":10}]', p);\n"
                  "println(pts[0].sum(), \" \", pts[1].sum(), \" \", p.x);"),
              "3 10 0\n");
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(JsonDecodeTest, ANativePrototypeTakesMembersThroughItsIndexHandler)
{
    // A member the type refuses is dropped: the type says why, the index
    // machinery's own message stays quiet, and decoding goes on.
    pushStr("[{\"x\":1.5,\"z\":9,\"y\":2},{}]");
    // Any objects decoded with this prototype begin as vec2(7,8), so the empty second object comes
    // back unchanged.
    pushVec2(C, 7, 8);
    // x takes the real 1.5 and y takes 2; z is refused, and decoding carries on with y and then
    // the next object.
    EXPECT_EQ(callDescribe(vez_json_decode, 2), "[vec2(1.5,2),vec2(7,8)]");
    EXPECT_EQ(takeMessage(), "200: json_decode(): vec2 has no member 'z'");
}

TEST_F(JsonDecodeTest, ArgumentsAreLoadedAsText)
{
    // A non-string argument is converted to text first, so the integer 42 decodes as the text
    // "42".
    pushInt(42);
    EXPECT_EQ(callDescribe(vez_json_decode, 1), "i42");
    EXPECT_EQ(callDescribe(vez_json_decode, 0), "<none>");
    EXPECT_EQ(takeMessage(), "200: json_decode(): argument 1 - expected string, got nothing");
    pushStr("{}");
    pushInt(3);
    // A prototype that is not a custom object draws a warning, but the text is still decoded
    // without one.
    EXPECT_EQ(callDescribe(vez_json_decode, 2), "{}");
    EXPECT_EQ(takeMessage(), "200: json_decode(): argument 2 - expected custom object, got int");
}

} // namespace
