// The core functions: containers, iteration, conversions, types, output,
// random numbers, hashing and their argument errors.
#include "vezudozu/lib/core/vez_corelib_funcs.h"
#include "vezudozu/lib/core/vez_corelib_random.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "vezudozu/corelib_fixture.h"

namespace {

// Fixture that calls core functions by their global names through the fixture's call and reads
// their results back as strings.
class CoreFunctionTest : public CoreLibTest {
protected:
    // The global function of that name.
    vez_CFunc fn(const char *name)
    {
        // The key is released at once; the found function needs no release since a C function
        // value carries no object.
        vez_Variable key, out = vez_MakeNull();
        vez_MakeCString(C, &key, name);
        EXPECT_TRUE(vez_GetGlobal(C, &out, &key)) << name;
        vez_ReleaseValue(C, &key);
        EXPECT_EQ(out.type, VT_CFUNC) << name;
        // Gives nullptr when the global is missing or not a C function, after the EXPECTs above
        // have reported it.
        return out.type == VT_CFUNC ? out.u.cf : nullptr;
    }
    // name(the pushed args): the one result's string form, or "<none>".
    std::string run(const char *name, int argCount)
    {
        const int n = call(fn(name), argCount);
        if (n == 0)
            return "<none>";
        EXPECT_EQ(n, 1) << name;
        const std::string s = topString();
        vez_Pop(C, n);
        return s;
    }
    // Like run, but the result's type name and string form.
    std::string typed(const char *name, int argCount)
    {
        const int n = call(fn(name), argCount);
        if (n == 0)
            return "<none>";
        // The result is copied before vez_PushTypeName pushes the type name, which popString takes
        // off again, leaving the result on top; an int 3, for example, gives "int 3".
        const vez_Variable v = C->top[-1];
        vez_PushTypeName(C, &v);
        const std::string type = popString();
        const std::string s = type + " " + topString();
        vez_Pop(C, n);
        return s;
    }
    // Pushes alternating key and value items and builds a dict from those 2*n items; the stack
    // keeps its own reference, so the local one is released.
    void pushDict(std::initializer_list<std::pair<const char *, int64_t>> entries)
    {
        for (auto &e : entries) {
            pushStr(e.first);
            pushInt(e.second);
        }
        vez_Variable d;
        ASSERT_TRUE(vez_CreateDict(C, &d, static_cast<int32_t>(entries.size() * 2)));
        push(d);
        vez_ReleaseValue(C, &d);
    }
};

// Callback for filters and processors: returns true when its first argument is odd.
int isOdd(vez_Context *C)
{
    const vez_Variable v = vez_MakeBool(vez_GetInt(C, 0) % 2 != 0);
    vez_PushVariable(C, &v);
    return 1;
}

// Returns argument 0 times argument 1; with array_process the second argument is the index, so
// [5,6,7] becomes 5*0, 6*1, 7*2 = [0,6,14].
int timesIndex(vez_Context *C)
{
    const vez_Variable v = vez_MakeInt(vez_GetInt(C, 0) * vez_GetInt(C, 1));
    vez_PushVariable(C, &v);
    return 1;
}

// A callback that shrinks the array it is given as 'victim' at every call.
vez_Variable victim;
// Removes the last item of `victim` on every call, while one remains, and always returns true, so
// a walk that does not re-check the size would read past the end.
int shrinkingCallback(vez_Context *C)
{
    vez_ArrayData *d = vez_GetArrayData(victim.u.o);
    if (d->size > 0)
        vez_ArrayEraseRange(C, d, d->size - 1, d->size - 1);
    const vez_Variable v = vez_MakeBool(true);
    vez_PushVariable(C, &v);
    return 1;
}

// Each case pushes its arguments, expects no result and expects the exact warning; "nothing" marks
// an argument that was not passed at all.
TEST_F(CoreFunctionTest, ArgumentErrorsOfTheLoader)
{
    struct Case {
        const char *fn;
        std::vector<vez_Variable> args;
        const char *message;
    };
    const Case cases[] = {
        {"array_sized", {}, "200: array_sized(): argument 1 - expected int, got nothing"},
        {"chr", {vez_MakeNull()}, "200: chr(): argument 1 - expected int, got null"},
        {"typeptr_by_name", {}, "200: typeptr_by_name(): argument 1 - expected string, got nothing"},
        {"srand", {vez_MakePtr(nullptr)}, "200: srand(): argument 1 - expected int, got ptr"},
        {"hash_fnv", {vez_MakeNull()}, "200: hash_fnv(): argument 1 - expected string, got null"},
        {"dict_size", {}, "200: dict_size(): argument 1 - expected dict, got nothing"},
        {"map_process", {vez_MakeInt(1)}, "200: map_process(): argument 2 - expected callable, got nothing"},
        {"iter_advance", {vez_MakeNull()}, "200: iter_advance(): argument 1 - expected non-null, got null"},
        {"clone", {}, "200: clone(): argument 1 - expected any, got nothing"},
        {"get_props", {vez_MakeInt(1), vez_MakeInt(2)}, "200: get_props(): function expects exactly 1 arguments, 2 given"},
        {"array_process", {vez_MakeInt(1), vez_MakeCFunc(isOdd)},
         "200: array_process(): argument 1 - expected array, got int"},
    };
    for (const Case &c : cases) {
        for (const vez_Variable &v : c.args)
            push(v);
        EXPECT_EQ(run(c.fn, static_cast<int>(c.args.size())), "<none>") << c.fn;
        EXPECT_EQ(takeMessage(), c.message);
    }
    // None of these failures writes to standard output.
    EXPECT_EQ(out, "");
    // A wrong optional argument is reported, and the loader lets the
    // function go on with its default.
    pushInt(1);
    push(vez_MakeCFunc(isOdd));
    // The C function given in place of the int depth is reported, but the dump still runs with its
    // default depth.
    run("printvar_ext", 2);
    EXPECT_EQ(takeMessage(), "200: printvar_ext(): argument 2 - expected int, got C function");
    EXPECT_EQ(out, "int (1)\n");
}

TEST_F(CoreFunctionTest, ArraySizedMakesNulls)
{
    pushInt(3);
    ASSERT_EQ(call(fn("array_sized"), 1), 1);
    vez_ArrayData *d = vez_GetArrayData(C->top[-1].u.o);
    EXPECT_EQ(d->size, 3);
    // The array is created with its capacity equal to the requested size.
    EXPECT_EQ(d->capacity, 3);
    EXPECT_EQ(popString(), "[null,null,null]");
    pushInt(-2);
    EXPECT_EQ(run("array_sized", 1), "<none>");
    // A negative size is refused and gives no result.
    EXPECT_EQ(takeMessage(), "200: array_sized(): argument 1 (size) must be bigger than or equal to 0");
}

TEST_F(CoreFunctionTest, DictAndMapConstructors)
{
    pushInt(1);
    pushInt(2);
    pushStr("a");
    pushInt(3);
    pushStr("a");
    pushInt(4);
    ASSERT_EQ(call(fn("dict"), 6), 1);
    // dict turns the int key 1 into the string "1"; the repeated key "a" keeps its first position
    // and takes the last value, 4.
    EXPECT_EQ(vez_GetTable(C->top[-1].u.o)->entries[0].key.type, VT_STRING);  // dict(1, 2): the key "1"
    EXPECT_EQ(popString(), "{1=2,a=4}");
    pushInt(1);
    pushInt(2);
    // map keeps the key as an int, and its string form starts with "[map]".
    ASSERT_EQ(call(fn("map"), 2), 1);
    const vez_VarTable *t = vez_GetTable(C->top[-1].u.o);
    EXPECT_EQ(t->entries[0].key.type, VT_INT);
    EXPECT_EQ(popString(), "[map]{1=2}");
    EXPECT_EQ(run("dict", 0), "{}");
    // One argument is an odd count, which both constructors refuse.
    for (const char *name : {"dict", "map"}) {
        pushInt(1);
        EXPECT_EQ(run(name, 1), "<none>");
        EXPECT_EQ(takeMessage(), std::string("200: ") + name + "(): function expects 0 or an even number of arguments");
    }
}

TEST_F(CoreFunctionTest, ClassSetsTheMetaobject)
{
    pushDict({{"x", 1}});
    pushDict({{"y", 2}});
    const vez_Variable obj = C->top[-2];
    const vez_Variable meta = C->top[-1];
    // class gives back its first argument itself, now with the second set as its metaobject and
    // enabled.
    ASSERT_EQ(call(fn("class"), 2), 1);
    EXPECT_EQ(C->top[-1].u.o, obj.u.o);
    EXPECT_EQ(obj.u.o->metaobject, meta.u.o);
    EXPECT_TRUE(obj.u.o->metaEnabled);
    vez_Pop(C, 1);

    pushDict({});
    pushInt(1);
    EXPECT_EQ(run("class", 2), "<none>");
    EXPECT_EQ(takeMessage(), "200: class(): argument 2 - expected strict object, got int");
}

TEST_F(CoreFunctionTest, ArrayFilterByTruthOrCallable)
{
    pushIntArray({0, 1, 2, 3});
    // Without a callable, only truthy items are kept, so 0 is dropped.
    EXPECT_EQ(run("array_filter", 1), "[1,2,3]");
    pushIntArray({0, 1, 2, 3});
    push(vez_MakeCFunc(isOdd));
    EXPECT_EQ(run("array_filter", 2), "[1,3]");
    pushInt(5);
    EXPECT_EQ(run("array_filter", 1), "<none>");
    EXPECT_EQ(takeMessage(), "200: array_filter(): argument 1 - expected array, got int");
}

TEST_F(CoreFunctionTest, ArrayProcessWritesResultsBack)
{
    pushIntArray({5, 6, 7});
    const vez_Variable a = C->top[-1];
    push(vez_MakeCFunc(timesIndex));
    // array_process writes each callback result back into the same array and returns that array.
    ASSERT_EQ(call(fn("array_process"), 2), 1);
    EXPECT_EQ(C->top[-1].u.o, a.u.o);
    EXPECT_EQ(popString(), "[0,6,14]");
    pushIntArray({1});
    EXPECT_EQ(run("array_process", 1), "<none>");
    EXPECT_EQ(takeMessage(), "200: array_process(): argument 2 - expected callable, got nothing");
}

TEST_F(CoreFunctionTest, CallbacksThatShrinkTheArrayStopTheWalk)
{
    for (const char *name : {"array_filter", "array_process"}) {
        // The four one-item arrays become the items of `a`, and `victim` is pointed at `a` so the
        // callback shrinks it.
        for (int i = 0; i < 4; ++i)
            pushIntArray({i});
        vez_Variable a;
        ASSERT_TRUE(vez_CreateArray(C, &a, 4));
        victim = a;
        push(a);
        push(vez_MakeCFunc(shrinkingCallback));
        // Visiting item 0 shrinks the array to 3 and item 1 shrinks it to 2, so index 2 is already
        // past the end and the walk stops.
        const int n = call(fn(name), 2);
        EXPECT_EQ(n, 1) << name;
        vez_Pop(C, n);
        // Items 0 and 1 were visited; 2 and 3 were gone before their turn.
        EXPECT_EQ(vez_GetArrayData(a.u.o)->size, 2) << name;
        EXPECT_EQ(takeMessage(), "") << name;
        vez_ReleaseValue(C, &a);
    }
}

TEST_F(CoreFunctionTest, DictAndMapFilters)
{
    pushDict({{"a", 0}, {"b", 1}, {"c", 3}});
    // Without a callable, dict_filter keeps the truthy values, so a=0 is dropped.
    EXPECT_EQ(run("dict_filter", 1), "{b=1,c=3}");
    pushDict({{"a", 0}, {"b", 1}, {"c", 3}});
    push(vez_MakeCFunc(isOdd));
    EXPECT_EQ(run("dict_filter", 2), "{b=1,c=3}");
    pushIntArray({});
    EXPECT_EQ(run("dict_filter", 1), "<none>");
    EXPECT_EQ(takeMessage(), "200: dict_filter(): argument 1 - expected dict, got array");

    // map(1, 0, 2, 5) holds 1=0 and 2=5; map_filter drops 1=0.
    pushInt(1);
    pushInt(0);
    pushInt(2);
    pushInt(5);
    ASSERT_EQ(call(fn("map"), 4), 1);
    EXPECT_EQ(run("map_filter", 1), "[map]{2=5}");
    pushDict({});
    EXPECT_EQ(run("map_filter", 1), "<none>");
    // map_filter accepts only maps, not dicts.
    EXPECT_EQ(takeMessage(), "200: map_filter(): argument 1 - expected map, got dict");
}

TEST_F(CoreFunctionTest, MapProcessWritesEveryEntry)
{
    pushDict({{"a", 2}, {"b", 3}});
    const vez_Variable d = C->top[-1];
    push(vez_MakeCFunc(isOdd));
    ASSERT_EQ(call(fn("map_process"), 2), 1);
    EXPECT_EQ(C->top[-1].u.o, d.u.o);
    // Each dict value is replaced by isOdd of itself: 2 gives false and 3 gives true.
    EXPECT_EQ(popString(), "{a=false,b=true}");
    pushIntArray({1, 2});
    push(vez_MakeCFunc(timesIndex));
    // map_process also takes arrays, passing value and index: [1,2] gives 1*0 and 2*1, so [0,2].
    EXPECT_EQ(run("map_process", 2), "[0,2]");
}

TEST_F(CoreFunctionTest, SizesAndTheirArgumentChecks)
{
    pushDict({{"a", 1}, {"b", 2}});
    EXPECT_EQ(run("dict_size", 1), "2");
    vez_Variable m;
    vez_CreateMap(C, &m);
    push(m);
    vez_ReleaseValue(C, &m);
    EXPECT_EQ(run("map_size", 1), "0");
    pushDict({});
    pushInt(1);
    EXPECT_EQ(run("dict_size", 2), "<none>");
    EXPECT_EQ(takeMessage(), "200: dict_size(): function expects exactly 1 arguments, 2 given");
    pushDict({});
    EXPECT_EQ(run("map_size", 1), "<none>");
    EXPECT_EQ(takeMessage(), "200: map_size(): argument 1 - expected map, got dict");
}

TEST_F(CoreFunctionTest, IssetIsQuiet)
{
    pushDict({{"a", 1}});
    pushStr("a");
    // isset checks whether a key is present: "a" is, "b" is not; for arrays it is index 0 in range
    // and 3 out of range for one item.
    EXPECT_EQ(run("isset", 2), "true");
    pushDict({{"a", 1}});
    pushStr("b");
    EXPECT_EQ(run("isset", 2), "false");
    pushIntArray({1});
    pushInt(3);
    EXPECT_EQ(run("isset", 2), "false");
    pushIntArray({1});
    pushInt(0);
    EXPECT_EQ(run("isset", 2), "true");
    EXPECT_EQ(takeMessage(), "");
    // No warning escaped, and after isset returns the context's quiet flag is clear and its quiet
    // level is 301.
    EXPECT_EQ(C->flags & VEZ_CTX_QUIET, 0u);
    EXPECT_EQ(C->quietLevel, 301);
    pushInt(1);
    EXPECT_EQ(run("isset", 1), "<none>");
    EXPECT_EQ(takeMessage(), "200: isset(): argument 2 - expected any, got nothing");
}

TEST_F(CoreFunctionTest, UnsetRemovesEntries)
{
    pushDict({{"a", 1}, {"b", 2}, {"c", 3}});
    const vez_Variable d = C->top[-1];
    // The dict is pushed twice, so one copy is the argument and the other stays on the stack to be
    // checked after unset, which returns nothing.
    push(d);
    pushStr("a");
    EXPECT_EQ(run("unset", 2), "<none>");
    // Removing "a" from a, b, c leaves c before b, so the last entry takes the freed slot.
    EXPECT_EQ(popString(), "{c=3,b=2}");
    EXPECT_EQ(takeMessage(), "");

    pushInt(1);
    pushInt(2);
    ASSERT_EQ(call(fn("map"), 2), 1);
    const vez_Variable m = C->top[-1];
    push(m);
    pushStr("1");
    // The map is left on the stack by map() and taken off by the popString below.
    run("unset", 2);  // a string key is another entry than the int 1
    push(m);
    pushInt(1);
    run("unset", 2);
    EXPECT_EQ(popString(), "[map]{}");

    pushIntArray({1});
    pushInt(0);
    EXPECT_EQ(run("unset", 2), "<none>");
    EXPECT_EQ(takeMessage(), "200: unset(): argument 1 - expected dict / map, got array");
    // With no arguments, the missing first argument is reported as "nothing".
    EXPECT_EQ(run("unset", 0), "<none>");
    EXPECT_EQ(takeMessage(), "200: unset(): argument 1 - expected dict / map, got nothing");
}

TEST_F(CoreFunctionTest, CloneIsShallow)
{
    pushIntArray({1, 2});
    const vez_Variable a = C->top[-1];
    push(a);
    // clone gives a new object with the same items; a value that is not an object comes back as it
    // is.
    ASSERT_EQ(call(fn("clone"), 1), 1);
    EXPECT_NE(C->top[-1].u.o, a.u.o);
    EXPECT_EQ(popString(), "[1,2]");
    pushInt(4);
    EXPECT_EQ(run("clone", 1), "4");
}

TEST_F(CoreFunctionTest, KeysValuesAndProps)
{
    pushDict({{"a", 1}, {"b", 2}});
    EXPECT_EQ(run("get_keys", 1), "[a,b]");
    pushDict({{"a", 1}, {"b", 2}});
    EXPECT_EQ(run("get_values", 1), "[1,2]");
    pushIntArray({7, 8});
    // For an array, get_keys gives the indices.
    EXPECT_EQ(run("get_keys", 1), "[0,1]");
    pushInt(3);
    EXPECT_EQ(run("get_keys", 1), "<none>");
    // An int has no iterator, so two messages are joined with " | ": a level 300 error, then the
    // level 200 argument warning.
    EXPECT_EQ(takeMessage(),
              "300: get_keys(): Variable of type 'int' doesn't have an iterator | "
              "200: get_keys(): argument 1 - expected iterable, got int");
    pushIntArray({});
    // get_props lists the property names of the value's type: four for an array, one for a string.
    EXPECT_EQ(run("get_props", 1), "[size,capacity,first,last]");
    pushStr("s");
    EXPECT_EQ(run("get_props", 1), "[length]");
}

TEST_F(CoreFunctionTest, FunctionsThatSkipTheirFirstArgumentCopeWithNone)
{
    EXPECT_EQ(run("get_keys", 0), "<none>");
    // With no argument, the iterator lookup sees null while the argument check reports "nothing".
    EXPECT_EQ(takeMessage(),
              "300: get_keys(): Variable of type 'null' doesn't have an iterator | "
              "200: get_keys(): argument 1 - expected iterable, got nothing");
    // With no argument, get_props gives an empty array and typeptr gives a null pointer, printed
    // as "(nil)".
    EXPECT_EQ(run("get_props", 0), "[]");
    EXPECT_EQ(run("typeptr", 0), "ptr((nil))");
    run("printvar_ext", 0);
    EXPECT_EQ(out, "null\n");
}

TEST_F(CoreFunctionTest, ConcatAndMerge)
{
    pushIntArray({1});
    pushIntArray({2, 3});
    EXPECT_EQ(run("get_concat", 2), "[1,2,3]");
    pushIntArray({1});
    EXPECT_EQ(run("get_concat", 1), "<none>");
    // get_concat needs at least two arrays.
    EXPECT_EQ(takeMessage(), "200: get_concat(): function expects at least 2 arguments, got 1");

    pushDict({{"a", 1}});
    pushDict({{"a", 2}, {"b", 3}});
    // In get_merged a later dict overrides the same key, so a=2.
    EXPECT_EQ(run("get_merged", 2), "{a=2,b=3}");
    pushIntArray({5});
    pushDict({{"a", 2}});
    // get_merged_map merges an array and a dict into a map, with the array index 0 as a key.
    EXPECT_EQ(run("get_merged_map", 2), "[map]{0=5,a=2}");
    pushDict({});
    pushInt(1);
    EXPECT_EQ(run("get_merged", 2), "<none>");
    EXPECT_EQ(takeMessage(),
              "300: get_merged(): Variable of type 'int' doesn't have an iterator | "
              "200: get_merged(): argument 2 - expected iterable, got int");
}

TEST_F(CoreFunctionTest, IteratorsByHand)
{
    pushIntArray({4, 5});
    // The iterator stays on the stack for the rest of the test and is pushed again for each call.
    ASSERT_EQ(call(fn("get_iterator"), 1), 1);
    const vez_Variable it = C->top[-1];
    auto advance = [&] {
        push(it);
        return run("iter_advance", 1);
    };
    EXPECT_EQ(advance(), "true");
    push(it);
    pushBool(true);
    // With `true`, iter_getdata gives two results, key and then value, so the value 4 is popped
    // first and the key 0 second.
    ASSERT_EQ(call(fn("iter_getdata"), 2), 2);
    EXPECT_EQ(popString(), "4");
    EXPECT_EQ(popString(), "0");
    EXPECT_EQ(advance(), "true");
    push(it);
    // With one argument, only the value is returned.
    EXPECT_EQ(run("iter_getdata", 1), "5");
    push(it);
    pushBool(false);
    pushBool(false);
    // With both flags false nothing is asked for, which is an error.
    EXPECT_EQ(run("iter_getdata", 3), "<none>");
    EXPECT_EQ(takeMessage(), "200: iter_getdata(): no data requested from iterator");
    // After both items, advancing gives false; the pop below removes the iterator.
    EXPECT_EQ(advance(), "false");
    vez_Pop(C, 1);
    pushNull();
    EXPECT_EQ(run("get_iterator", 1), "<none>");
    EXPECT_EQ(takeMessage(), "200: get_iterator(): argument 1 - expected non-null, got null");
}

TEST_F(CoreFunctionTest, Conversions)
{
    struct Case {
        const char *fn;
        vez_Variable arg;
        const char *want;  // type name and string form
    };
    // toint and parseint truncate, so 3.9 gives 3; parseint gives null for null and for a pointer.
    const Case cases[] = {
        {"tobool", vez_MakeInt(0), "bool false"},
        {"tobool", vez_MakeReal(0.5), "bool true"},
        {"toint", vez_MakeReal(3.9), "int 3"},
        {"toint", vez_MakeBool(true), "int 1"},
        {"toreal", vez_MakeInt(2), "real 2"},
        {"parseint", vez_MakeReal(3.9), "int 3"},
        {"parsereal", vez_MakeInt(2), "real 2"},
        {"parseint", vez_MakeNull(), "null null"},
        {"parseint", vez_MakePtr(nullptr), "null null"},
    };
    for (const Case &c : cases) {
        push(c.arg);
        EXPECT_EQ(typed(c.fn, 1), c.want) << c.fn;
    }
    struct TextCase {
        const char *fn;
        const char *text;
        const char *want;
    };
    // parseint reads a leading number and stops at the first character that does not fit: "12abc"
    // gives 12, "2.75" gives 2, "0x1F" gives 31, and "abc" gives null.
    const TextCase texts[] = {
        {"parseint", "0x1F", "int 31"}, {"parseint", "abc", "null null"}, {"parsereal", "2", "real 2"},
        {"parseint", "12abc", "int 12"}, {"parseint", "2.75", "int 2"}, {"parsereal", "1.5x", "real 1.5"},
        {"toint", "0x10", "int 16"},     {"toreal", "1.25", "real 1.25"},
    };
    for (const TextCase &c : texts) {
        pushStr(c.text);
        EXPECT_EQ(typed(c.fn, 1), c.want) << c.fn << " " << c.text;
    }
    // With no argument tostring gives the string "null"; given two arguments, it converts only the
    // first.
    EXPECT_EQ(typed("tostring", 0), "string null");
    pushInt(5);
    pushInt(6);
    EXPECT_EQ(typed("tostring", 2), "string 5");
    pushIntArray({1});
    EXPECT_EQ(typed("tostring", 1), "string [1]");
    // tobool with no argument gives false, and none of these conversions posts a message.
    EXPECT_EQ(typed("tobool", 0), "bool false");
    EXPECT_EQ(takeMessage(), "");
}

TEST_F(CoreFunctionTest, ToPtrAndChr)
{
    const struct {
        vez_Variable arg;
        uintptr_t want;
    } cases[] = {
        {vez_MakeNull(), 0}, {vez_MakeBool(true), 1}, {vez_MakeInt(1234), 1234}, {vez_MakeReal(7.9), 7},
        {vez_MakeCFunc(isOdd), 0},
    };
    for (const auto &c : cases) {
        push(c.arg);
        ASSERT_EQ(call(fn("toptr"), 1), 1);
        EXPECT_EQ(C->top[-1].type, VT_PTR);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(C->top[-1].u.p), c.want);
        vez_Pop(C, 1);
    }
    pushStr("bytes");
    const char *bytes = vez_StringBytes(C->top[-1].u.s);
    // The string is pushed twice so that one copy keeps it alive while toptr uses the other; toptr
    // gives the address of its bytes, and both are popped after.
    push(C->top[-1]);
    ASSERT_EQ(call(fn("toptr"), 1), 1);
    EXPECT_EQ(C->top[-1].u.p, bytes);
    vez_Pop(C, 2);

