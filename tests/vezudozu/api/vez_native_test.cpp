// The native interface: stack indices and their messages, reading and
// converting items, 'this' handling, quiet access, type names, dump texts,
// padding and print-safe text.
#include "vezudozu/probe_type.h"
#include "vezudozu/vm_fixture.h"

namespace {

// Adds nothing to VmTest, so every test here uses its context C and its helpers (pushInt, show,
// takeMessages and the rest) as they are.
class NativeTest : public VmTest {};

TEST_F(NativeTest, StackIndicesCountFromBothEnds)
{
    pushInt(1);
    pushInt(2);
    pushInt(3);
    // Non-negative indices count up from the frame base and negative ones count down from the top,
    // so with three items -1 is the third and -3 is the same item as 0.
    EXPECT_EQ(show(vez_PeekStackItem(C, -1)), "int 3");
    EXPECT_EQ(show(vez_PeekStackItem(C, 0)), "int 1");
    EXPECT_EQ(show(vez_PeekStackItem(C, -3)), "int 1");
    // Out-of-range peeks return a null item and report code 300 with both the raw and the absolute
    // index: -4 + 3 items gives abs = -1, while 3 stays 3 and still equals the size.
    EXPECT_EQ(show(vez_PeekStackItem(C, -4)), "null null");
    EXPECT_EQ(takeMessages(), "300: invalid stack index - -4 (abs = -1, stack size = 3)");
    EXPECT_EQ(show(vez_PeekStackItem(C, 3)), "null null");
    EXPECT_EQ(takeMessages(), "300: invalid stack index - 3 (abs = 3, stack size = 3)");
    // Reads never report.
    EXPECT_EQ(vez_GetInt(C, 7), 0);
    EXPECT_EQ(vez_GetStringPtr(C, -9), nullptr);
    // The empty result shows that neither the out-of-range GetInt nor the GetStringPtr queued a
    // message.
    EXPECT_EQ(takeMessages(), "");
}

TEST_F(NativeTest, InsertAndReplaceItems)
{
    pushInt(1);
    pushInt(2);
    pushInt(3);
    const vez_Variable a = vez_MakeInt(10), b = vez_MakeInt(20);
    vez_InsertVariable(C, -1, &a);  // appends
    vez_InsertVariable(C, 0, &b);   // at the frame base
    // Three pushed items plus the two inserts give five.
    ASSERT_EQ(stackSize(), 5);
    EXPECT_EQ(show(vez_PeekStackItem(C, 0)), "int 20");
    EXPECT_EQ(show(vez_PeekStackItem(C, 4)), "int 10");
    // Insert accepts indices up to the size, so 6 with five items is one too far and is reported
    // with code 300.
    vez_InsertVariable(C, 6, &a);
    EXPECT_EQ(takeMessages(), "300: vez_InsertVariable: invalid index - 6 (stack size = 5)");
    // The lowest accepted negative index is -size-1, which is -6 here, so -7 is refused.
    vez_InsertVariable(C, -7, &a);
    EXPECT_EQ(takeMessages(), "300: vez_InsertVariable: invalid index - -7 (stack size = 5)");
    vez_InsertVariable(C, -6, &a);  // -size-1 inserts at the base
    EXPECT_EQ(show(vez_PeekStackItem(C, 0)), "int 10");
    // Replace overwrites in place and keeps the count at six, as the message on the next bad index
    // shows.
    vez_ReplaceStackItem(C, 1, &a);
    EXPECT_EQ(show(vez_PeekStackItem(C, 1)), "int 10");
    vez_ReplaceStackItem(C, 9, &a);
    EXPECT_EQ(takeMessages(), "300: invalid stack index - 9 (abs = 9, stack size = 6)");
    // The stack is 10,10,1,2,3,10 at this point; -2 resolves to index 4, and removing 1 through 4
    // inclusive leaves the first and last items, both int 10.
    vez_RemoveStackRange(C, 1, -2);
    ASSERT_EQ(stackSize(), 2);
    EXPECT_EQ(show(vez_PeekStackItem(C, 1)), "int 10");
}

TEST_F(NativeTest, PushesAndPopsKeepCountsWhileTheStackGrows)
{
    // Each push copies the top item, which lives in the storage that the
    // push may have to move.
    pushStr("grown");
    // The string pointer and its count are captured before the stack grows, so the later checks
    // can compare frame slots and counts against them after the storage has moved.
    const vez_String *s = C->top[-1].u.s;
    const int32_t before = s->refcount;
    const int32_t capacity = C->stackCapacity;
    // Three times the current capacity forces at least one growth.
    const int pushes = 3 * capacity;
    for (int i = 0; i < pushes; ++i)
        vez_PushVariable(C, &C->top[-1]);
    EXPECT_GT(C->stackCapacity, capacity);
    ASSERT_EQ(stackSize(), pushes + 1);
    for (int i = 0; i <= pushes; ++i)
        ASSERT_EQ(C->frameBase[i].u.s, s) << i;
    // Each copy adds exactly one reference to the shared string.
    EXPECT_EQ(s->refcount, before + pushes);
    // Single pops, then the rest at once; popped slots are left null.
    vez_Pop(C, 1);
    // After the pop, top[0] is the slot just vacated.
    EXPECT_EQ(C->top[0].type, static_cast<uint32_t>(VT_NULL));
    pushInt(4);
    vez_Pop(C, 1);
    // The int push and pop leave the string's count alone, so only the first pop lowered it.
    EXPECT_EQ(s->refcount, before + pushes - 1);
    // A zero count pops nothing.
    vez_Pop(C, 0);
    EXPECT_EQ(stackSize(), pushes);
    // Popping all but the original copy brings the count back to its value before the pushes.
    vez_Pop(C, pushes - 1);
    EXPECT_EQ(s->refcount, before);
    EXPECT_EQ(stackSize(), 1);
}

TEST_F(NativeTest, PopVariableMovesTheReference)
{
    Held s(C, str("moved"));
    push(s.v);
    // Held owns one reference and the pushed copy adds a second.
    EXPECT_EQ(s.v.u.s->refcount, 2);
    vez_Variable out;
    vez_PopVariable(C, &out);
    // The count is unchanged because the pop moves the stack's reference into out instead of
    // releasing it.
    EXPECT_EQ(s.v.u.s->refcount, 2);
    // This releases the reference that out took over.
    vez_ReleaseValue(C, &out);
    // On an empty stack the pop reports index -1 against size 0 and still sets out to null.
    vez_PopVariable(C, &out);
    EXPECT_EQ(out.type, VT_NULL);
    EXPECT_EQ(takeMessages(), "300: invalid stack index - -1 (abs = -1, stack size = 0)");
}

TEST_F(NativeTest, ReadingNumbers)
{
    Held probe(C, newProbe(C));
    pushStr("0x10");
    pushStr("1.9");
    push(probe.v);
    pushStr("12abc");
    pushStr("abc");
    vez_PushNulls(C, 1);
    push(vez_MakeCFunc(probeMethod));
    push(vez_MakeReal(-2.5));
    // Stack layout from 0 up: "0x10", "1.9", the probe object, "12abc", "abc", null, a C function,
    // -2.5; a hex string is read as 16.
    EXPECT_EQ(vez_GetInt(C, 0), 16);
    EXPECT_EQ(vez_GetInt(C, 1), 1);
    EXPECT_EQ(vez_GetReal(C, 1), 1.9);
    EXPECT_EQ(vez_GetInt(C, 2), 0);  // objects are not converted
    // The real -2.5 becomes -2, cut toward zero rather than rounded down.
    EXPECT_EQ(vez_GetInt(C, 7), -2);
    int64_t i = 99;
    double r = 99;
    // Only leading digits are needed: "12abc" parses as 12 with success.
    EXPECT_EQ(vez_ParseInt(C, 3, &i), 1);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(vez_ParseInt(C, 1, &i), 1);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(vez_ParseReal(C, 1, &r), 1);
    EXPECT_EQ(r, 1.9);
    EXPECT_EQ(vez_ParseInt(C, 2, &i), 1);  // through the object's conversion
    i = 99;
    // The failed parses here ("abc", null, the C function and index 8 past the end) all return 0
    // and leave i at the 99 set just before.
    EXPECT_EQ(vez_ParseInt(C, 4, &i), 0);
    EXPECT_EQ(vez_ParseInt(C, 5, &i), 0);
    EXPECT_EQ(vez_ParseInt(C, 6, &i), 0);
    EXPECT_EQ(vez_ParseInt(C, 8, &i), 0);
    EXPECT_EQ(i, 99);
    // A null output pointer is accepted and the parse still reports success.
    EXPECT_EQ(vez_ParseReal(C, 0, nullptr), 1);
    int truth = -1;
    // The probe object converts to false through its own bool conversion.
    EXPECT_EQ(vez_ParseBoolValue(C, &probe.v, &truth), 1);
    EXPECT_EQ(truth, 0);
    const vez_Variable s = vez_PeekStackItem(C, 0);
    // Item 0 is the string "0x10", and this call refuses it and returns 0.
    EXPECT_EQ(vez_ParseBoolValue(C, &s, &truth), 0);
}

TEST_F(NativeTest, StringsAndShallowStringForms)
{
    Held probe(C, newProbe(C));
    pushStr("text");
    pushInt(42);
    push(probe.v);
    EXPECT_STREQ(vez_GetStringPtr(C, 0), "text");
    EXPECT_EQ(vez_GetStringSize(C, 0), 4u);
    // A non-string item gives a null pointer and size 0 and is not converted by these reads.
    EXPECT_EQ(vez_GetStringPtr(C, 1), nullptr);
    EXPECT_EQ(vez_GetStringSize(C, 1), 0u);
    uint32_t size = 0;
    // Unlike GetStringPtr, ItemToString converts the item in place, and the next line checks that
    // slot 1 now holds a string.
    EXPECT_STREQ(vez_ItemToString(C, 1, &size), "42");
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(C->frameBase[1].type, VT_STRING);
    EXPECT_STREQ(vez_TopToStringShallow(C), "probe");  // its type name, not "probe!"
    // An index past the end gives null and does not touch the size pointer, which is null here.
    EXPECT_EQ(vez_ItemToString(C, 5, nullptr), nullptr);

    // The four reserved bytes sit in a new top item and are filled before finalizing.
    char *bytes = vez_PushStringAlloc(C, 4);
    std::memcpy(bytes, "text", 4);
    vez_FinalizeStringAlloc(C, C->top - 1);
    // After finalizing, the top item is the same string object as "text" in slot 0, not a second
    // copy.
    EXPECT_EQ(C->top[-1].u.s, C->frameBase[0].u.s);  // interned
}

TEST_F(NativeTest, TypeChecks)
{
    Held probe(C, newProbe(C));
    vez_Variable dict;
    vez_NewDict(C, &dict);
    Held d(C, dict);
    vez_Context *T = vez_ForkContext(C);
    const vez_Variable t = threadVar(T);
    Held thread(C, t);
    push(probe.v);
    push(dict);
    push(t);
    push(vez_MakeCFunc(probeMethod));
    // Stack layout: probe object, dict, thread, C function; only the probe's object carries
    // probeInterface.
    EXPECT_TRUE(vez_IsObjectWithInterface(C, 0, &probeInterface));
    EXPECT_FALSE(vez_IsObjectWithInterface(C, 1, &probeInterface));
    EXPECT_EQ(vez_GetObjectAt(C, 1), dict.u.o);
    // A C function is not an object, so no object pointer comes back.
    EXPECT_EQ(vez_GetObjectAt(C, 3), nullptr);
    EXPECT_TRUE(vez_IsCallableItem(C, 0));
    EXPECT_FALSE(vez_IsCallableItem(C, 1));
    // The dict and the thread are both reported as not callable, while the probe object and the C
    // function are.
    EXPECT_FALSE(vez_IsCallableItem(C, 2));
    EXPECT_TRUE(vez_IsCallableItem(C, 3));
}

// Reports what vez_UnlockThis and vez_TakeThis did.
int thisProbe(vez_Context *C)
{
    // unlocked is read before either take, and first is sampled between UnlockThis and TakeThis,
    // so the output shows what sat at index 0 after unlocking.
    const int unlocked = vez_UnlockThis(C);
    const vez_Variable first = vez_StackSize(C) ? vez_PeekStackItem(C, 0) : vez_MakeNull();
    const int took = vez_TakeThis(C);
    // The second TakeThis shows whether a take can repeat; every case below reports 0 for it.
    const int again = vez_TakeThis(C);
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d first=%lld size=%d", unlocked, took, again,
                  static_cast<long long>(first.type == VT_INT ? first.u.i : -1), vez_StackSize(C));
    return vez_PushCString(C, text);
}

