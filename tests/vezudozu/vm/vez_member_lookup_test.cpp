// Finding members by name: every lookup gives the first entry of that name
// in the table asked, whatever was looked up before, in which order, in
// which other table, and for names whose hashes are alike.
#include <cstring>

#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/vm_fixture.h"

namespace {

// Names of 128 bytes hash every second byte only: these two differ in an
// unhashed byte, so they share length and hash.
const std::string twinName = std::string(65, 'm') + "A" + std::string(62, 'm');
const std::string twinOther = std::string(65, 'm') + "B" + std::string(62, 'm');

// The length is stored as uint8_t from strlen, so names longer than 255 bytes do not fit; the
// 128-byte twins do.
#define MEMBER(name) {name, static_cast<uint8_t>(std::strlen(name)), VEZ_MEMBER_CONST, 0, {0}, nullptr}
// A null name ends a member table.
#define END_OF_TABLE {nullptr, 0, 0, 0, {0}, nullptr}

// One table per order of lookups below, so that no case sees what
// another left behind.
const vez_MemberDef twinTables[2][3] = {
    {MEMBER("size"), MEMBER(twinName.c_str()), END_OF_TABLE},
    {MEMBER("size"), MEMBER(twinName.c_str()), END_OF_TABLE},
};
// "beta" is listed twice, so a lookup must give index 1, the first; the empty name is a real entry
// at index 3.
const vez_MemberDef wideTable[] = {MEMBER("alpha"), MEMBER("beta"), MEMBER("beta"), MEMBER(""), END_OF_TABLE};
const vez_MemberDef narrowTable[] = {MEMBER("beta"), END_OF_TABLE};

// Only the name and member table are set; every other field of the interface is zero.
vez_ObjInterface withMembers(const vez_MemberDef *members)
{
    vez_ObjInterface iface{};
    iface.name = "lookup";
    iface.members = members;
    return iface;
}

class MemberLookupTest : public VmTest {
protected:
    // Builds a string key from the bytes, so embedded content and the empty name pass as they are,
    // and releases it after the lookup. The result points into a static table and outlives the
    // key.
    const vez_MemberDef *find(const vez_ObjInterface &iface, const std::string &name)
    {
        vez_Variable key;
        vez_MakeString(C, &key, name.data(), static_cast<uint32_t>(name.size()));
        const vez_MemberDef *m = vez_FindMember(&iface, &key);
        vez_ReleaseValue(C, &key);
        return m;
    }
};

TEST_F(MemberLookupTest, NamesSharingAHashAreToldApartInEitherOrder)
{
    // The test only means something if the twins really share a hash, so it stops here otherwise.
    ASSERT_EQ(vez_HashStringBytes(twinName.data(), 128), vez_HashStringBytes(twinOther.data(), 128));
    const vez_ObjInterface otherFirst = withMembers(twinTables[0]);
    const vez_ObjInterface memberFirst = withMembers(twinTables[1]);
    // Rounds repeat the same lookups, so an answer left over from an earlier lookup would show as
    // a wrong pointer.
    for (int round = 0; round < 3; ++round) {
        // In this table the absent twin is looked up before the member; the other table takes the
        // opposite order.
        EXPECT_EQ(find(otherFirst, twinOther), nullptr) << round;
        EXPECT_EQ(find(otherFirst, twinName), &twinTables[0][1]) << round;
        EXPECT_EQ(find(memberFirst, twinName), &twinTables[1][1]) << round;
        EXPECT_EQ(find(memberFirst, twinOther), nullptr) << round;
    }
}

TEST_F(MemberLookupTest, ShortNamesSharingAHashAreToldApart)
{
    // Pairs of names with one length and one hash, found by search.
    static const vez_MemberDef shortTwins[] = {MEMBER("yiijsv"), MEMBER("ouzbaslkonvr"), END_OF_TABLE};
    const struct {
        const char *member;
        const char *other;
        const vez_MemberDef *entry;
    } cases[] = {
        {"yiijsv", "ktodoe", &shortTwins[0]},
        {"ouzbaslkonvr", "yinyrcvuwkxa", &shortTwins[1]},
    };
    const vez_ObjInterface iface = withMembers(shortTwins);
    for (const auto &c : cases) {
        // Each pair shares length and hash, so only a byte comparison can tell them apart.
        ASSERT_EQ(vez_HashStringBytes(c.member, std::strlen(c.member)),
                  vez_HashStringBytes(c.other, std::strlen(c.other)));
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(find(iface, c.member), c.entry) << c.member;
            EXPECT_EQ(find(iface, c.other), nullptr) << c.other;
        }
    }
}

TEST_F(MemberLookupTest, EachTableAnswersForItselfWithItsFirstEntry)
{
    const vez_ObjInterface wide = withMembers(wideTable);
    const vez_ObjInterface narrow = withMembers(narrowTable);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(find(wide, "beta"), &wideTable[1]);
        EXPECT_EQ(find(narrow, "beta"), &narrowTable[0]);
        EXPECT_EQ(find(narrow, "alpha"), nullptr);
        EXPECT_EQ(find(wide, "alpha"), &wideTable[0]);
        EXPECT_EQ(find(wide, ""), &wideTable[3]);
        EXPECT_EQ(find(narrow, ""), nullptr);
        // A prefix and a longer name both miss, so a match needs equal length as well as equal
        // bytes.
        EXPECT_EQ(find(wide, "bet"), nullptr);
        EXPECT_EQ(find(wide, "betas"), nullptr);
    }
}

TEST_F(MemberLookupTest, ManyOtherNamesInBetweenChangeNoAnswer)
{
    const vez_ObjInterface wide = withMembers(wideTable);
    const vez_ObjInterface narrow = withMembers(narrowTable);
    // 500 misses alternate between the tables, and every 50th round checks that the known names
    // are still found.
    for (int i = 0; i < 500; ++i) {
        const std::string name = "name" + std::to_string(i);
        EXPECT_EQ(find(i % 2 ? wide : narrow, name), nullptr) << name;
        if (i % 50 == 0) {
            EXPECT_EQ(find(wide, "alpha"), &wideTable[0]);
            EXPECT_EQ(find(narrow, "beta"), &narrowTable[0]);
        }
    }
}

TEST_F(MemberLookupTest, UnfinishedStringsAndOtherKeysAreHandled)
{
    const vez_ObjInterface wide = withMembers(wideTable);
    vez_Variable key;
    std::memcpy(vez_StringBytes(vez_AllocStringVar(C, &key, 4)), "beta", 4);  // hash still 0
    EXPECT_EQ(vez_FindMember(&wide, &key), &wideTable[1]);
    // The same key, now finalized, still finds the first "beta".
    vez_FinalizeStringAlloc(C, &key);
    EXPECT_EQ(vez_FindMember(&wide, &key), &wideTable[1]);
    vez_ReleaseValue(C, &key);

    const vez_Variable number = vez_MakeInt(1);
    // A key that is not a string finds nothing.
    EXPECT_EQ(vez_FindMember(&wide, &number), nullptr);
    const vez_ObjInterface none = withMembers(nullptr);
    EXPECT_EQ(find(none, "beta"), nullptr);
    // A null interface also gives null rather than a member.
    EXPECT_EQ(vez_FindMember(nullptr, &number), nullptr);
}

} // namespace