    pushInt(65);
    EXPECT_EQ(run("chr", 1), "A");
    // chr keeps the low byte: 256 + 66 = 322 gives 66, which is "B".
    pushInt(256 + 66);
    EXPECT_EQ(run("chr", 1), "B");
}

TEST_F(CoreFunctionTest, TypeFunctions)
{
    pushInt(1);
    EXPECT_EQ(run("typeof", 1), "int");
    pushIntArray({});
    EXPECT_EQ(run("typeof", 1), "array");
    pushReal(1);
    // typeid gives the type number; a real is 3, the same as VT_REAL.
    EXPECT_EQ(run("typeid", 1), "3");
    pushInt(1);
    pushInt(2);
    EXPECT_EQ(run("typeof", 2), "<none>");
    EXPECT_EQ(takeMessage(), "200: typeof(): function expects exactly 1 arguments, 2 given");
    EXPECT_EQ(run("typeid", 0), "<none>");
    EXPECT_EQ(takeMessage(), "200: typeid(): function expects exactly 1 arguments, 0 given");

    pushIntArray({});
    ASSERT_EQ(call(fn("typeptr"), 1), 1);
    EXPECT_EQ(C->top[-1].u.p, &vez_ArrayInterface);
    vez_Pop(C, 1);
    pushInt(1);
    ASSERT_EQ(call(fn("typeptr"), 1), 1);
    // A value that is not an object has no interface, so typeptr gives a null pointer.
    EXPECT_EQ(C->top[-1].u.p, nullptr);
    vez_Pop(C, 1);
    // An unknown name still gives a pointer-typed result, holding nullptr.
    for (auto [name, iface] : {std::pair<const char *, const vez_ObjInterface *>{"dict_iterator", &vez_DictIteratorInterface},
                               {"closure", &vez_ClosureInterface},
                               {"nothing", nullptr}}) {
        pushStr(name);
        ASSERT_EQ(call(fn("typeptr_by_name"), 1), 1);
        EXPECT_EQ(C->top[-1].type, VT_PTR);
        EXPECT_EQ(C->top[-1].u.p, iface) << name;
        vez_Pop(C, 1);
    }
}

