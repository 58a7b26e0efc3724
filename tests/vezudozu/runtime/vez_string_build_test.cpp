// Building strings: the hash carried over from a string's first part, joins
// that grow a string step by step, and the decimal text of ints.
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <string>

#include "core/util/hashed_string.h"
#include "vezudozu/test_engine.h"
#include "vezudozu/runtime/vez_string_int.h"

namespace {

using StringBuildTest = EngineTest;

// Byte i is 1 + (i*37 mod 251), which falls in 1..251. The text has no NULs, and the pattern
// shifts at every position.
std::string textOfLength(size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i)
        text += static_cast<char>(1 + (i * 37) % 251);  // NULs excluded, high bytes included
    return text;
}

// Hashing a prefix and then extending it with the rest of the bytes must give the same hash as
// hashing the whole text in one go.
TEST(StringHash, ExtendingAPrefixGivesTheWholeTextsHash)
{
    // Prefix and total lengths on both sides of each change of the
    // sampling step (127, 254, 381), a prefix as long as the text, and an
    // empty prefix.
    const struct {
        uint32_t prefix, total;
    } cases[] = {{0, 0},     {0, 5},     {3, 3},     {3, 10},    {120, 126}, {126, 127}, {120, 130},
                 {127, 128}, {128, 253}, {130, 254}, {253, 254}, {254, 300}, {255, 380}, {300, 381},
                 {381, 500}, {1000, 1016}, {1000, 1100}, {10, 5}};
    // The longest case total is 1100, which is why the text has this length.
    const std::string text = textOfLength(1100);
    for (const auto &c : cases) {
        const uint32_t prefixHash = OrvikOnline::hashBytes(text.data(), c.prefix);
        // In the last case the prefix (10) is longer than the total (5). The expected result is
        // then simply the hash of the first 5 bytes.
        EXPECT_EQ(vez_HashStringExtended(prefixHash, c.prefix, text.data(), c.total),
                  OrvikOnline::hashBytes(text.data(), c.total))
            << c.prefix << " -> " << c.total;
    }
}

// Pushes s, then the items, joins them and hands back the result.
class Grow {
public:
    // C is not owned. It must outlive the helper.
    explicit Grow(vez_Context *C) : C(C) {}
    vez_Variable join(const vez_Variable &head, std::initializer_list<vez_Variable> rest)
    {
        vez_PushVariable(C, &head);
        for (const vez_Variable &v : rest)
            vez_PushVariable(C, &v);
        // Concatenating rest.size() + 1 items is expected to return 1 and leave the joined string
        // on top of the stack.
        EXPECT_EQ(vez_StringConcat(C, static_cast<int>(rest.size()) + 1), 1);
        vez_Variable out = C->top[-1];
        // The reference is taken before the pop, so the returned string outlives the stack slot
        // that the pop releases.
        vez_AddRef(out);
        vez_Pop(C, 1);
        return out;
    }
    vez_Context *C;
};

TEST_F(StringBuildTest, GrowingAStringKeepsItsHashAndInterning)
{
    // The baselines let the end of the test check that no bytes and no interned strings were left
    // behind.
    const uint64_t bytes = S()->memBytes;
    const int32_t interned = S()->stringTable.count;
    Grow grow(C);
    vez_Variable comma = str(",");
    vez_Variable s = str("");
    std::string model;
    // Crosses the sampling steps at 127, 254 and 381 bytes.
    for (int64_t i = -20; i < 150; ++i) {
        vez_Variable next = grow.join(s, {vez_MakeInt(i * 7), comma});
        // next holds its own reference, so the previous string is released before being replaced.
        vez_ReleaseValue(C, &s);
        s = next;
        model += std::to_string(i * 7) + ",";
        ASSERT_EQ(std::string(vez_StringBytes(s.u.s), s.u.s->length), model);
        ASSERT_EQ(s.u.s->hash, OrvikOnline::hashBytes(model.data(), model.size())) << model.size();
        // The same text made afresh is the same record.
        vez_Variable again;
        // Making the same text again is expected to return the very record the join produced, so
        // joins intern their result.
        vez_MakeString(C, &again, model.data(), static_cast<uint32_t>(model.size()));
        EXPECT_EQ(again.u.s, s.u.s);
        vez_ReleaseValue(C, &again);
    }
    vez_ReleaseValue(C, &s);
    vez_Variable gone = vez_MakeNull();
    // Once the last reference is gone, the text can no longer be found in the table.
    EXPECT_EQ(vez_FindString(C, &gone, model.data(), static_cast<uint32_t>(model.size())), 0);
    vez_ReleaseValue(C, &comma);
    EXPECT_EQ(S()->stringTable.count, interned);
    EXPECT_EQ(S()->memBytes, bytes);
}

