// Indexing: containers, strings and built-in properties, member tables of
// native types with every kind and flag, interface callbacks and the
// metamethod paths of metaobjects.
#include <cmath>

#include "vezudozu/probe_type.h"
#include "vezudozu/vm_fixture.h"

namespace {

// These helpers turn each get or set into one string: the result or status first, then any
// messages after " | ". This lets each expectation check both at once.
class IndexTest : public VmTest {
protected:
    // "type value" of container[key] (or .key), with messages after " | ".
    std::string read(const vez_Variable &container, const vez_Variable &key, int isProperty = 0)
    {
        vez_Variable out;
        // vez_GetIndex returns 1 when it pushed the result onto the stack and 0 when it wrote the
        // result into out. A negative value is a failure code.
        const int base = vez_AbsTop(C);
        const int r = vez_GetIndex(C, &out, &container, &key, isProperty);
        std::string s;
        if (r == 1) {
            EXPECT_EQ(vez_AbsTop(C), base + 1);
            vez_PopVariable(C, &out);
        }
        if (r >= 0) {
            s = show(out);
            vez_ReleaseValue(C, &out);
        } else {
            s = "fail " + std::to_string(r);
        }
        // Every path, whether it succeeded, pushed a value or failed, must leave the stack where
        // it started.
        EXPECT_EQ(vez_AbsTop(C), base);
        const std::string m = takeMessages();
        return m.empty() ? s : s + " | " + m;
    }
    std::string prop(const vez_Variable &container, const char *name)
    {
        // The key is built as a string and held only for the duration of the read.
        Held key(C, str(name));
        return read(container, key.v, 1);
    }
    std::string index(const vez_Variable &container, const vez_Variable &key) { return read(container, key, 0); }

