// Calls: arguments and 'this', results, natives, the depth limit, closures,
// "__call", pausing and resuming across inline frames.
#include "vezudozu/vm_fixture.h"
#include "vezudozu/vm/vez_frame.h"

#include <cstring>

namespace {

using Op = vez_Opcode;

class CallTest : public VmTest {};

// A script that returns its registers R(0) .. R(n-1).
vez_Variable returnRegisters(vez_Context *C, uint8_t usesThis, uint8_t args, uint8_t temps, int n)
{
    Asm a(C);
    a.usesThis = usesThis;
    a.argCount = args;
    a.tempCount = temps;
    for (int i = 0; i < n; ++i)
        a.push(static_cast<uint32_t>(i));
    a.ret(static_cast<uint32_t>(n));
    return a.build();
}

TEST_F(CallTest, ArgumentsFillRegistersAndMissingOnesReadNull)
{
    Held fn(C, returnRegisters(C, 0, 2, 1, 3));
    auto r = callWith(fn.v, {vez_MakeInt(1)});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(show(r[0]), "int 1");
    EXPECT_EQ(show(r[1]), "null null");
    EXPECT_EQ(show(r[2]), "null null");
    release(r);
}

TEST_F(CallTest, MethodSeesThisInRegisterZero)
{
    Held fn(C, returnRegisters(C, 1, 1, 0, 2));
    const vez_Variable self = vez_MakeInt(7);
    auto r = callWith(fn.v, {vez_MakeInt(8)}, &self);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(show(r[0]), "int 7");
    EXPECT_EQ(show(r[1]), "int 8");
    release(r);

    // Called without 'this', the method sees null and its arguments from R(1).
    r = callWith(fn.v, {vez_MakeInt(8)});
    EXPECT_EQ(show(r[0]), "null null");
    EXPECT_EQ(show(r[1]), "int 8");
    release(r);
}

TEST_F(CallTest, ThisIsIgnoredByFunctionsThatDoNotUseIt)
{
    Held fn(C, returnRegisters(C, 0, 1, 0, 1));
    const vez_Variable self = vez_MakeInt(7);
    auto r = callWith(fn.v, {vez_MakeInt(8)}, &self);
    EXPECT_EQ(show(r[0]), "int 8");
    release(r);
}

// Records the stack from the running frame's argument base up when the
// first instruction runs.
struct StackProbe {
    std::vector<std::string> items;
    int frameOffset = -1;
    bool done = false;
    static void hook(void *user, vez_Context *C, int event)
    {
        auto *p = static_cast<StackProbe *>(user);
        if (event != VEZ_HOOK_STEP || p->done)
            return;
        p->done = true;
        vez_Variable *from = C->stackBase + C->lastFrame->argBase;
        p->frameOffset = static_cast<int>(C->frameBase - from);
        for (vez_Variable *v = from; v < C->top; ++v)
            p->items.push_back(v->type == VT_INT ? std::to_string(v->u.i) : vez_TypeName(v->type));
    }
};

TEST_F(CallTest, SurplusArgumentsLieBelowTheFrameInReverseOrder)
{
    Held fn(C, returnRegisters(C, 0, 2, 0, 2));
    StackProbe probe;
    C->hook = &StackProbe::hook;
    C->hookUser = &probe;
    auto r = callWith(fn.v, {vez_MakeInt(1), vez_MakeInt(2), vez_MakeInt(3), vez_MakeInt(4), vez_MakeInt(5)});
    C->hook = nullptr;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(show(r[0]), "int 1");
    EXPECT_EQ(show(r[1]), "int 2");
    // The third argument lies directly below the frame base.
    EXPECT_EQ(probe.items, (std::vector<std::string>{"5", "4", "3", "1", "2"}));
    EXPECT_EQ(probe.frameOffset, 3);
    release(r);
}

TEST_F(CallTest, SurplusArgumentsOfAMethodLieBelowThis)
{
    Held fn(C, returnRegisters(C, 1, 1, 0, 2));
    StackProbe probe;
    C->hook = &StackProbe::hook;
    C->hookUser = &probe;
    const vez_Variable self = vez_MakeInt(9);
    auto r = callWith(fn.v, {vez_MakeInt(1), vez_MakeInt(2), vez_MakeInt(3)}, &self);
    C->hook = nullptr;
    EXPECT_EQ(show(r[0]), "int 9");
    EXPECT_EQ(show(r[1]), "int 1");
    EXPECT_EQ(probe.items, (std::vector<std::string>{"3", "2", "9", "1"}));
    EXPECT_EQ(probe.frameOffset, 2);
    release(r);
}

TEST_F(CallTest, CallInstructionAdjustsResultsToTheWantedCount)
{
    Held callee(C, returnRegisters(C, 0, 1, 0, 1));
    Asm a(C);
    a.tempCount = 4;
    a.abc(Op::VEZ_OP_SET, 0, a.k(callee.v), 0);
    a.abc(Op::VEZ_OP_SET, 1, a.kInt(5), 0);
    a.abc(Op::VEZ_OP_SET, 2, a.kInt(6), 0);  // overwritten with null
    a.abc(Op::VEZ_OP_CALL, 3, 0, 1);         // R0(R1), three results
    for (uint32_t i = 0; i < 4; ++i)
        a.push(i);
    a.ret(4);
    Held fn(C, a.build());
    auto r = callWith(fn.v, {});
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(show(r[0]), "int 5");
    EXPECT_EQ(show(r[1]), "null null");
    EXPECT_EQ(show(r[2]), "null null");
    EXPECT_EQ(show(r[3]), "null null");
    release(r);
}

TEST_F(CallTest, MethodCallInstructionPassesThis)
{
    Held callee(C, returnRegisters(C, 1, 1, 0, 2));
    Asm a(C);
    a.tempCount = 3;
    a.set(0, a.k(callee.v));
    a.set(1, a.kInt(10));  // 'this'
    a.set(2, a.kInt(20));
    a.abc(Op::VEZ_OP_CALL, 2, 256u | 0u, 2);  // R0 with this R1, argument R2
    a.push(0);
    a.push(1);
    a.ret(2);
    Held fn(C, a.build());
    auto r = callWith(fn.v, {});
    EXPECT_EQ(show(r[0]), "int 10");
    EXPECT_EQ(show(r[1]), "int 20");
    release(r);
}

int countArgs(vez_Context *C)
{
    const int n = vez_StackSize(C);
    const vez_Variable v = vez_MakeInt(n);
    vez_PushVariable(C, &v);
    return 1;
}
int tooMany(vez_Context *) { return 5; }
int failing(vez_Context *) { return -1; }

TEST_F(CallTest, NativeFunctionsGetTheirArgumentsAsTheFrame)
{
    auto r = callWith(vez_MakeCFunc(countArgs), {vez_MakeInt(1), vez_MakeInt(2)});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(show(r[0]), "int 2");
    release(r);
}

TEST_F(CallTest, NativeFailuresAndNonCallablesReport)
{
    struct Case {
        vez_Variable callee;
        const char *message;
    } cases[] = {
        {vez_MakeCFunc(tooMany), "300: Function returned more variables than there was on the stack"},
        {vez_MakeCFunc(failing), "300: The function could not be called"},
        {vez_MakeInt(3), "300: Variable of type 'int' cannot be called"},
        {vez_MakeNull(), "300: Variable of type 'null' cannot be called"},
    };
    for (const Case &c : cases) {
        auto r = callWith(c.callee, {vez_MakeInt(1)});
        EXPECT_TRUE(r.empty());
        EXPECT_EQ(takeMessages(), c.message);
    }
}

// Natives called from byte code take the interpreter's shorter route
// (vez_CallNative): results, 'this', failures and messages are the same.
TEST_F(CallTest, NativesCalledFromCodeBehaveAsThroughCallValue)
{
    struct Case {
        vez_CFunc fn;
        int hasThis;
        const char *result;
        const char *message;
    } cases[] = {
        {countArgs, 0, "int 2", ""},
        {countArgs, 1, "int 1", ""},  // 'this' is not an argument
        {tooMany, 0, "null null", "300: Function returned more variables than there was on the stack"},
        {failing, 1, "null null", "300: The function could not be called"},
    };
    for (const Case &c : cases) {
        Asm a(C);
        a.tempCount = 3;
        a.set(0, a.k(vez_MakeCFunc(c.fn)));
        a.set(1, a.kInt(10));
        a.set(2, a.kInt(20));
        a.abc(Op::VEZ_OP_CALL, 1, (c.hasThis ? 256u : 0u) | 0u, 2);
        a.ret1(0);
        Held fn(C, a.build());
        auto r = callWith(fn.v, {});
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(show(r[0]), c.result);
        EXPECT_EQ(takeMessages(), c.message);
        release(r);
    }
    // Called directly, with the callee and arguments on the stack.
    const int depth = C->depth;
    push(vez_MakeCFunc(countArgs));
    pushInt(1);
    pushInt(2);
    pushInt(3);
    int count = -1;
    EXPECT_EQ(vez_CallNative(C, 3, false, &count), VEZ_CALL_DONE);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(stackSize(), 1);
    EXPECT_EQ(C->depth, depth);
}

// What a native saw of its own frame.
struct NativeFrameSeen {
    const vez_CallFrame *frame = nullptr;
    const vez_CallFrame *caller = nullptr;
    bool clean = false;
    int argCount = -1;
    int flags = -1;
    int32_t msgSuppress = -1;
};
NativeFrameSeen nativeFrameSeen;

int recordOwnFrame(vez_Context *C)
{
    const vez_CallFrame *f = C->lastFrame;
    nativeFrameSeen.frame = f;
    nativeFrameSeen.caller = f->prev;
    nativeFrameSeen.clean = !f->ip && !f->constants && !f->cells && !f->closure && !f->nativeName && !f->next &&
                            !f->returnIp && f->callee->type == VT_CFUNC && f->argBase == f->callee - C->stackBase + 1;
    nativeFrameSeen.argCount = f->argCount;
    nativeFrameSeen.flags = f->flags;
    nativeFrameSeen.msgSuppress = f->msgSuppress;
    return 0;
}

// A native called from byte code gets a pooled frame without clearing it:
// every field must still be set as on entering a frame, whatever the
// record held when it was pooled, and a hook still sees it come and go.
TEST_F(CallTest, ANativeFrameIsSetUpInFullFromADirtyPooledRecord)
{
    struct Events {
        std::vector<int> seen;
        static void hook(void *user, vez_Context *C, int event)
        {
            if (event == VEZ_HOOK_ENTER || event == VEZ_HOOK_LEAVE)
                static_cast<Events *>(user)->seen.push_back(event * 1000 + C->depth);
        }
    };
    for (const bool hooked : {false, true}) {
        SCOPED_TRACE(hooked ? "with a hook" : "without a hook");
        // Leave two records full of stale pointers on the pool: the
        // script's frame takes the newer one, the native's the other.
        vez_CallFrame *dirty = vez_AllocFrame(C);
        vez_CallFrame *newer = vez_AllocFrame(C);
        for (vez_CallFrame *f : {dirty, newer}) {
            std::memset(static_cast<void *>(f), 0x5a, sizeof *f);
            vez_ReturnFrame(C, f);
        }

        Asm a(C);
        a.tempCount = 3;
        a.set(0, a.k(vez_MakeCFunc(recordOwnFrame)));
        a.set(1, a.kInt(10));
        a.set(2, a.kInt(20));
        a.abc(Op::VEZ_OP_CALL, 0, 256u, 2);  // a method call: 'this' = 10
        a.ret(0);
        Held fn(C, a.build());
        Events events;
        if (hooked) {
            C->hook = &Events::hook;
            C->hookUser = &events;
        }
        nativeFrameSeen = NativeFrameSeen{};
        const int depth = C->depth;
        auto r = callWith(fn.v, {});
        C->hook = nullptr;
        release(r);
        EXPECT_EQ(nativeFrameSeen.frame, dirty);
        EXPECT_TRUE(nativeFrameSeen.clean);
        EXPECT_NE(nativeFrameSeen.caller, nullptr);
        EXPECT_EQ(nativeFrameSeen.argCount, 1);
        EXPECT_EQ(nativeFrameSeen.flags, VEZ_FRAME_HAS_THIS);
        EXPECT_EQ(nativeFrameSeen.msgSuppress, 0);
        EXPECT_EQ(C->depth, depth);
        if (hooked) {
            // The script's frame, the native's one level deeper, both left.
            const std::vector<int> expected = {1000 + depth + 1, 1000 + depth + 2, 2000 + depth + 2,
                                               2000 + depth + 1};
            EXPECT_EQ(events.seen, expected);
        }
    }
}

TEST_F(CallTest, CallLeavesItsArgumentRegistersAsTheyWere)
{
    // `call` pushes R(B)..R(C): the caller's registers keep the callee
    // (when it wants no result), 'this' and the arguments, for a script
    // callee run inline and for a native one alike.
    Asm callee(C);
    callee.argCount = 2;
    callee.tempCount = 1;
    callee.set(2, 0);  // the callee's own registers change
    callee.ret1(2);
    Held script(C, callee.build("g"));
    const struct {
        vez_Variable fn;
        uint32_t wanted;
        uint32_t methodBit;
        uint32_t reg;  // the register read back after the call
        const char *result;
    } cases[] = {
        {script.v, 0, 0, 0, "function function"},
        {script.v, 1, 0, 1, "string a"},
        {script.v, 1, 0, 2, "string b"},
        {script.v, 1, 256, 1, "string a"},
        {vez_MakeCFunc(countArgs), 0, 0, 1, "string a"},
        {vez_MakeCFunc(countArgs), 1, 256, 2, "string b"},
    };
    for (const auto &c : cases) {
        Asm a(C);
        a.tempCount = 3;
        a.set(0, a.k(c.fn));
        a.set(1, a.kStr("a"));
        a.set(2, a.kStr("b"));
        a.abc(Op::VEZ_OP_CALL, c.wanted, c.methodBit | 0u, 2);
        a.ret1(c.reg);
        Held fn(C, a.build());
        auto r = callWith(fn.v, {});
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(show(r[0]), c.result) << "wanted " << c.wanted << ", register " << c.reg;
        EXPECT_EQ(takeMessages(), "");
        release(r);
    }
}

TEST_F(CallTest, XFCallRefusesBadCountsAndLeavesTheStack)
{
    pushInt(1);
    pushInt(2);
    pushInt(3);
    EXPECT_EQ(vez_XFCall(C, 2, 1), 0);
    EXPECT_EQ(takeMessages(), "330: vez_XFCall: not enough items in stack (need: 4, got: 3)");
    EXPECT_EQ(vez_XFCall(C, -1, 0), 0);
    EXPECT_EQ(takeMessages(), "330: vez_XFCall: negative argument count (-1)");
    EXPECT_EQ(stackSize(), 3);
}

// Frame depths seen on entering frames.
struct DepthProbe {
    int maxDepth = 0;
    static void hook(void *user, vez_Context *C, int event)
    {
        if (event == VEZ_HOOK_ENTER && C->depth > static_cast<DepthProbe *>(user)->maxDepth)
            static_cast<DepthProbe *>(user)->maxDepth = C->depth;
    }
};

TEST_F(CallTest, RecursionStopsAtTwoHundredFrames)
{
    // rec() { r0 = rec(); return r0 }
    Asm a(C);
    a.tempCount = 1;
    a.abc(Op::VEZ_OP_GETVAR, 0, a.kStr("rec"), 0);
    a.abc(Op::VEZ_OP_CALL, 1, 0, 0);
    a.ret1(0);
    Held fn(C, a.build("rec"));
    vez_SetGlobalByName(C, "rec", &fn.v);
    DepthProbe probe;
    C->hook = &DepthProbe::hook;
    C->hookUser = &probe;
    auto r = callWith(fn.v, {});
    C->hook = nullptr;
    EXPECT_EQ(probe.maxDepth, 200);
    EXPECT_EQ(takeMessages(), "300: max. call stack size reached");
    // Every caller went on after the failing call with null.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(show(r[0]), "null null");
    EXPECT_EQ(C->depth, 0);
    release(r);
    const vez_Variable null = vez_MakeNull();
    vez_SetGlobalByName(C, "rec", &null);

    // A call refused at the limit reports failure, by either route: the
    // callee and its arguments are gone and there are no results.
    for (const bool native : {false, true}) {
        const int size = stackSize();
        C->depth = VEZ_MAX_FRAME_DEPTH;
        push(vez_MakeCFunc(countArgs));
        pushInt(1);
        int count = -1;
        const vez_CallResult result =
            native ? vez_CallNative(C, 1, false, &count) : vez_CallValue(C, 1, false, &count, false);
        C->depth = 0;
        EXPECT_EQ(result, VEZ_CALL_FAILED) << native;
        EXPECT_EQ(count, 0) << native;
        EXPECT_EQ(stackSize(), size) << native;
        EXPECT_EQ(takeMessages(), "300: max. call stack size reached") << native;
    }
}

TEST_F(CallTest, ErrorsAbortTheRunningScriptFrames)
{
    abortOnError = true;
    Asm a(C);
    a.tempCount = 1;
    a.emit(VEZ_OP_ILLEGAL);  // an error
    a.ret1(a.kInt(1));
    Held fn(C, a.build());
    auto r = callWith(fn.v, {});
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(takeMessages(), "300: Illegal instruction executed: 0x0000003F");
    EXPECT_TRUE(C->flags & VEZ_CTX_ABORTED);
    // Without the abort the script goes on.
    abortOnError = false;
    r = callWith(fn.v, {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FALSE(C->flags & VEZ_CTX_ABORTED);
    takeMessages();
    release(r);
}

// Closures: a maker whose cell 0 is captured by the closure it returns.
TEST_F(CallTest, ClosuresShareCellsWithTheirMaker)
{
    // counter() { cell0 = cell0 + 1; return cell0 }
    Asm inner(C);
    inner.tempCount = 1;
    inner.closureCount = 1;
    inner.inClosureCount = 1;
    inner.abc(Op::VEZ_OP_GETCLSR, 0, 0, 0);
    inner.abc(Op::VEZ_OP_INC, 0, 0, 0);
    inner.abc(Op::VEZ_OP_SETCLSR, 0, 0, 0);
    inner.ret1(0);
    Held innerFn(C, inner.build("counter"));

    // maker() { cell0 = 10; return closure(counter, cell0) }
    Asm maker(C);
    maker.tempCount = 1;
    maker.closureCount = 1;
    maker.abc(Op::VEZ_OP_SETCLSR, 0, 0, maker.kInt(10));
    maker.abc(Op::VEZ_OP_MAKECLSR, 0, maker.k(innerFn.v), 1);
    maker.emit(vez_InstrABC(VEZ_OP_CLSRINFO, 0, 0, 0));  // shares cell 0
    maker.ret1(0);
    Held makerFn(C, maker.build("maker"));

    auto made = callWith(makerFn.v, {});
    ASSERT_EQ(made.size(), 1u);
    ASSERT_TRUE(vez_IsClosureVar(made[0]));
    for (int expected = 11; expected <= 13; ++expected) {
        auto r = callWith(made[0], {});
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(show(r[0]), "int " + std::to_string(expected));
        release(r);
    }
    // A second maker call makes a closure with a cell of its own.
    auto other = callWith(makerFn.v, {});
    auto r = callWith(other[0], {});
    EXPECT_EQ(show(r[0]), "int 11");
    release(r);
    release(other);
    release(made);
}

TEST_F(CallTest, RecursiveClosureCallsKeepTheirOwnCells)
{
    // walk(n) { cell1 = n; if (n) cell0(n - 1); return cell1 }
    Asm walk(C);
    walk.argCount = 1;
    walk.tempCount = 2;
    walk.closureCount = 2;
    walk.inClosureCount = 1;
    walk.abc(Op::VEZ_OP_SETCLSR, 0, 1, 0);
    const size_t skip = walk.jc(Op::VEZ_OP_JUMP_IF_FALSE, 0, 0);
    walk.abc(Op::VEZ_OP_GETCLSR, 1, 0, 0);
    walk.abc(Op::VEZ_OP_DEC, 2, 0, 0);
    walk.abc(Op::VEZ_OP_CALL, 0, 1, 2);
    walk.patch(skip, walk.here());
    walk.abc(Op::VEZ_OP_GETCLSR, 1, 1, 0);
    walk.ret1(1);
    Held walkFn(C, walk.build("walk"));

    // maker() { cell0 = closure(walk, cell0); return cell0 }
    Asm maker(C);
    maker.tempCount = 1;
    maker.closureCount = 1;
    maker.abc(Op::VEZ_OP_MAKECLSR, 0, maker.k(walkFn.v), 1);
    maker.emit(vez_InstrABC(VEZ_OP_CLSRINFO, 0, 0, 0));
    maker.abc(Op::VEZ_OP_SETCLSR, 0, 0, 0);
    maker.ret1(0);
    Held makerFn(C, maker.build("maker"));

    auto made = callWith(makerFn.v, {});
    ASSERT_EQ(made.size(), 1u);
    auto r = callWith(made[0], {vez_MakeInt(3)});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(show(r[0]), "int 3");
    release(r);
    // The closure holds itself through cell 0; the engine's end collects it.
    release(made);
}

int recordThisAndArgs(vez_Context *C)
{
    // Returns 'this' followed by the arguments.
    vez_UnlockThis(C);
    return vez_StackSize(C);
}

TEST_F(CallTest, ObjectsWithMetamethodsAreCalledThroughCall)
{
    vez_Variable meta, obj;
    vez_CreateMap(C, &meta);
    vez_NewDict(C, &obj);
    Held metaHeld(C, meta), objHeld(C, obj);
    const vez_Variable key = str("__call");
    const vez_Variable fn = vez_MakeCFunc(recordThisAndArgs);
    vez_SetIndex(C, &meta, &key, &fn, VEZ_ACCESS_INDEX);
    vez_Variable k = key;
    vez_ReleaseValue(C, &k);
    vez_SetMetaobject(C, obj.u.o, meta.u.o);
    obj.u.o->metaEnabled = 1;

    // obj(5): 'this' is the object, the missing 'this' becomes null.
    auto r = callWith(obj, {vez_MakeInt(5)});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].u.o, obj.u.o);
    EXPECT_EQ(show(r[1]), "null null");
    EXPECT_EQ(show(r[2]), "int 5");
    release(r);

    // Without "__call" the call fails naming the null it found.
    vez_Variable empty;
    vez_CreateMap(C, &empty);
    vez_SetMetaobject(C, obj.u.o, empty.u.o);
    vez_ReleaseValue(C, &empty);
    r = callWith(obj, {vez_MakeInt(5)});
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(takeMessages(), "300: Variable of type 'null' cannot be called");
}

// Pauses the calling script frame and yields its argument.
int yieldNative(vez_Context *C)
{
    C->lastFrame->prev->flags |= VEZ_FRAME_PAUSED;
    const vez_Variable v = vez_PeekStackItem(C, 0);
    vez_PushVariable(C, &v);
    return 1;
}

TEST_F(CallTest, PauseInsideNestedScriptCallsAndResume)
{
    // inner(x) { r1 = yield(x); return r1 * 2 }
    Asm inner(C);
    inner.argCount = 1;
    inner.tempCount = 2;
    inner.set(1, inner.k(vez_MakeCFunc(yieldNative)));
    inner.set(2, 0);
    inner.abc(Op::VEZ_OP_CALL, 1, 1, 2);
    inner.abc(Op::VEZ_OP_MUL, 1, 1, inner.kInt(2));
    inner.ret1(1);
    Held innerFn(C, inner.build("inner"));
    // outer() { r0 = inner(7); return r0 + 100 }
    Asm outer(C);
    outer.tempCount = 2;
    outer.set(0, outer.k(innerFn.v));
    outer.set(1, outer.kInt(7));
    outer.abc(Op::VEZ_OP_CALL, 1, 0, 1);
    outer.abc(Op::VEZ_OP_ADD, 0, 0, outer.kInt(100));
    outer.ret1(0);
    Held outerFn(C, outer.build("outer"));

    push(outerFn.v);
    ASSERT_EQ(vez_XFCall(C, 0, 0), 1);
    EXPECT_TRUE(C->flags & VEZ_CTX_PAUSED);
    EXPECT_EQ(C->depth, 2);
    EXPECT_EQ(show(C->top[-1]), "int 7");  // the yielded value
    vez_Pop(C, 1);

    // Not paused: nothing to resume; paused: resume with 5.
    pushInt(5);
    ASSERT_EQ(vez_ResumeContext(C, 1, 1), 1);
    EXPECT_FALSE(C->flags & VEZ_CTX_PAUSED);
    EXPECT_EQ(C->depth, 0);
    EXPECT_EQ(stackSize(), 1);
    EXPECT_EQ(show(C->top[-1]), "int 110");
    vez_Pop(C, 1);
    EXPECT_EQ(vez_ResumeContext(C, 0, 0), 0);
}

TEST_F(CallTest, YieldJumpPausesAndResumesAtItsTarget)
{
    Asm a(C);
    a.tempCount = 1;
    a.set(0, a.kBool(false));
    a.jc(Op::VEZ_OP_YLDJMP, 1, 0);  // on resumption skip the next instruction
    a.ret1(a.kInt(1));
    a.ret1(a.kInt(2));
    Held fn(C, a.build());
    push(fn.v);
    EXPECT_EQ(vez_XFCall(C, 0, 0), 0);
    EXPECT_TRUE(C->flags & VEZ_CTX_PAUSED);
    EXPECT_EQ(vez_ResumeContext(C, 0, 1), 1);
    EXPECT_EQ(show(C->top[-1]), "int 2");
    vez_Pop(C, 1);
    EXPECT_EQ(C->depth, 0);
}

TEST_F(CallTest, ResumingAnAbortedContextUnwindsIt)
{
    Asm a(C);
    a.tempCount = 1;
    a.set(0, a.kBool(false));
    a.jc(Op::VEZ_OP_YLDJMP, 0, 0);
    a.ret1(a.kInt(1));
    Held fn(C, a.build());
    push(fn.v);
    vez_XFCall(C, 0, 0);
    ASSERT_TRUE(C->flags & VEZ_CTX_PAUSED);
    vez_AbortContext(C);
    EXPECT_EQ(vez_ResumeContext(C, 0, 0), 1);
    EXPECT_EQ(C->depth, 0);
    EXPECT_EQ(stackSize(), 0);
    EXPECT_TRUE(C->flags & VEZ_CTX_ABORTED);
}

TEST_F(CallTest, ResumeAdjustsToTheWantedCount)
{
    Asm a(C);
    a.tempCount = 1;
    a.set(0, a.kBool(false));
    a.jc(Op::VEZ_OP_YLDJMP, 0, 0);
    a.push(a.kInt(1));
    a.push(a.kInt(2));
    a.ret(2);
    Held fn(C, a.build());
    push(fn.v);
    vez_XFCall(C, 0, 0);
    EXPECT_EQ(vez_ResumeContext(C, 0, 3), 1);
    ASSERT_EQ(stackSize(), 3);
    EXPECT_EQ(show(C->top[-3]), "int 1");
    EXPECT_EQ(show(C->top[-1]), "null null");
    vez_Pop(C, 3);
}

TEST_F(CallTest, ApplyCallsWithThisAndAnArrayOfArguments)
{
    Held fn(C, returnRegisters(C, 1, 2, 0, 3));
    pushInt(1);
    pushInt(2);
    vez_Variable args;
    vez_CreateArray(C, &args, 2);
    Held argsHeld(C, args);
    auto r = callWith(vez_MakeCFunc(sys_apply), {vez_MakeInt(9), args}, &fn.v);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(show(r[0]), "int 9");
    EXPECT_EQ(show(r[1]), "int 1");
    EXPECT_EQ(show(r[2]), "int 2");
    release(r);

    r = callWith(vez_MakeCFunc(sys_apply), {vez_MakeInt(9), vez_MakeInt(2)}, &fn.v);
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(takeMessages(), "200: apply(): argument 2 - expected array, got int");
}

TEST_F(CallTest, CallGlobalByNameLeavesExactlyOneResult)
{
    Held fn(C, returnRegisters(C, 0, 2, 0, 2));
    vez_SetGlobalByName(C, "pair", &fn.v);
    pushInt(1);
    pushInt(2);
    EXPECT_EQ(vez_CallGlobalByName(C, "pair", 2), 1);
    ASSERT_EQ(stackSize(), 1);
    EXPECT_EQ(show(C->top[-1]), "int 1");
    vez_Pop(C, 1);
    EXPECT_EQ(vez_CallGlobalByName(C, "no_such_function", 0), 0);
    EXPECT_EQ(stackSize(), 0);
    EXPECT_EQ(takeMessages(), "");
    const vez_Variable null = vez_MakeNull();
    vez_SetGlobalByName(C, "pair", &null);
}

} // namespace

