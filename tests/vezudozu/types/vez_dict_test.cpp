// Dicts and maps: keys, insertion order, string forms, dumps, clones,
// iterators and the native creation API.
#include "vezudozu/corelib_fixture.h"

namespace {

// A native function that is used only as a key with no string form.
int someNative(vez_Context *)
{
    return 0;
}

class DictTest : public CoreLibTest {
protected:
    // Index write through the interface callback route (vez_SetIndex).
    void set(const vez_Variable &container, const vez_Variable &key, const vez_Variable &value)
    {
        // A non-negative result means the write succeeded.
        EXPECT_GE(vez_SetIndex(C, &container, &key, &value, VEZ_ACCESS_INDEX), 0);
    }
    void set(const vez_Variable &container, const char *key, int64_t value)
    {
        vez_Variable k;
        vez_MakeCString(C, &k, key);
        set(container, k, vez_MakeInt(value));
        vez_ReleaseValue(C, &k);
    }
    // container[key] as an int, or -999 when missing.
    int64_t get(const vez_Variable &container, const vez_Variable &key)
    {
        vez_Variable out = vez_MakeNull();
        // VEZ_CTX_QUIET is set only for this lookup and the previous flags are put back unchanged
        // afterwards.
        const uint32_t saved = C->flags;
        C->flags |= VEZ_CTX_QUIET;
        const int r = vez_GetIndex(C, &out, &container, &key, VEZ_ACCESS_INDEX);
        C->flags = saved;
        if (r == 1)
            vez_PopVariable(C, &out);
        // Returns -999 both when the lookup fails and when the value is not an int.
        const int64_t v = r >= 0 && out.type == VT_INT ? out.u.i : -999;
        vez_ReleaseValue(C, &out);
        return v;
    }
    // The keys in iteration order, as their string forms.
    std::string keys(const vez_Variable &container)
    {
        std::string s;
        vez_Variable it = vez_MakeNull();
        EXPECT_TRUE(vez_MakeIterator(C, &it, &container));
        // An advance call with null outputs returns a positive value while an entry remains; the
        // second call fetches only the key, which is turned into text through the stack.
        while (vez_IterNext(C, nullptr, nullptr, &it) > 0) {
            vez_Variable k = vez_MakeNull();
            vez_IterNext(C, &k, nullptr, &it);
            push(k);
            s += (s.empty() ? "" : ",") + popString();
            vez_ReleaseValue(C, &k);
        }
        vez_ReleaseValue(C, &it);
        return s;
    }
};

TEST_F(DictTest, DictKeysAreStringFormsMapKeysAreValues)
{
    vez_Variable d, m;
    vez_CreateDict(C, &d, 0);
    vez_CreateMap(C, &m);
    const vez_Variable one = vez_MakeInt(1);
    vez_Variable oneText;
    vez_MakeCString(C, &oneText, "1");

    set(d, one, vez_MakeInt(10));
    set(d, oneText, vez_MakeInt(20));
    EXPECT_EQ(vez_GetTable(d.u.o)->count, 1);
    EXPECT_EQ(get(d, one), 20);

    set(m, one, vez_MakeInt(10));
    set(m, oneText, vez_MakeInt(20));
    EXPECT_EQ(vez_GetTable(m.u.o)->count, 2);
    EXPECT_EQ(get(m, one), 10);
    EXPECT_EQ(get(m, oneText), 20);

    vez_ReleaseValue(C, &oneText);
    vez_ReleaseValue(C, &d);
    vez_ReleaseValue(C, &m);
}

TEST_F(DictTest, DictRefusesKeysWithoutAStringForm)
{
    vez_Variable d;
    vez_CreateDict(C, &d, 0);
    const vez_Variable badKeys[] = {vez_MakeNull(), vez_MakeCFunc(someNative), vez_MakePtr(nullptr)};
    for (const vez_Variable &key : badKeys) {
        // null, a native function and a pointer have no string form, so getindex and setindex both
        // return VEZ_EINVAL. The pop removes the key and the value, and no entry is added.
        push(key);
        EXPECT_EQ(vez_DictInterface.getindex(C, d.u.o), VEZ_EINVAL);
        push(vez_MakeInt(1));
        EXPECT_EQ(vez_DictInterface.setindex(C, d.u.o), VEZ_EINVAL);
        vez_Pop(C, 2);
    }
    EXPECT_EQ(vez_GetTable(d.u.o)->count, 0);
    vez_ReleaseValue(C, &d);
}

TEST_F(DictTest, RemovalMovesTheLastEntryIntoTheHole)
{
    vez_Variable d;
    vez_CreateDict(C, &d, 0);
    set(d, "a", 1);
    set(d, "b", 2);
    set(d, "c", 3);
    vez_Variable a;
    vez_MakeCString(C, &a, "a");
    // Removing "a" at position 0 moves the last entry, "c", into its place, so the order becomes
    // c,b instead of b,c.
    vez_VarTableUnset(vez_GetTable(d.u.o), C, a);
    vez_ReleaseValue(C, &a);
    EXPECT_EQ(keys(d), "c,b");
    vez_ReleaseValue(C, &d);
}

TEST_F(DictTest, SettingAnExistingKeyKeepsItsPlace)
{
    vez_Variable d;
    vez_CreateDict(C, &d, 0);
    set(d, "x", 1);
    set(d, "y", 2);
    set(d, "x", 3);
    EXPECT_EQ(keys(d), "x,y");
    push(d);
    // The string form lists entries in insertion order as key=value, with no spaces.
    EXPECT_EQ(popString(), "{x=3,y=2}");
    vez_ReleaseValue(C, &d);
}

TEST_F(DictTest, StringForms)
{
    vez_Variable d, m;
    vez_CreateDict(C, &d, 0);
    vez_CreateMap(C, &m);
    push(d);
    EXPECT_EQ(popString(), "{}");
    push(m);
    // A map's string form has a "[map]" prefix; at 781 a dict used as both key and value appears
    // only as its type name.
    EXPECT_EQ(popString(), "[map]{}");

    set(d, "a", 1);
    vez_Variable b, x;
    vez_MakeCString(C, &b, "b");
    vez_MakeCString(C, &x, "x");
    set(d, b, x);
    push(d);
    EXPECT_EQ(popString(), "{a=1,b=x}");

    set(m, vez_MakeInt(1), vez_MakeInt(2));
    set(m, d, d);  // objects show their type name
    push(m);
    EXPECT_EQ(popString(), "[map]{1=2,dict=dict}");

    vez_ReleaseValue(C, &b);
    vez_ReleaseValue(C, &x);
    vez_ReleaseValue(C, &d);
    vez_ReleaseValue(C, &m);
}

TEST_F(DictTest, Dumps)
{
    vez_Variable d, m;
    vez_CreateDict(C, &d, 0);
    vez_CreateMap(C, &m);
    push(d);
    EXPECT_EQ(popDump(2), "dict (0)\n{\n}");
    push(m);
    EXPECT_EQ(popDump(2), "map (0)\n{\n}");

    set(d, "k\n", 5);
    push(d);
    // The newline in the key is dumped as \x0A, and depth 1 hides the entries behind "...".
    EXPECT_EQ(popDump(2), "dict (1)\n{\n  k\\x0A = int (5)\n}");
    push(d);
    EXPECT_EQ(popDump(1), "dict (1)\n{\n  ...\n}");

    set(m, vez_MakeInt(7), vez_MakeBool(true));
    push(m);
    // Map keys are dumped with their type, like values.
    EXPECT_EQ(popDump(3), "map (1)\n{\n  int (7) = bool (true)\n}");
    vez_ReleaseValue(C, &d);
    vez_ReleaseValue(C, &m);
}

TEST_F(DictTest, TruthAndClone)
{
    vez_Variable d;
    vez_CreateDict(C, &d, 0);
    // An empty dict is false. The clone keeps insertion order "b,a" rather than sorting, and a map
    // clone stays a map with its entries.
    EXPECT_FALSE(vez_ToBool(C, &d));
    set(d, "b", 2);
    set(d, "a", 1);
    EXPECT_TRUE(vez_ToBool(C, &d));
    vez_PushClone(C, &d);
    vez_Variable copy = vez_MakeNull();
    vez_PopVariable(C, &copy);
    ASSERT_TRUE(vez_IsDictVar(copy));
    EXPECT_NE(copy.u.o, d.u.o);
    EXPECT_EQ(keys(copy), "b,a");
    vez_ReleaseValue(C, &copy);

    vez_Variable m;
    vez_CreateMap(C, &m);
    set(m, vez_MakeInt(1), vez_MakeInt(2));
    vez_PushClone(C, &m);
    vez_PopVariable(C, &copy);
    EXPECT_TRUE(vez_IsMapVar(copy));
    EXPECT_EQ(get(copy, vez_MakeInt(1)), 2);
    vez_ReleaseValue(C, &copy);
    vez_ReleaseValue(C, &m);
    vez_ReleaseValue(C, &d);
}

TEST_F(DictTest, IteratorSaysWhenTheEntryCountChanges)
{
    vez_Variable d;
    vez_CreateDict(C, &d, 0);
    set(d, "a", 1);
    vez_Variable it = vez_MakeNull();
    ASSERT_TRUE(vez_MakeIterator(C, &it, &d));
    EXPECT_EQ(it.u.o->iface, &vez_DictIteratorInterface);
    set(d, "b", 2);
    // Adding an entry after the iterator was made makes the next advance return VEZ_EINPROC with a
    // code 300 message.
    EXPECT_EQ(vez_DictIteratorInterface.getnext(C, it.u.o, VEZ_GETNEXT_ADVANCE), VEZ_EINPROC);
    EXPECT_EQ(takeMessage(), "300: dict changed size during iteration");
    vez_ReleaseValue(C, &it);
    vez_ReleaseValue(C, &d);
}

TEST_F(DictTest, IteratorGivesKeysAndValuesInOrder)
{
    vez_Variable m;
    vez_CreateMap(C, &m);
    set(m, vez_MakeInt(3), vez_MakeInt(30));
    set(m, vez_MakeReal(1.5), vez_MakeInt(15));
    vez_Variable it = vez_MakeNull();
    ASSERT_TRUE(vez_MakeIterator(C, &it, &m));
    vez_ReleaseValue(C, &m);  // the iterator keeps the map alive
    vez_Object *o = it.u.o;
    ASSERT_EQ(vez_DictIteratorInterface.getnext(C, o, VEZ_GETNEXT_ADVANCE), 1);
    // KEYVALUE pushes the key below the value, while VALUE pushes only the value. Entries come
    // back in insertion order, with the real key 1.5 second.
    ASSERT_EQ(vez_DictIteratorInterface.getnext(C, o, VEZ_GETNEXT_KEYVALUE), VEZ_SUCCESS);
    EXPECT_EQ(C->top[-2].u.i, 3);
    EXPECT_EQ(C->top[-1].u.i, 30);
    vez_Pop(C, 2);
    ASSERT_EQ(vez_DictIteratorInterface.getnext(C, o, VEZ_GETNEXT_ADVANCE), 1);
    ASSERT_EQ(vez_DictIteratorInterface.getnext(C, o, VEZ_GETNEXT_VALUE), VEZ_SUCCESS);
    EXPECT_EQ(C->top[-1].u.i, 15);
    vez_Pop(C, 1);
    EXPECT_EQ(vez_DictIteratorInterface.getnext(C, o, VEZ_GETNEXT_ADVANCE), 0);
    vez_ReleaseValue(C, &it);
}

TEST_F(DictTest, CreateDictTurnsKeysIntoStringsAndPops)
{
    pushInt(1);
    pushStr("one");
    pushReal(2.5);
    pushInt(2);
    vez_Variable d;
    // The four items are read as key, value, key, value: keys 1 and 2.5 become the strings "1" and
    // "2.5". All four items are popped.
    ASSERT_TRUE(vez_CreateDict(C, &d, 4));
    EXPECT_EQ(stackSize(), 0);
    push(d);
    EXPECT_EQ(popString(), "{1=one,2.5=2}");
    vez_ReleaseValue(C, &d);
}

TEST_F(DictTest, CreateDictMisuseReports)
{
    pushInt(1);
    pushInt(2);
    pushInt(3);
    vez_Variable d = vez_MakeNull();
    // An odd count is rejected before the stack size is checked. Both failures return 0, leave d
    // null and keep all three stack items.
    EXPECT_EQ(vez_CreateDict(C, &d, 3), 0);
    EXPECT_EQ(takeMessage(), "330: vez_CreateDict: specified item count not even (multiple of 2 required, got 3)");
    EXPECT_EQ(vez_CreateDict(C, &d, 4), 0);
    EXPECT_EQ(takeMessage(), "330: vez_CreateDict: not enough items on stack (need at least 4, got 3)");
    EXPECT_EQ(d.type, VT_NULL);
    EXPECT_EQ(stackSize(), 3);
}

TEST_F(DictTest, CollectorMarksKeysValuesAndIteratedContainers)
{
    vez_Variable m, keyObj, valueObj;
    vez_CreateMap(C, &m);
    vez_CreateDict(C, &keyObj, 0);
    vez_CreateDict(C, &valueObj, 0);
    set(m, keyObj, valueObj);
    vez_ReleaseValue(C, &keyObj);
    vez_ReleaseValue(C, &valueObj);
    vez_Variable it = vez_MakeNull();
    ASSERT_TRUE(vez_MakeIterator(C, &it, &m));
    // Only the iterator still references the map. After collection the key and value dicts carry
    // the current gcColour, and releasing the iterator frees four objects: iterator, map and both
    // dicts.
    vez_ReleaseValue(C, &m);
    const int32_t objects = C->shared->objectCount;
    EXPECT_EQ(vez_CollectGarbage(C->shared, 1), 0);
    EXPECT_EQ(C->shared->objectCount, objects);
    // The map is reached through the iterator data's array field, which holds the iterated
    // container.
    const vez_Object *map = static_cast<vez_DictIterData *>(it.u.o->data)->array.u.o;
    const vez_VarTableEntry &e = vez_GetTable(const_cast<vez_Object *>(map))->entries[0];
    EXPECT_EQ(e.key.u.o->colour, C->shared->gcColour);
    EXPECT_EQ(e.value.u.o->colour, C->shared->gcColour);
    vez_ReleaseValue(C, &it);
    EXPECT_EQ(C->shared->objectCount, objects - 4);
}

TEST_F(DictTest, ContainersMadeByTheEngineHaveNoMetaobject)
{
    vez_Variable d, m;
    vez_CreateDict(C, &d, 0);
    vez_CreateMap(C, &m);
    // Unlike arrays, which get the shared array interface as metaobject, new dicts and maps have
    // none, and metaEnabled is off.
    EXPECT_EQ(d.u.o->metaobject, nullptr);
    EXPECT_EQ(m.u.o->metaobject, nullptr);
    EXPECT_FALSE(d.u.o->metaEnabled);
    vez_ReleaseValue(C, &d);
    vez_ReleaseValue(C, &m);
}

} // namespace
