// The value-table form (mode 2): exact records, shared values, closures,
// and data from an untrusted peer.
#include "vezudozu/serialize_fixture.h"

namespace {

// Same fixture as the serialization tests, under its own name for the mode-2 cases.
class ValueTableTest : public SerializeTest {};

const std::string NUL(1, '\0');

// Builds a raw value-table record: the one-byte operation followed by each number as four
// little-endian bytes, so record('R', {0}) is five bytes.
std::string record(char op, std::initializer_list<uint32_t> numbers)
{
    std::string s(1, op);
    for (uint32_t n : numbers)
        s += u32le(n);
    return s;
}

// 'O' record: creator call with argument entries and metaobject entry.
std::string objectRecord(const std::string &name, std::initializer_list<uint32_t> args, int32_t meta = -1,
                         bool enabled = false)
{
    // The layout is 'O', the argument count, then the name length and enabled flag as single
    // bytes, then the metaobject entry. The default -1 becomes 0xffffffff, which means no
    // metaobject. The name length must fit in one byte.
    std::string s = "O" + u32le(uint32_t(args.size())) + char(name.size()) + char(enabled ? 1 : 0) +
                    u32le(uint32_t(meta));
    // Each argument is an entry number, not a value; the creator receives the values of those
    // earlier entries.
    for (uint32_t a : args)
        s += u32le(a);
    // The name comes last and must end in NUL; the reader checks both its length and the
    // terminator.
    return s + name + NUL;
}

TEST_F(ValueTableTest, ValueTableBytesOfAnInteger)
{
    const auto bytes = ser(vez_MakeInt(5), 2);
    ASSERT_TRUE(bytes);
    // A ten-byte integer record plus a five-byte result record gives the 15 bytes checked below.
    EXPECT_EQ(*bytes, plainInt(5) + record('R', {0}));
    EXPECT_EQ(bytes->size(), 15u);
}

TEST_F(ValueTableTest, ValueTableWritesASharedStringOnce)
{
    vez_Variable v = eval("[\"s\", \"s\"]");
    const auto bytes = ser(v, 2);
    ASSERT_TRUE(bytes);
    // Entries: 0 the array interface's name, 1 the interface, 2 size 2,
    // 3 the array, 4 key 0, 5 "s", 6 key 1.
    EXPECT_EQ(*bytes, plainString("array") + record('S', {0}) + plainInt(2) + objectRecord("array_sized", {2}, 1) +
                          plainInt(0) + plainString("s") + record('[', {3, 4, 5}) + plainInt(1) +
                          record('[', {3, 6, 5}) + record('R', {3}));
    vez_ReleaseValue(C, &v);
}

TEST_F(ValueTableTest, ValueTableKeepsSharedObjectsShared)
{
    // inner appears three times, twice directly and once inside a dict. The reader must rebuild
    // one array and point all three places at it.
    vez_Variable v = eval("function() { inner = [1]; return [inner, inner, {x = inner}]; }()");
    const auto bytes = ser(v, 2);
    ASSERT_TRUE(bytes);
    vez_Variable back = unser(*bytes, 2);
    ASSERT_TRUE(vez_IsArrayVar(back));
    const vez_ArrayData *a = vez_GetArrayData(back.u.o);
    ASSERT_EQ(a->size, 3);
    EXPECT_EQ(a->items[0].u.o, a->items[1].u.o);
    // Entry 0 of the dict's table holds x, whose value must be that same array.
    const vez_VarTableEntry *x = &vez_GetTable(a->items[2].u.o)->entries[0];
    EXPECT_EQ(x->value.u.o, a->items[0].u.o);
    // The copy keeps the array methods.
    EXPECT_EQ(back.u.o->metaobject, v.u.o->metaobject);
    vez_ReleaseValue(C, &back);
    vez_ReleaseValue(C, &v);
}

TEST_F(ValueTableTest, ValueTableRefusesUnserializableValues)
{
    struct {
        vez_Variable v;
        const char *message;
    } cases[] = {
        {vez_MakeCFunc(makePoint),
         "200: Cannot serialize C functions | 300: vez_Serialize: unknown argument array error"},
        {vez_MakePtr(this), "200: Cannot serialize pointers | 300: vez_Serialize: unknown argument array error"},
    };
    // In this form a refused value logs two reports, the cause and the writer's generic argument
    // error, joined by ' | '.
    for (auto &c : cases) {
        EXPECT_FALSE(ser(c.v, 2));
        EXPECT_EQ(takeMessage(), c.message);
    }
    // The iterator has no serialization callback, so it is refused by type name with a single
    // report.
    vez_Variable it = eval("get_iterator([1])");
    EXPECT_FALSE(ser(it, 2));
    EXPECT_EQ(takeMessage(), "200: Cannot serialize object of type 'array_iterator'");
    vez_ReleaseValue(C, &it);
}

TEST_F(ValueTableTest, ValueTableCarriesMetaobjectsAndTheirFlag)
{
    vez_Variable v = eval("{a = 2}");
    vez_Variable m = eval("{tag = 1}");
    vez_SetMetaobject(C, v.u.o, m.u.o);
    vez_ReleaseValue(C, &m);
    // The flag is set directly on the object, and the round trip must carry it beside the
    // metaobject.
    v.u.o->metaEnabled = 1;
    // Clears whatever the setup logged, so only reports from the serialization remain.
    messages.clear();
    const auto bytes = ser(v, 2);
    ASSERT_TRUE(bytes);
    vez_Variable back = unser(*bytes, 2);
    ASSERT_TRUE(vez_IsDictVar(back));
    EXPECT_EQ(back.u.o->metaEnabled, 1);
    ASSERT_NE(back.u.o->metaobject, nullptr);
    EXPECT_EQ(describe(vez_MakeObjectVar(back.u.o->metaobject)), "{'tag'=1}");
    vez_ReleaseValue(C, &back);
    vez_ReleaseValue(C, &v);
}

// ---- closures -------------------------------------------------------------------

TEST_F(ValueTableTest, ClosuresComeBackWithTheirSharedCells)
{
    // inc and get capture the same n, so a change made through inc must be visible through get
    // after the round trip.
    vez_Variable v = eval(
        "function() { n = 5; inc = function() use(n) { n += 1; return n; }; "
        "get = function() use(n) { return n; }; return [inc, get]; }()");
    const auto bytes = ser(v, 2);
    ASSERT_TRUE(bytes) << takeMessage();
    vez_Variable back = unser(*bytes, 2);
    ASSERT_TRUE(vez_IsArrayVar(back)) << takeMessage();
    const vez_ArrayData *a = vez_GetArrayData(back.u.o);
    ASSERT_EQ(a->size, 2);
    ASSERT_TRUE(vez_IsClosureVar(a->items[0]));
    push(a->items[0]);
    // inc raises the cell from 5 to 6 and returns 6. get then returns 6 too, which holds only if
    // both closures got the same cell back.
    ASSERT_EQ(vez_XFCall(C, 0, 0), 1);
    EXPECT_EQ(describe(C->top[-1]), "6");
    vez_Pop(C, 1);
    push(a->items[1]);
    ASSERT_EQ(vez_XFCall(C, 0, 0), 1);
    EXPECT_EQ(describe(C->top[-1]), "6");  // the cell is shared
    vez_Pop(C, 1);
    vez_ReleaseValue(C, &back);
    vez_ReleaseValue(C, &v);
}

TEST_F(ValueTableTest, AClosureThatCapturesItselfIsRefused)
{
    // A cycle through a closure cell: the writer refuses it, and so does the
    // reader (entry 0 the function, 1 the closure, 2 a cell holding the
    // closure).
    vez_Variable f = eval("function() { f = null; f = function(x) use(f) { if (x) return f(x - 1) + 1; return 0; }; "
                          "return f; }()");
    ASSERT_TRUE(vez_IsClosureVar(f));
    EXPECT_FALSE(ser(f, 2));
    EXPECT_NE(takeMessage().find("contains itself"), std::string::npos);
    // Dropped, the closure is left to the collector of the engine's end.
    vez_ReleaseValue(C, &f);

    vez_Variable fn = eval("function() { return 1; }");
    auto fnBytes = ser(fn, 2);
    ASSERT_TRUE(fnBytes);
    // Cutting the last five bytes removes the 'R' record, leaving only the function's records as
    // entry 0.
    const std::string plainFn = fnBytes->substr(0, fnBytes->size() - 5);
    // Entry 1 is a closure with one cell whose function is entry 0, and entry 2 is a cell holding
    // that closure. '<' {0, 1, 2} puts the cell into slot 0 of closure 1, so the closure would
    // capture itself.
    const std::string data = plainFn + record('Q', {1}) + record('f', {1, 0}) + record('C', {1}) +
                             record('<', {0, 1, 2}) + record('R', {1});
    int ok = 1;
    vez_Variable back = unser(data, 2, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(takeMessage(), "200: failed to unserialize: error in data [L1204]");
    vez_ReleaseValue(C, &back);
    vez_ReleaseValue(C, &fn);
}

// ---- hostile input --------------------------------------------------------------

TEST_F(ValueTableTest, ValueTableRefusesBadData)
{
    const std::string one = plainInt(1);
    const std::string dict0 = objectRecord("dict", {});
    const std::string closureFn = "P\x05" + u32le(3) + "abc";
    // 'Q' makes a closure entry with a cell count. 'f' sets a closure's function from another
    // entry. 'C' makes a cell holding an entry. '<' takes a slot, a closure and a cell. '[' takes
    // object, key and value entries. In 'closure of a closure capturing the outer one', closure 0
    // holds cell 3 of closure 1, which holds cell 2 of closure 0. A cell may fill only closure
    // slots, never an index value or the result.
    const HostileCase cases[] = {
        {"no result record", one, ""},
        {"result past the entries", one + record('R', {1}), "error in data [L1506]"},
        {"result short", one + "R\x00", "incomplete data [L1497]"},
        {"plain without type", "P", "incomplete data [L969]"},
        {"string past the end", std::string("P\x04\x05\x00\x00\x00", 6) + "ab", "incomplete data [L1013]"},
        {"unknown plain type", "P\x09", "error in data [L1035]"},
        {"function that is no byte code", closureFn, "failed to unserialize function: incomplete data"},
        {"object header short", "O\x01", "incomplete data [L1047]"},
        {"object with a huge argument count", "O" + u32le(0x40000000) + "\x04" + NUL + u32le(0xffffffff),
         "incomplete data [L1058]"},
        {"object argument past the entries", one + objectRecord("array", {5}), "error in data [L1064]"},
        {"object name past the end", "O" + u32le(0) + "\x09" + NUL + u32le(0xffffffff) + "dict",
         "incomplete data [L1069]"},
        {"object name without NUL", "O" + u32le(0) + "\x04" + NUL + u32le(0xffffffff) + "dictX",
         "error in data [L1070]"},
        {"creator not registered", objectRecord("app_exit", {}), "could not create object from function [L1078]"},
        {"creator gives no object", plainInt(-1) + objectRecord("array_sized", {0}),
         "could not create object from function [L1078]"},
        {"sized array larger than the data", plainInt(1000000) + objectRecord("array_sized", {0}) + record('R', {1}),
         "error in data [L1079]"},
        {"metaobject past the entries", objectRecord("dict", {}, 4), "error in data [L1091]"},
        {"metaobject not an object", one + objectRecord("dict", {}, 0), "error in data [L1095]"},
        {"cell of an unknown entry", record('C', {0}), "error in data [L1113]"},
        {"closure with absurd cell count", record('Q', {100000}), "error in data [L1135]"},
        {"closure function into a dict", dict0 + one + record('f', {0, 1}), "error in data [L1170]"},
        {"closure function not a function", record('Q', {0}) + one + record('f', {0, 1}), "error in data [L1171]"},
        {"closure slot of a non-cell", record('Q', {1}) + one + record('<', {0, 0, 1}), "error in data [L1204]"},
        {"closure slot beyond its cells", record('Q', {1}) + one + record('C', {1}) + record('<', {1, 0, 2}),
         "error in data [L1214]"},
        {"closure without function", record('Q', {0}) + record('R', {0}), "error in data [L1520]"},
        {"closure capturing itself", record('Q', {1}) + record('C', {0}) + record('<', {0, 0, 1}),
         "error in data [L1204]"},
        {"closure of a closure capturing the outer one",
         record('Q', {1}) + record('Q', {1}) + record('C', {0}) + record('<', {0, 1, 2}) + record('C', {1}) +
             record('<', {0, 0, 3}),
         "error in data [L1204]"},
        {"symbol entry past the entries", record('S', {0}), "error in data [L1460]"},
        {"unknown symbol", plainString("nope") + record('S', {0}), "could not map name (nope) to symbol [L1465]"},
        {"index short", dict0 + "[", "incomplete data [L1476]"},
        {"index entry past the entries", dict0 + record('[', {0, 0, 7}), "error in data [L1487]"},
        {"index into a plain value", one + one + one + record('[', {0, 1, 2}), "error in data [L1488]"},
        {"index into the globals", plainString("_G") + record('S', {0}) + plainString("print") + one +
                                        record('[', {1, 2, 3}),
         "error in data [L1488]"},
        {"index of an object into itself", dict0 + plainString("k") + record('[', {0, 1, 0}), "error in data [L1488]"},
        {"index making a cycle",
         dict0 + dict0 + plainString("k") + record('[', {0, 2, 1}) + record('[', {1, 2, 0}),
         "error in data [L1488]"},
        {"dict key that is no string", dict0 + one + record('[', {0, 1, 1}), "error in data [L1489]"},
        {"array key that is no integer", one + objectRecord("array_sized", {0}) + plainString("0") +
                                             record('[', {1, 2, 0}),
         "error in data [L1489]"},
        {"a cell as a value", one + record('C', {0}) + dict0 + plainString("k") + record('[', {2, 3, 1}),
         "error in data [L1487]"},
        {"a cell as the result", one + record('C', {0}) + record('R', {1}), "error in data [L1506]"},
        {"thread record cut short", "T", "incomplete data [L1231]"},
        {"unknown record", "?", "error in data [L1513]"},
    };
    // expectAllRefused hands every case to the mode-2 reader.
    expectAllRefused(cases, 2);
}

TEST_F(ValueTableTest, ValueTableBoundsNesting)
{
    // Dicts built bottom-up, each stored into the next.
    std::string data = plainString("k") + objectRecord("dict", {});
    // Entry 0 is the key and entry 1 the innermost dict. Each pass adds a dict at entry i + 2 and
    // stores the previous one, entry i + 1, under that key, so 201 dicts end up nested, past the
    // reader's bound.
    for (uint32_t i = 0; i < 200; ++i)
        data += objectRecord("dict", {}) + record('[', {i + 2, 0, i + 1});
    int ok = 1;
    vez_Variable back = unser(data, 2, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(takeMessage(), "200: failed to unserialize: error in data [L1490]");
    vez_ReleaseValue(C, &back);
}

TEST_F(ValueTableTest, ValueTableMetaobjectsArriveAfterTheLastRecord)
{
    // A dict whose metaobject would route index writes elsewhere: the index
    // record still writes into the dict itself.
    const std::string data = objectRecord("dict", {}) + plainString("__setindex") + plainString("print") +
                             record('S', {2}) + record('[', {0, 1, 3}) + objectRecord("dict", {}, 0, true) +
                             plainString("k") + plainInt(1) + record('[', {4, 5, 6}) + record('R', {4});
    int ok = 0;
    vez_Variable back = unser(data, 2, &ok);
    ASSERT_EQ(ok, 1) << takeMessage();
    EXPECT_EQ(describe(back), "{'k'=1}");
    EXPECT_EQ(back.u.o->metaEnabled, 1);
    EXPECT_EQ(out, "");
    vez_ReleaseValue(C, &back);
}

TEST_F(ValueTableTest, ValueTableAcceptsPropertyWrites)
{
    // '.' names object, key and value entries like '[' and gives the same dict.
    const std::string data =
        objectRecord("dict", {}) + plainString("k") + plainInt(3) + record('.', {0, 1, 2}) + record('R', {0});
    vez_Variable back = unser(data, 2);
    EXPECT_EQ(describe(back), "{'k'=3}");
    vez_ReleaseValue(C, &back);
}

TEST_F(ValueTableTest, ValueTableTruncatedAtEveryByteFailsCleanly)
{
    // The value mixes a list, a string, a nested dict, a native object and a function, so cutting
    // its bytes at every length stops each kind of record part-way.
    vez_Variable v = eval("[1, \"two\", {three = [3.0, null]}, point(4, 4), function() { return 5; }]");
    expectEveryPrefixRefused(v, 2);
    vez_ReleaseValue(C, &v);
}

} // namespace
