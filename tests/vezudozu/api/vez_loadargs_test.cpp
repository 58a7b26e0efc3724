// The argument loader, letter by letter, with its exact messages. The
// loader reads the frame it is called on; these tests use the root frame.
#include <cmath>

#include "vezudozu/probe_type.h"
#include "vezudozu/vm_fixture.h"

namespace {

class LoadArgsTest : public VmTest {};

TEST_F(LoadArgsTest, IntegersStoreWhatWasLoadedBeforeAFailure)
{
    pushInt(5);
    int64_t a = 0, b = -1;
    // The first int stores 5. The second finds no argument, so the call returns 0 and leaves b at
    // -1. The message counts arguments from 1.
    EXPECT_EQ(vez_LoadArgs(C, "ii", &a, &b), 0);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(takeMessages(), "200: argument 2 - expected int, got nothing");
}

TEST_F(LoadArgsTest, OptionalPartEndsWhenTheArgumentsDo)
{
    pushInt(5);
    int64_t a = 0, b = -1;
    // After '|', running out of arguments ends the load with success and leaves the remaining
    // outputs as they were.
    EXPECT_EQ(vez_LoadArgs(C, "i|i", &a, &b), 1);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(takeMessages(), "");
}

TEST_F(LoadArgsTest, OptionalNullsAreSkippedWithoutAdvancing)
{
    vez_PushNulls(C, 1);
    pushInt(5);
    int64_t a = -1, b = -1;
    // Neither output is filled. The first i skips the null but does not move on to the next
    // argument, so the second i sees the same null.
    EXPECT_EQ(vez_LoadArgs(C, "|ii", &a, &b), 1);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
    // A skipped 'm' passes over both of its out pointers.
    const char *s = "x";
    int length = -1;
    int64_t c = -1;
    // The skipped m still uses up both its pointers. '>' then steps past the null, so i reads the
    // 5.
    EXPECT_EQ(vez_LoadArgs(C, "|m>i", &s, &length, &c), 1);
    EXPECT_EQ(c, 5);
    EXPECT_EQ(length, -1);
    // A skipped 'y' writes a null context.
    vez_Context *t = C;
    // t held C before the call and comes back null.
    EXPECT_EQ(vez_LoadArgs(C, "|yi", &t, &c), 1);
    EXPECT_EQ(t, nullptr);
}

TEST_F(LoadArgsTest, IntegerRangesCheckClampOrCut)
{
    struct Case {
        const char *format;
        int64_t value;
        int result;
        int64_t stored;
        const char *message;
    } cases[] = {
        {"#c", 300, 0, 0, "200: integer argument 0 (300) out of range [-128,127]"},
        {"+#c", 300, 0, 0, "200: integer argument 0 (300) out of range [0,255]"},
        {"^c", 300, 1, 127, ""},
        {"^+c", -5, 1, 0, ""},
        // Without a range mode a value is cut to its bits only when the
        // width holds it signed or unsigned; anything else is refused, even
        // in the optional part.
        {"c", 200, 1, 200 - 256, ""},
        {"c", 300, 0, 0, "200: integer argument 0 (300) out of range [-128,255]"},
        {"|c", 300, 0, 0, "200: integer argument 0 (300) out of range [-128,255]"},
        {"l", 4294967296LL, 0, 0, "200: integer argument 0 (4294967296) out of range [-2147483648,4294967295]"},
        {"l", INT64_MIN, 0, 0,
         "200: integer argument 0 (-9223372036854775808) out of range [-2147483648,4294967295]"},
        {"#w", 40000, 0, 0, "200: integer argument 0 (40000) out of range [-32768,32767]"},
        {"+#w", 40000, 1, 40000 - 65536, ""},
        {"#l", 3000000000LL, 0, 0, "200: integer argument 0 (3000000000) out of range [-2147483648,2147483647]"},
        {"+#I", 3000000000LL, 1, 3000000000LL - 4294967296LL, ""},
        {"^l", -3000000000LL, 1, INT32_MIN, ""},
        {"#i", INT64_MIN, 1, INT64_MIN, ""},
        {"+#q", -1, 1, -1, ""},
        {"|#c", 300, 1, 0, "200: integer argument 0 (300) out of range [-128,127]"},
    };
    for (const Case &c : cases) {
        // Clears the whole stack so each case starts with its one value as argument 0.
        vez_Pop(C, stackSize());
        pushInt(c.value);
        int64_t out = 0;
        int r;
        // The format's last letter picks an output of the width that letter writes: int8_t,
        // int16_t, int32_t or int64_t. The loader writes through the pointer at that width.
        switch (std::string(c.format).back()) {
        case 'c': {
            int8_t v = 0;
            r = vez_LoadArgs(C, c.format, &v);
            out = v;
            break;
        }
        case 'w': {
            int16_t v = 0;
            r = vez_LoadArgs(C, c.format, &v);
            out = v;
            break;
        }
        case 'l':
        case 'I': {
            int32_t v = 0;
            r = vez_LoadArgs(C, c.format, &v);
            out = v;
            break;
        }
        default:
            r = vez_LoadArgs(C, c.format, &out);
            break;
        }
        EXPECT_EQ(r, c.result) << c.format;
        EXPECT_EQ(out, c.stored) << c.format;
        EXPECT_EQ(takeMessages(), c.message) << c.format;
    }
}

TEST_F(LoadArgsTest, IntegersAcceptNumbersStringsAndObjects)
{
    struct Case {
        vez_Variable v;
        const char *format;
        int result;
        int64_t stored;
        const char *message;
    } cases[] = {
        {vez_MakeReal(2.9), "i", 1, 2, ""},
        {vez_MakeReal(-2.9), "i", 1, -2, ""},
        {vez_MakeBool(true), "i", 1, 1, ""},
        {vez_MakeReal(2.9), "!i", 0, 0, "200: argument 1 - expected strict int, got real"},
        {vez_MakeNull(), "i", 0, 0, "200: argument 1 - expected int, got null"},
        {vez_MakeCFunc(probeMethod), "i", 0, 0, "200: argument 1 - expected int, got C function"},
        {vez_MakePtr(nullptr), "i", 0, 0, "200: argument 1 - expected int, got ptr"},
    };
    for (const Case &c : cases) {
        vez_Pop(C, stackSize());
        push(c.v);
        int64_t out = 0;
        EXPECT_EQ(vez_LoadArgs(C, c.format, &out), c.result) << show(c.v);
        EXPECT_EQ(out, c.stored) << show(c.v);
        EXPECT_EQ(takeMessages(), c.message) << show(c.v);
    }
    vez_Pop(C, stackSize());
    // The stack reads "12abc", "abc", "7.5" as arguments 1 to 3.
    pushStr("12abc");
    pushStr("abc");
    pushStr("7.5");
    int64_t a = 0, b = 0;
    // "12abc" yields its leading 12. '>' skips "abc", and "7.5" yields 7.
    EXPECT_EQ(vez_LoadArgs(C, "i>i", &a, &b), 1);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 7);
    // "abc" has no leading number, so it is refused.
    EXPECT_EQ(vez_LoadArgs(C, ">i", &a), 0);
    EXPECT_EQ(takeMessages(), "200: argument 2 - expected int, got string");
    vez_Pop(C, stackSize());
    Held probe(C, newProbe(C));
    push(probe.v);
    a = 9;
    EXPECT_EQ(vez_LoadArgs(C, "i", &a), 1);  // objects convert (to 0)
    EXPECT_EQ(a, 0);
    EXPECT_EQ(vez_LoadArgs(C, "!i", &a), 0);
    EXPECT_EQ(takeMessages(), "200: argument 1 - expected strict int, got probe");
}