TEST_F(NativeTest, ThisMovesInAndOutOfTheFrame)
{
    const vez_Variable self = vez_MakeInt(7);
    // With a this value, UnlockThis returns 1 and places it at index 0 ahead of the argument
    // (first=7), and TakeThis removes it again, so the size ends at 1.
    auto r = callWith(vez_MakeCFunc(thisProbe), {vez_MakeInt(1)}, &self);
    EXPECT_EQ(text(r[0]), "1 1 0 first=7 size=1");
    release(r);
    // With no this value, UnlockThis returns 0, and TakeThis still takes item 0, here the first
    // argument, so two items become one.
    r = callWith(vez_MakeCFunc(thisProbe), {vez_MakeInt(1), vez_MakeInt(2)});
    EXPECT_EQ(text(r[0]), "0 1 0 first=1 size=1");
    release(r);
    r = callWith(vez_MakeCFunc(thisProbe), {});
    // With nothing in the frame, TakeThis has nothing to take and returns 0.
    EXPECT_EQ(text(r[0]), "0 0 0 first=-1 size=0");
    release(r);
}

TEST_F(NativeTest, QuietAccessByName)
{
    vez_Variable dict;
    vez_NewDict(C, &dict);
    Held d(C, dict);
    Held value(C, str("v"));
    EXPECT_EQ(vez_SetPropertyByName(C, &dict, "name", &value.v), 1);
    EXPECT_EQ(vez_PushPropertyByName(C, &dict, "name"), 1);
    EXPECT_EQ(show(C->top[-1]), "string v");
    // A missing name returns 0 but still pushes a null, so the stack grows by one either way.
    EXPECT_EQ(vez_PushPropertyByName(C, &dict, "missing"), 0);
    EXPECT_EQ(show(C->top[-1]), "null null");
    // Setting a property on a string is refused with 0.
    EXPECT_EQ(vez_SetPropertyByName(C, &value.v, "x", &value.v), 0);
    pushInt(5);
    pushInt(6);
    vez_Variable array;
    // The array is built from the two pushed ints in push order, so index 1 is 6.
    vez_CreateArray(C, &array, 2);
    Held a(C, array);
    EXPECT_EQ(vez_PushIndexInt(C, &array, 1), 1);
    EXPECT_EQ(show(C->top[-1]), "int 6");
    // Index 2 is past the two elements and pushes null with 0.
    EXPECT_EQ(vez_PushIndexInt(C, &array, 2), 0);
    EXPECT_EQ(show(C->top[-1]), "null null");
    // None of the misses above reported a message.
    EXPECT_EQ(takeMessages(), "");
    vez_Variable out;
    const vez_Variable key = vez_MakeInt(0);
    EXPECT_EQ(vez_GetIndexQuiet(C, &array, &key, &out, 0), 1);
    EXPECT_EQ(show(out), "int 5");
    // The quiet flag comes back as it was.
    EXPECT_FALSE(C->flags & VEZ_CTX_QUIET);
}