    // Status of container[key] = value, with messages after " | ".
    std::string write(const vez_Variable &container, const vez_Variable &key, const vez_Variable &value,
                      int isProperty)
    {
        // The status alone is returned: 0 for a plain write, a negative code on failure, or
        // whatever a metamethod makes the write report.
        const int r = vez_SetIndex(C, &container, &key, &value, isProperty);
        const std::string m = takeMessages();
        const std::string s = std::to_string(r);
        return m.empty() ? s : s + " | " + m;
    }
    std::string setProp(const vez_Variable &container, const char *name, const vez_Variable &value)
    {
        Held key(C, str(name));
        return write(container, key.v, value, 1);
    }
};

// Short form for building int keys and values in the cases below.
vez_Variable I(int64_t i) { return vez_MakeInt(i); }

TEST_F(IndexTest, StringIndexingAndProperties)
{
    Held abc(C, str("abc")), empty(C, str(""));
    // Negative indexes count from the end: on "abc", -1 gives 'c' (99) and -3 gives 'a' (97). A
    // real 1.7 truncates to 1 and true counts as 1, so both give 'b' (98).
    EXPECT_EQ(index(abc.v, I(-1)), "int 99");
    EXPECT_EQ(index(abc.v, I(0)), "int 97");
    EXPECT_EQ(index(abc.v, I(-3)), "int 97");
    EXPECT_EQ(index(abc.v, vez_MakeReal(1.7)), "int 98");
    EXPECT_EQ(index(abc.v, vez_MakeBool(true)), "int 98");
    // Length 3 allows indexes -3 through 2. Both 3 and -4 fail with -5, while a non-numeric key
    // fails with -6.
    EXPECT_EQ(index(abc.v, I(3)), "fail -5 | 200: String index out of bounds");
    EXPECT_EQ(index(abc.v, I(-4)), "fail -5 | 200: String index out of bounds");
    EXPECT_EQ(index(abc.v, vez_MakeNull()), "fail -6 | 200: Expected integer as string index");
    Held two(C, str("2")), x(C, str("x"));
    // A numeric string converts to its integer, so "2" reads 'c'. A string like "x" does not
    // convert and is refused like null.
    EXPECT_EQ(index(abc.v, two.v), "int 99");
    EXPECT_EQ(index(abc.v, x.v), "fail -6 | 200: Expected integer as string index");

    EXPECT_EQ(prop(abc.v, "length"), "int 3");
    EXPECT_EQ(prop(abc.v, "first"), "int 97");
    EXPECT_EQ(prop(abc.v, "last"), "int 99");
    // first and last on an empty string fail with -7 rather than reading out of range.
    EXPECT_EQ(prop(empty.v, "first"), "fail -7 | 200: cannot get first character of empty string");
    EXPECT_EQ(prop(empty.v, "last"), "fail -7 | 200: cannot get last character of empty string");
    EXPECT_EQ(prop(abc.v, "size"), "fail -1 | 200: Property 'size' not found on object of type 'string'");
    // A property key must be a string: an int key with isProperty set is reported as a missing
    // property of type 'int'.
    EXPECT_EQ(read(abc.v, I(1), 1), "fail -1 | 200: Property of type 'int' not found on object of type 'string'");
}

TEST_F(IndexTest, PlainValuesAndFunctions)
{
    EXPECT_EQ(index(I(5), I(1)), "fail -1 | 200: Cannot index variable of type 'int'");
    EXPECT_EQ(prop(I(5), "foo"), "fail -1 | 200: Property 'foo' not found on object of type 'int'");
    // A C function value exposes an "apply" property, which is itself a C function.
    EXPECT_EQ(prop(vez_MakeCFunc(probeMethod), "apply"), "C function C function");
    vez_Variable out;
    const vez_Variable key = str("apply"), fn = vez_MakeCFunc(probeMethod);
    // The status 0 shows the result was written into out, not pushed. The function it names is
    // sys_apply.
    ASSERT_EQ(vez_GetIndex(C, &out, &fn, &key, 1), 0);
    EXPECT_EQ(out.u.cf, sys_apply);
    // key is const, so a copy is released.
    vez_Variable k = key;
    vez_ReleaseValue(C, &k);
}

TEST_F(IndexTest, ThreadProperties)
{
    // A freshly forked context reads as not running and not resumable, and its flag bits drive the
    // properties below.
    vez_Context *T = vez_ForkContext(C);
    const vez_Variable t = threadVar(T);
    Held thread(C, t);
    EXPECT_EQ(prop(t, "running"), "bool false");
    EXPECT_EQ(prop(t, "can_resume"), "bool false");
    EXPECT_EQ(prop(t, "was_aborted"), "bool false");
    // can_resume follows the not-started flag: it turns true with it.
    T->flags |= VEZ_CTX_NOT_STARTED;
    EXPECT_EQ(prop(t, "not_started"), "bool true");
    EXPECT_EQ(prop(t, "can_resume"), "bool true");
    // This clears not-started and sets aborted in one assignment, so only was_aborted changes.
    T->flags = (T->flags & ~VEZ_CTX_NOT_STARTED) | VEZ_CTX_ABORTED;
    EXPECT_EQ(prop(t, "was_aborted"), "bool true");
    EXPECT_EQ(prop(t, "nope"), "fail -1 | 200: Property 'nope' not found on object of type 'thread'");
    // The thread methods are the registered core functions.
    vez_Variable resume = vez_MakeNull(), method;
    // The thread's resume method is compared bit for bit with the global co_resume.
    vez_GetGlobalByName(C, "co_resume", &resume);
    const vez_Variable key = str("resume");
    ASSERT_EQ(vez_GetIndex(C, &method, &t, &key, 1), 0);
    EXPECT_EQ(method.type, resume.type);
    EXPECT_EQ(method.u.bits, resume.u.bits);
    vez_Variable k = key;
    vez_ReleaseValue(C, &k);
    vez_ReleaseValue(C, &method);
    vez_ReleaseValue(C, &resume);
    // Discards any messages the lookups above produced so they do not reach the next read.
    takeMessages();

    std::vector<std::string> names;
    // The names come back as an array on the stack, in the order the expectation lists.
    vez_PushPropertyNames(C, &t);
    const vez_ArrayData *d = vez_GetArrayData(C->top[-1].u.o);
    for (int i = 0; i < d->size; ++i)
        names.push_back(text(d->items[i]));
    vez_Pop(C, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"was_aborted", "not_started", "running", "can_resume"}));
}

TEST_F(IndexTest, DictsReadKeysByTheirStringForm)
{
    vez_Variable d;
    vez_NewDict(C, &d);
    Held dict(C, d);
    Held five(C, str("5")), k(C, str("k"));
    // The dict stores int key 5 under its string form. So "5", 5, 5.0 and the property "5" all
    // reach the same entry.
    EXPECT_EQ(write(d, I(5), I(50), 0), "0");
    EXPECT_EQ(index(d, five.v), "int 50");
    EXPECT_EQ(index(d, I(5)), "int 50");
    EXPECT_EQ(index(d, vez_MakeReal(5)), "int 50");
    EXPECT_EQ(prop(d, "5"), "int 50");
    EXPECT_EQ(index(d, k.v), "fail -1 | 200: Cannot find readable value by index: \"k\"");
    EXPECT_EQ(prop(d, "k"), "fail -1 | 200: Readable property not found: \"k\"");
    // A null key is refused for writes with -6.
    EXPECT_EQ(write(d, vez_MakeNull(), I(1), 0), "-6 | 200: Invalid value type used for index write");
}

