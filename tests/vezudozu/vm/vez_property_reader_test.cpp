// A type's fast property reader answers `object.name` reads before the
// get-index callback; what it declines, and index reads, go the general way.
#include "vezudozu/test_engine.h"

#include "vezudozu/vm/vez_property_reader.h"

#include <cstring>

namespace {

// SetUp resets both counters, so tests can tell which path served each read.
int g_callbackReads = 0;
int g_readerCalls = 0;

// The length is compared before the bytes, so a non-string key or a prefix such as "fas" never
// matches.
bool keyIs(const vez_Variable &key, const char *name)
{
    return key.type == VT_STRING && key.u.s->length == std::strlen(name) &&
           std::memcmp(vez_StringBytes(key.u.s), name, key.u.s->length) == 0;
}

// The callback knows "fast" and "slow"; the reader only "fast".
int getIndex(vez_Context *C, vez_Object *)
{
    // This counts every entry, including keys it then declines.
    ++g_callbackReads;
    const vez_Variable key = C->frameBase[0];
    // For an unknown key it pushes nothing and returns 0 results.
    if (!keyIs(key, "fast") && !keyIs(key, "slow"))
        return 0;
    const vez_Variable v = vez_MakeInt(keyIs(key, "fast") ? 1 : 2);
    vez_PushVariable(C, &v);
    return 1;
}

// Returning false leaves out untouched and sends the read on to getIndex.
bool reader(vez_Context *, vez_Object *, const vez_Variable &key, vez_Variable *out)
{
    ++g_readerCalls;
    if (!keyIs(key, "fast"))
        return false;
    *out = vez_MakeInt(1);
    return true;
}

// Only the get-index slot is filled, and the reader is registered against this interface's
// address.
const vez_ObjInterface kType = {"Readable", nullptr, nullptr, getIndex, nullptr, nullptr,
                                nullptr,    nullptr, nullptr, nullptr,  nullptr, nullptr};

class PropertyReader : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The reader is registered before the object exists; ASSERT stops the test if the table
        // refuses it.
        ASSERT_TRUE(vez_SetPropertyReader(&kType, reader));
        vez_Variable object = vez_MakeNull();
        vez_NewObject(C, &object, this, &kType, 0);
        vez_SetGlobalByName(C, "o", &object);
        // The global now holds its own reference, so this one is dropped.
        vez_ReleaseValue(C, &object);
        g_callbackReads = g_readerCalls = 0;
    }
    void TearDown() override
    {
        // Unregistering keeps the static kType from carrying a reader into later tests.
        vez_SetPropertyReader(&kType, nullptr);
        EngineTest::TearDown();
    }
    // Returns the script's top int, or -1 if it left nothing, then restores the stack to base.
    int64_t run(const char *source)
    {
        const int base = vez_AbsTop(C);
        EXPECT_EQ(vez_CompileOrLoad(C, source, std::strlen(source)), VEZ_SUCCESS) << source;
        vez_XFCall(C, 0, 0);
        const int64_t result = vez_AbsTop(C) > base ? vez_GetInt(C, -1) : -1;
        vez_PopToAbs(C, base);
        return result;
    }
};

TEST_F(PropertyReader, AnswersThePropertiesItTakes)
{
    EXPECT_EQ(run("return o.fast + o.fast;"), 2);
    EXPECT_EQ(g_readerCalls, 2);
    EXPECT_EQ(g_callbackReads, 0);
}

TEST_F(PropertyReader, WhatItDeclinesGoesToTheCallback)
{
    // "slow" costs one declined reader call, then one callback read that answers 2.
    EXPECT_EQ(run("return o.slow;"), 2);
    EXPECT_EQ(g_readerCalls, 1);
    EXPECT_EQ(g_callbackReads, 1);
}

TEST_F(PropertyReader, IndexReadsAndOtherTypesNeverReachIt)
{
    // Bracket indexing goes straight to the callback (one read), and a dict's field read reaches
    // neither handler.
    EXPECT_EQ(run("return o[\"fast\"];"), 1);
    EXPECT_EQ(run("d = {fast = 5}; return d.fast;"), 5);
    EXPECT_EQ(g_readerCalls, 0);
    EXPECT_EQ(g_callbackReads, 1);
}

TEST(PropertyReaderTable, SettingReplacesAndNullRemoves)
{
    // This copy has its own address and is registered and removed alone.
    static const vez_ObjInterface other = kType;
    ASSERT_TRUE(vez_SetPropertyReader(&other, reader));
    EXPECT_EQ(vez_FindPropertyReader(&other), reader);
    ASSERT_TRUE(vez_SetPropertyReader(&other, nullptr));
    EXPECT_EQ(vez_FindPropertyReader(&other), nullptr);
}

}  // namespace
