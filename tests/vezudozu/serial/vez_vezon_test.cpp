// The VEZON text form: exact text of every kind of value, with and without
// indentation, round trips, the script functions, and hostile text.
#include <cmath>
#include <limits>
#include <string>

#include "vezudozu/serialize_fixture.h"
#include "vezudozu/serial/vez_vezon.h"

namespace {

// Fixture with helpers for the VEZON text form. text() writes a value, and read() parses text
// while checking that the reader leaks no stack slots or objects.
class VezonTest : public SerializeTest {
protected:
    // The text written for the value, or "<null>" when the writer failed.
    std::string text(const vez_Variable &v, const char *indent = nullptr)
    {
        // The writer must push exactly one value: the text string, or null on failure.
        const int before = stackSize();
        // A null indent is passed with length 0 and gives the compact single-line form.
        vez_SerializeMode3(C, &v, indent, indent ? static_cast<int>(std::strlen(indent)) : 0);
        EXPECT_EQ(stackSize(), before + 1);
        vez_Variable r;
        vez_PopVariable(C, &r);
        // Any result that is not a string counts as a failed write.
        std::string s = r.type == VT_STRING ? std::string(vez_StringBytes(r.u.s), r.u.s->length) : "<null>";
        vez_ReleaseValue(C, &r);
        return s;
    }
    // Evaluates a script expression, writes its value and releases it again.
    std::string textOf(const std::string &expr, const char *indent = nullptr)
    {
        vez_Variable v = eval(expr);
        std::string s = text(v, indent);
        vez_ReleaseValue(C, &v);
        return s;
    }