TEST_F(IndexTest, MapsKeepKeysAsTheyAre)
{
    vez_Variable m;
    vez_CreateMap(C, &m);
    Held map(C, m);
    Held one(C, str("1"));
    // Unlike a dict, a map keeps int 1 and string "1" as two separate keys.
    EXPECT_EQ(write(m, I(1), I(10), 0), "0");
    EXPECT_EQ(write(m, one.v, I(20), 0), "0");
    EXPECT_EQ(index(m, I(1)), "int 10");
    EXPECT_EQ(index(m, one.v), "int 20");
    EXPECT_EQ(index(m, I(2)), "fail -1 | 200: Cannot find readable value by index: \"2\"");
    // The failure message quotes the missing key in its string form, so null appears as "null".
    EXPECT_EQ(index(m, vez_MakeNull()), "fail -1 | 200: Cannot find readable value by index: \"null\"");
}

TEST_F(IndexTest, ArraysCheckBoundsAndFindMembersAndMethods)
{
    // The array is built from the three values pushed just before, in push order: index 2 reads 3.
    pushInt(1);
    pushInt(2);
    pushInt(3);
    vez_Variable a;
    vez_CreateArray(C, &a, 3);
    Held array(C, a);
    EXPECT_EQ(index(a, I(2)), "int 3");
    // A real index truncates, so 1.9 reads item 1.
    EXPECT_EQ(index(a, vez_MakeReal(1.9)), "int 2");
    // Arrays do not count negative indexes from the end as strings do. Both 3 and -1 fail with -5
    // and two messages.
    EXPECT_EQ(index(a, I(3)), "fail -5 | 200: array index out of bounds | 200: Index out of bounds");
    EXPECT_EQ(index(a, I(-1)), "fail -5 | 200: array index out of bounds | 200: Index out of bounds");
    EXPECT_EQ(prop(a, "size"), "int 3");
    EXPECT_EQ(prop(a, "last"), "int 3");
    EXPECT_EQ(prop(a, "push"), "C function C function");
    EXPECT_EQ(write(a, I(0), I(9), 0), "0");
    EXPECT_EQ(index(a, I(0)), "int 9");
    // A write past the end fails the same way; it does not extend the array.
    EXPECT_EQ(write(a, I(5), I(9), 0), "-5 | 200: array index out of bounds | 200: Index out of bounds");
}

TEST_F(IndexTest, WritesToNonObjectsAndBadPropertyKeys)
{
    Held s(C, str("abc"));
    // Writes need an object container, so an int fails with -4. With a string key on a string, the
    // key passes and the container is refused (-4). A real key is refused first as a bad key (-6).
    EXPECT_EQ(write(I(5), I(0), I(1), 0), "-4 | 200: Index write operation not supported on the given variable type");
    EXPECT_EQ(write(s.v, s.v, I(1), 1),
              "-4 | 200: Property write operation not supported on the given variable type");
    EXPECT_EQ(write(s.v, vez_MakeReal(1), I(1), 1), "-6 | 200: Invalid value type used for property write");
}

// Each member test gets a fresh probe object, and data points to its native block so fields can be
// checked directly. TearDown releases the probe.
class MemberTest : public IndexTest {
protected:
    void SetUp() override
    {
        IndexTest::SetUp();
        probe = newProbe(C);
        data = probeData(probe.u.o);
    }
    void TearDown() override
    {
        vez_ReleaseValue(C, &probe);
        IndexTest::TearDown();
    }
    vez_Variable probe;
    ProbeData *data = nullptr;
};

