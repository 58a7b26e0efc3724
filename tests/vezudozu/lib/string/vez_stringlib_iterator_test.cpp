// The utf8_iterator object: iteration by foreach and by hand, its members,
// cloning, and the string it keeps alive.
#include "vezudozu/stringlib_fixture.h"
#include "vezudozu/serial/vez_serialize.h"

namespace {

// walk runs the setup first, so it can store an iterator in `it` and alter it before the foreach
// reads it.
class StringLibIteratorTest : public StringLibFixture {
protected:
    // "key=value " for every item of a foreach over the script expression.
    std::string walk(const std::string &setup, const std::string &iterator)
    {
        // Each pair is appended as "key=value " with a trailing space, so an iterator that yields
        // nothing gives "".
        return eval(setup + " s = \"\"; foreach (k, v : " + iterator + ") s $= k $ \"=\" $ v $ \" \"; return s;");
    }

    // A new iterator over the text, left on the stack top.
    vez_Variable pushIterator(const char *text)
    {
        // The text is the native's only argument, and the check expects exactly one return value.
        pushStr(text);
        EXPECT_EQ(call(string_utf8_iterator, 1), 1);
        // The copy refers to the object still on the stack, so each test pops it at its end.
        return C->top[-1];
    }

    // Reads the property by pushing it and then pops it, which leaves the stack depth unchanged
    // for the next check.
    int64_t offsetOf(const vez_Variable &it)
    {
        EXPECT_EQ(vez_PushPropertyByName(C, &it, "offset"), 1);
        const int64_t value = C->top[-1].u.i;
        vez_Pop(C, 1);
        return value;
    }
};

// Keys are byte offsets, so "é" at byte 1 is followed by nothing because it spans bytes 1 and 2.
// An invalid byte yields 65533 and moves one byte. A second argument sets the starting byte, and a
// start past the end yields nothing. The non-string 12 is read as the text "12", giving code
// points 49 and 50.
TEST_F(StringLibIteratorTest, GivesByteOffsetsAndCodePoints)
{
    EXPECT_EQ(walk("", "string_utf8_iterator(\"a\\xc3\\xa9\")"), "0=97 1=233 ");
    EXPECT_EQ(walk("", "string_utf8_iterator(\"\")"), "");
    EXPECT_EQ(walk("", "string_utf8_iterator(\"\\xffz\")"), "0=65533 1=122 ");
    EXPECT_EQ(walk("", "string_utf8_iterator(\"abc\", 2)"), "2=99 ");
    EXPECT_EQ(walk("", "string_utf8_iterator(\"abc\", 7)"), "");
    EXPECT_EQ(walk("", "string_utf8_iterator(12)"), "0=49 1=50 ");
    EXPECT_EQ(takeMessage(), "");
}

// The offset value is read as a number, so "2x" restarts at byte 2 and 100 leaves nothing to
// yield.
TEST_F(StringLibIteratorTest, WritingTheOffsetRestartsThere)
{
    EXPECT_EQ(walk("it = string_utf8_iterator(\"abc\"); it.offset = 1;", "it"), "1=98 2=99 ");
    EXPECT_EQ(walk("it = string_utf8_iterator(\"abc\"); it.offset = \"2x\";", "it"), "2=99 ");
    EXPECT_EQ(walk("it = string_utf8_iterator(\"abc\"); it.offset = 100;", "it"), "");
    EXPECT_EQ(takeMessage(), "");
}

// Before the first step, offset reads as 2147483648 plus the pending start byte. Each advance then
// reports the byte of the current character: 0, 1 and 3 for "a", the two-byte "é" and "z". At the
// end, offset is the length, 4, and further advances keep returning 0.
TEST_F(StringLibIteratorTest, OffsetShowsThePendingStart)
{
    const vez_Variable it = pushIterator("a\xc3\xa9z");
    EXPECT_EQ(offsetOf(it), 2147483648);
    const int64_t expected[] = {0, 1, 3};
    for (int64_t offset : expected) {
        EXPECT_EQ(vez_IterNext(C, nullptr, nullptr, &it), 1);
        EXPECT_EQ(offsetOf(it), offset);
    }
    EXPECT_EQ(vez_IterNext(C, nullptr, nullptr, &it), 0);
    EXPECT_EQ(offsetOf(it), 4);
    EXPECT_EQ(vez_IterNext(C, nullptr, nullptr, &it), 0);

    // Writing 2 makes the start pending again, so offset reads 2147483648 + 2.
    const vez_Variable two = vez_MakeInt(2);
    EXPECT_EQ(vez_SetPropertyByName(C, &it, "offset", &two), 1);
    EXPECT_EQ(offsetOf(it), 2147483650);
    vez_Pop(C, 1);
}

// Null, a function, a pointer and the non-numeric "x" are all refused for offset, and the string
// member cannot be written at all. Offset still shows the pending start at 0 afterwards.
TEST_F(StringLibIteratorTest, RefusedWrites)
{
    const vez_Variable it = pushIterator("abc");
    const vez_Variable values[] = {vez_MakeNull(), vez_MakeCFunc(string_cut), vez_MakePtr(nullptr)};
    for (const vez_Variable &v : values)
        EXPECT_EQ(vez_SetPropertyByName(C, &it, "offset", &v), 0) << v.type;
    vez_Variable text = str("x");
    EXPECT_EQ(vez_SetPropertyByName(C, &it, "offset", &text), 0);
    EXPECT_EQ(vez_SetPropertyByName(C, &it, "string", &text), 0);
    vez_ReleaseValue(C, &text);
    EXPECT_EQ(offsetOf(it), 2147483648);
    vez_Pop(C, 1);
}

// Calling vez_IterNext with null outputs advances the iterator, and calling it with key and value
// reads the current item without moving. The clone is a new object with the same interface and the
// same position, byte 1. Reading it gives 1 and 'b', and its next advance ends the walk while the
// original stays on byte 1.
TEST_F(StringLibIteratorTest, StringMemberAndClone)
{
    EXPECT_EQ(eval("it = string_utf8_iterator(\"xyz\"); return it.string;"), "xyz");
    const vez_Variable it = pushIterator("ab");
    EXPECT_EQ(vez_IterNext(C, nullptr, nullptr, &it), 1);
    EXPECT_EQ(vez_IterNext(C, nullptr, nullptr, &it), 1);  // now on byte 1
    vez_PushClone(C, &it);
    const vez_Variable copy = C->top[-1];
    ASSERT_EQ(copy.type, static_cast<uint32_t>(VT_OBJECT));
    EXPECT_NE(copy.u.o, it.u.o);
    EXPECT_EQ(copy.u.o->iface, &vez_Utf8IteratorInterface);
    EXPECT_EQ(offsetOf(copy), 1);
    vez_Variable key = vez_MakeNull(), value = vez_MakeNull();
    EXPECT_EQ(vez_IterNext(C, &key, &value, &copy), 1);
    EXPECT_EQ(key.u.i, 1);
    EXPECT_EQ(value.u.i, 'b');
    EXPECT_EQ(vez_IterNext(C, nullptr, nullptr, &copy), 0);
    EXPECT_EQ(offsetOf(it), 1);  // the original did not move
    vez_Pop(C, 2);
}

TEST_F(StringLibIteratorTest, KeepsItsStringAlive)
{
    // The iterator holds the only reference to a string made at run time.
    EXPECT_EQ(walk("it = string_utf8_iterator(string_repeat(\"ab\", 3));", "it"), "0=97 1=98 2=97 3=98 4=97 5=98 ");
}

// Each mode serializes an iterator standing on byte 1 and reads it back. The copy keeps the string
// but not the position: it starts pending at 0 and yields both characters again.
TEST_F(StringLibIteratorTest, SerializedIteratorsKeepTheirStringAndRestart)
{
    for (int mode : {VEZ_SERIALIZE_OPSTREAM, VEZ_SERIALIZE_VALUETABLE}) {
        const vez_Variable it = pushIterator("a\xc3\xa9");
        EXPECT_EQ(vez_IterNext(C, nullptr, nullptr, &it), 1);
        EXPECT_EQ(vez_IterNext(C, nullptr, nullptr, &it), 1);  // on byte 1
        vez_SerializeExt(C, &it, mode);
        ASSERT_EQ(C->top[-1].type, static_cast<uint32_t>(VT_STRING)) << mode << takeMessage();
        const vez_Variable bytes = C->top[-1];
        ASSERT_EQ(vez_UnserializeExt(C, &bytes, mode), 1) << mode << takeMessage();
        const vez_Variable back = C->top[-1];
        ASSERT_EQ(back.type, static_cast<uint32_t>(VT_OBJECT)) << mode;
        EXPECT_EQ(back.u.o->iface, &vez_Utf8IteratorInterface) << mode;
        EXPECT_EQ(offsetOf(back), 2147483648) << mode;
        vez_Variable key = vez_MakeNull(), value = vez_MakeNull();
        std::string pairs;
        while (vez_IterNext(C, nullptr, nullptr, &back) == 1) {
            ASSERT_EQ(vez_IterNext(C, &key, &value, &back), 1);
            pairs += std::to_string(key.u.i) + "=" + std::to_string(value.u.i) + " ";
        }
        EXPECT_EQ(pairs, "0=97 1=233 ") << mode;
        // Three values are popped: the iterator, the serialized bytes and the restored object.
        vez_Pop(C, 3);
    }
    EXPECT_EQ(takeMessage(), "");
}

// Unlike the integer 12, null is not converted to text and the call returns nothing.
TEST_F(StringLibIteratorTest, NeedsAString)
{
    EXPECT_EQ(run(string_utf8_iterator, "null"), "none");
    EXPECT_EQ(takeMessage(), "200: string_utf8_iterator(): argument 1 - expected string, got null");
}

} // namespace