TEST_F(CoreFunctionTest, TypeTests)
{
    struct Case {
        const char *fn;
        vez_Variable arg;
        bool want;
    };
    // is_numeric counts bool, real and pointer values, but not null or functions.
    const Case cases[] = {
        {"is_numeric", vez_MakeBool(true), true},  {"is_numeric", vez_MakeReal(1), true},
        {"is_numeric", vez_MakePtr(nullptr), true}, {"is_numeric", vez_MakeNull(), false},
        {"is_numeric", vez_MakeCFunc(isOdd), false}, {"is_callable", vez_MakeCFunc(isOdd), true},
        {"is_callable", vez_MakeInt(1), false},
    };
    for (const Case &c : cases) {
        push(c.arg);
        EXPECT_EQ(run(c.fn, 1), c.want ? "true" : "false") << c.fn;
    }
    // A string counts as numeric when it starts with a number: "12x" does, "x12" and the empty
    // string do not.
    for (auto [text, want] : {std::pair<const char *, const char *>{"12x", "true"}, {"x12", "false"}, {"", "false"}}) {
        pushStr(text);
        EXPECT_EQ(run("is_numeric", 1), want) << text;
    }
    pushIntArray({});
    EXPECT_EQ(run("is_numeric", 1), "false");
    pushIntArray({});
    EXPECT_EQ(run("is_callable", 1), "false");
    push(C->shared->arrayInterface);  // a dict: its "__call" does not count
    EXPECT_EQ(run("is_callable", 1), "false");
    EXPECT_EQ(run("is_numeric", 0), "<none>");
    EXPECT_EQ(takeMessage(), "200: is_numeric(): function expects exactly 1 arguments, 0 given");

    pushIntArray({});
    EXPECT_EQ(run("is_array", 1), "true");
    pushDict({});
    EXPECT_EQ(run("is_array", 1), "false");
    pushDict({});
    EXPECT_EQ(run("is_dict", 1), "true");
    pushDict({});
    EXPECT_EQ(run("is_map", 1), "false");
    // is_map with no argument just gives false, while is_numeric above refuses it.
    EXPECT_EQ(run("is_map", 0), "false");
}

