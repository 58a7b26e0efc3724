// Serialization entry points, the object protocol and the operation stream
// (mode 1), with round trips in both binary forms.
#include "vezudozu/serialize_fixture.h"

#include <cstring>

namespace {

struct RoundTripCase {
    const char *expr;
    const char *expected;
};

// The minimum integer is written as -9223372036854775807 - 1 because the literal
// 9223372036854775808 does not fit a signed 64-bit integer. The '-0.0' case expecting '-0r' checks
// that the sign of a zero real survives.
const RoundTripCase roundTripCases[] = {
    {"null", "null"},
    {"true", "true"},
    {"false", "false"},
    {"-7", "-7"},
    {"-9223372036854775807 - 1", "-9223372036854775808"},
    {"1.5", "1.5r"},
    {"-0.0", "-0r"},
    {"\"\"", "''"},
    {"\"tab\\tx\"", "'tab\tx'"},
    {"[]", "[]"},
    {"[1, \"two\", 3.25, null, true]", "[1,'two',3.25r,null,true]"},
    {"[1, [2, [3, []]]]", "[1,[2,[3,[]]]]"},
    {"{a = 1, b = [2, {c = \"d\"}]}", "{'a'=1,'b'=[2,{'c'='d'}]}"},
    {"{}", "{}"},
    {"point(3, -4)", "point(3,-4)"},
    {"[point(1, 2), {p = point(5, 6)}]", "[point(1,2),{'p'=point(5,6)}]"},
};

// Parameterized over the binary form: 1 is the operation stream and 2 the value table, as the
// instantiation below names them.
class SerializeRoundTrip : public SerializeTest, public ::testing::WithParamInterface<int> {};

TEST_P(SerializeRoundTrip, EveryPlainAndContainerKindComesBackEqual)
{
    // Each value is released and the message log checked per case, so a warning raised while
    // reading one expression is reported with that expression.
    for (const RoundTripCase &c : roundTripCases) {
        vez_Variable v = eval(c.expr);
        EXPECT_EQ(roundTrip(v, GetParam()), c.expected) << c.expr;
        vez_ReleaseValue(C, &v);
        EXPECT_EQ(takeMessage(), "") << c.expr;
    }
}

TEST_P(SerializeRoundTrip, StringBytesSurviveExactly)
{
    // The length-taking constructor keeps the embedded NUL. A C-string constructor would stop
    // after 'a', and the 0xff byte would never be tested.
    const std::string text("a\0b\xff", 4);
    vez_Variable v;
    vez_MakeString(C, &v, text.data(), 4);
    const auto bytes = ser(v, GetParam());
    ASSERT_TRUE(bytes);
    vez_Variable back = unser(*bytes, GetParam());
    ASSERT_EQ(back.type, uint32_t(VT_STRING));
    EXPECT_EQ(back.u.s, v.u.s);  // interned: the same string record
    vez_ReleaseValue(C, &back);
    vez_ReleaseValue(C, &v);
}

TEST_P(SerializeRoundTrip, MapKeysKeepTheirTypesAndOrder)
{
    vez_Variable v = eval("function() { m = map(); m[2] = \"int\"; m[\"2\"] = \"text\"; m[[1]] = 0.5; return m; }()");
    EXPECT_EQ(roundTrip(v, GetParam()), "map{2='int','2'='text',[1]=0.5r}");
    vez_ReleaseValue(C, &v);
}

TEST_P(SerializeRoundTrip, ScriptFunctionsComeBackCallable)
{
    vez_Variable v = eval("function(a, b) { return a * 10 + b; }");
    ASSERT_EQ(v.type, uint32_t(VT_FUNC));
    const auto bytes = ser(v, GetParam());
    ASSERT_TRUE(bytes) << takeMessage();
    vez_Variable back = unser(*bytes, GetParam());
    ASSERT_EQ(back.type, uint32_t(VT_FUNC)) << takeMessage();
    EXPECT_STREQ(vez_StringBytes(back.u.f->fileName), "<anonymous>");
    // The arguments 4 and 2 give 4 * 10 + 2 = 42, which shows they arrive in push order.
    push(back);
    pushInt(4);
    pushInt(2);
    // vez_XFCall is given the argument count and must report one result, which is then read from
    // the top of the stack.
    ASSERT_EQ(vez_XFCall(C, 2, 0), 1);
    EXPECT_EQ(describe(C->top[-1]), "42");
    vez_Pop(C, 1);
    vez_ReleaseValue(C, &back);
    vez_ReleaseValue(C, &v);
}

TEST_P(SerializeRoundTrip, RegisteredNativesTravelByName)
{
    vez_Variable print;
    ASSERT_TRUE(vez_GetGlobalByName(C, "print", &print));
    ASSERT_EQ(print.type, uint32_t(VT_CFUNC));
    const auto bytes = ser(print, GetParam());
    ASSERT_TRUE(bytes);
    vez_Variable back = unser(*bytes, GetParam());
    EXPECT_EQ(back.type, uint32_t(VT_CFUNC));
    // An equal native pointer shows the reader looked the name up again and found the same
    // registered function.
    EXPECT_EQ(back.u.cf, print.u.cf);
}

TEST_P(SerializeRoundTrip, AValueThatContainsItselfIsRefused)
{
    // a[0] = a makes the array its own element, so the writer's walk would never end without its
    // cycle check.
    vez_Variable v = eval("function() { a = [1]; a[0] = a; return a; }()");
    EXPECT_FALSE(ser(v, GetParam()));
    EXPECT_NE(takeMessage().find("contains itself"), std::string::npos);
    vez_ReleaseValue(C, &v);  // the engine's end collects the cycle
}

TEST_P(SerializeRoundTrip, NestingBeyondTheLimitIsRefused)
{
    // The loop wraps 200 times, giving 201 array levels, well past the limit of 128.
    vez_Variable v = eval("function() { a = []; for (i = 0; i < 200; i++) a = [a]; return a; }()");
    EXPECT_FALSE(ser(v, GetParam()));
    EXPECT_NE(takeMessage().find("nested deeper than 128"), std::string::npos);
    vez_ReleaseValue(C, &v);
}

TEST_P(SerializeRoundTrip, NestingUpToTheLimitIsWrittenAndReadBack)
{
    // 128 levels: the deepest the writer takes and the reader accepts.
    vez_Variable v = eval("function() { a = [{}]; for (i = 2; i < 128; i++) a = [a]; return a; }()");
    // [{}] is two levels, and the loop for i = 2..127 adds 126 more, for 128 in all; that must
    // pass in both directions.
    const auto bytes = ser(v, GetParam());
    ASSERT_TRUE(bytes) << takeMessage();
    int ok = 0;
    vez_Variable back = unser(*bytes, GetParam(), &ok);
    EXPECT_EQ(ok, 1) << takeMessage();
    vez_ReleaseValue(C, &back);
    vez_ReleaseValue(C, &v);
    // Running the loop below 129 adds 127 wraps, giving 129 levels, one past the limit, which the
    // writer must refuse.
    v = eval("function() { a = [{}]; for (i = 2; i < 129; i++) a = [a]; return a; }()");
    EXPECT_FALSE(ser(v, GetParam()));
    EXPECT_NE(takeMessage().find("nested deeper than 128"), std::string::npos);
    vez_ReleaseValue(C, &v);
}

TEST_P(SerializeRoundTrip, ATypeWithoutCreatorOnReadingIsRefusedEvenWithAGlobalOfThatName)
{
    // The data names "print", which is a global but no registered creator.
    vez_Variable v = eval("point(1, 2)");
    auto bytes = ser(v, GetParam());
    ASSERT_TRUE(bytes);
    const size_t at = bytes->find("point");
    ASSERT_NE(at, std::string::npos);
    // The replacement has the same five bytes, so no length field in either form changes and the
    // reader sees a well-formed record naming another function.
    bytes->replace(at, 5, "print");
    int ok = 1;
    vez_Variable back = unser(*bytes, GetParam(), &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_NE(takeMessage().find("could not create object from function"), std::string::npos);
    // Empty output shows the global was never called in place of a creator.
    EXPECT_EQ(out, "");
    vez_ReleaseValue(C, &back);
    vez_ReleaseValue(C, &v);
}

TEST_P(SerializeRoundTrip, NativeObjectProtocolMisuseIsReported)
{
    vez_Variable v = eval("point(1, 2)");
    pointMode = PointMode::Fail;
    EXPECT_FALSE(ser(v, GetParam()));
    // The report from the Fail callback is discarded, so the next check reads only the LongName
    // report.
    messages.clear();
    pointMode = PointMode::LongName;
    EXPECT_FALSE(ser(v, GetParam()));
    EXPECT_NE(takeMessage().find("vez_SerializeObject: function name length exceeds 255"), std::string::npos);
    vez_ReleaseValue(C, &v);
}

INSTANTIATE_TEST_SUITE_P(Forms, SerializeRoundTrip, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // Gives the instantiated tests readable suffixes instead of the raw
                             // parameter values.
                             return info.param == 1 ? std::string("OperationStream") : std::string("ValueTable");
                         });

// ---- entry points ---------------------------------------------------------------

TEST_F(SerializeTest, ModeZeroMeansTheValueTable)
{
    // The whole results are compared, so mode 0 must produce exactly the bytes of mode 2.
    EXPECT_EQ(ser(vez_MakeInt(5), 0), ser(vez_MakeInt(5), 2));
}

TEST_F(SerializeTest, BadModesPushNullAndReport)
{
    // ser returns an empty optional on refusal, and the reason goes to the message log with code
    // 330.
    EXPECT_FALSE(ser(vez_MakeInt(5), 7));
    EXPECT_EQ(takeMessage(), "330: vez_SerializeExt: bad mode (7)");
    int ok = 1;
    vez_Variable back = unser("x", 9, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(takeMessage(), "330: vez_UnserializeExt: bad mode (9)");
    vez_ReleaseValue(C, &back);
}

TEST_F(SerializeTest, TextFormWithoutItsHandlersIsABadMode)
{
    // With the handlers detached, mode 3 is unknown and gets the same report as any undefined
    // number.
    vez_SetTextFormHandlers(nullptr);  // the core library attaches them
    EXPECT_FALSE(ser(vez_MakeInt(5), 3));
    EXPECT_EQ(takeMessage(), "330: vez_SerializeExt: bad mode (3)");
}

TEST_F(SerializeTest, UnserializeNeedsANonEmptyStringForm)
{
    // Null, a native function and a raw pointer have no string form, so each is refused before any
    // byte is read.
    const vez_Variable cases[] = {vez_MakeNull(), vez_MakeCFunc(makePoint), vez_MakePtr(this)};
    for (const vez_Variable &v : cases) {
        EXPECT_EQ(vez_UnserializeExt(C, &v, 1), 0);
        // Even on failure the call pushes a null, which is popped to keep the stack balanced.
        EXPECT_EQ(C->top[-1].type, uint32_t(VT_NULL));
        vez_Pop(C, 1);
        EXPECT_EQ(takeMessage(), "330: vez_Unserialize: variable does not resolve to a non-empty string");
    }
    int ok = 1;
    // An empty string is refused with the same message as a non-string.
    vez_Variable back = unser("", 1, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(back.type, uint32_t(VT_NULL));
    EXPECT_EQ(takeMessage(), "330: vez_Unserialize: variable does not resolve to a non-empty string");
}

TEST_F(SerializeTest, AnIntegerIsReadAsItsTextAndFailsAsAnUnknownOperation)
{
    const vez_Variable seven = vez_MakeInt(7);
    // The integer is taken as the text "7", whose first byte is no known operation, so the failure
    // comes from the stream reader and not from the type check.
    EXPECT_EQ(vez_UnserializeExt(C, &seven, 1), 0);
    vez_Pop(C, 1);
    EXPECT_EQ(takeMessage(), "200: failed to unserialize: error in data [L332]");
}

TEST_F(SerializeTest, UnserializeLeavesTheCallersItemsAlone)
{
    // The two items pushed first must still sit at the frame base afterwards, so the reader's
    // working items and its result are gone once unser returns.
    pushInt(1);
    pushInt(2);
    vez_Variable back = unser(plainString("z"), 1);
    EXPECT_EQ(describe(back), "'z'");
    vez_ReleaseValue(C, &back);
    ASSERT_EQ(stackSize(), 2);
    EXPECT_EQ(describe(C->frameBase[0]) + describe(C->frameBase[1]), "12");
}

TEST_F(SerializeTest, ProtocolCallsOutsideASerializationAreReported)
{
    // Neither protocol call happens inside a serialization. Each reports under the
    // vez_SerializeObject name and pushes nothing, as the stack-size check confirms.
    vez_SerializeObject(C, 0, "dict");
    EXPECT_EQ(takeMessage(), "330: vez_SerializeObject: called outside the serialization process");
    const vez_Variable k = vez_MakeInt(0);
    vez_SerializeObjIndex(C, &k, &k);
    EXPECT_EQ(takeMessage(), "330: vez_SerializeObject: called outside the serialization process");
    EXPECT_EQ(stackSize(), 0);
}

TEST_F(SerializeTest, AnIndexRecordBeforeTheCreationIsReportedInTheValueTable)
{
    vez_Variable v = eval("point(1, 2)");
    // IndexFirst makes the callback write an index record before its creation record. The test
    // uses mode 2 because the value-table writer is the one expected to report this.
    pointMode = PointMode::IndexFirst;
    EXPECT_FALSE(ser(v, 2));
    EXPECT_NE(takeMessage().find("vez_SerializeObjIndex: less than 3 serialized items found"), std::string::npos);
    vez_ReleaseValue(C, &v);
}

TEST_F(SerializeTest, ACallbackThatRecordsNoCreationFailsTheValueTable)
{
    vez_Variable v = eval("point(1, 2)");
    // NoCreation makes the callback return without recording how to rebuild the object, and the
    // value table reports that by type name.
    pointMode = PointMode::NoCreation;
    EXPECT_FALSE(ser(v, 2));
    EXPECT_NE(takeMessage().find("failed to serialize object of type 'point'"), std::string::npos);
    vez_ReleaseValue(C, &v);
}

// ---- operation stream: exact bytes ----------------------------------------------

TEST_F(SerializeTest, OperationStreamBytesOfSmallValues)
{
    // The real is expected as its raw bits, copied with memcpy, written as eight little-endian
    // bytes after a two-byte header.
    double real = 0.25;
    uint64_t bits;
    std::memcpy(&bits, &real, 8);
    struct {
        vez_Variable v;
        std::string bytes;
    } cases[] = {
        {vez_MakeNull(), std::string("P\x00", 2)},
        {vez_MakeBool(true), std::string("P\x01\x01", 3)},
        {vez_MakeInt(5), plainInt(5)},
        {vez_MakeReal(real), std::string("P\x03", 2) + i64le(int64_t(bits))},
        {str("ab"), plainString("ab")},
    };
    for (auto &c : cases) {
        EXPECT_EQ(ser(c.v, 1), c.bytes);
        vez_ReleaseValue(C, &c.v);
    }
    // The integer record has the same ten-byte length as the real one: a two-byte header and eight
    // bytes.
    EXPECT_EQ(plainInt(5).size(), 10u);
}

TEST_F(SerializeTest, OperationStreamOfContainersAndSymbols)
{
    vez_Variable v = eval("[7, {k = \"v\"}, print]");
    // The stream is postfix. First 7 is pushed, then the key and value. 'C' with count 2 calls the
    // creator 'dict' (name length byte, NUL-terminated name) on those two items. print travels as
    // its name followed by 'S'. A final 'C' with count 3 builds the outer array.
    EXPECT_EQ(ser(v, 1), plainInt(7) + plainString("k") + plainString("v") + "C" + u32le(2) + "\x04" + "dict" +
                             std::string(1, '\0') + plainString("print") + "S" + "C" + u32le(3) + "\x05" + "array" +
                             std::string(1, '\0'));
    vez_ReleaseValue(C, &v);
}

TEST_F(SerializeTest, OperationStreamRefusesWhatItCannotCarry)
{
    struct {
        vez_Variable v;
        const char *message;
    } cases[] = {
        {vez_MakeCFunc(makePoint), "300: serialization mode 1 does not support C function serialization"},
        {vez_MakePtr(this), "300: serialization mode 1 does not support pointer serialization"},
        {vez_MakeObjectVar(C->env), ""},  // the globals are the symbol "_G"
    };
    // A case expects bytes exactly when its message is empty, so each refusal must log a reason
    // and each success must log nothing.
    for (auto &c : cases) {
        const auto bytes = ser(c.v, 1);
        EXPECT_EQ(takeMessage(), c.message);
        EXPECT_EQ(bool(bytes), *c.message == 0);
    }
    vez_Variable thread;
    // A thread value is built by hand from the running context, since no expression here yields
    // one.
    thread.type = VT_THREAD;
    thread.u.t = C;
    EXPECT_FALSE(ser(thread, 1));
    EXPECT_EQ(takeMessage(), "300: serialization mode 1 does not support thread serialization");
}

TEST_F(SerializeTest, OperationStreamOfAnObjectWithoutCallback)
{
    vez_Variable v = eval("get_iterator([1])");
    ASSERT_EQ(v.type, uint32_t(VT_OBJECT));
    EXPECT_FALSE(ser(v, 1));
    // The iterator is an object whose type offers no serialization callback, so the writer names
    // its type and refuses.
    EXPECT_EQ(takeMessage(), "300: cannot serialize object of type 'array_iterator'");
    vez_ReleaseValue(C, &v);
}

// ---- operation stream: hostile input --------------------------------------------

TEST_F(SerializeTest, OperationStreamRefusesBadData)
{
    const std::string nul(1, '\0');
    // Each case pairs raw input with the reason expected in the report. 'creation with more
    // arguments than items' pushes one integer but asks 'dict' for two, and 'creation huge count'
    // asks for 0xffffffff; both must fail at the same check instead of reading below the pushed
    // items. '[' needs an object, a key and a value, so two items are not enough.
    const HostileCase cases[] = {
        {"plain without type", "P", "incomplete data [L232]"},
        {"bool without byte", "P\x01", "incomplete data [L239]"},
        {"short int", std::string("P\x02\x01\x02", 4), "incomplete data [L244]"},
        {"short real", "P\x03\x01", "incomplete data [L255]"},
        {"string without length", std::string("P\x04\x01\x00", 4), "incomplete data [L268]"},
        {"string past the end", std::string("P\x04\xff\xff\xff\x7f", 6) + "ab", "incomplete data [L272]"},
        {"function without length", "P\x05", "incomplete data [L282]"},
        {"function past the end", std::string("P\x05\x10\x00\x00\x00", 6), "incomplete data [L286]"},
        {"function that is no byte code", std::string("P\x05\x03\x00\x00\x00", 6) + "abc",
         "failed to unserialize function: incomplete data"},
        {"unknown plain type", "P\x07", "error in data [L295]"},
        {"creation header short", "C\x01\x00", "incomplete data [L303]"},
        {"creation name past the end", "C" + u32le(0) + "\x09" + "dict", "incomplete data [L308]"},
        {"creation name without NUL", "C" + u32le(0) + "\x04" + "dictX", "error in data [L309]"},
        {"creation with more arguments than items", plainInt(1) + "C" + u32le(2) + "\x04" + "dict" + nul,
         "error in data [L310]"},
        {"creation huge count", "C" + u32le(0xffffffff) + "\x04" + "dict" + nul, "error in data [L310]"},
        {"creator not registered", "C" + u32le(0) + "\x08" + "app_exit" + nul,
         "could not create object from function [L311]"},
        {"sized array larger than the data", plainInt(1000000) + "C" + u32le(1) + "\x0b" + "array_sized" + nul,
         "error in data [L312]"},
        {"symbol on empty stack", "S", "error in data [L317]"},
        {"unknown symbol", plainString("no_such_symbol") + "S", "could not map name (no_such_symbol) to symbol [L319]"},
        {"symbol of a number", plainInt(3) + "S", "could not map name to symbol [L319]"},
        {"index with two items", plainInt(1) + plainInt(2) + "[", "error in data [L325]"},
        {"index into the globals", plainString("_G") + "S" + plainString("print") + plainInt(0) + "[",
         "error in data [L326]"},
        {"index into a plain value", plainInt(1) + plainInt(2) + plainInt(3) + ".", "error in data [L326]"},
        {"dict key that is no string", "C" + u32le(0) + "\x04" + "dict" + nul + plainInt(1) + plainInt(2) + "[",
         "error in data [L328]"},
        {"unknown operation", "Z", "error in data [L332]"},
    };
    // expectAllRefused hands every case to the mode-1 reader.
    expectAllRefused(cases, 1);
}

TEST_F(SerializeTest, OperationStreamBoundsNesting)
{
    // Arrays nested one inside the next, built bottom-up.
    std::string deep = "C" + u32le(0) + "\x05" + "array" + std::string(1, '\0');
    // The innermost array has count 0, and each of the 200 further records wraps the one before,
    // giving 201 levels, past the reader's bound.
    for (int i = 0; i < 200; ++i)
        deep += "C" + u32le(1) + "\x05" + "array" + std::string(1, '\0');
    int ok = 1;
    vez_Variable back = unser(deep, 1, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(takeMessage(), "200: failed to unserialize: error in data [L313]");
    vez_ReleaseValue(C, &back);
}

TEST_F(SerializeTest, OperationStreamAcceptsPropertyWrites)
{
    const std::string nul(1, '\0');
    // '.' takes the same object, key and value items as '[' and stores k = 9 into the fresh dict.
    vez_Variable back = unser("C" + u32le(0) + "\x04" + "dict" + nul + plainString("k") + plainInt(9) + ".", 1);
    EXPECT_EQ(describe(back), "{'k'=9}");
    vez_ReleaseValue(C, &back);
}

// ---- script functions -----------------------------------------------------------

TEST_F(SerializeTest, ScriptFunctionsSerializeAndUnserialize)
{
    // The list passes mode 1 explicitly, while the point call leaves the mode to the script
    // functions' default.
    vez_Variable v = eval("unserialize(serialize([1, {a = 2}], 1), 1)");
    EXPECT_EQ(describe(v), "[1,{'a'=2}]");
    vez_ReleaseValue(C, &v);
    v = eval("unserialize(serialize(point(4, 5)))");
    EXPECT_EQ(describe(v), "point(4,5)");
    vez_ReleaseValue(C, &v);
}

TEST_F(SerializeTest, ScriptFunctionsCheckTheMode)
{
    // serialize rejects mode 4, and unserialize rejects 0, although the C writer entry point maps
    // 0 to the value table.
    const char *calls[] = {"serialize(1, 4)", "unserialize(\"x\", 0)"};
    for (const char *call : calls) {
        const std::string source = std::string(call) + ";";
        ASSERT_EQ(vez_CompileOrLoad(C, source.data(), source.size()), VEZ_SUCCESS);
        vez_XFCall(C, 0, 0);
        EXPECT_NE(takeMessage().find("bad serialization mode"), std::string::npos) << call;
        // Everything the failed call left is popped, so the next source starts on an empty stack.
        vez_Pop(C, stackSize());
    }
}

} // namespace