TEST_F(NativeTest, GlobalsAndRegistries)
{
    const vez_Variable v = vez_MakeInt(3);
    vez_SetGlobalByName(C, "three", &v);
    vez_Variable out;
    EXPECT_EQ(vez_GetGlobalByName(C, "three", &out), 1);
    EXPECT_EQ(show(out), "int 3");
    // A missing global returns 0 and sets out to null; the following takeMessages drops anything
    // the lookup queued.
    EXPECT_EQ(vez_GetGlobalByName(C, "four", &out), 0);
    EXPECT_EQ(out.type, VT_NULL);
    takeMessages();
    EXPECT_EQ(vez_GetGlobalByName(C, "_G", &out), 1);
    // "_G" yields the context's environment object itself, and the reference in out is released
    // before out is reused.
    EXPECT_EQ(out.u.o, C->env);
    vez_ReleaseValue(C, &out);
    EXPECT_EQ(vez_PushIncludePath(C), 1);
    // Only the first six characters of the include path are checked.
    EXPECT_EQ(text(C->top[-1]).substr(0, 6), "|/?;|/");
    // Registry slot 0 is the shared registry and slot 2 is the shared include table.
    vez_Registry(C, &out, 0);
    EXPECT_EQ(out.u.o, C->shared->registry.u.o);
    vez_Registry(C, &out, 2);
    EXPECT_EQ(out.u.o, C->shared->includes.u.o);
}