TEST_F(CoreFunctionTest, PrintFamilies)
{
    pushStr("a");
    pushInt(1);
    pushIntArray({2});
    // print writes its arguments with no separators and returns nothing.
    EXPECT_EQ(run("print", 3), "<none>");
    EXPECT_EQ(out, "a1[2]");
    out.clear();
    pushStr("x");
    pushStr("y");
    run("println", 2);
    EXPECT_EQ(out, "xy\n");
    out.clear();
    pushStr("x");
    pushStr("y");
    run("printlns", 2);
    // printlns ends every argument with a newline, while println ends the whole output with one.
    EXPECT_EQ(out, "x\ny\n");
    out.clear();
    run("println", 0);
    EXPECT_EQ(out, "\n");
    out.clear();

    pushReal(0.5);
    run("errprint", 1);
    pushNull();
    run("errprintln", 1);
    pushBool(true);
    pushBool(false);
    run("errprintlns", 2);
    // The err variants write to the error stream only.
    EXPECT_EQ(err, "0.5null\ntrue\nfalse\n");
    EXPECT_EQ(out, "");
}

TEST_F(CoreFunctionTest, PrintvarDumps)
{
    pushInt(3);
    pushIntArray({1});
    run("printvar", 2);
    // Each argument is dumped with its type and size, and nested items are indented by two spaces.
    EXPECT_EQ(out, "int (3)\narray (1)\n[\n  int (1)\n]\n");
    out.clear();
    pushIntArray({1});
    pushInt(1);
    run("printvar_ext", 2);
    // A depth of 1 shows the array itself but puts "..." in place of its items.
    EXPECT_EQ(out, "array (1)\n[\n  ...\n]\n");
    out.clear();
    pushInt(1);
    pushInt(1);
    pushInt(1);
    run("printvar_ext", 3);
    // printvar_ext takes exactly two arguments, and when refused it prints nothing.
    EXPECT_EQ(takeMessage(), "200: printvar_ext(): function expects exactly 2 arguments, 3 given");
    EXPECT_EQ(out, "");
}