TEST_F(StringBuildTest, JoinsWithOtherFirstItemsHashTheWholeText)
{
    Grow grow(C);
    vez_Variable tail = str("tail");
    const struct {
        vez_Variable head;
        const char *text;
    } cases[] = {{vez_MakeInt(-5), "-5tail"},
                 {vez_MakeNull(), "nulltail"},
                 {vez_MakeBool(false), "falsetail"},
                 {vez_MakeReal(2.5), "2.5tail"}};
    for (const auto &c : cases) {
        vez_Variable joined = grow.join(c.head, {tail});
        EXPECT_STREQ(vez_StringBytes(joined.u.s), c.text);
        EXPECT_EQ(joined.u.s->hash, OrvikOnline::hashString(c.text)) << c.text;
        vez_Variable found = vez_MakeNull();
        // A successful find returns 1 and hands out a reference, which is released just below.
        EXPECT_EQ(vez_FindString(C, &found, c.text, static_cast<uint32_t>(std::strlen(c.text))), 1);
        EXPECT_EQ(found.u.s, joined.u.s);
        vez_ReleaseValue(C, &found);
        vez_ReleaseValue(C, &joined);
    }
    // A join that gives an already interned text hands out that record.
    vez_Variable whole = str("tailtail");
    vez_Variable joined = grow.join(tail, {tail});
    EXPECT_EQ(joined.u.s, whole.u.s);
    EXPECT_EQ(whole.u.s->refcount, 2);
    for (vez_Variable *v : {&joined, &whole, &tail})
        vez_ReleaseValue(C, v);
}

TEST_F(StringBuildTest, IntTextIsWhatPrintfWrites)
{
    // The cases sit at each change in digit count and include INT64_MIN, whose magnitude does not
    // fit in int64_t.
    const int64_t cases[] = {0,
                             1,
                             9,
                             10,
                             99,
                             100,
                             999,
                             1000,
                             9999,
                             10000,
                             99999,
                             123456789,
                             999999999999999999,
                             1000000000000000000,
                             -1,
                             -9,
                             -10,
                             -10000,
                             std::numeric_limits<int64_t>::max(),
                             std::numeric_limits<int64_t>::min(),
                             std::numeric_limits<int64_t>::min() + 1};
    for (const int64_t value : cases) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%" PRId64, value);
        char text[32];
        // The formatter writes the text with its terminator and returns its length.
        EXPECT_EQ(vez_FormatIntText(value, text), std::strlen(expected)) << expected;
        EXPECT_STREQ(text, expected);
        // The length function must agree with the formatter without writing anything.
        EXPECT_EQ(vez_IntTextLength(value), std::strlen(expected)) << expected;
        const vez_Variable number = vez_MakeInt(value);
        vez_Variable converted;
        // Converting a value to a string must give the same text as the formatter.
        vez_ToString(C, &converted, &number);
        EXPECT_STREQ(vez_StringBytes(converted.u.s), expected);
        vez_ReleaseValue(C, &converted);
    }
}

} // namespace