TEST_F(NativeTest, TypeNames)
{
    Held probe(C, newProbe(C));
    Held s(C, str("s"));
    vez_Context *T = vez_ForkContext(C);
    const vez_Variable t = threadVar(T);
    Held thread(C, t);
    Asm a(C);
    Held fn(C, a.build());
    vez_Variable dfunc;
    dfunc.type = VT_DFUNC;
    dfunc.u.df = &probeDFuncRecord;
    vez_Variable bad;
    bad.type = 42;
    bad.u.bits = 0;
    const vez_Variable values[] = {vez_MakeNull(), vez_MakeBool(true), vez_MakeInt(1), vez_MakeReal(1), s.v, fn.v,
                                   vez_MakeCFunc(probeMethod), vez_MakePtr(nullptr), t, dfunc, bad, probe.v};
    std::string names;
    for (const vez_Variable &v : values) {
        // Each name is pushed, read and popped, so the stack stays empty across the loop.
        vez_PushTypeName(C, &v);
        names += text(C->top[-1]) + ",";
        vez_Pop(C, 1);
    }
    // The unknown type 42 is named "ERROR", and the probe object is named by its interface.
    EXPECT_EQ(names, "null,bool,int,real,string,func,cfunc,pointer,thread,dfunc,ERROR,probe,");
}