// However deep the script asks for, a dump stops at a bounded depth (a
// value nested deeper than the machine stack follows) and a bounded number
// of items (a value holding the same value twice per level has 2^levels).
TEST_F(CoreFunctionTest, PrintvarOfHugeValuesIsCut)
{
    const struct {
        const char *build;
        size_t lines;
    } cases[] = {
        {"x = null; for (i = 0; i < 20000; i++) x = [x];", 400},
        {"x = [1]; for (i = 0; i < 20; i++) x = [x, x];", 40000},
    };
    for (const auto &c : cases) {
        // Setting `x` to null at the end of the script releases the large structure.
        runPrinted(std::string(c.build) + " printvar_ext(x, 1000000); x = null;");
        EXPECT_LT(static_cast<size_t>(std::count(out.begin(), out.end(), '\n')), c.lines) << c.build;
        EXPECT_NE(out.find("..."), std::string::npos) << c.build;
    }
}

TEST_F(CoreFunctionTest, RandomSequenceAfterSrand)
{
    pushInt(1);
    run("srand", 1);
    // state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF
    uint32_t state = 1;
    for (int i = 0; i < 5; ++i) {
        state = state * 214013u + 2531011u;
        EXPECT_EQ(run("rand", 0), std::to_string((state >> 16) & 0x7FFF));
    }
    pushInt(1);
    run("srand", 1);
    EXPECT_EQ(run("rand", 0), "41");  // the well-known first draw after seed 1
    pushInt(1);
    run("srand", 1);
    ASSERT_EQ(call(fn("randf"), 0), 1);
    // randf divides a draw by 32767, so 41 gives 41/32767.
    EXPECT_DOUBLE_EQ(C->top[-1].u.r, 41 / 32767.0);
    vez_Pop(C, 1);
    pushInt(-1);  // the seed is an unsigned 32-bit value
    run("srand", 1);
    // The seed -1 becomes 0xFFFFFFFF, and the product wraps in 32-bit unsigned arithmetic.
    state = 0xFFFFFFFFu * 214013u + 2531011u;
    EXPECT_EQ(run("rand", 0), std::to_string((state >> 16) & 0x7FFF));
}

