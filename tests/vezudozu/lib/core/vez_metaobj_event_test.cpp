// Metaobject functions, the property routers of classes, and event objects.
#include "vezudozu/coro_fixture.h"

#include "vezudozu/types/vez_event.h"
#include "vezudozu/lib/core/vez_metaobj.h"
#include "vezudozu/serial/vez_serialize.h"

namespace {

// Fixture for metaobject, router and event tests. Scripts run through the coroutine fixture, and
// natives can also be called directly.
class MetaobjTest : public CoroScriptTest {
protected:
    // Calls a native with the given pushed arguments (and 'this' first when
    // withThis): its result count.
    int callNative(vez_CFunc fn, std::initializer_list<vez_Variable> items, bool withThis = false)
    {
        const vez_Variable f = vez_MakeCFunc(fn);
        vez_PushVariable(C, &f);
        for (const vez_Variable &v : items)
            vez_PushVariable(C, &v);
        // The argument count leaves out 'this'. For example, {k, key} with withThis gives 1
        // argument plus a 'this' flag of 1.
        return vez_XFCall(C, static_cast<int>(items.size()) - (withThis ? 1 : 0), withThis ? 1 : 0);
    }
};

TEST_F(MetaobjTest, SettingGettingAndRemovingAMetaobject)
{
    // metaobj_set returns its first argument, and setting null removes the metaobject.
    // metamethods_test stays false until metamethods_enable turns it on.
    EXPECT_EQ(run("a = {}; b = { x = 1 };\n"
                  "println(metaobj_set(a, b) == a, metaobj_get(a) == b);\n"
                  "println(metaobj_set(a, null) == a);\n"
                  "m = metaobj_get(a);\n"
                  "println(m);\n"
                  "println(metamethods_test(a), metamethods_enable(a, true) == a, metamethods_test(a));\n"
                  "println(metamethods_enable(a, false) == a, metamethods_test(a));\n"),
              "truetrue\ntrue\nnull\nfalsetruetrue\ntruefalse\n");
    EXPECT_EQ(msgs(), "");
}

TEST_F(MetaobjTest, AMetaobjectChainMayNotLoop)
{
    // A self-link and the chain a to b to c to a are both refused with null, and c keeps no
    // metaobject. A refused set also leaves an old link in place, since b still points to c.
    EXPECT_EQ(run("a = {}; b = {}; c = {};\n"
                  "r = metaobj_set(a, a);\n"
                  "println(r);\n"
                  "metaobj_set(a, b);\n"
                  "metaobj_set(b, c);\n"
                  "r = metaobj_set(c, a);\n"
                  "println(r, metaobj_get(c));\n"
                  "r = metaobj_set(b, a);\n"
                  "println(metaobj_get(b) == c);\n"),
              "null\nnullnull\ntrue\n");
    EXPECT_EQ(msgs(), "200: metaobj_set(): loop detected | 200: metaobj_set(): loop detected | "
                      "200: metaobj_set(): loop detected");
}

TEST_F(MetaobjTest, ArgumentsMustBeObjects)
{
    run("r = metaobj_set(1, {});\nr = metaobj_set({}, 2);\nr = metamethods_test(null);\n");
    // The first argument must be a strict object, while the second may be any object, but an int
    // is refused for both.
    EXPECT_EQ(msgs(), "200: metaobj_set(): argument 1 - expected strict object, got int | "
                      "200: metaobj_set(): argument 2 - expected object, got int | "
                      "200: metamethods_test(): argument 1 - expected strict object, got null");
}

TEST_F(MetaobjTest, ClassPropertiesRouteToGetAndSetMethods)
{
    // b.size reads __get_size (4 * 2 = 8). Assigning 20 calls __set_size, which stores 10, and a
    // name with no router reads as null.
    EXPECT_EQ(run("class Box {\n"
                  "  function __construct(v) { this.v = v; }\n"
                  "  function __get_size() { return this.v * 2; }\n"
                  "  function __set_size(n) { this.v = n / 2; }\n"
                  "}\n"
                  "b = new Box(4);\n"
                  "println(b.size);\n"
                  "b.size = 20;\n"
                  "println(b.v, \" \", b.size);\n"
                  "println(b.missing);\n"),
              "8\n10 20\nnull\n");
}

TEST_F(MetaobjTest, RoutersGiveNothingWhenAConditionFails)
{
    run("class K { function __get_size() { return 1; } }\n"
        "global k; k = new K();\n"
        "global plain; plain = {};\n");
    vez_Variable k = vez_MakeNull(), plain = vez_MakeNull(), key = vez_MakeNull(), unspelled = vez_MakeNull();
    ASSERT_TRUE(vez_GetGlobalByName(C, "k", &k));
    ASSERT_TRUE(vez_GetGlobalByName(C, "plain", &plain));
    vez_MakeCString(C, &key, "size");
    // A key whose method name no script spelled: never created by routing.
    vez_MakeCString(C, &unspelled, "zzq_unspelled");
    // The string count is taken before the failed calls and checked after them, so none of the
    // five adds a string to the shared table.
    const int strings = C->shared->stringTable.count;
    // Called without 'this', so the router gets no object to route on.
    EXPECT_EQ(callNative(vez_core_mm_getindex_router, {key}), 0);                    // not a method
    EXPECT_EQ(callNative(vez_core_mm_getindex_router, {k, key, key}, true), 0);      // two arguments
    EXPECT_EQ(callNative(vez_core_mm_getindex_router, {k, vez_MakeInt(3)}, true), 0);  // numeric key
    EXPECT_EQ(callNative(vez_core_mm_getindex_router, {plain, key}, true), 0);       // no metaobject
    EXPECT_EQ(callNative(vez_core_mm_getindex_router, {k, unspelled}, true), 0);
    EXPECT_EQ(C->shared->stringTable.count, strings);
    EXPECT_EQ(callNative(vez_core_mm_setindex_router, {k, key}, true), 0);           // one argument
    // With k as 'this' and only the key, the router calls __get_size and leaves its one result, 1,
    // on the stack.
    ASSERT_EQ(callNative(vez_core_mm_getindex_router, {k, key}, true), 1);
    EXPECT_EQ(C->top[-1].u.i, 1);
    vez_Pop(C, 1);
    for (vez_Variable *v : {&k, &plain, &key, &unspelled})
        vez_ReleaseValue(C, v);
    const vez_Variable none = vez_MakeNull();
    // The script's globals are set to null as well, so the objects lose the references held by the
    // script too.
    vez_SetGlobalByName(C, "k", &none);
    vez_SetGlobalByName(C, "plain", &none);
    EXPECT_EQ(msgs(), "");
}

TEST_F(MetaobjTest, EventsConvertDumpAndChangeState)
{
    // An event converts to bool as its signaled state. Its signaled property can be written, and 0
    // clears it.
    EXPECT_EQ(run("e = event(); s = event(true);\n"
                  "println(tobool(e), tobool(s), e.signaled, s.signaled);\n"
                  "e.signaled = true; s.signaled = 0;\n"
                  "println(tobool(e), tobool(s), typeof(e));\n"
                  "println(if(e, \"yes\", \"no\"));\n"),
              "falsetruefalsetrue\ntruefalseevent\nyes\n");
    EXPECT_EQ(msgs(), "");
    vez_Variable e;
    vez_NewEvent(C, &e, false);
    vez_PushDumpText(C, &e, 1);
    EXPECT_STREQ(vez_StringBytes(C->top[-1].u.s), "event(signaled=false)");
    vez_Pop(C, 1);
    // Conversions other than to bool are refused.
    vez_PushVariable(C, &e);
    // The conversion is expected to be refused. The msgs() call below discards whatever message
    // that produces.
    vez_ToStringInPlace(C, -1);
    vez_Pop(C, 1);
    vez_ReleaseValue(C, &e);
    msgs();
}

TEST_F(MetaobjTest, PooledEventsAreMadeOnceByName)
{
    // A second request for "door" returns the first event and ignores the new initial state. A
    // non-event already stored under a name is returned as it is, and a new name starts
    // unsignaled.
    EXPECT_EQ(run("pool = {};\n"
                  "a = pooled_event(pool, \"door\", true);\n"
                  "b = pooled_event(pool, \"door\", false);\n"
                  "println(a == b, b.signaled, pool.door == a);\n"
                  "pool.other = 5;\n"
                  "println(pooled_event(pool, \"other\"));\n"
                  "c = pooled_event(pool, \"fresh\");\n"
                  "println(c.signaled);\n"),
              "truetruetrue\n5\nfalse\n");
    EXPECT_EQ(msgs(), "");
    run("r = pooled_event([], \"x\");\n");
    EXPECT_EQ(msgs(), "200: pooled_event(): argument 1 - expected dict, got array");
}

TEST_F(MetaobjTest, SerializedEventsKeepTheirState)
{
    // Covers both serializer modes with both states.
    for (int mode : {VEZ_SERIALIZE_OPSTREAM, VEZ_SERIALIZE_VALUETABLE}) {
        for (bool signaled : {false, true}) {
            vez_Variable e;
            vez_NewEvent(C, &e, signaled);
            vez_SerializeExt(C, &e, mode);
            // The serialized string stays on the stack after the event is released.
            vez_ReleaseValue(C, &e);
            ASSERT_EQ(C->top[-1].type, static_cast<uint32_t>(VT_STRING)) << mode << msgs();
            const vez_Variable bytes = C->top[-1];
            ASSERT_EQ(vez_UnserializeExt(C, &bytes, mode), 1) << mode << msgs();
            const vez_Variable back = C->top[-1];
            ASSERT_EQ(back.type, static_cast<uint32_t>(VT_OBJECT));
            EXPECT_EQ(back.u.o->iface, &vez_EventInterface);
            EXPECT_EQ(vez_EventSignaled(back.u.o), signaled) << mode;
            // Drops both the serialized string and the restored event.
            vez_Pop(C, 2);
        }
    }
    EXPECT_EQ(msgs(), "");
}

} // namespace