TEST_F(NativeTest, DumpTexts)
{
    std::string long600(600, 'x');
    Held s(C, str("a\n\xff\""));
    Held longStr(C, str(long600.c_str()));
    Asm a(C);
    Held named(C, a.build("walk"));
    named.v.u.f->line = 12;
    vez_Variable file;
    vez_MakeCString(C, &file, "npc.vez");
    named.v.u.f->fileName = file.u.s;
    Asm b(C);
    Held anon(C, b.build(""));
    // Every entry is null, including the name, which the dump shows as <unnamed>.
    static const vez_ObjInterface bare = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    vez_Variable obj;
    vez_NewObject(C, &obj, nullptr, &bare, 0);
    Held objHeld(C, obj);

    auto dump = [&](const vez_Variable &v, int depth) {
        vez_PushDumpText(C, &v, depth);
        std::string r = text(C->top[-1]);
        vez_Pop(C, 1);
        return r;
    };
    // Depth 0 gives "..." whatever the value is.
    EXPECT_EQ(dump(vez_MakeInt(5), 0), "...");
    EXPECT_EQ(dump(vez_MakeNull(), 1), "null");
    EXPECT_EQ(dump(vez_MakeBool(false), 1), "bool (false)");
    EXPECT_EQ(dump(vez_MakeInt(-5), 1), "int (-5)");
    EXPECT_EQ(dump(vez_MakeReal(0.5), 1), "real (0.5)");
    // The size counts raw bytes (4); the newline and 0xFF become \xNN while the embedded quote is
    // kept as is.
    EXPECT_EQ(dump(s.v, 1), "string [4] \"a\\x0A\\xFF\"\"");
    const std::string cut = dump(longStr.v, 1);
    // The 600-character string is cut: the text stops at 512 characters and "...\"" follows, 516
    // in all.
    EXPECT_EQ(cut.size(), 516u);
    EXPECT_EQ(cut.substr(0, 15), "string [600] \"x");
    EXPECT_EQ(cut.substr(512), "...\"");
    EXPECT_EQ(dump(named.v, 1), "VEZ function 'walk' defined at npc.vez:12");
    EXPECT_EQ(dump(anon.v, 1), "VEZ function <anonymous>");
    named.v.u.f->fileName = nullptr;
    // Without a file name, the dump drops the "defined at" part.
    EXPECT_EQ(dump(named.v, 1), "VEZ function 'walk'");
    named.v.u.f->fileName = file.u.s;
    EXPECT_EQ(dump(vez_MakeCFunc(probeMethod), 1).substr(0, 12), "C function (");
    EXPECT_EQ(dump(obj, 1).substr(0, 8), "object (");
    EXPECT_EQ(dump(obj, 1).substr(dump(obj, 1).size() - 15), ") [1] <unnamed>");
    vez_Variable bad;
    bad.type = 42;
    bad.u.bits = 0;
    // An unknown type prints as <invalid-type> with its number.
    EXPECT_EQ(dump(bad, 1), "<invalid-type> (42)");
}