TEST_F(CoreFunctionTest, RandfCanReachOne)
{
    // Find a seed whose first draw is 32767 and check that randf gives 1.0.
    uint32_t seed = 0;
    // Searches seeds in order with the same generator the rand functions use, stopping at the
    // first whose first draw is the maximum.
    for (;; ++seed) {
        vez_SRand(seed);
        if (vez_Rand() == VEZ_RAND_MAX)
            break;
    }
    // Seeding again makes randf's own draw that maximum, and 32767/32767 is exactly 1.0.
    vez_SRand(seed);
    ASSERT_EQ(call(fn("randf"), 0), 1);
    EXPECT_EQ(C->top[-1].u.r, 1.0);
    vez_Pop(C, 1);
}

TEST_F(CoreFunctionTest, HashFnv)
{
    pushStr("");
    // Without the flag the hash is given in decimal; with `true` it is lowercase hexadecimal, so
    // "a" gives the same number both ways.
    EXPECT_EQ(run("hash_fnv", 1), "2166136261");
    pushStr("a");
    pushBool(true);
    EXPECT_EQ(run("hash_fnv", 2), "e40c292c");
    pushStr("a");
    EXPECT_EQ(run("hash_fnv", 1), std::to_string(0xe40c292cu));
    EXPECT_EQ(run("hash_fnv", 0), "<none>");
    EXPECT_EQ(takeMessage(), "200: hash_fnv(): argument 1 - expected string, got nothing");
}