// Each case writes a field and reads it back. i8 gets 300 - 256 = 44, u8 gets -1 as 255, and u16
// gets 70000 - 65536 = 4464. A real 2.9 truncates to 2, and -1e300 overflows the float field to
// -inf.
TEST_F(MemberTest, NumericFieldsConvertAndCutToTheirWidth)
{
    struct Case {
        const char *name;
        vez_Variable value;
        const char *after;
    } cases[] = {
        {"b8", I(5), "bool true"},
        {"b8", vez_MakeReal(0), "bool false"},
        {"b32", vez_MakeBool(true), "bool true"},
        {"i8", I(300), "int 44"},
        {"i8", I(-1), "int -1"},
        {"i8", vez_MakeReal(2.9), "int 2"},
        {"u8", I(-1), "int 255"},
        {"i16", I(-2), "int -2"},
        {"u16", I(70000), "int 4464"},
        {"i32", I(-5), "int -5"},
        {"u32", I(-1), "int 4294967295"},
        {"i64", I(INT64_MIN), "int -9223372036854775808"},
        {"i64", vez_MakeBool(true), "int 1"},
        {"f", vez_MakeReal(0.5), "real 0.5"},
        {"f", vez_MakeReal(-1e300), "real -inf"},
        {"d", I(3), "real 3"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(setProp(probe, c.name, c.value), "0") << c.name;
        EXPECT_EQ(prop(probe, c.name), c.after) << c.name;
    }
    // A numeric prefix of a string is taken, so "7x" gives 7. "2.75" gives 2 in an integer field
    // and 2.75 in a double.
    Held num(C, str("7x")), letters(C, str("x")), real(C, str("2.75"));
    EXPECT_EQ(setProp(probe, "i32", num.v), "0");
    EXPECT_EQ(data->i32, 7);
    EXPECT_EQ(setProp(probe, "i32", real.v), "0");
    EXPECT_EQ(data->i32, 2);
    EXPECT_EQ(setProp(probe, "d", real.v), "0");
    EXPECT_EQ(data->d, 2.75);
    // Strings with no number, null and functions are refused with -6, and the field keeps its last
    // good value of 2.
    EXPECT_EQ(setProp(probe, "i32", letters.v), "-6 | 200: Invalid value type used for property write");
    EXPECT_EQ(setProp(probe, "i32", vez_MakeNull()), "-6 | 200: Invalid value type used for property write");
    EXPECT_EQ(setProp(probe, "f", vez_MakeCFunc(probeMethod)), "-6 | 200: Invalid value type used for property write");
    EXPECT_EQ(setProp(probe, "b8", letters.v), "-6 | 200: Invalid value type used for property write");
    EXPECT_EQ(data->i32, 2);
}

TEST_F(MemberTest, PointerAndCountedFields)
{
    int target = 0;
    // A pointer field takes a pointer or null; an int is refused.
    EXPECT_EQ(setProp(probe, "ptr", vez_MakePtr(&target)), "0");
    EXPECT_EQ(data->ptr, &target);
    EXPECT_EQ(setProp(probe, "ptr", vez_MakeNull()), "0");
    EXPECT_EQ(data->ptr, nullptr);
    EXPECT_EQ(setProp(probe, "ptr", I(1)), "-6 | 200: Invalid value type used for property write");

    Held s(C, str("held"));
    EXPECT_EQ(setProp(probe, "var", s.v), "0");
    EXPECT_EQ(prop(probe, "var"), "string held");
    // The var and str fields each add a reference to the string, making 3 with the test's own.
    // Clearing str drops its reference back to 2.
    EXPECT_EQ(setProp(probe, "str", s.v), "0");
    EXPECT_EQ(s.v.u.s->refcount, 3);  // ours, var's and str's
    EXPECT_EQ(prop(probe, "str"), "string held");
    EXPECT_EQ(setProp(probe, "str", I(1)), "-6 | 200: Invalid value type used for property write");
    EXPECT_EQ(setProp(probe, "str", vez_MakeNull()), "0");
    EXPECT_EQ(prop(probe, "str"), "null null");
    EXPECT_EQ(s.v.u.s->refcount, 2);

    vez_Variable m;
    vez_CreateMap(C, &m);
    Held map(C, m);
    // An object field starts null, and setting it adds a reference (2). objNotNull refuses null.
    // Once objNotNull holds the map and obj is cleared, the count is back to 2.
    EXPECT_EQ(prop(probe, "obj"), "null null");
    EXPECT_EQ(setProp(probe, "obj", m), "0");
    EXPECT_EQ(data->obj, m.u.o);
    EXPECT_EQ(m.u.o->refcount, 2);
    EXPECT_EQ(prop(probe, "obj"), "object [map]{}");
    EXPECT_EQ(setProp(probe, "objNotNull", vez_MakeNull()), "-6 | 200: Invalid value type used for property write");
    EXPECT_EQ(setProp(probe, "objNotNull", m), "0");
    EXPECT_EQ(setProp(probe, "obj", vez_MakeNull()), "0");
    EXPECT_EQ(m.u.o->refcount, 2);

    vez_Context *T = vez_ForkContext(C);
    const vez_Variable t = threadVar(T);
    Held thread(C, t);
    // Storing the thread in the thr field adds a reference to its context, raising it to 2.
    EXPECT_EQ(setProp(probe, "thr", t), "0");
    EXPECT_EQ(T->refcount, 2);
    EXPECT_EQ(prop(probe, "thr").substr(0, 6), "thread");
}

TEST_F(MemberTest, ConstantsMethodsAndNativeData)
{
    // A constant member reads but is not writable (-4).
    EXPECT_EQ(prop(probe, "answer"), "int 42");
    EXPECT_EQ(setProp(probe, "answer", I(1)),
              "-4 | 200: Property write operation not supported on the given variable type");
    vez_Variable out;
    const vez_Variable key = str("method");
    // A method member yields the registered C function through out (status 0) and cannot be
    // overwritten.
    ASSERT_EQ(vez_GetIndex(C, &out, &probe, &key, 1), 0);
    EXPECT_EQ(out.type, VT_CFUNC);
    EXPECT_EQ(out.u.cf, probeMethod);
    vez_Variable k = key;
    vez_ReleaseValue(C, &k);
    EXPECT_EQ(setProp(probe, "method", I(1)),
              "-4 | 200: Property write operation not supported on the given variable type");
    // odd is listed among the property names but has no readable form, so reading it fails.
    EXPECT_EQ(prop(probe, "dfunc"), "C function w/ data C function w/ data");
    EXPECT_EQ(prop(probe, "odd"), "fail -1 | 200: Readable property not found: \"odd\"");
}

TEST_F(MemberTest, AccessorsRunGetterAndSetter)
{
    // The accessor's getter and setter go through data->accessor. A setter result of -1 turns the
    // write into -7 with a level-300 message.
    data->accessor = 5;
    EXPECT_EQ(prop(probe, "acc"), "int 5");
    EXPECT_EQ(setProp(probe, "acc", I(9)), "0");
    EXPECT_EQ(data->accessor, 9);
    data->setterResult = -1;
    EXPECT_EQ(setProp(probe, "acc", I(3)),
              "-7 | 300: Property write process interrupted, possibly by infinite recursion");
    // Too deep: the getter is not called.
    const int calls = data->getterCalls;
    // At the frame depth limit the getter is skipped and the property reads as missing. Resetting
    // depth to 0 puts the context back for TearDown.
    C->depth = VEZ_MAX_FRAME_DEPTH;
    EXPECT_EQ(prop(probe, "acc"), "fail -1 | 200: Readable property not found: \"acc\"");
    C->depth = 0;
    EXPECT_EQ(data->getterCalls, calls);
}

TEST_F(MemberTest, FlagsHideAndProtectMembers)
{
    data->i64 = 8;
    // secret is write-only, fixed is read-only, and hidden reads normally but is left out of the
    // name list below.
    EXPECT_EQ(prop(probe, "secret"), "fail -1 | 200: Readable property not found: \"secret\"");
    EXPECT_EQ(setProp(probe, "secret", I(1)), "0");
    EXPECT_EQ(prop(probe, "fixed"), "int 1");
    EXPECT_EQ(setProp(probe, "fixed", I(2)), "-1 | 200: Writable property not found: \"fixed\"");
    EXPECT_EQ(prop(probe, "hidden"), "int 1");

    vez_PushPropertyNames(C, &probe);
    std::string names;
    const vez_ArrayData *d = vez_GetArrayData(C->top[-1].u.o);
    for (int i = 0; i < d->size; ++i)
        names += text(d->items[i]) + ",";
    vez_Pop(C, 1);
    // Names follow the member table order. Unreadable entries such as secret and odd are included;
    // hidden is not.
    EXPECT_EQ(names, "b8,b32,i8,u8,i16,u16,i32,u32,i64,f,d,ptr,var,obj,objNotNull,str,thr,secret,fixed,odd,dfunc,"
                     "answer,method,acc,");
}

TEST_F(MemberTest, DataFlagMember)
{
    // The HASDATA member is read and written through whether the object's data pointer is set. The
    // object starts with &block, so it reads true.
    static const vez_MemberDef members[] = {
        {"alive", 5, VEZ_MEMBER_HASDATA, 0, {0}, nullptr},
        {nullptr, 0, 0, 0, {0}, nullptr},
    };
    static const vez_ObjInterface iface = {"flagged", nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr,   nullptr, nullptr, nullptr, nullptr, members};
    int block = 0;
    vez_Variable v;
    vez_NewObject(C, &v, &block, &iface, 0);
    Held obj(C, v);
    EXPECT_EQ(prop(v, "alive"), "bool true");
    // Writing false clears the data pointer. Writing a true value sets it to the object itself,
    // not back to &block.
    EXPECT_EQ(setProp(v, "alive", vez_MakeBool(false)), "0");
    EXPECT_EQ(v.u.o->data, nullptr);
    EXPECT_EQ(prop(v, "alive"), "bool false");
    EXPECT_EQ(setProp(v, "alive", I(1)), "0");
    EXPECT_EQ(v.u.o->data, v.u.o);
}

// The interface's index callback answers first. It gets 0 for an index read and 1 for a property
// read, as lastCallbackArg shows.
TEST_F(MemberTest, InterfaceCallbacksComeBeforeTheMemberTable)
{
    EXPECT_EQ(index(probe, I(4)), "int 40");
    EXPECT_EQ(data->lastCallbackArg, 0);
    EXPECT_EQ(prop(probe, "dyn"), "string dynamic");
    EXPECT_EQ(data->lastCallbackArg, 1);
    // An index read also consults the member table.
    Held answer(C, str("answer"));
    // When the callback does not answer, an index read also searches the member table, so "answer"
    // gives 42. The real 1 matches nothing.
    EXPECT_EQ(index(probe, answer.v), "int 42");
    EXPECT_EQ(index(probe, vez_MakeReal(1)), "fail -1 | 200: Cannot find readable value by index: \"1\"");

    // Index writes reach the callback, which records the key and value. Members are not writable
    // by index, so "answer" fails.
    EXPECT_EQ(write(probe, I(3), I(33), 0), "0");
    EXPECT_EQ(data->lastIndexKey, 3);
    EXPECT_EQ(show(data->lastIndexValue), "int 33");
    EXPECT_EQ(write(probe, answer.v, I(1), 0), "-1 | 200: Cannot find writable value by index: \"answer\"");
    // A property write passes the callback (arg 1) and then sets the member table's i8 field.
    EXPECT_EQ(setProp(probe, "i8", I(6)), "0");
    EXPECT_EQ(data->lastCallbackArg, 1);
    EXPECT_EQ(data->i8, 6);
    EXPECT_EQ(setProp(probe, "nothing", I(6)), "-1 | 200: Writable property not found: \"nothing\"");
}

TEST_F(MemberTest, ConversionsAndOperatorsUseTheInterface)
{
    // Every conversion and operator below is answered by the probe's interface callbacks. This
    // holds with the probe on either side of the operator.
    EXPECT_FALSE(vez_ToBool(C, &probe));
    EXPECT_EQ(text(probe), "probe!");
    vez_Variable out;
    const vez_Variable one = I(1);
    ASSERT_EQ(vez_Arith(C, &out, &probe, &one, VEZ_ARITH_SUB), 1);
    EXPECT_EQ(show(out), "int 101");
    ASSERT_EQ(vez_Arith(C, &out, &one, &probe, VEZ_ARITH_MOD), 1);
    EXPECT_EQ(show(out), "int 104");
    EXPECT_EQ(vez_Compare(C, &probe, &one), -1);
    ASSERT_EQ(vez_Negate(C, &out, &probe), 1);
    EXPECT_EQ(show(out), "int -1");

    vez_PushClone(C, &probe);
    EXPECT_EQ(show(C->top[-1]), "int 77");
    vez_PushTypeName(C, &probe);
    EXPECT_EQ(show(C->top[-1]), "string probe");
    vez_PushDumpText(C, &probe, 3);
    EXPECT_EQ(show(C->top[-1]), "string 2");  // the dump callback gets depth - 1
    vez_Pop(C, 3);

    vez_Variable it;
    // A failed iterator request returns 0 and a level-300 message, for an object without an
    // iterator and for an int alike.
    EXPECT_EQ(vez_MakeIterator(C, &it, &probe), 0);
    EXPECT_EQ(takeMessages(), "300: Object 'probe' doesn't have an iterator");
    EXPECT_EQ(vez_MakeIterator(C, &it, &one), 0);
    EXPECT_EQ(takeMessages(), "300: Variable of type 'int' doesn't have an iterator");

    auto r = callWith(probe, {});
    EXPECT_EQ(show(r[0]), "string called");
    release(r);
}

// Metamethods, written as natives stored in the metaobject.
int mmToString(vez_Context *C)
{
    return vez_PushCString(C, "meta-string");
}
int mmToBoolNotBool(vez_Context *C)
{
    const vez_Variable v = vez_MakeInt(1);
    vez_PushVariable(C, &v);
    return 1;
}
int mmToBool(vez_Context *C)
{
    const vez_Variable v = vez_MakeBool(true);
    vez_PushVariable(C, &v);
    return 1;
}
// __add(a, b) with 'this': pushes "this=<this> a=<a> b=<b>".
int mmAdd(vez_Context *C)
{
    // After vez_UnlockThis, stack item 0 is taken as this. The slot at frameBase[1] is compared
    // with it to tell whether the object was the left operand.
    vez_UnlockThis(C);
    const vez_Variable self = vez_PeekStackItem(C, 0);
    const bool thisIsFirst = C->frameBase[1].type == VT_OBJECT && C->frameBase[1].u.o == self.u.o;
    return vez_PushCString(C, thisIsFirst ? "added, this first" : "added, this second");
}
int mmCompare(vez_Context *C)
{
    const vez_Variable v = vez_MakeInt(7);
    vez_PushVariable(C, &v);
    return 1;
}
int mmNegate(vez_Context *C)
{
    return vez_PushCString(C, "negated");
}
int mmTypeof(vez_Context *C)
{
    return vez_PushCString(C, "custom");
}
int mmClone(vez_Context *C)
{
    // Two values are pushed; the clone taken is "cloned", the topmost one.
    vez_PushCString(C, "ignored");
    return vez_PushCString(C, "cloned");
}
// __getindex(key): "meta:" and the key, unless the key is "skip".
int mmGetIndex(vez_Context *C)
{
    // The key is read as a string. For "skip" the function returns 0 results, which sends the
    // lookup on to the metaobject itself.
    const char *key = vez_ItemToString(C, 0, nullptr);
    if (std::strcmp(key, "skip") == 0)
        return 0;
    vez_PushCString(C, "meta:");
    // frameBase[0] is the key argument; concatenating the two pushed values gives, for example,
    // "meta:zzz".
    vez_PushVariable(C, &C->frameBase[0]);
    vez_StringConcat(C, 2);
    return 1;
}
// __setindex(key, value): consumes keys starting with "m".
int mmSetIndex(vez_Context *C)
{
    const char *key = vez_ItemToString(C, 0, nullptr);
    // True marks the write as handled, so "mine" returns status 1. False lets the write fall
    // through to the member table.
    const vez_Variable v = vez_MakeBool(key[0] == 'm');
    vez_PushVariable(C, &v);
    return 1;
}

// Each meta test attaches an empty dict as the probe's metaobject and switches metamethods on.
// define() stores natives in that dict under their metamethod names.
class MetaTest : public MemberTest {
protected:
    void SetUp() override
    {
        MemberTest::SetUp();
        vez_NewDict(C, &meta);
        vez_SetMetaobject(C, probe.u.o, meta.u.o);
        probe.u.o->metaEnabled = 1;
    }
    void TearDown() override
    {
        vez_ReleaseValue(C, &meta);
        MemberTest::TearDown();
    }
    void define(const char *name, vez_CFunc fn)
    {
        vez_Variable key = str(name);
        const vez_Variable f = vez_MakeCFunc(fn);
        vez_SetIndex(C, &meta, &key, &f, 0);
        vez_ReleaseValue(C, &key);
    }
    vez_Variable meta;
};

TEST_F(MetaTest, MetamethodsComeBeforeTheInterface)
{
    // With metamethods on, each one answers before the interface callback.
    define("__tostring", mmToString);
    define("__add", mmAdd);
    define("__compare", mmCompare);
    define("__negate", mmNegate);
    define("__typeof", mmTypeof);
    define("__clone", mmClone);
    EXPECT_EQ(text(probe), "meta-string");
    vez_Variable out;
    const vez_Variable one = I(1);
    vez_Arith(C, &out, &probe, &one, VEZ_ARITH_ADD);
    EXPECT_EQ(show(out), "string added, this first");
    vez_ReleaseValue(C, &out);
    vez_Arith(C, &out, &one, &probe, VEZ_ARITH_ADD);
    EXPECT_EQ(show(out), "string added, this second");
    vez_ReleaseValue(C, &out);
    // __compare returns 7, yet vez_Compare gives 1: only the sign of the metamethod's answer is
    // reported.
    EXPECT_EQ(vez_Compare(C, &probe, &one), 1);
    vez_Negate(C, &out, &probe);
    EXPECT_EQ(show(out), "string negated");
    vez_ReleaseValue(C, &out);
    vez_PushTypeName(C, &probe);
    EXPECT_EQ(show(C->top[-1]), "string custom");
    vez_PushClone(C, &probe);
    EXPECT_EQ(show(C->top[-1]), "string cloned");
    vez_Pop(C, 2);
    // Switched off, the interface answers again.
    probe.u.o->metaEnabled = 0;
    EXPECT_EQ(text(probe), "probe!");
    probe.u.o->metaEnabled = 1;
}

TEST_F(MetaTest, ToBoolTakesOnlyABoolFromItsMetamethod)
{
    define("__tobool", mmToBoolNotBool);
    // __tobool returns int 1, which is not accepted, so the interface's false stands.
    EXPECT_FALSE(vez_ToBool(C, &probe));  // not a bool: the convert callback decides
    define("__tobool", mmToBool);
    EXPECT_TRUE(vez_ToBool(C, &probe));
}

TEST_F(MetaTest, GetIndexMetamethodAnswersWhatTheObjectDoesNot)
{
    define("__getindex", mmGetIndex);
    // The member table answers "answer" before __getindex is asked. Only a missing name like "zzz"
    // reaches the metamethod.
    EXPECT_EQ(prop(probe, "answer"), "int 42");
    EXPECT_EQ(prop(probe, "zzz"), "string meta:zzz");
    // The metamethod gave nothing: the metaobject itself is read.
    EXPECT_EQ(prop(probe, "skip"), "fail -1 | 200: Readable property not found: \"skip\"");
    Held key(C, str("skip")), value(C, str("from meta"));
    vez_SetIndex(C, &meta, &key.v, &value.v, 0);
    EXPECT_EQ(prop(probe, "skip"), "string from meta");
}

TEST_F(MetaTest, MetaobjectChainIsReadWithoutMetamethods)
{
    // With metamethods off, __getindex is never called. The chain probe → meta → grand is still
    // searched as plain tables.
    probe.u.o->metaEnabled = 0;
    vez_Variable grand;
    vez_NewDict(C, &grand);
    Held grandHeld(C, grand);
    vez_SetMetaobject(C, meta.u.o, grand.u.o);
    Held key(C, str("inherited"));
    vez_SetIndex(C, &grand, &key.v, &key.v, 0);
    define("__getindex", mmGetIndex);  // ignored: metamethods are off
    EXPECT_EQ(prop(probe, "inherited"), "string inherited");
    EXPECT_EQ(prop(probe, "zzz"), "fail -1 | 200: Readable property not found: \"zzz\"");
}

TEST_F(MetaTest, SetIndexMetamethodConsumesOrFallsThrough)
{
    define("__setindex", mmSetIndex);
    EXPECT_EQ(setProp(probe, "mine", I(1)), "1");
    EXPECT_EQ(setProp(probe, "i8", I(5)), "0");
    EXPECT_EQ(data->i8, 5);
    // The guard against re-entering __setindex is back to 0 after the writes.
    EXPECT_EQ(probe.u.o->setIndexGuard, 0);
}

TEST_F(MetaTest, ReadsOfMissingMembersAreQuietInQuietMode)
{
    // Quiet mode keeps the failure code but suppresses the message.
    C->flags |= VEZ_CTX_QUIET;
    EXPECT_EQ(prop(probe, "zzz"), "fail -1");
    C->flags &= ~VEZ_CTX_QUIET;
}

} // namespace

namespace {

// a and b are each other's metaobject. The lookup follows the loop until the depth limit gives -7,
// without a message, and depth is then back at 0.
TEST_F(IndexTest, MetaobjectLoopsEndAtTheDepthLimit)
{
    vez_Variable a, b;
    vez_NewDict(C, &a);
    vez_NewDict(C, &b);
    vez_SetMetaobject(C, a.u.o, b.u.o);
    vez_SetMetaobject(C, b.u.o, a.u.o);
    EXPECT_EQ(prop(a, "missing"), "fail -7");
    EXPECT_EQ(C->depth, 0);
    // Break the loop so both can go.
    vez_SetMetaobject(C, b.u.o, nullptr);
    vez_ReleaseValue(C, &a);
    vez_ReleaseValue(C, &b);
}

} // namespace