namespace {

int callScript(vez_Context *C)
{
    const vez_Variable fn = vez_PeekStackItem(C, 0);
    vez_PushVariable(C, &fn);
    return vez_XFCall(C, 0, 0);
}

TEST_F(CallTest, YieldJumpBelowANativeCallerStopsTheScript)
{
    Asm a(C);
    a.tempCount = 1;
    a.set(0, a.kBool(false));
    a.jc(VEZ_OP_YLDJMP, -2, 0);  // would wait forever
    a.ret1(a.kInt(1));
    Held fn(C, a.build());
    auto r = callWith(vez_MakeCFunc(callScript), {fn.v});
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(takeMessages(), "300: cannot yield with C functions in stack");
    EXPECT_FALSE(C->flags & VEZ_CTX_PAUSED);
    EXPECT_EQ(C->depth, 0);
}

TEST_F(CallTest, RegistersBeyondTheFrameStayInsideTheStack)
{
    // Byte code that names registers its function never declared.
    Asm a(C);
    a.set(255, a.kInt(3));
    a.ce(VEZ_OP_LOADCONST, 511, 0);
    a.ret1(255);
    Held fn(C, a.build());
    auto r = callWith(fn.v, {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(show(r[0]), "int 3");
    EXPECT_GE(C->stackCapacity, 512);
    release(r);
}

} // namespace

namespace {

TEST_F(CallTest, PausedClosureFramesAreReleasedWithTheirContext)
{
    // f() { cell1 = "held"; yield; }  with cell 0 received and cell 1 its own
    Asm a(C);
    a.tempCount = 1;
    a.closureCount = 2;
    a.inClosureCount = 1;
    a.abc(VEZ_OP_SETCLSR, 0, 1, a.kStr("held"));
    a.set(0, a.kBool(false));
    a.jc(VEZ_OP_YLDJMP, -1, 0);
    Held fn(C, a.build());
    vez_Variable closure;
    vez_ClosureCell **cells = vez_MakeClosure(C, &closure, &fn.v, 2);
    cells[0] = vez_NewClosureCell(C);
    cells[1] = vez_NewClosureCell(C);
    Held closureHeld(C, closure);

    vez_Context *T = vez_ForkContext(C);
    T->refcount++;
    vez_PushVariable(T, &closure);
    vez_XFCall(T, 0, 0);
    ASSERT_TRUE(T->flags & VEZ_CTX_PAUSED);
    // The running call works on a private copy: the closure's own cell is
    // untouched.
    EXPECT_NE(T->lastFrame->closure, closure.u.o);
    EXPECT_EQ(cells[1]->value.type, VT_NULL);
    EXPECT_EQ(cells[0]->refcount, 2);
    vez_ReleaseContext(T);
    EXPECT_EQ(cells[0]->refcount, 1);
}

} // namespace