TEST_F(CoreFunctionTest, FtimeIsWallSecondsSinceStart)
{
    // Only the type and a non-negative value are checked, since the time itself varies.
    ASSERT_EQ(call(fn("ftime"), 0), 1);
    EXPECT_EQ(C->top[-1].type, VT_REAL);
    EXPECT_GE(C->top[-1].u.r, 0.0);
    vez_Pop(C, 1);
}

TEST_F(CoreFunctionTest, VariadicFunctionsNeedACallingFunction)
{
    for (const char *name : {"va_get_args", "va_arg_count"}) {
        // Called straight from the test and not from a script function, these have no caller's
        // arguments to read.
        EXPECT_EQ(run(name, 0), "<none>");
        EXPECT_EQ(takeMessage(), std::string("200: ") + name + "(): not called from function");
    }
    pushInt(0);
    EXPECT_EQ(run("va_get_arg", 1), "<none>");
    EXPECT_EQ(takeMessage(), "200: va_get_arg(): not called from function");
}

// A native that reports what the variadic functions see of its arguments.
std::string seen;
// Native called with three arguments; from inside it the variadic functions are called through
// vez_XFCall and see this native's arguments.
int inspectArgs(vez_Context *C)
{
    const vez_Variable count = vez_MakeCFunc(vez_core_va_arg_count);
    vez_PushVariable(C, &count);
    vez_XFCall(C, 0, 0);
    seen = std::to_string(vez_GetInt(C, -1));
    vez_Pop(C, 1);
    const vez_Variable args = vez_MakeCFunc(vez_core_va_get_args);
    vez_PushVariable(C, &args);
    vez_XFCall(C, 0, 0);
    vez_ToStringInPlace(C, -1);
    seen += " " + std::string(vez_GetStringPtr(C, -1));
    vez_Pop(C, 1);
    const vez_Variable one = vez_MakeCFunc(vez_core_va_get_arg);
    for (int i : {1, 3}) {
        vez_PushVariable(C, &one);
        const vez_Variable index = vez_MakeInt(i);
        vez_PushVariable(C, &index);
        // `n` is the number of results, 0 when the call fails, so the pop below removes only what
        // was pushed.
        const int n = vez_XFCall(C, 1, 0);
        if (n > 0) {
            vez_ToStringInPlace(C, -1);
            seen += " " + std::string(vez_GetStringPtr(C, -1));
        }
        vez_Pop(C, n);
    }
    // Returns no results; what it saw is left in `seen`.
    return 0;
}