TEST_F(NativeTest, PaddingAndPrintSafeText)
{
    EXPECT_EQ(vez_PadString(C), 0);
    EXPECT_EQ(takeMessages(), "330: vez_PadString: stack is empty");
    EXPECT_EQ(vez_MakePrintSafe(C), 0);
    // MakePrintSafe reports through PadString's message text.
    EXPECT_EQ(takeMessages(), "330: vez_PadString: stack is empty");
    pushInt(1);
    EXPECT_EQ(vez_PadString(C), 0);
    EXPECT_EQ(takeMessages(), "330: vez_PadString: need string at top of stack");
    vez_Pop(C, 1);

    vez_PushBytes(C, "a\nb", 3);
    EXPECT_EQ(vez_PadString(C), 1);
    ASSERT_EQ(stackSize(), 1);
    // PadString replaces the top string with one indented by two spaces after each newline.
    EXPECT_EQ(text(C->top[-1]), "a\n  b");
    vez_Pop(C, 1);
    vez_PushBytes(C, "A\n\xff", 3);
    EXPECT_EQ(vez_MakePrintSafe(C), 1);
    ASSERT_EQ(stackSize(), 1);
    // The newline and the 0xFF byte are escaped as \xNN, and the result replaces the top item.
    EXPECT_EQ(text(C->top[-1]), "A\\x0A\\xFF");
    vez_Pop(C, 1);
    pushInt(12);
    EXPECT_EQ(vez_MakePrintSafe(C), 1);
    // A non-string top item is first turned into its string form.
    EXPECT_EQ(show(C->top[-1]), "string 12");
}

TEST_F(NativeTest, ClonesAndPropertyNames)
{
    static const vez_ObjInterface bare = {"bare",  nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    vez_Variable obj;
    vez_NewObject(C, &obj, nullptr, &bare, 0);
    Held objHeld(C, obj);
    const vez_Variable five = vez_MakeInt(5);
    vez_PushClone(C, &five);
    EXPECT_EQ(show(C->top[-1]), "int 5");
    // The bare interface has no clone entry, so the clone fails, pushes null and reports code 300.
    vez_PushClone(C, &obj);
    EXPECT_EQ(show(C->top[-1]), "null null");
    EXPECT_EQ(takeMessages(), "300: failed to clone variable");
    // Both clones, the int and the failed null, are popped.
    vez_Pop(C, 2);

    Held s(C, str("s"));
    vez_PushPropertyNames(C, &s.v);
    // A string lists a single property, length; an int lists none.
    EXPECT_EQ(text(C->top[-1]), "[length]");
    vez_PushPropertyNames(C, &five);
    EXPECT_EQ(text(C->top[-1]), "[]");
}

TEST_F(NativeTest, IteratorItemsArePushed)
{
    pushStr("a");
    pushStr("b");
    vez_Variable array;
    vez_CreateArray(C, &array, 2);
    Held a(C, array);
    vez_Variable it;
    ASSERT_EQ(vez_MakeIterator(C, &it, &array), 1);
    Held itHeld(C, it);
    // Two steps leave the iterator on the second element, key 1 and value "b".
    EXPECT_EQ(vez_IterNext(C, nullptr, nullptr, &it), 1);
    EXPECT_EQ(vez_IterNext(C, nullptr, nullptr, &it), 1);
    // With both flags set, the key is pushed before the value.
    vez_IterPushKeyValue(C, &it, 1, 1);
    ASSERT_EQ(stackSize(), 2);
    EXPECT_EQ(show(C->top[-2]), "int 1");
    EXPECT_EQ(show(C->top[-1]), "string b");
    vez_IterPushKeyValue(C, &it, 0, 1);
    EXPECT_EQ(show(C->top[-1]), "string b");
    // With neither flag set, nothing is pushed and the size stays 3.
    vez_IterPushKeyValue(C, &it, 0, 0);
    EXPECT_EQ(stackSize(), 3);
    EXPECT_EQ(vez_IterNext(C, nullptr, nullptr, &it), 0);
}

TEST_F(NativeTest, FootprintOfValues)
{
    Held s(C, str("abcd"));
    // A null pointer counts as 0 bytes, and an int is only the 16-byte variable itself.
    EXPECT_EQ(vez_VariableFootprint(nullptr), 0u);
    const vez_Variable i = vez_MakeInt(1);
    EXPECT_EQ(vez_VariableFootprint(&i), 16u);
    // A string adds its 4 bytes plus 12 more to the variable's 16.
    EXPECT_EQ(vez_VariableFootprint(&s.v), 16u + 4 + 12);
    Asm a(C);
    a.kStr("abcd");
    Held fn(C, a.build("fn"));
    // 16 + code and constants (16 + 4) + 24 + the name (2) + the constant's footprint (32)
    EXPECT_EQ(vez_VariableFootprint(&fn.v), 16u + 20 + 24 + 2 + 32);
}

} // namespace