    // What the reader builds (described), or "error at N"; the stack and
    // the count of live objects must come back to where they were.
    std::string read(const std::string &source)
    {
        const int before = stackSize();
        // The live-object count is taken before reading. After the result is popped it must be the
        // same, so every object the reader builds must be freed again.
        const int32_t objects = C->shared->objectCount;
        const uint8_t *start = reinterpret_cast<const uint8_t *>(source.data());
        // The reader returns null on success, or a pointer to the byte where parsing stopped.
        const uint8_t *error = vez_UnserializeMode3(C, start, start + source.size());
        std::string result;
        if (error) {
            // The reported offset counts bytes from the start of the text.
            result = "error at " + std::to_string(error - start);
        } else {
            EXPECT_EQ(stackSize(), before + 1) << source;
            result = describe(C->top[-1]);
        }
        // Pops everything pushed since the start, so the object count is checked with nothing of
        // the reader's left on the stack.
        vez_Pop(C, stackSize() - before);
        EXPECT_EQ(C->shared->objectCount, objects) << source;
        return result;
    }
};

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// ---- writing ------------------------------------------------------------------

TEST_F(VezonTest, PlainValuesAreWrittenAsLiterals)
{
    // Integers are written exactly. Reals get six significant digits in %g style: 0.1234567
    // becomes 0.123457 and 3.0 becomes 3. Infinities and NaN are written as bare words.
    const struct {
        vez_Variable v;
        const char *expected;
    } cases[] = {
        {vez_MakeNull(), "null"},
        {vez_MakeBool(true), "true"},
        {vez_MakeBool(false), "false"},
        {vez_MakeInt(0), "0"},
        {vez_MakeInt(-42), "-42"},
        {vez_MakeInt(INT64_MIN), "-9223372036854775808"},
        {vez_MakeInt(INT64_MAX), "9223372036854775807"},
        {vez_MakeReal(0.1234567), "0.123457"},
        {vez_MakeReal(0.5), "0.5"},
        {vez_MakeReal(3.0), "3"},
        {vez_MakeReal(1e20), "1e+20"},
        {vez_MakeReal(-2.5e-7), "-2.5e-07"},
        {vez_MakeReal(HUGE_VAL), "inf"},
        {vez_MakeReal(-HUGE_VAL), "-inf"},
        {vez_MakeReal(std::numeric_limits<double>::quiet_NaN()), "nan"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(c.v), c.expected);
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(VezonTest, StringsEscapeQuotesBackslashesAndBytesOutsidePrintableAscii)
{
    vez_Variable s;
    // The length of 14 is given explicitly, because the bytes include control characters and bytes
    // above 0x7F.
    const std::string bytes = std::string("a\"b\\c\n\r\t'\x01\x7F\xC3 ~", 14);
    vez_MakeString(C, &s, bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The quote, the backslash and \n \r \t use short escapes. 0x01, 0x7F and 0xC3 become
    // uppercase \x escapes. The single quote, the space and ~ stay as they are.
    EXPECT_EQ(text(s), "\"a\\\"b\\\\c\\n\\r\\t'\\x01\\x7F\\xC3 ~\"");
    vez_ReleaseValue(C, &s);
    s = str("");
    EXPECT_EQ(text(s), "\"\"");
    vez_ReleaseValue(C, &s);
}

// Arrays of only numbers, null and bools are separated by ", ". Once a string or a container is
// among the items, "," is used. Dict keys stand bare or as ["..."].
TEST_F(VezonTest, ContainersWithoutIndentation)
{
    const struct {
        const char *expr;
        const char *expected;
    } cases[] = {
        {"[]", "[]"},
        {"{}", "{}"},
        {"map()", "map{}"},
        {"[1, 2.5, null, true]", "[1, 2.5, null, true]"},
        {"[\"a\", \"b\"]", "[\"a\",\"b\"]"},
        {"[1, \"a\", 2]", "[1,\"a\",2]"},
        {"[[1], [2]]", "[[1],[2]]"},
        {"{a = 1, b = [2]}", "{a=1,b=[2]}"},
        // Only identifiers of 1 to 32 bytes stand bare.
        {"{a = 1, \"1\" = 2}", "{a=1,[\"1\"]=2}"},
        {"{\"a b\" = 1, \"\" = 2}", "{[\"a b\"]=1,[\"\"]=2}"},
        {"{abcdefghijabcdefghijabcdefghij12 = 1}", "{abcdefghijabcdefghijabcdefghij12=1}"},
        {"{abcdefghijabcdefghijabcdefghij123 = 1}", "{[\"abcdefghijabcdefghijabcdefghij123\"]=1}"},
        // Keys the reader would take for literals stand in brackets.
        {"{\"null\" = 1, \"true\" = 2, \"nan\" = 3}", "{[\"null\"]=1,[\"true\"]=2,[\"nan\"]=3}"},
        {"map(1, \"x\", \"k\", [2])", "map{[1]=\"x\",k=[2]}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(textOf(c.expr), c.expected) << c.expr;
}

// With indentation, items 0 to 15 fill the first line and items 16 to 19 the second. The break is
// ",\n" followed by the indent.
TEST_F(VezonTest, ArraysOfSixteenSimpleItemsShareALine)
{
    std::string items;
    std::string line1, line2;
    for (int i = 0; i < 20; ++i) {
        items += (i ? "," : "") + std::to_string(i);
        std::string &line = i < 16 ? line1 : line2;
        line += (i % 16 ? ", " : "") + std::to_string(i);
    }
    EXPECT_EQ(textOf("[" + items + "]", "\t"), "[\n\t" + line1 + ",\n\t" + line2 + "\n]");
    // Without indentation the sixteenth item still starts a new group.
    std::string flat = "[";
    // In the compact form the separator before item 16 loses its space and becomes ",".
    for (int i = 0; i < 20; ++i)
        flat += (i == 0 ? "" : i == 16 ? "," : ", ") + std::to_string(i);
    EXPECT_EQ(textOf("[" + items + "]"), flat + "]");
}

TEST_F(VezonTest, IndentationNestsContainersAndKeepsCallsOnOneLine)
{
    // Each nesting level adds one indent. Empty containers stay as {} and [], and keys are written
    // with " = ".
    EXPECT_EQ(textOf("{a = 1, b = [\"x\", {}], c = {d = null}}", "  "),
              "{\n  a = 1,\n  b = [\n    \"x\",\n    {}\n  ],\n  c = {\n    d = null\n  }\n}");
    // An object's creator call keeps its arguments on one line even inside an indented array.
    vez_Variable p = eval("[1, point(3, 4), 2]");
    EXPECT_EQ(text(p, "\t"), "[\n\t1,\n\tpoint(3, 4),\n\t2\n]");
    vez_ReleaseValue(C, &p);
    EXPECT_EQ(textOf("map(\"k\", 1)", "\t"), "map{\n\tk = 1\n}");
    EXPECT_EQ(textOf("[]", "\t"), "[]");
}

TEST_F(VezonTest, ObjectsAreCallsOfTheirCreatorAndSymbolsCallsOfSymGet)
{
    EXPECT_EQ(textOf("point(1, -2)"), "point(1, -2)");
    // Native functions and _G are written as sym_get calls with their symbol name.
    EXPECT_EQ(textOf("[point(1, 2), print, _G]"), "[point(1, 2),sym_get(\"print\"),sym_get(\"_G\")]");
    // A shared object is written wherever it appears.
    EXPECT_EQ(textOf("(function(){ p = point(5, 6); return [p, {q = p}]; })()"),
              "[point(5, 6),{q=point(5, 6)}]");
    EXPECT_EQ(takeMessage(), "");
}

// Functions, native functions, pointers and threads cannot be written. The whole result becomes
// null and a message is left for each.
TEST_F(VezonTest, WhatTheTextCannotCarryFailsTheWriter)
{
    vez_Variable fn = eval("function(){}");
    EXPECT_EQ(text(fn), "<null>");
    EXPECT_EQ(takeMessage(), "200: serialization mode 3 (VEZON text) does not support function serialization");
    vez_ReleaseValue(C, &fn);

    EXPECT_EQ(text(vez_MakeCFunc(makePoint)), "<null>");
    EXPECT_EQ(takeMessage(), "200: serialization mode 3 (VEZON text) does not support function serialization");
    EXPECT_EQ(text(vez_MakePtr(this)), "<null>");
    EXPECT_EQ(takeMessage(), "200: serialization mode 3 (VEZON text) does not support pointer serialization");
    // A thread value is made by hand from the running context itself.
    vez_Variable thread;
    thread.type = VT_THREAD;
    thread.u.t = C;
    EXPECT_EQ(text(thread), "<null>");
    EXPECT_EQ(takeMessage(), "200: serialization mode 3 (VEZON text) does not support thread serialization");
    // Nested in a container, the whole text fails.
    EXPECT_EQ(textOf("[1, function(){}, 2]"), "<null>");
    EXPECT_EQ(takeMessage(), "200: serialization mode 3 (VEZON text) does not support function serialization");
}

TEST_F(VezonTest, AnObjectWithoutCallbackIsWrittenAsNull)
{
    // An object type without a serialize callback does not fail the writer. It is written as null
    // and leaves a message.
    EXPECT_EQ(textOf("get_iterator([1])"), "null");
    EXPECT_EQ(takeMessage(), "200: cannot serialize object of type 'array_iterator'");
    // Nested, it keeps its place so that its neighbours stay where they are.
    EXPECT_EQ(textOf("[[5, [1, get_iterator([1]), 3]]]"), "[[5,[1, null, 3]]]");
    EXPECT_EQ(takeMessage(), "200: cannot serialize object of type 'array_iterator'");
}

// Each PointMode makes pointSerialize misuse the protocol in a different way. Fail returns -1.
// NoCreation never names a creator. IndexFirst uses the index call, which mode 3 lacks. LongName
// names a creator 255 bytes long.
TEST_F(VezonTest, MisbehavingCallbacksFailTheWriter)
{
    vez_Variable p = eval("[point(1, 2)]");
    pointMode = PointMode::Fail;
    EXPECT_EQ(text(p), "<null>");
    EXPECT_EQ(takeMessage(), "300: failed to serialize object of type 'point'");
    pointMode = PointMode::NoCreation;
    EXPECT_EQ(text(p), "<null>");
    EXPECT_EQ(takeMessage(), "200: failed to serialize object of type 'point'");
    pointMode = PointMode::IndexFirst;
    EXPECT_EQ(text(p), "<null>");
    // Two messages are joined with " | ": first the inner call's refusal, then the writer's
    // failure for the object.
    EXPECT_EQ(takeMessage(),
              "330: vez_SerializeObjIndex: mode 3 is not supported | 200: failed to serialize object of type 'point'");
    pointMode = PointMode::LongName;
    EXPECT_EQ(text(p), "<null>");
    EXPECT_NE(takeMessage().find("330: vez_SerializeObject: function name length exceeds 255"), std::string::npos);
    vez_ReleaseValue(C, &p);
}

// A callback asking for more arguments than it wrote must not take its
// neighbours' values: the object is written as null.
int greedySerialize(vez_Context *C, vez_Object *)
{
    // Only one argument is written, but two are claimed for the creator call.
    const vez_Variable one = vez_MakeInt(1);
    vez_SerializeExt(C, &one, 0);
    vez_SerializeObject(C, 2, "point");
    return 0;
}
// Only the serialize slot is filled, in the same position as in PointInterface.
const vez_ObjInterface GreedyInterface = {
    "greedy", nullptr, nullptr, nullptr, nullptr, nullptr, greedySerialize, nullptr, nullptr, nullptr, nullptr, nullptr,
};

TEST_F(VezonTest, ACallbackCannotTakeItsNeighboursValues)
{
    // The array is built from 7 and the greedy object, so 7 is already written when the callback
    // runs.
    pushInt(7);
    vez_Variable obj;
    vez_NewObject(C, &obj, nullptr, &GreedyInterface, 0);
    push(obj);
    vez_ReleaseValue(C, &obj);
    vez_Variable arr;
    ASSERT_TRUE(vez_CreateArray(C, &arr, 2));
    // The callback may not take the already written 7 as its second argument. The object turns
    // into null and 7 keeps its place.
    EXPECT_EQ(text(arr), "[7,null]");
    EXPECT_EQ(takeMessage(), "330: vez_SerializeObject: specified more arguments than there are serialized items");
    vez_ReleaseValue(C, &arr);
}

TEST_F(VezonTest, CyclesAndDeepNestingAreRefused)
{
    // A push of the array onto itself makes it contain itself. The second case closes the loop
    // through an array inside a dict.
    vez_Variable a = eval("(function(){ a = [1]; a.push(a); return a; })()");
    EXPECT_EQ(text(a), "<null>");
    EXPECT_NE(takeMessage().find("cannot serialize object of type 'array' that contains itself"), std::string::npos);
    vez_ReleaseValue(C, &a);  // the engine's end collects the cycle
    vez_Variable d = eval("(function(){ d = {}; d.x = [d]; return d; })()");
    EXPECT_EQ(text(d), "<null>");
    EXPECT_NE(takeMessage().find("contains itself"), std::string::npos);
    vez_ReleaseValue(C, &d);

    // Nested arrays collected side by side still nest in the text.
    const char *chain = "(function(){ all = []; x = 0; for(i = 0; i < %d; i++){ x = [x]; all.push(x); } "
                        "return [all, x]; })()";
    char source[256];
    // With 126 rounds, the path through all nests 128 levels: the outer array, all, and x's 126
    // arrays. Every level is also an item of all, so shared arrays are written again in full
    // rather than taken for cycles.
    std::snprintf(source, sizeof source, chain, 126);
    EXPECT_NE(textOf(source), "<null>");
    EXPECT_EQ(takeMessage(), "");
    // With 200 rounds the depth passes 128 and the text fails.
    std::snprintf(source, sizeof source, chain, 200);
    EXPECT_EQ(textOf(source), "<null>");
    EXPECT_NE(takeMessage().find("nested deeper than 128"), std::string::npos);
}

// ---- reading ------------------------------------------------------------------

TEST_F(VezonTest, ReadsEveryKindOfValue)
{
    // Reals are described with %.17g and an "r" suffix, which is why 2.5e-07 shows as
    // 2.4999999999999999e-07r. Hex input is taken as 64 bits, so sixteen Fs read as -1. Trailing
    // commas are accepted, and dict, map and array are creators too.
    const struct {
        const char *source;
        const char *expected;
    } cases[] = {
        {"null", "null"},
        {"true", "true"},
        {" false\n", "false"},
        {"-12", "-12"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775807", "9223372036854775807"},
        {"0x7f", "127"},
        {"0xFFFFFFFFFFFFFFFF", "-1"},
        {"0o17", "15"},
        {"0b101", "5"},
        {"0.123457", "0.123457r"},
        {"1e+20", "1e+20r"},
        {"2.5e-07", "2.4999999999999999e-07r"},
        {"1.", "1r"},
        {"1E5", "100000r"},
        {"inf", "infr"},
        {"-inf", "-infr"},
        {"nan", "nanr"},
        {"\"a\\\"b\\\\c\\n\\r\\t\\'\\x41\\xc3\\xC3\"", "'a\"b\\c\n\r\t'A\xC3\xC3'"},
        {"'single \"quoted\"'", "'single \"quoted\"'"},
        {"[]", "[]"},
        {"[1,2 , 3]", "[1,2,3]"},
        {"[1,]", "[1]"},
        {"{}", "{}"},
        {"{a=1}", "{'a'=1}"},
        {"{a=1,}", "{'a'=1}"},
        {"{ a = 1 , 'b c' = [ 2 ] , [\"d\"] = {} }", "{'a'=1,'b c'=[2],'d'={}}"},
        {"{null=1, true=2}", "{'null'=1,'true'=2}"},
        {"map{}", "map{}"},
        {"map {[1]=2, [null]=3, k=4}", "map{1=2,null=3,'k'=4}"},
        {"\t[\r\n[[ ]] ]", "[[[]]]"},
        {"point(1, 2)", "point(1,2)"},
        {"point ( 3 , 4 , )", "point(3,4)"},
        {"[point(1,2),dict(\"k\",1),map(1,2),array(1,2)]", "[point(1,2),{'k'=1},map{1=2},[1,2]]"},
        {"sym_get(\"print\")", "cfunc"},
        // A creator that refuses its arguments gives null.
        {"dict(1)", "null"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.source), c.expected) << c.source;
    EXPECT_EQ(takeMessage(), "");
}

// Offsets show where the reader stopped. Examples: the second value in "12 34", the extra bracket
// in "[1,2]]", the backslash of a bad escape. Most bad numbers report their first byte, and values
// out of range count as bad numbers, 1e999 among them.
TEST_F(VezonTest, RefusesMalformedText)
{
    const struct {
        std::string source;
        const char *expected;
    } cases[] = {
        {"", "error at 0"},
        {"  ", "error at 2"},
        {"12 34", "error at 3"},
        {"[1,2", "error at 4"},
        {"[1,2]]", "error at 5"},
        {"[,1]", "error at 1"},
        {"[1,,2]", "error at 3"},
        {"{,}", "error at 1"},
        {"{a}", "error at 2"},
        {"{a=}", "error at 3"},
        {"{1=2}", "error at 1"},
        {"{[1]=2}", "error at 3"},          // dict keys are strings
        {"{[\"a\"] 1}", "error at 7"},
        {"{[\"a\"=1}", "error at 5"},
        {"[1}", "error at 2"},
        {"{a=1]", "error at 4"},
        {"point(1]", "error at 7"},
        {"nul", "error at 3"},
        {"nullx", "error at 5"},
        {"null1", "error at 5"},
        {"map", "error at 3"},
        {"map[]", "error at 3"},
        {"+1", "error at 0"},
        {"-", "error at 0"},
        {"-x", "error at 0"},
        {"1e", "error at 0"},
        {"1e+", "error at 0"},
        {"12abc", "error at 2"},
        {"0x", "error at 1"},
        {"0xg", "error at 0"},
        {"0x1FFFFFFFFFFFFFFFF", "error at 0"},
        {"9223372036854775808", "error at 0"},
        {"-9223372036854775809", "error at 0"},
        {"99999999999999999999999", "error at 0"},
        {"1e999", "error at 0"},
        {"-1e999", "error at 0"},
        {"\"abc", "error at 4"},
        {"\"a\\qb\"", "error at 2"},
        {"\"a\\x4\"", "error at 2"},
        {"\"a\\x4", "error at 2"},
        {"\"a\\", "error at 3"},
        {"\"a\nb\"", "error at 2"},
        {"\"a\x7f\"", "error at 2"},
        {std::string("\"a\0\"", 4), "error at 2"},
        {"'a\"", "error at 3"},
        {"[1] x", "error at 4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.source), c.expected) << c.source;
    EXPECT_EQ(takeMessage(), "");
}

// Only creators registered with the serializer can be called. Plain globals such as print and eval
// are refused, and the offset points at the start of the name.
TEST_F(VezonTest, CallsOnlyRegisteredCreators)
{
    // print and eval are globals but no creators; the name is the error.
    const struct {
        const char *source;
        const char *expected;
    } cases[] = {
        {"print(\"x\")", "error at 0"},
        {"[1, eval(\"return 1;\")]", "error at 4"},
        {"nothing()", "error at 0"},
        {"sym_get(\"no such symbol\")", "error at 0"},
        {"sym_get(1)", "error at 0"},
        {"sym_get(\"print\", 2)", "error at 0"},
        {"sym_get()", "error at 0"},
        // A sized array cannot claim more items than the text could spell.
        {"array_sized(2000000000)", "error at 0"},
        {"array_sized(2)", "[null,null]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.source), c.expected) << c.source;
    // Nothing was printed, so no refused call ran any code.
    EXPECT_EQ(out, "");
    // A script global named like a creator is not what the reader calls.
    vez_Variable v = eval("(function(){ _G[\"point\"] = function(x, y){ print(\"called\"); return 0; }; })()");
    vez_ReleaseValue(C, &v);
    // The reader still calls the registered native creator, which prints nothing.
    EXPECT_EQ(read("point(1, 2)"), "point(1,2)");
    EXPECT_EQ(out, "");
}

TEST_F(VezonTest, BoundsNamesAndNesting)
{
    const std::string name255(255, 'k'), name256(256, 'k');
    // Names are bounded at 255 bytes. A 256-byte key is refused at its first byte (offset 1), and
    // a 256-byte creator name at offset 0.
    EXPECT_EQ(read("{" + name255 + "=1}"), "{'" + name255 + "'=1}");
    EXPECT_EQ(read("{" + name256 + "=1}"), "error at 1");
    EXPECT_EQ(read(name256 + "()"), "error at 0");

    EXPECT_EQ(read(repeat("[", 128) + repeat("]", 128)).substr(0, 4), "[[[[");
    // Depth is bounded at 128. The 129th opener is refused at its own offset: 128 for "[", 128 × 3
    // = 384 for "{a=", and 128 × 6 = 768 for "point(".
    EXPECT_EQ(read(repeat("[", 129) + repeat("]", 129)), "error at 128");
    EXPECT_EQ(read(repeat("{a=", 129) + "1" + repeat("}", 129)), "error at 384");
    EXPECT_EQ(read(repeat("point(", 129)), "error at 768");
    // The deepest text the reader takes is one the writer still writes.
    const std::string deepest = repeat("[", 128) + repeat("]", 128);
    const uint8_t *start = reinterpret_cast<const uint8_t *>(deepest.data());
    // On success the reader leaves the value on the stack, and it is popped here.
    ASSERT_EQ(vez_UnserializeMode3(C, start, start + deepest.size()), nullptr);
    vez_Variable v;
    vez_PopVariable(C, &v);
    // The 128-deep value is written back byte for byte, since empty arrays have no separators.
    EXPECT_EQ(text(v), deepest);
    vez_ReleaseValue(C, &v);
    // Far deeper than any machine stack could recurse.
    EXPECT_EQ(read(repeat("[", 1000000)), "error at 128");
}

TEST_F(VezonTest, FailuresInsideConstructsReleaseEverything)
{
    // read() checks that the stack and the object count come back.
    const char *cases[] = {
        "[[1,2],{a=[3]},map{[[4]]=5},point(1,2),\"s\"",
        "{a=[1,{b=map{[\"c\"]=[point(1,2)]}}],",
        "[point(1, [2, 3]), nothing()]",
        "map{[[1,2]]=",
    };
    // Each text breaks off inside nested containers or creator calls. read() checks that all
    // partial values are released.
    for (const char *c : cases)
        EXPECT_EQ(read(c).substr(0, 8), "error at") << c;
}

// ---- round trips and entry points ------------------------------------------------

TEST_F(VezonTest, ValuesComeBackFromTheirText)
{
    const char *cases[] = {
        "[1, -2, 0.5, 1e+100, null, true, false, \"a\\\"b\\n\\xC3\"]",
        "{a = [1, [2, [3]]], \"x y\" = {}, \"null\" = null, \"\" = \"\"}",
        "map(1, 2, \"k\", [3], true, map())",
        "[point(1, 2), {p = point(3, 4)}]",
        "[print, _G]",
    };
    // Both the compact and the indented text must read back to the same structure as the original
    // value.
    for (const char *expr : cases) {
        vez_Variable v = eval(expr);
        const std::string written = text(v);
        const std::string indented = text(v, "    ");
        const std::string expected = describe(v);
        EXPECT_EQ(read(written), expected) << written;
        EXPECT_EQ(read(indented), expected) << indented;
        vez_ReleaseValue(C, &v);
    }
    // Infinities are made with toreal, because the reader refuses 1e999 as a literal. They are
    // written as inf and -inf and read back as such.
    vez_Variable special = eval("[toreal(\"1e+999\"), -toreal(\"1e+999\")]");
    EXPECT_EQ(read(text(special)), "[infr,-infr]");
    vez_ReleaseValue(C, &special);
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(VezonTest, ModeThreeOfTheSerializerIsTheText)
{
    vez_Variable v = eval("[1, {a = \"b\"}]");
    // Mode 3 of the general serializer gives the same compact text.
    EXPECT_EQ(ser(v, 3), std::optional<std::string>("[1,{a=\"b\"}]"));
    vez_ReleaseValue(C, &v);
    EXPECT_EQ(roundTrip(vez_MakeInt(5), 3), "5");

    int ok = 1;
    vez_Variable back = unser("[1,", 3, &ok);
    EXPECT_EQ(ok, 0);
    // The parse failure names the offset, followed by an excerpt of the text from there.
    EXPECT_EQ(takeMessage(), "200: failed to parse VEZON (position 3, ...");
    vez_ReleaseValue(C, &back);
    back = unser("[1, \x01\x02 more text here", 3, &ok);
    EXPECT_EQ(ok, 0);
    // In the excerpt, the control bytes appear as "?" and the rest is cut short with "...".
    EXPECT_EQ(takeMessage(), "200: failed to parse VEZON (position 4, ?? more ...");
    vez_ReleaseValue(C, &back);
}

TEST_F(VezonTest, ScriptFunctionsEncodeAndDecode)
{
    // vezon_encode takes an optional indent string. vezon_decode returns null on bad text and
    // leaves a message with its own name in front.
    EXPECT_EQ(runPrinted("print(vezon_encode({a = [1, 2]}));"), "{a=[1, 2]}");
    EXPECT_EQ(runPrinted("print(vezon_encode([\"x\"], \"  \"));"), "[\n  \"x\"\n]");
    EXPECT_EQ(runPrinted("d = vezon_decode(\"{a=[1,'z']}\"); print(d.a[1]);"), "z");
    EXPECT_EQ(runPrinted("print(typeof(vezon_decode(\"[1,\")));"), "null");
    EXPECT_EQ(takeMessage(), "200: vezon_decode(): failed to parse VEZON (position 3, ...");
    EXPECT_EQ(runPrinted("print(serialize({k = 1}, 3));"), "{k=1}");
    EXPECT_EQ(runPrinted("print(unserialize(\"[true]\", 3)[0]);"), "true");
}

} // namespace