TEST_F(LoadArgsTest, RealsAndBools)
{
    pushInt(3);
    pushStr("0.1");
    vez_PushCString(C, "text");
    float f = 0;
    double d = 0;
    int b = -1;
    // The space reads nothing. d takes argument 1 and f takes argument 2.
    EXPECT_EQ(vez_LoadArgs(C, "d f", &d, &f), 1);
    EXPECT_EQ(d, 3.0);
    EXPECT_EQ(f, 0.1f);
    push(vez_MakeReal(1e300));
    // 1e300 is too large for a float, so narrowing it gives infinity.
    EXPECT_EQ(vez_LoadArgs(C, ">>>f", &f), 1);
    EXPECT_TRUE(std::isinf(f));
    vez_Pop(C, 1);
    // The pop has left 3 as argument 1 again.
    EXPECT_EQ(vez_LoadArgs(C, "!r", &d), 0);
    EXPECT_EQ(takeMessages(), "200: argument 1 - expected strict real, got int");
    // The int 3 converts to true, stored as 1.
    EXPECT_EQ(vez_LoadArgs(C, "b", &b), 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(vez_LoadArgs(C, "!b", &b), 0);
    EXPECT_EQ(takeMessages(), "200: argument 1 - expected strict bool, got int");
    EXPECT_EQ(vez_LoadArgs(C, ">>b", &b), 0);
    EXPECT_EQ(takeMessages(), "200: argument 3 - expected bool, got string");
}

TEST_F(LoadArgsTest, StringsConvertTheStackItem)
{
    pushInt(42);
    pushStr("ab");
    const char *s = nullptr;
    const char *m = nullptr;
    int length = 0;
    // 's' turns the int 42 into the string "42" in its stack slot, as the type check that follows
    // shows. 'm' fills two pointers: the text and its length.
    EXPECT_EQ(vez_LoadArgs(C, "sm", &s, &m, &length), 1);
    EXPECT_STREQ(s, "42");
    EXPECT_EQ(C->frameBase[0].type, VT_STRING);
    EXPECT_STREQ(m, "ab");
    EXPECT_EQ(length, 2);
    vez_Pop(C, 2);
    pushInt(1);
    EXPECT_EQ(vez_LoadArgs(C, "!s", &s), 0);
    EXPECT_EQ(takeMessages(), "200: argument 1 - expected strict string, got int");
    EXPECT_EQ(C->frameBase[0].type, VT_INT);  // refused before any conversion
    vez_Pop(C, 1);
    vez_PushNulls(C, 1);
    EXPECT_EQ(vez_LoadArgs(C, "s", &s), 0);
    EXPECT_EQ(takeMessages(), "200: argument 1 - expected string, got null");
}

TEST_F(LoadArgsTest, MethodFormsNameThis)
{
    vez_PushNulls(C, 1);  // 'this'
    pushStr("a");
    const char *s = nullptr;
    // '@' makes the first stack item 'this'. Here that item is null, and the message names 'this'
    // instead of a number.
    EXPECT_EQ(vez_LoadArgs(C, "@s", &s), 0);
    EXPECT_EQ(takeMessages(), "200: 'this' - expected string, got null");
    vez_Pop(C, 2);
    pushStr("t");
    vez_PushNulls(C, 1);
    const char *t = nullptr;
    // t reads "t" as 'this'. The argument numbers then start from 1 at the null.
    EXPECT_EQ(vez_LoadArgs(C, "@ss", &t, &s), 0);
    EXPECT_STREQ(t, "t");
    EXPECT_EQ(takeMessages(), "200: argument 1 - expected string, got null");
    vez_Variable any;
    // v takes 'this', so '.' counts only what follows it. None are expected, and the null is one
    // given.
    EXPECT_EQ(vez_LoadArgs(C, "@v.", &any), 0);
    EXPECT_EQ(takeMessages(), "200: function expects exactly 0 arguments, 1 given");
}

TEST_F(LoadArgsTest, NullPointersAndAnyValues)
{
    vez_PushNulls(C, 1);
    int n = 0;
    void *p = &n;
    vez_Variable v = vez_MakeInt(1);
    // n stores 1 for a null. Each '<' steps back, so '&' and v read the same null, which gives a
    // null pointer and a null value.
    EXPECT_EQ(vez_LoadArgs(C, "n<&<v", &n, &p, &v), 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(v.type, VT_NULL);
    EXPECT_EQ(vez_LoadArgs(C, "!v", &v), 0);
    EXPECT_EQ(takeMessages(), "200: argument 1 - expected non-null, got null");
    n = 0;
    EXPECT_EQ(vez_LoadArgs(C, ">n", &n), 1);  // a missing argument is null too
    EXPECT_EQ(n, 1);
    vez_Pop(C, 1);
    pushInt(0);
    EXPECT_EQ(vez_LoadArgs(C, "n", &n), 0);
    EXPECT_EQ(takeMessages(), "200: argument 1 - expected null, got int");
    EXPECT_EQ(vez_LoadArgs(C, "&", &p), 0);
    EXPECT_EQ(takeMessages(), "200: argument 1 - expected pointer, got int");
    vez_Pop(C, 1);
    push(vez_MakePtr(&n));
    EXPECT_EQ(vez_LoadArgs(C, "&", &p), 1);
    EXPECT_EQ(p, &n);
    push(vez_MakeInt(2));
    // The stack now holds the pointer and the 2. v reads argument 1, and '.' finds a second
    // argument.
    EXPECT_EQ(vez_LoadArgs(C, "v.", &v), 0);
    EXPECT_EQ(takeMessages(), "200: function expects exactly 1 arguments, 2 given");
}

TEST_F(LoadArgsTest, ContainersObjectsCallablesAndThreads)
{
    pushInt(1);
    pushInt(2);
    vez_Variable array, dict, map;
    vez_CreateArray(C, &array, 2);
    vez_NewDict(C, &dict);
    vez_CreateMap(C, &map);
    Held a(C, array), d(C, dict), m(C, map), probe(C, newProbe(C));
    // Creating the array with size 2 leaves the array, not the two integers, as argument 1. The
    // ">a" check below shows this, and the array reports 2 elements.
    push(array);
    push(dict);
    push(map);
    push(probe.v);
    int count = -1, dictCount = -1, mapCount = -1;
    // a, t and h each store the element count of an array, a dict and a map.
    EXPECT_EQ(vez_LoadArgs(C, "ath", &count, &dictCount, &mapCount), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(dictCount, 0);
    EXPECT_EQ(mapCount, 0);
    EXPECT_EQ(vez_LoadArgs(C, ">a", &count), 0);
    EXPECT_EQ(takeMessages(), "200: argument 2 - expected array, got dict");
    EXPECT_EQ(vez_LoadArgs(C, "t", &count), 0);
    EXPECT_EQ(takeMessages(), "200: argument 1 - expected dict, got array");

    void *data = nullptr;
    vez_Object *obj = nullptr;
    // With the probe's interface given, only a probe object passes. data gets that object's data
    // pointer.
    EXPECT_EQ(vez_LoadArgs(C, ">>>o", &probeInterface, &data), 1);
    EXPECT_EQ(data, probe.v.u.o->data);
    // A null interface accepts any object, here the array at argument 1.
    EXPECT_EQ(vez_LoadArgs(C, "o", nullptr, &data), 1);  // any object
    EXPECT_EQ(data, array.u.o->data);
    EXPECT_EQ(vez_LoadArgs(C, ">>o", &probeInterface, &data), 0);
    EXPECT_EQ(takeMessages(), "200: argument 3 - expected custom object, got map");
    // '*' stores the object itself, here the dict at argument 2.
    EXPECT_EQ(vez_LoadArgs(C, ">*", &obj), 1);
    EXPECT_EQ(obj, dict.u.o);

    int callable = 0;
    EXPECT_EQ(vez_LoadArgs(C, ">>>p", &callable), 1);  // the probe has a call callback
    EXPECT_EQ(vez_LoadArgs(C, "p", &callable), 0);
    EXPECT_EQ(takeMessages(), "200: argument 1 - expected callable, got array");
    vez_Context *t = nullptr;
    EXPECT_EQ(vez_LoadArgs(C, "y", &t), 0);
    EXPECT_EQ(takeMessages(), "200: argument 1 - expected thread, got array");
}

TEST_F(LoadArgsTest, CheckOnlyMovesAndModifiers)
{
    pushInt(1);
    pushInt(2);
    int64_t a = 0, b = 0;
    // '?' checks argument 1 as an int without taking an output pointer. The one pointer then goes
    // to the second i, which reads argument 2.
    EXPECT_EQ(vez_LoadArgs(C, "?i i", &a), 1);
    EXPECT_EQ(a, 2);
    // '<' steps back, so both ints read argument 1.
    EXPECT_EQ(vez_LoadArgs(C, "i<i", &a, &b), 1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(vez_LoadArgs(C, "<i", &a), 0);
    // Format misuse reports with 330 instead of the 200 used for bad arguments.
    EXPECT_EQ(takeMessages(), "330: vez_LoadArgs*: cannot move argument pointer before 0");
    EXPECT_EQ(vez_LoadArgs(C, "Z", &a), 0);
    EXPECT_EQ(takeMessages(), "330: vez_LoadArgs*: unrecognized character");
    // An empty format loads nothing and succeeds.
    EXPECT_EQ(vez_LoadArgs(C, ""), 1);
    // A start of -1 begins at the topmost item, the 2.
    EXPECT_EQ(vez_LoadArgsExt(C, -1, "i", &a), 1);
    EXPECT_EQ(a, 2);
}

TEST_F(LoadArgsTest, ObjectChecker)
{
    vez_Variable dict;
    vez_NewDict(C, &dict);
    Held d(C, dict);
    push(dict);
    vez_PushNulls(C, 1);
    pushInt(3);
    vez_Object *a = nullptr, *b = dict.u.o;
    const auto check = reinterpret_cast<void *>(vez_CheckObjectArg);
    // Each x takes a checker function and an output. The strict first x stores the dict, and the
    // second x stores null for the null argument.
    EXPECT_EQ(vez_LoadArgs(C, "!xx", check, &a, check, &b), 1);
    EXPECT_EQ(a, dict.u.o);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(vez_LoadArgs(C, ">!x", check, &b), 0);
    EXPECT_EQ(takeMessages(), "200: argument 2 - expected strict object, got null");
    EXPECT_EQ(vez_LoadArgs(C, ">>x", check, &b), 0);
    EXPECT_EQ(takeMessages(), "200: argument 3 - expected object, got int");
    b = dict.u.o;
    // After '|', a missing argument skips even a strict x, and b keeps its value.
    EXPECT_EQ(vez_LoadArgs(C, ">>>|!x", check, &b), 1);  // optional and missing
    EXPECT_EQ(b, dict.u.o);
}

int methodNative(vez_Context *C)
{
    // The result tells whether the call came as a method, with a 'this'. The string pushed on
    // success reports which way the call came.
    const int unlocked = vez_UnlockThis(C);
    const char *self = nullptr;
    int64_t x = 0;
    // On failure the function returns 0 and pushes nothing, which is why the failing calls below
    // give an empty result.
    if (!vez_LoadArgs(C, "@si", &self, &x))
        return 0;
    vez_PushCString(C, unlocked ? "method" : "function");
    return 1;
}

TEST_F(LoadArgsTest, NativeMethodsLoadThisAndPrefixTheirMessages)
{
    const vez_Variable self = str("me");
    auto r = callWith(vez_MakeCFunc(methodNative), {vez_MakeInt(1)}, &self);
    EXPECT_EQ(show(r[0]), "string method");
    release(r);
    // Releases the string made by str, through a copy because self is const.
    vez_Variable s = self;
    vez_ReleaseValue(C, &s);
    const vez_Variable fn = vez_MakeCFunc(methodNative);
    // The C function is passed as its own 'this', and 's' refuses a C function.
    r = callWith(fn, {vez_MakeInt(1)}, &fn);
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(takeMessages(), "200: 'this' - expected string, got C function");
    // Called plainly, the first argument is not 'this'.
    r = callWith(fn, {vez_MakeInt(1)});
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(takeMessages(), "200: argument 1 - expected int, got nothing");
}

} // namespace