TEST_F(CoreFunctionTest, VariadicFunctionsSeeTheCallersArguments)
{
    pushInt(10);
    pushStr("b");
    pushInt(30);
    call(inspectArgs, 3);
    // Count 3, then all three arguments, then index 1 gives "b" (indices start at 0), while index
    // 3 is out of range and only warns.
    EXPECT_EQ(seen, "3 [10,b,30] b");
    EXPECT_EQ(takeMessage(), "200: va_get_arg(): argument ID out of bounds");
}

} // namespace

namespace {

// Standard input replaced by a file holding `text` for the rest of the
// test program (each test case runs in a process of its own).
void feedStdin(const std::string &text)
{
    // mkstemp replaces the XXXXXX in `path`; the file is unlinked once reopened as stdin, and its
    // data stays readable through the open stream.
    char path[] = "/tmp/vez_stdin_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    ASSERT_NE(std::freopen(path, "r", stdin), nullptr);
    unlink(path);
}

TEST_F(CoreFunctionTest, ReadStdinLineByLineOrWhole)
{
    std::string longLine(3000, 'x');
    feedStdin("first\n" + longLine + "\nlast");
    EXPECT_EQ(run("read_stdin", 0), "first");
    EXPECT_EQ(run("read_stdin", 0), longLine);  // gathered across pieces
    pushBool(true);
    // With `true`, read_stdin returns all that remains, here "last", which has no newline.
    EXPECT_EQ(run("read_stdin", 1), "last");
    EXPECT_EQ(run("read_stdin", 0), "");  // at the end: an empty string
    EXPECT_EQ(takeMessage(), "");
}

} // namespace
