// Interned strings and their sampled hash.
#include <string>

#include "core/util/hashed_string.h"
#include "vezudozu/test_engine.h"

namespace {

using StringTest = EngineTest;

uint32_t fnvEvery(const std::string &text, size_t step)
{
    uint32_t h = 0x811c9dc5u;
    for (size_t i = 0; i < text.size(); i += step) {
        h ^= static_cast<unsigned char>(text[i]);
        h *= 16777619u;
    }
    return h;
}

TEST_F(StringTest, SameTextIsOneRecord)
{
    // Baseline count of interned records, so the checks below can expect exactly one new record
    // for the two calls with the same text.
    const int32_t interned = S()->stringTable.count;
    vez_Variable a = str("hello"), b = str("hello");
    EXPECT_EQ(a.type, static_cast<uint32_t>(VT_STRING));
    EXPECT_EQ(a.u.s, b.u.s);
    // Both variables point at one shared record, so it carries one reference per variable.
    EXPECT_EQ(a.u.s->refcount, 2);
    EXPECT_EQ(S()->stringTable.count, interned + 1);
    EXPECT_STREQ(vez_StringBytes(a.u.s), "hello");
    // Releasing a reference that is not the last one keeps the record in the table and resets only
    // this variable to null.
    vez_ReleaseValue(C, &a);
    EXPECT_EQ(a.type, static_cast<uint32_t>(VT_NULL));
    EXPECT_EQ(S()->stringTable.count, interned + 1);
    vez_Variable found = vez_MakeNull();
    // The lookup result is released like any other reference, and the table count returns to the
    // baseline only after b is also released.
    EXPECT_EQ(vez_FindString(C, &found, "hello", 5), 1);
    EXPECT_EQ(found.u.s, b.u.s);
    vez_ReleaseValue(C, &found);
    vez_ReleaseValue(C, &b);
    // The last release removes the record from the table, so a later lookup returns 0 and leaves
    // found null.
    EXPECT_EQ(S()->stringTable.count, interned);
    EXPECT_EQ(vez_FindString(C, &found, "hello", 5), 0);
    EXPECT_EQ(found.type, static_cast<uint32_t>(VT_NULL));
}

TEST_F(StringTest, HashSamplesLongStrings)
{
    // Every pair fits step = length / 127 + 1 in integer division: 126 gives 1, 127 and 253 give
    // 2, 254 gives 3, and 1000 / 127 = 7 gives 8.
    const struct {
        size_t length;
        size_t step;
    } cases[] = {{0, 1}, {1, 1}, {126, 1}, {127, 2}, {253, 2}, {254, 3}, {1000, 8}};
    for (const auto &c : cases) {
        std::string text;
        for (size_t i = 0; i < c.length; ++i)
            text += static_cast<char>('A' + (i * 7) % 50);
        vez_Variable v;
        vez_MakeString(C, &v, text.data(), static_cast<uint32_t>(text.size()));
        // The engine's hash must equal FNV-1a taken over every step-th byte starting at byte 0.
        EXPECT_EQ(v.u.s->hash, fnvEvery(text, c.step)) << c.length;
        // The engine hash must also agree with the core library's hashBytes.
        EXPECT_EQ(v.u.s->hash, OrvikOnline::hashBytes(text.data(), text.size())) << c.length;
        EXPECT_EQ(v.u.s->length, c.length);
        vez_ReleaseValue(C, &v);
    }
}

TEST_F(StringTest, EmbeddedNulBytesArePartOfTheText)
{
    vez_Variable a, b, c;
    // The length is passed explicitly, so the embedded NUL and the byte after it are part of the
    // text.
    vez_MakeString(C, &a, "a\0b", 3);
    vez_MakeString(C, &b, "a\0c", 3);
    vez_MakeString(C, &c, "a", 1);
    EXPECT_NE(a.u.s, b.u.s);
    EXPECT_NE(a.u.s, c.u.s);
    EXPECT_EQ(a.u.s->length, 3u);
    EXPECT_EQ(a.u.s->hash, OrvikOnline::hashBytes("a\0b", 3));
    EXPECT_NE(a.u.s->hash, b.u.s->hash);
    // The record keeps a terminating NUL after its length bytes.
    EXPECT_EQ(vez_StringBytes(a.u.s)[3], '\0');
    for (vez_Variable *v : {&a, &b, &c})
        vez_ReleaseValue(C, v);
}

TEST_F(StringTest, FilledStringsAreInternedOrSwapped)
{
    // Memory baseline: the duplicate record dropped by finalize and every released record must
    // give all their bytes back.
    const uint64_t bytes = S()->memBytes;
    vez_Variable existing = str("abc");

    vez_Variable filled;
    // An unfinished string has no hash yet and one reference owned by filled, and the caller
    // writes its bytes before finalizing.
    vez_String *fresh = vez_AllocStringVar(C, &filled, 3);
    EXPECT_EQ(fresh->hash, 0u);
    EXPECT_EQ(fresh->refcount, 1);
    std::memcpy(vez_StringBytes(fresh), "abc", 3);
    // Finalizing hashes the bytes and looks up the text, and a twin already interned replaces the
    // fresh record in the variable.
    vez_FinalizeStringAlloc(C, &filled);
    EXPECT_EQ(filled.u.s, existing.u.s);  // swapped for the interned twin
    EXPECT_EQ(existing.u.s->refcount, 2);

    vez_Variable other;
    vez_String *xyz = vez_AllocStringVar(C, &other, 3);
    std::memcpy(vez_StringBytes(xyz), "xyz", 3);
    vez_FinalizeStringAlloc(C, &other);
    // With no twin, the fresh record itself becomes the interned one, and finalize fills in its
    // hash.
    EXPECT_EQ(other.u.s, xyz);
    EXPECT_EQ(xyz->hash, OrvikOnline::hashBytes("xyz", 3));
    vez_Variable again = str("xyz");
    EXPECT_EQ(again.u.s, xyz);

    for (vez_Variable *v : {&existing, &filled, &other, &again})
        vez_ReleaseValue(C, v);
    EXPECT_EQ(S()->memBytes, bytes);
}

TEST_F(StringTest, UnfinishedStringWithInternedTwinFreesOnlyItself)
{
    vez_Variable interned = str("twin");
    vez_Variable pending;
    // The record is allocated and filled but never finalized, so it was never entered in the
    // table.
    std::memcpy(vez_StringBytes(vez_AllocStringVar(C, &pending, 4)), "twin", 4);
    vez_ReleaseValue(C, &pending);  // never finished: the interned one stays
    vez_Variable found = vez_MakeNull();
    ASSERT_EQ(vez_FindString(C, &found, "twin", 4), 1);
    EXPECT_EQ(found.u.s, interned.u.s);
    vez_ReleaseValue(C, &found);
    vez_ReleaseValue(C, &interned);
}

TEST_F(StringTest, ManyStringsSurviveTableGrowth)
{
    std::vector<vez_Variable> vars;
    // 1000 distinct names force the string table through several growths while every record stays
    // referenced.
    for (int i = 0; i < 1000; ++i)
        vars.push_back(str(("name" + std::to_string(i)).c_str()));
    for (int i = 0; i < 1000; ++i) {
        vez_Variable v = str(("name" + std::to_string(i)).c_str());
        // After growth, a second lookup must still reach the same record and not make a new one.
        EXPECT_EQ(v.u.s, vars[static_cast<size_t>(i)].u.s);
        vez_ReleaseValue(C, &v);
    }
    for (vez_Variable &v : vars)
        vez_ReleaseValue(C, &v);
}

} // namespace
