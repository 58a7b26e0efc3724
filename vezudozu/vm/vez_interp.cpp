// The byte-code interpreter: one loop over the last frame of a context that
// switches frames itself for script-to-script calls, so only native calls
// nest on the machine stack.
//
// The instruction pointer, the register base and the constants live in
// locals. Anything that can run other code (a call, a callback, a message
// that aborts the running frames, a destructor, a stack growth) is wrapped
// in SAVE() / LOAD(): the pointer goes back into the frame before and all
// three are reloaded after, since the stack may have moved and an abort may
// have moved the frame to its final return.
//
// Where things are (search for the name):
//   helpers           wrapAdd .. orderDirect: arithmetic, the entry hints of
//                     table reads, the frame pool, truth, sync/race tests
//   dispatch          `labels` and `hookedLabels`, made from the opcode list
//                     (vez_opcode_list.def); hook_fetched
//   state macros      SAVE, LOAD, LOAD_FRAME, RK_B/RK_C, NEXT, TICK, SETREG,
//                     SET_BOOL_AND_BRANCH, LEAVE_INLINE_CALL, PAUSE
//   calls, returns    op_ret1, op_return, op_call (inline script calls)
//   jumps and loops   op_jump .. op_jump_if_null, op_for_*, op_num_for_*
//   names, indexing   op_loadconst, op_getvar, op_setvar, op_getindex,
//                     op_getprop, index_general, op_setprop/op_setindex
//   closures          op_makeclsr, op_getclsr, op_setclsr
//   operators         op_set .. op_incdec, ARITH_OP (op_add .. op_mod),
//                     arith_general, op_bits, op_equal, ORDER_OP, op_rawcmp
//   constructors      op_array, op_dict, op_map, op_class, op_new, op_rsym
//   threads           op_cotr, op_coabort, op_yldjmp; op_illegal
#include <cassert>
#include <cmath>
#include <cstring>

#include "vezudozu/types/vez_array.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/types/vez_closure.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/vm/vez_deadline.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_frame.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/vm/vez_literal_sizes.h"
#include "vezudozu/vm/vez_property_reader.h"
#include "vezudozu/vm/vez_index_class.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/bytecode/vez_opcodes.h"
#include "vezudozu/vm/vez_operators.h"
#include "vezudozu/vm/vez_quiet.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/runtime/vez_vartable.h"

namespace {

inline int64_t wrapAdd(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t wrapSub(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t wrapMul(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// A value read field by field (see SETREG below).
inline vez_Variable loadVar(const vez_Variable *p)
{
    vez_Variable v;
    v.type = p->type;
    v.u.bits = p->u.bits;
    return v;
}

// The function a call of this value runs in the interpreter without any
// preparation: a script function without cells, or a closure (metamethods
// off) whose function makes no cells of its own. Null for anything else.
inline vez_Function *plainScriptCallee(const vez_Variable *v, vez_Object **closure)
{
    *closure = nullptr;
    if (v->type == VT_FUNC)
        return v->u.f->closureCount == 0 ? v->u.f : nullptr;
    if (v->type != VT_OBJECT || v->u.o->iface != &vez_ClosureInterface || v->u.o->metaEnabled)
        return nullptr;
    vez_ClosureData *d = vez_GetClosureData(v->u.o);
    if (d->function.type != VT_FUNC)
        return nullptr;
    vez_Function *fn = d->function.u.f;
    const uint64_t total = fn->closureCount < d->count ? fn->closureCount : d->count;
    const uint64_t received = fn->inClosureCount < total ? fn->inClosureCount : total;
    if (received != total)
        return nullptr;
    *closure = v->u.o;
    return fn;
}

// Where each table-reading instruction last found its string key: an entry
// index per instruction (direct-mapped by its address). A hint is only
// used after checking that the entry holds that very key (tables compare
// string keys by identity), so a stale one just means a normal lookup.
struct EntryHint {
    const uint32_t *ip;
    int32_t index;
};
thread_local EntryHint entryHints[256];

inline EntryHint &entryHintAt(const uint32_t *ip)
{
    return entryHints[(reinterpret_cast<uintptr_t>(ip) >> 2) & 255u];
}

// The entry the hint names, when it holds the key.
inline vez_VarTableEntry *hintedEntry(const vez_VarTable *t, const vez_Variable &key, const EntryHint &h,
                                      const uint32_t *ip)
{
    if (h.ip == ip && h.index < t->count) {
        vez_VarTableEntry *e = &t->entries[h.index];
        if (e->key.type == VT_STRING && e->key.u.s == key.u.s)
            return e;
    }
    return nullptr;
}

// The search after a hint that did not hold; the hint then names the entry.
inline vez_VarTableEntry *searchStringEntry(const vez_VarTable *t, const vez_Variable &key, EntryHint &h,
                                            const uint32_t *ip)
{
    const int32_t index = vez_VarTableFindString(t, key);
    if (index < 0)
        return nullptr;
    h.ip = ip;
    h.index = index;
    return &t->entries[index];
}
[[gnu::noinline]] vez_VarTableEntry *searchStringEntryOutOfLine(const vez_VarTable *t, const vez_Variable &key,
                                                               EntryHint &h, const uint32_t *ip)
{
    return searchStringEntry(t, key, h, ip);
}

// The entry of a string key: globals, dict items and array methods, whose
// hints nearly always hold, search out of line so their handlers stay
// small.
inline vez_VarTableEntry *findStringEntry(const vez_VarTable *t, const vez_Variable &key, const uint32_t *ip)
{
    EntryHint &h = entryHintAt(ip);
    if (vez_VarTableEntry *e = hintedEntry(t, key, h, ip))
        return e;
    return searchStringEntryOutOfLine(t, key, h, ip);
}

// The same for a property of a dict: reading a method through an instance
// misses the instance's own entries every time, so that search is inline.
inline vez_VarTableEntry *findPropertyEntry(const vez_VarTable *t, const vez_Variable &key, const uint32_t *ip)
{
    EntryHint &h = entryHintAt(ip);
    if (vez_VarTableEntry *e = hintedEntry(t, key, h, ip))
        return e;
    return searchStringEntry(t, key, h, ip);
}

// Truth without running code: 0 or 1, or -1 for objects.
inline int quickTruth(const vez_Variable &v)
{
    switch (v.type) {
    case VT_NULL:
        return 0;
    case VT_BOOL:
        return v.u.b != 0;
    case VT_INT:
        return v.u.i != 0;
    case VT_REAL:
        return v.u.r != 0.0;
    case VT_STRING:
        return v.u.s->length != 0;
    case VT_PTR:
    case VT_THREAD:
        return v.u.p != nullptr;
    case VT_OBJECT:
        return -1;
    default:
        return 1;  // functions
    }
}

// Clears a slot of a frame being left, unless it holds the last reference
// to its value (which the caller releases the long way): false then.
inline bool clearUnlessLast(vez_Variable *slot)
{
    if (vez_IsCountedType(slot->type)) {
        if (*slot->u.rc <= 1)
            return false;
        --*slot->u.rc;
    }
    // Null is all zero bits: one wide store.
    std::memset(static_cast<void *>(slot), 0, sizeof(vez_Variable));
    return true;
}

// The cell count a frame may address.
inline uint64_t frameCellCount(const vez_CallFrame *f)
{
    if (!f->cells || !f->closure)
        return 0;
    uint64_t n = vez_GetClosureData(f->closure)->count;
    if (f->callee && f->callee->type == VT_FUNC && f->callee->u.f->closureCount < n)
        n = f->callee->u.f->closureCount;
    return n;
}

// Whether a race/sync subthread operand counts as done.
bool isDone(vez_Context *C, const vez_Variable &v)
{
    switch (v.type) {
    case VT_THREAD:
        return v.u.t->lastFrame == nullptr;
    case VT_BOOL:
        return v.u.b != 0;
    case VT_INT:
        return static_cast<double>(v.u.i) <= C->waitTimer;
    case VT_REAL:
        return v.u.r <= C->waitTimer;
    case VT_OBJECT:
        return vez_ToBool(C, &v);
    default:
        return false;
    }
}

// A context can pause only when every frame on it runs a script: a native
// caller in between would go on as if its callee had returned.
bool canPause(const vez_Context *C)
{
    for (const vez_CallFrame *f = C->firstFrame; f; f = f->next)
        if (!f->ip)
            return false;
    return true;
}

// Ordering result of an lt/gte/gt/lte instruction from a comparison.
// The data of an array iterator whose array still has the size it had when
// the iterator was made (what vez_IterNext steps directly), or null.
inline vez_ArrayIterData *unchangedArrayIterator(const vez_Variable &it)
{
    if (it.type != VT_OBJECT || it.u.o->iface != &vez_ArrayIteratorInterface)
        return nullptr;
    auto *d = static_cast<vez_ArrayIterData *>(it.u.o->data);
    if (d->array.type != VT_OBJECT || vez_GetArrayData(d->array.u.o)->size != d->size)
        return nullptr;
    return d;
}

// The tags of an operand pair as one number, so each test of the pair is
// one comparison (tested with && the compiler tests the tags one after the
// other). Tags are below 32, so no two pairs share a number.
inline uint32_t typePair(uint32_t ta, uint32_t tb)
{
    return ta << 8 | tb;
}
constexpr uint32_t VEZ_PAIR_INTS = VT_INT << 8 | VT_INT;
constexpr uint32_t VEZ_PAIR_REALS = VT_REAL << 8 | VT_REAL;
// An int with a real, either way round (or two ints or reals): the two
// tags differ in the low bit only.
static_assert((VT_INT | 1u) == VT_REAL, "int and real tags differ in bit 0");
inline bool pairOfNumbers(uint32_t pair)
{
    return (pair & ~0x101u) == VEZ_PAIR_INTS;
}
// Both operands of an int-with-real pair as reals.
inline void mixedAsReals(const vez_Variable *pa, const vez_Variable *pb, double *x, double *y)
{
    if (pa->type == VT_INT) {
        *x = static_cast<double>(pa->u.i);
        *y = pb->u.r;
    } else {
        *x = pa->u.r;
        *y = static_cast<double>(pb->u.i);
    }
}

// The three-way order of two reals as vez_Compare gives it for mixed
// numbers (a NaN compares as greater).
inline int realOrder(double a, double b)
{
    if (a == b)
        return 0;
    return a < b ? -1 : 1;
}

inline bool orderHolds(uint32_t op, int cmp)
{
    switch (op) {
    case VEZ_OP_LT:
        return cmp < 0;
    case VEZ_OP_GTE:
        return cmp >= 0;
    case VEZ_OP_GT:
        return cmp > 0;
    default:
        return cmp <= 0;
    }
}

template <typename T>
inline bool orderDirect(uint32_t op, T a, T b)
{
    switch (op) {
    case VEZ_OP_LT:
        return a < b;
    case VEZ_OP_GTE:
        return a >= b;
    case VEZ_OP_GT:
        return a > b;
    default:
        return a <= b;
    }
}

} // namespace

int vez_Interpret(vez_Context *C)
{
    // The handler of each value of the op field, from the opcode list.
    static void *const labels[VEZ_OP_FIELD_VALUES] = {
#define VEZ_OPCODE(NAME, name, handler, operands, form) &&op_##handler,
#include "vezudozu/bytecode/vez_opcode_list.def"
#undef VEZ_OPCODE
        &&op_illegal,
    };
    // With a hook every instruction first goes to hook_fetched: dispatch then
    // reads this table, so the plain loop pays no test for the hook.
    static void *const hookedLabels[VEZ_OP_FIELD_VALUES] = {
#define VEZ_OPCODE(NAME, name, handler, operands, form) &&hook_fetched,
#include "vezudozu/bytecode/vez_opcode_list.def"
#undef VEZ_OPCODE
        &&hook_fetched,
    };

    vez_CallFrame *F;
    const uint32_t *ip;
    vez_Variable *R;
    vez_Variable *K;
    uint32_t w;
    bool hooked;
    void *const *dispatch;
    uint32_t cellCount;  // closure cells the running frame may address
    int32_t ticks = VEZ_DEADLINE_CHECK_INTERVAL;  // checks left until the clock is read

// Hides a value's origin from the optimizer (it may have changed), so code
// after a shared label does not keep values computed by the handlers that
// jump to it alive in registers or spill slots.
#if defined(__GNUC__)
#define VEZ_OPAQUE(x) __asm__("" : "+r"(x))
#else
#define VEZ_OPAQUE(x) ((void)0)
#endif

#define SAVE() (F->ip = ip)
// Only code run through SAVE()/LOAD() can set or clear the hook, so
// whether there is one is read again only there.
#define LOAD()                           \
    do {                                 \
        LOAD_FRAME();                    \
        hooked = C->hook != nullptr;     \
        dispatch = hooked ? hookedLabels : labels; \
    } while (0)
// The last frame's state alone, when no code ran since it was saved.
#define LOAD_FRAME()                     \
    do {                                 \
        F = C->lastFrame;                \
        ip = F->ip;                      \
        R = C->frameBase;                \
        K = F->constants;                \
        cellCount = static_cast<uint32_t>(frameCellCount(F)); \
    } while (0)
// Operand B or C of the word: a register, or a constant by its constant
// bit. Each part is read from the word itself (not from vez_InstrB's
// 9-bit field) so it stays one shift and mask; the handlers are measurably
// larger and slower otherwise.
#define RK_B(word) (vez_InstrBIsConstant(word) ? K + vez_InstrBIndex(word) : R + vez_InstrBIndex(word))
#define RK_C(word) (vez_InstrCIsConstant(word) ? K + vez_InstrCIndex(word) : R + vez_InstrCIndex(word))
#define NEXT()                                          \
    do {                                                \
        w = *ip++;                                      \
        goto *dispatch[vez_InstrOp(w)];                        \
    } while (0)
// A check of the run-time limit (vez_deadline.h), made where a script can
// keep running: jumps back into a loop and inline calls. It counts down
// `ticks`, a local (the shared state's countdown costs a load and a store
// more), and reads the clock only when that runs out; past the deadline
// the frames are aborted and the state reloaded (ip at a final return).
// `ticks` is never set below 1, so testing for 0 is enough (and lets the
// compiler use the decrement's own flags).
#define TICK()                                          \
    do {                                                \
        if (__builtin_expect(--ticks == 0, 0)) {        \
            SAVE();                                     \
            ticks = vez_CheckRunDeadline(C);            \
            LOAD();                                     \
        }                                               \
    } while (0)
// Stores a value (whose reference the register takes over) into R(idx).
// Values move field by field: registers are written that way, and a
// 16-byte load of a value just stored as two parts stalls the processor.
#define SETREG(idx, val)                                                    \
    do {                                                                    \
        vez_Variable *d_ = R + (idx);                                       \
        const uint32_t ot_ = d_->type;                                      \
        int32_t *const orc_ = d_->u.rc;                                     \
        d_->type = (val).type;                                              \
        d_->u.bits = (val).u.bits;                                          \
        if (vez_IsCountedType(ot_) && --*orc_ <= 0) {                       \
            vez_Variable o_;                                                \
            o_.type = ot_;                                                  \
            o_.u.rc = orc_;                                                 \
            SAVE();                                                         \
            vez_DestroyValue(C, &o_);                                       \
            LOAD();                                                         \
        }                                                                   \
    } while (0)
#define SETREG_COPY(idx, src)          \
    do {                               \
        const vez_Variable *s_ = (src); \
        vez_Variable c_;               \
        c_.type = s_->type;            \
        c_.u.bits = s_->u.bits;        \
        vez_AddRef(c_);                \
        SETREG(idx, c_);               \
    } while (0)
// Stores a comparison's bool into R(A); when the next instruction is a
// conditional jump on that register (what an if or a loop condition
// compiles to), it is taken here without a second dispatch. A hook sees
// every instruction, so it turns this off.
#define SET_BOOL_AND_BRANCH(result)                                                    \
    do {                                                                               \
        const bool res_ = (result);                                                    \
        vez_Variable *bd_ = R + vez_InstrA(w);                                                   \
        if (__builtin_expect(!vez_IsCountedType(bd_->type), 1)) {                      \
            bd_->type = VT_BOOL;                                                       \
            bd_->u.bits = res_ ? 1u : 0u;                                              \
        } else {                                                                       \
            SETREG(vez_InstrA(w), vez_MakeBool(res_));                                           \
        }                                                                              \
        const uint32_t nw_ = *ip;                                                      \
        const uint32_t nop_ = vez_InstrOp(nw_);                                        \
        if ((nop_ == VEZ_OP_JUMP_IF_FALSE || nop_ == VEZ_OP_JUMP_IF_TRUE) && vez_InstrC(nw_) == vez_InstrA(w) && \
            !hooked) {                                                                \
            ++ip;                                                                      \
            if (res_ == (nop_ == VEZ_OP_JUMP_IF_TRUE)) {                               \
                ip += vez_InstrJ(nw_);                                                 \
                if (vez_InstrJ(nw_) < 0)                                               \
                    TICK();                                                            \
            }                                                                          \
        }                                                                              \
        NEXT();                                                                        \
    } while (0)
// Leaves an inline call's frame (the caller goes on in this loop): the
// callee and its arguments leave the stack, the caller's frame base returns.
// Sets `word` to the call instruction the caller waits in (0 for none) and
// `quiet` to whether no code ran on the way (nothing was destroyed), so the
// caller's state can be taken up again without re-reading the hook.
// Without a hook it is done in place: the frame goes back to the pool and
// the slots are cleared from the top; values that keep other references are
// dropped by their count alone, a last reference the long way.
#define LEAVE_INLINE_CALL(resultCount, word, quiet)                                         \
    do {                                                                                    \
        if (!hooked) {                                                                      \
            vez_Object *const closure_ = F->closure;                                        \
            const uint32_t *const retIp_ = F->returnIp;                                     \
            vez_Variable *const calleeSlot_ = C->stackBase + (F->argBase - 1);              \
            const int32_t savedBase_ = F->savedFrameBase;                                   \
            /* vez_UnlinkFrame for a frame known to have a caller, written */               \
            /* out: with the helper GCC lays the loop out about 800 bytes larger. */        \
            C->depth--;                                                                     \
            C->lastFrame = F->prev;                                                         \
            F->prev->next = nullptr;                                                        \
            vez_ReturnFrame(C, F);                                                          \
            vez_Variable *p_ = C->top;                                                      \
            /* Two slots a step (unrolled once: frames hold a few slots). */                \
            while (p_ > calleeSlot_ && clearUnlessLast(p_ - 1)) {                           \
                --p_;                                                                       \
                if (p_ == calleeSlot_ || !clearUnlessLast(p_ - 1))                          \
                    break;                                                                  \
                --p_;                                                                       \
            }                                                                               \
            C->top = p_;                                                                    \
            quiet = p_ == calleeSlot_;                                                      \
            if (!quiet)                                                                     \
                vez_PopToAbs(C, static_cast<int>(calleeSlot_ - C->stackBase));              \
            vez_RestoreFrameBase(C, savedBase_);                                            \
            if (closure_) {                                                                 \
                if (closure_->refcount > 1) {                                               \
                    closure_->refcount--;                                                   \
                } else {                                                                    \
                    vez_Variable cv_ = vez_MakeObjectVar(closure_);                         \
                    vez_ReleaseValue(C, &cv_);                                              \
                    quiet = false;                                                          \
                }                                                                           \
            }                                                                               \
            /* Code that ran meanwhile may have aborted the caller (moved its ip). */       \
            const vez_CallFrame *const caller_ = C->lastFrame;                              \
            word = retIp_ && caller_->ip == retIp_ ? retIp_[-1] : vez_PendingCall(caller_); \
        } else {                                                                            \
            SAVE();                                                                         \
            const int calleeIdx_ = F->argBase - 1;                                          \
            const int32_t savedBase_ = F->savedFrameBase;                                   \
            vez_LeaveFrame(C);                                                              \
            vez_PopToAbs(C, calleeIdx_);                                                    \
            /* vez_RestoreFrameBase, written out for the same reason. */                    \
            C->frameBase = C->stackBase + savedBase_ / static_cast<int32_t>(sizeof(vez_Variable)); \
            quiet = false;                                                                  \
            word = vez_PendingCall(C->lastFrame);                                           \
        }                                                                                   \
        C->lastResultCount = (resultCount);                                                 \
    } while (0)
#define PAUSE(count)                                   \
    do {                                               \
        F->flags |= VEZ_FRAME_PAUSED;                  \
        C->flags |= VEZ_CTX_PAUSED;                    \
        SAVE();                                        \
        vez_HookEvent(C, VEZ_HOOK_PAUSE);              \
        return (count) + VEZ_PAUSED_RESULT;            \
    } while (0)

    LOAD();
    // Every entry is a call into script code (or a resumed one): counted on
    // the shared state, so calls through natives add up.
    if (__builtin_expect(--C->shared->deadlineCountdown <= 0, 0)) {
        SAVE();
        ticks = vez_CheckRunDeadline(C);
        LOAD();
    }
    NEXT();

hook_fetched:
    --ip;
    SAVE();
    vez_HookEvent(C, VEZ_HOOK_STEP);
    LOAD();
    w = *ip++;
    goto *labels[vez_InstrOp(w)];

op_nop:
    NEXT();

op_push: {
    const vez_Variable v = loadVar(RK_B(w));
    if (C->top - C->stackBase + 1 > C->stackCapacity) {
        vez_GrowStack(C, static_cast<int>(C->top - C->stackBase) + 1);
        R = C->frameBase;
    }
    vez_AddRef(v);
    *C->top++ = v;
    NEXT();
}

op_int:
    switch (vez_InstrC(w)) {
    case VEZ_INT_QUIET_ON:
        F->msgSuppress++;
        break;
    case VEZ_INT_QUIET_OFF:
        F->msgSuppress--;
        break;
    case VEZ_INT_WAIT_RESET:
        C->waitTimer = 0;
        break;
    default:
        break;
    }
    NEXT();

op_ret1: {
    vez_Variable *const from = RK_C(w);
    vez_Variable v = loadVar(from);
    if (!(F->flags & VEZ_FRAME_INLINE)) {
        vez_AddRef(v);
        vez_ReserveStack(C, 1);
        *C->top++ = v;
        C->flags &= ~VEZ_CTX_PAUSED;
        return 1;
    }
    // The callee's registers are cleared on the way out, so a result held
    // in one moves out of it instead of being counted and dropped (not
    // under a hook, which may look at the registers as the frame goes).
    if (!hooked && !vez_InstrCIsConstant(w))
        std::memset(static_cast<void *>(from), 0, sizeof(vez_Variable));
    else
        vez_AddRef(v);
    uint32_t word;
    bool quiet;
    LEAVE_INLINE_CALL(1, word, quiet);
    if (word) {
        if (vez_InstrA(word) == 1) {
            // The one wanted result goes straight into its register.
            vez_Variable *slot = C->frameBase + vez_OperandIndex(vez_InstrB(word));
            const uint32_t oldType = slot->type;
            int32_t *const oldCount = slot->u.rc;
            slot->type = v.type;
            slot->u.bits = v.u.bits;
            if (vez_IsCountedType(oldType) && --*oldCount <= 0) {
                vez_Variable old;
                old.type = oldType;
                old.u.rc = oldCount;
                vez_DestroyValue(C, &old);
                quiet = false;
            }
        } else {
            vez_ReserveStack(C, 1);
            *C->top++ = v;
            vez_StoreCallResults(C, word, 1);
            quiet = false;
        }
    } else {
        vez_Variable dropped = v;
        vez_ReleaseValue(C, &dropped);
        quiet = false;
    }
    if (quiet)
        LOAD_FRAME();
    else
        LOAD();
    NEXT();
}

op_return: {
    int n = static_cast<int>(vez_InstrA(w));
    if (n > C->top - R)
        n = static_cast<int>(C->top - R);
    if (n == 0 && (F->flags & VEZ_FRAME_INLINE)) {
        // vez_FinishInlineCall with no results.
        uint32_t word;
        bool quiet;
        LEAVE_INLINE_CALL(0, word, quiet);
        if (word && vez_InstrA(word) > 0) {
            vez_StoreCallResults(C, word, 0);
            quiet = false;
        }
        if (quiet)
            LOAD_FRAME();
        else
            LOAD();
        NEXT();
    }
    if (F->flags & VEZ_FRAME_INLINE) {
        SAVE();
        vez_FinishInlineCall(C, n);
        LOAD();
        NEXT();
    }
    SAVE();
    C->flags &= ~VEZ_CTX_PAUSED;
    return n;
}

op_jump:
    // Forward jumps count too: cheaper than telling them apart.
    ip += vez_InstrJ(w);
    TICK();
    NEXT();

op_jump_if: {
    const vez_Variable v = loadVar(RK_C(w));
    int t = quickTruth(v);
    if (t < 0) {
        // A conversion can run script code; an error there aborts the
        // frame and moves ip to its final return, which must not jump.
        const uint32_t *const at = ip;
        SAVE();
        t = vez_ToBool(C, &v) ? 1 : 0;
        LOAD();
        if (ip != at)
            NEXT();
    }
    if (t == static_cast<int>(vez_InstrOp(w) == VEZ_OP_JUMP_IF_TRUE)) {
        ip += vez_InstrJ(w);
        if (vez_InstrJ(w) < 0)
            TICK();
    }
    NEXT();
}

op_jump_if_null:
    if (RK_C(w)->type == VT_NULL)
        ip += vez_InstrJ(w);
    NEXT();

op_call: {
    const uint32_t b = vez_InstrB(w);
    const int calleeReg = static_cast<int>(vez_OperandIndex(b));
    const bool hasThis = vez_InstrBIsConstant(w);  // B's constant bit: a method call
    int n = static_cast<int>(vez_InstrC(w)) - calleeReg + 1;
    if (n < 1 + hasThis)
        n = 1 + hasThis;
    vez_Object *closure;
    vez_Function *fn = plainScriptCallee(R + calleeReg, &closure);
    const int argc = n - 1 - hasThis;
    if (fn && !hooked && C->depth < VEZ_MAX_FRAME_DEPTH && argc <= fn->argCount && (hasThis || !fn->usesThis) &&
        C->top - C->stackBase + n + VEZ_REGISTER_ROOM <= C->stackCapacity) {
        // What vez_CallValue and vez_EnterFrame do for such a callee, in
        // place: the call block goes on the top, the new frame runs inline.
        vez_Variable *block = C->top;
        for (int i = 0; i < n; ++i) {
            const vez_Variable v = loadVar(R + calleeReg + i);
            vez_AddRef(v);
            block[i] = v;
        }
        C->top = block + n;
        SAVE();
        vez_CallFrame *f = vez_TakeFrame(C);
        f->closure = nullptr;
        f->cells = nullptr;
        uint32_t calleeCells = 0;
        if (closure) {
            // The frame holds the closure (the reference the copy above gave
            // the callee slot passes to it); the slot holds its function.
            f->closure = closure;
            vez_ClosureData *const d = vez_GetClosureData(closure);
            f->cells = vez_ClosureCells(d);
            // What frameCellCount gives for this frame.
            calleeCells = fn->closureCount < d->count ? fn->closureCount : static_cast<uint32_t>(d->count);
            vez_Variable fv = vez_MakeNull();
            fv.type = VT_FUNC;
            fv.u.f = fn;
            vez_AddRef(fv);
            block[0] = fv;
        }
        f->callee = block;
        f->ip = vez_FuncInstrs(fn);
        f->constants = vez_FuncConstants(fn);
        f->returnIp = ip;
        vez_LinkFrame(C, f, F);
        vez_SetFrameCall(f, static_cast<uint8_t>((hasThis ? VEZ_FRAME_HAS_THIS : 0) | VEZ_FRAME_INLINE), argc,
                         vez_FrameBaseOffset(C, R), static_cast<int32_t>(block - C->stackBase) + 1);
        C->frameBase = C->top - (argc + fn->usesThis);
        // Slots above the top always hold null (every pop leaves null
        // behind), so the callee's other registers only need the top moved.
        C->top += fn->tempCount + fn->argCount - argc;
#ifndef NDEBUG
        for (const vez_Variable *p = block + n; p < C->top; ++p)
            assert(p->type == VT_NULL);
#endif
        F = f;
        ip = f->ip;
        R = C->frameBase;
        K = f->constants;
        cellCount = calleeCells;
        TICK();
        NEXT();
    }
    goto call_general;
}

call_general: {
    // Every other call. The word is decoded afresh (see arith_general).
    VEZ_OPAQUE(w);
    const int calleeReg = static_cast<int>(vez_OperandIndex(vez_InstrB(w)));
    const bool hasThis = vez_InstrBIsConstant(w);
    int n = static_cast<int>(vez_InstrC(w)) - calleeReg + 1;
    if (n < 1 + hasThis)
        n = 1 + hasThis;
    if (C->top - C->stackBase + n > C->stackCapacity) {
        vez_GrowStack(C, static_cast<int>(C->top - C->stackBase) + n);
        R = C->frameBase;
    }
    for (int i = 0; i < n; ++i) {
        const vez_Variable v = loadVar(R + calleeReg + i);
        vez_AddRef(v);
        *C->top++ = v;
    }
    SAVE();
    int count = 0;
    const vez_CallResult r = C->top[-n].type == VT_CFUNC ? vez_CallNative(C, n - 1 - hasThis, hasThis, &count)
                                                         : vez_CallValue(C, n - 1 - hasThis, hasThis, &count, true);
    LOAD();
    if (r == VEZ_CALL_INLINE) {
        TICK();
        NEXT();  // a script callee: continue in its frame
    }
    // A deadline that passed in the callee stops this frame at its next check.
    if (__builtin_expect(C->shared->deadlinePassed, 0))
        ticks = 1;
    if (F->flags & VEZ_FRAME_PAUSED) {
        if (canPause(C))
            PAUSE(count);
        F->flags &= ~VEZ_FRAME_PAUSED;  // a call result like any other
    }
    vez_StoreCallResults(C, w, count);
    LOAD();
    NEXT();
}

op_for_prep: {
    const vez_Variable v = loadVar(RK_B(w));
    vez_Variable it;
    SAVE();
    if (!vez_MakeIterator(C, &it, &v))
        it = vez_MakeNull();
    LOAD();
    SETREG(vez_InstrA(w), it);
    NEXT();
}

op_for_load: {
    const uint32_t b = vez_InstrB(w), c = vez_InstrC(w);
    const vez_Variable it = loadVar(R + vez_InstrA(w));
    if (const vez_ArrayIterData *d = unchangedArrayIterator(it)) {
        // The current item of an array whose size has not changed.
        const vez_ArrayData *a = vez_GetArrayData(d->array.u.o);
        if (d->position >= 0 && d->position < a->size) {
            const int32_t at = d->position;
            if (!vez_IsConstantOperand(b))
                SETREG(b, vez_MakeInt(at));
            if (!vez_IsConstantOperand(c))
                SETREG_COPY(c, a->items + at);
            NEXT();
        }
    }
    SAVE();
    // Register pointers are turned back into positions by the step itself,
    // so a stack that grows meanwhile is harmless.
    vez_IterNext(C, vez_IsConstantOperand(b) ? nullptr : R + b, vez_IsConstantOperand(c) ? nullptr : R + c, &it);
    LOAD();
    NEXT();
}

op_for_jump: {
    const vez_Variable it = loadVar(RK_C(w));
    if (vez_ArrayIterData *d = unchangedArrayIterator(it)) {
        d->position++;
        if (d->position >= d->size)
            ip += vez_InstrJ(w);
        NEXT();
    }
    const uint32_t *const at = ip;
    SAVE();
    const int more = vez_IterNext(C, nullptr, nullptr, &it);
    LOAD();
    // A failed step (the container changed under the loop) aborts the
    // frame and moves ip to its final return: leave it there.
    if (!more && ip == at)
        ip += vez_InstrJ(w);
    NEXT();
}

op_num_for_jump: {
    // The common cases: a loop whose registers prep made ints (or reals).
    // The hidden registers are checked too although only prep writes them:
    // byte code may come from elsewhere, and a payload must never be
    // written under another type's tag.
    const uint32_t c = vez_InstrC(w);
    vez_Variable *h = R + vez_OperandIndex(c);
    if (!vez_IsConstantOperand(c) && h[0].type == VT_INT && h[1].type == VT_INT && h[2].type == VT_INT &&
        h[3].type == VT_INT) {
        const int64_t step = h[3].u.i;
        const int64_t now = wrapAdd(h[1].u.i, step);
        h[1].u.i = now;
        h[0].u.i = now;
        if (step >= 0 ? now < h[2].u.i : now > h[2].u.i) {
            ip += vez_InstrJ(w);
            TICK();
        }
        NEXT();
    }
    if (vez_IsConstantOperand(c) && h[0].type == VT_REAL && h[1].type == VT_REAL && h[2].type == VT_REAL &&
        h[3].type == VT_REAL) {
        const double step = h[3].u.r;
        const double now = h[1].u.r + step;
        h[1].u.r = now;
        h[0].u.r = now;
        if (step >= 0 ? now < h[2].u.r : now > h[2].u.r) {
            ip += vez_InstrJ(w);
            TICK();
        }
        NEXT();
    }
    goto num_for_general;
}

op_num_for_prep:
num_for_general: {
    const uint32_t c = vez_InstrC(w);
    const uint32_t h = vez_OperandIndex(c);
    const bool prep = vez_InstrOp(w) == VEZ_OP_NUM_FOR_PREP;
    bool jump;
    if (vez_IsConstantOperand(c)) {
        const double start = prep ? vez_ToReal(C, R + h + 1) : vez_ToReal(C, R + h + 1) + vez_ToReal(C, R + h + 3);
        const double end = vez_ToReal(C, R + h + 2);
        const double step = vez_ToReal(C, R + h + 3);
        if (prep) {
            SETREG(h + 2, vez_MakeReal(end));
            SETREG(h + 3, vez_MakeReal(step));
            jump = step >= 0 ? start >= end : start <= end;
        } else {
            jump = step >= 0 ? start < end : start > end;
        }
        SETREG(h + 1, vez_MakeReal(start));
        SETREG(h, vez_MakeReal(start));
    } else {
        const int64_t step = vez_ToInt(C, R + h + 3);
        const int64_t start = prep ? vez_ToInt(C, R + h + 1) : wrapAdd(vez_ToInt(C, R + h + 1), step);
        const int64_t end = vez_ToInt(C, R + h + 2);
        if (prep) {
            SETREG(h + 2, vez_MakeInt(end));
            SETREG(h + 3, vez_MakeInt(step));
            jump = step >= 0 ? start >= end : start <= end;
        } else {
            jump = step >= 0 ? start < end : start > end;
        }
        SETREG(h + 1, vez_MakeInt(start));
        SETREG(h, vez_MakeInt(start));
    }
    if (jump) {
        ip += vez_InstrJ(w);
        if (!prep)
            TICK();
    }
    NEXT();
}

op_loadconst:
    SETREG_COPY(vez_InstrC(w), K + vez_InstrE(w));
    NEXT();

op_getvar: {
    // A global of a plain table environment, read directly; the special
    // names (_G, _R, _T, _F), misses and other environments go the long way.
    const vez_Variable *pk = RK_B(w);
    const vez_Object *env = C->env;
    if (pk->type == VT_STRING && env && !env->metaEnabled &&
        (env->iface == &vez_DictInterface || env->iface == &vez_MapInterface) &&
        (pk->u.s->length != 2 || vez_StringBytes(pk->u.s)[0] != '_')) {
        const vez_VarTable *t = vez_GetTable(const_cast<vez_Object *>(env));
        if (const vez_VarTableEntry *e = findStringEntry(t, *pk, ip)) {
            SETREG_COPY(vez_InstrA(w), &e->value);
            NEXT();
        }
    }
    const vez_Variable key = loadVar(pk);
    vez_Variable out = vez_MakeNull();
    SAVE();
    vez_GetGlobal(C, &out, &key);
    LOAD();
    SETREG(vez_InstrA(w), out);
    NEXT();
}

op_setvar: {
    const vez_Variable key = loadVar(RK_B(w));
    const vez_Variable value = loadVar(RK_C(w));
    SAVE();
    vez_SetGlobal(C, &key, &value);
    LOAD();
    NEXT();
}

op_getindex: {
    // An item of an array, then an entry of a dict, found at once; a miss
    // may go on to the metaobject chain, so it takes the general route.
    const vez_Variable container = loadVar(RK_B(w));
    const vez_Variable key = loadVar(RK_C(w));
    if (key.type == VT_INT && container.type == VT_OBJECT && container.u.o->iface == &vez_ArrayInterface) {
        const vez_ArrayData *d = vez_GetArrayData(container.u.o);
        if (key.u.i >= 0 && key.u.i < d->size) {
            SETREG_COPY(vez_InstrA(w), d->items + key.u.i);
            NEXT();
        }
    }
    if (key.type == VT_STRING && container.type == VT_OBJECT && container.u.o->iface == &vez_DictInterface) {
        const vez_VarTable *t = vez_GetTable(container.u.o);
        if (const vez_VarTableEntry *e = findStringEntry(t, key, ip)) {
            SETREG_COPY(vez_InstrA(w), &e->value);
            NEXT();
        }
    }
    goto index_general;
}

op_getprop: {
    const vez_Variable container = loadVar(RK_B(w));
    const vez_Variable key = loadVar(RK_C(w));
    if (key.type == VT_STRING && container.type == VT_OBJECT && container.u.o->iface == &vez_DictInterface) {
        const vez_VarTable *t = vez_GetTable(container.u.o);
        if (const vez_VarTableEntry *e = findPropertyEntry(t, key, ip)) {
            SETREG_COPY(vez_InstrA(w), &e->value);
            NEXT();
        }
        // An instance: a member of its class or of a parent class.
        const vez_Variable *member = nullptr;
        if (container.u.o->metaobject &&
            ((member = vez_HintedClassMember(C, container.u.o, key, ip)) ||
             vez_ReadClassMemberAt(C, container.u.o, key, ip, &member) == vez_ClassRead::FOUND)) {
            SETREG_COPY(vez_InstrA(w), member);
            NEXT();
        }
    }
    if (key.type == VT_STRING && container.type == VT_OBJECT &&
        container.u.o->iface == &vez_ArrayInterface && C->depth < VEZ_MAX_FRAME_DEPTH) {
        // A property of an array (a.push): the array's own callback declines
        // every property, then the member table answers, then the
        // metaobject (the dict of array methods) when metamethods are off.
        const vez_Object *obj = container.u.o;
        const vez_MemberDef *m = vez_FindMember(&vez_ArrayInterface, &key);
        if (m && m->kind == VEZ_MEMBER_METHOD && !(m->flags & VEZ_MEMBER_NOREAD)) {
            C->callbackArg = 1;
            SETREG(vez_InstrA(w), vez_MakeCFunc(m->value.method));
            NEXT();
        }
        if (m && m->kind == VEZ_MEMBER_INT32 && !(m->flags & VEZ_MEMBER_NOREAD)) {
            // a.size, a.capacity: 32-bit fields of the array's data.
            int32_t field;
            std::memcpy(&field, static_cast<const char *>(obj->data) + m->value.offset, sizeof field);
            C->callbackArg = 1;
            SETREG(vez_InstrA(w), vez_MakeInt(field));
            NEXT();
        }
        if (!m && !obj->metaEnabled && obj->metaobject && obj->metaobject->iface == &vez_DictInterface) {
            const vez_VarTable *t = vez_GetTable(obj->metaobject);
            if (const vez_VarTableEntry *e = findStringEntry(t, key, ip)) {
                C->callbackArg = 1;
                SETREG_COPY(vez_InstrA(w), &e->value);
                NEXT();
            }
        }
    }
    if (key.type == VT_STRING && container.type == VT_OBJECT) {
        // A native type's fast reader (vez_property_reader.h) answers
        // before the general path sets up its callback.
        if (const vez_PropertyReader reader = vez_FindPropertyReader(container.u.o->iface)) {
            vez_Variable out;
            C->callbackArg = 1;
            SAVE();
            const bool answered = reader(C, container.u.o, key, &out);
            LOAD();
            if (answered) {
                SETREG(vez_InstrA(w), out);
                NEXT();
            }
        }
    }
    goto index_general;
}

index_general: {
    // The word is decoded afresh (see arith_general).
    VEZ_OPAQUE(w);
    const vez_Variable container = loadVar(RK_B(w));
    const vez_Variable key = loadVar(RK_C(w));
    const bool isProperty = vez_InstrOp(w) == VEZ_OP_GETPROP;
    vez_Variable out;
    SAVE();
    const int r = vez_GetIndex(C, &out, &container, &key, isProperty);
    if (r == 1) {
        out = *--C->top;
        *C->top = vez_MakeNull();
    } else if (r < 0) {
        out = vez_MakeNull();
    }
    LOAD();
    SETREG(vez_InstrA(w), out);
    NEXT();
}

op_setprop:
op_setindex: {
    const vez_Variable container = loadVar(R + vez_InstrA(w));
    const vez_Variable key = loadVar(RK_B(w));
    const vez_Variable value = loadVar(RK_C(w));
    const bool isProperty = vez_InstrOp(w) == VEZ_OP_SETPROP;
    if (key.type == VT_STRING && container.type == VT_OBJECT && container.u.o->iface == &vez_DictInterface &&
        C->depth < VEZ_MAX_FRAME_DEPTH &&
        (!(container.u.o->metaobject && container.u.o->metaEnabled) ||
         (!container.u.o->setIndexGuard && (vez_HintedSetDeclines(C, container.u.o, key, ip) ||
                                             vez_SetRouterDeclinesAt(C, container.u.o, key, ip))))) {
        // A dict, or an instance whose class router declines the key: what
        // the dict's write callback does, with the same call level, message
        // mode and callback argument around it. Replacing a plain value of
        // an existing entry by another runs nothing: done at once.
        vez_VarTable *t = vez_GetTable(container.u.o);
        vez_VarTableEntry *e = findPropertyEntry(t, key, ip);
        C->callbackArg = isProperty;
        if (e)
            vez_VarTableNoteReplace(t, key);
        if (e && !vez_IsCountedType(e->value.type) && !vez_IsCountedType(value.type)) {
            e->value.type = value.type;
            e->value.u.bits = value.u.bits;
            NEXT();
        }
        SAVE();
        const uint32_t quiet = C->flags & VEZ_CTX_QUIET;
        C->flags &= ~VEZ_CTX_QUIET;
        C->depth++;
        if (e)
            vez_AssignValue(C, &e->value, value);
        else  // the search above found no entry: no second one
            vez_VarTableAddAbsent(t, C, key, key.u.s->hash, &value);
        C->depth--;
        C->flags |= quiet;
        LOAD();
        NEXT();
    }
    if (!isProperty && key.type == VT_INT && container.type == VT_OBJECT &&
        container.u.o->iface == &vez_ArrayInterface) {
        vez_ArrayData *d = vez_GetArrayData(container.u.o);
        if (key.u.i >= 0 && key.u.i < d->size) {
            vez_Variable *item = d->items + key.u.i;
            if (!vez_IsCountedType(item->type) && !vez_IsCountedType(value.type)) {
                item->type = value.type;
                item->u.bits = value.u.bits;
                NEXT();
            }
            SAVE();
            vez_AssignValue(C, item, value);
            LOAD();
            NEXT();
        }
    }
    goto setindex_general;
}

setindex_general: {
    // The word is decoded afresh (see arith_general).
    VEZ_OPAQUE(w);
    const vez_Variable container = loadVar(R + vez_InstrA(w));
    const vez_Variable key = loadVar(RK_B(w));
    const vez_Variable value = loadVar(RK_C(w));
    SAVE();
    vez_SetIndex(C, &container, &key, &value, vez_InstrOp(w) == VEZ_OP_SETPROP);
    LOAD();
    NEXT();
}

op_arrpush: {
    const vez_Variable array = loadVar(R + vez_InstrA(w));
    const vez_Variable value = loadVar(RK_C(w));
    if (array.type == VT_OBJECT && array.u.o->iface == &vez_ArrayInterface) {
        vez_ArrayData *d = vez_GetArrayData(array.u.o);
        SAVE();
        vez_ArrayInsertValue(C, d, d->size, &value);
        LOAD();
    }
    NEXT();
}

op_makeclsr: {
    const vez_Variable fn = loadVar(RK_B(w));
    const uint32_t shared = vez_InstrC(w);
    uint64_t total = shared;
    if (fn.type == VT_FUNC && fn.u.f->closureCount > total)
        total = fn.u.f->closureCount;
    const uint32_t a = vez_InstrA(w);
    const uint32_t *indices = ip;
    ip += (shared + 2) / 3;
    SAVE();
    vez_Variable closure;
    vez_ClosureCell **cells = vez_MakeClosure(C, &closure, &fn, total);
    const uint64_t available = frameCellCount(F);
    for (uint32_t i = 0; i < shared; ++i) {
        const uint32_t word = indices[i / 3];
        const uint32_t index = i % 3 == 0 ? vez_InstrA(word) : i % 3 == 1 ? vez_InstrB(word) : vez_InstrC(word);
        vez_ClosureCell *cell = index < available ? F->cells[index] : nullptr;
        if (cell)
            cell->refcount++;
        else
            cell = vez_NewClosureCell(C);
        cells[i] = cell;
    }
    for (uint64_t i = shared; i < total; ++i)
        cells[i] = vez_NewClosureCell(C);
    LOAD();
    SETREG(a, closure);
    NEXT();
}

op_getclsr: {
    const uint32_t b = vez_InstrB(w);
    if (b < cellCount && F->cells[b]) {
        SETREG_COPY(vez_InstrA(w), &F->cells[b]->value);
    } else {
        SETREG(vez_InstrA(w), vez_MakeNull());
    }
    NEXT();
}

op_setclsr: {
    const uint32_t b = vez_InstrB(w);
    if (b < cellCount && F->cells[b]) {
        const vez_Variable v = loadVar(RK_C(w));
        vez_Variable *cell = &F->cells[b]->value;
        if (!vez_IsCountedType(v.type) && !vez_IsCountedType(cell->type)) {
            cell->type = v.type;
            cell->u.bits = v.u.bits;
            NEXT();
        }
        SAVE();
        vez_AssignValue(C, &F->cells[b]->value, v);
        LOAD();
    }
    NEXT();
}

op_set:
    SETREG_COPY(vez_InstrA(w), RK_B(w));
    NEXT();

op_mconcat: {
    const int n = static_cast<int>(vez_InstrB(w));
    SAVE();
    vez_Variable out = vez_MakeNull();
    if (vez_StringConcat(C, n)) {
        out = *--C->top;
        *C->top = vez_MakeNull();
    }
    LOAD();
    SETREG(vez_InstrA(w), out);
    NEXT();
}

op_negate: {
    const vez_Variable v = loadVar(RK_B(w));
    vez_Variable out;
    if (v.type == VT_INT) {
        out = vez_MakeInt(wrapSub(0, v.u.i));
    } else if (v.type == VT_REAL) {
        out = vez_MakeReal(-v.u.r);
    } else {
        SAVE();
        vez_Negate(C, &out, &v);
        LOAD();
    }
    SETREG(vez_InstrA(w), out);
    NEXT();
}

op_bool_inv: {
    const vez_Variable v = loadVar(RK_B(w));
    int t = quickTruth(v);
    if (t < 0) {
        SAVE();
        t = vez_ToBool(C, &v) ? 1 : 0;
        LOAD();
    }
    SETREG(vez_InstrA(w), vez_MakeBool(!t));
    NEXT();
}

op_invert: {
    const vez_Variable v = loadVar(RK_B(w));
    vez_Variable out;
    if (v.type == VT_INT) {
        out = vez_MakeInt(~v.u.i);
    } else {
        SAVE();
        vez_BitInvert(C, &out, &v);
        LOAD();
    }
    SETREG(vez_InstrA(w), out);
    NEXT();
}

op_incdec: {
    const vez_Variable v = loadVar(RK_B(w));
    const int delta = vez_InstrOp(w) == VEZ_OP_INC ? 1 : -1;
    vez_Variable out;
    if (v.type == VT_INT) {
        out = vez_MakeInt(wrapAdd(v.u.i, delta));
    } else if (v.type == VT_REAL) {
        out = vez_MakeReal(v.u.r + delta);
    } else {
        SAVE();
        vez_IncDec(C, &out, &v, delta);
        LOAD();
    }
    SETREG(vez_InstrA(w), out);
    NEXT();
}

// A number stored into R(A) whose old value holds no reference is written
// in place: no temporary goes through memory on the way.
#define STORE_NUMBER(TYPE, FIELD, value)                                               \
    do {                                                                               \
        const auto nv_ = (value);                                                      \
        vez_Variable *d_ = R + vez_InstrA(w);                                                    \
        if (__builtin_expect(!vez_IsCountedType(d_->type), 1)) {                       \
            d_->type = (TYPE);                                                         \
            d_->u.FIELD = nv_;                                                         \
        } else {                                                                       \
            vez_Variable o_;                                                           \
            o_.type = (TYPE);                                                          \
            o_.u.bits = 0;                                                             \
            o_.u.FIELD = nv_;                                                          \
            SETREG(vez_InstrA(w), o_);                                                           \
        }                                                                              \
        NEXT();                                                                        \
    } while (0)
// One handler per operator: two ints, two reals or an int with a real are
// done in place, the rest (division by zero, other types) in arith_general.
#define ARITH_OP(label, OPCODE, INT_EXPR, REAL_EXPR)                                              \
    label : {                                                                                     \
        const vez_Variable *pa = RK_B(w);                                                         \
        const vez_Variable *pb = RK_C(w);                                                         \
        const uint32_t pair = typePair(pa->type, pb->type);                                       \
        if (__builtin_expect(pair == VEZ_PAIR_INTS, 1)) {                                         \
            const int64_t x = pa->u.i, y = pb->u.i;                                               \
            if (OPCODE == VEZ_OP_ADD || OPCODE == VEZ_OP_SUB || OPCODE == VEZ_OP_MUL || y != 0) { \
                if (OPCODE == VEZ_OP_DIV)                                                         \
                    STORE_NUMBER(VT_REAL, r, static_cast<double>(x) / static_cast<double>(y));    \
                else                                                                              \
                    STORE_NUMBER(VT_INT, i, INT_EXPR);                                            \
            }                                                                                     \
        } else if (pair == VEZ_PAIR_REALS) {                                                      \
            /* its own path: as one with the next, real loops run 16% more instructions */        \
            const double x = pa->u.r, y = pb->u.r;                                                \
            if (OPCODE == VEZ_OP_ADD || OPCODE == VEZ_OP_SUB || OPCODE == VEZ_OP_MUL || y != 0.0) \
                STORE_NUMBER(VT_REAL, r, REAL_EXPR);                                              \
        } else if (pairOfNumbers(pair)) {                                                         \
            /* an int with a real: both as reals */                                               \
            double x, y;                                                                          \
            mixedAsReals(pa, pb, &x, &y);                                                         \
            if (OPCODE == VEZ_OP_ADD || OPCODE == VEZ_OP_SUB || OPCODE == VEZ_OP_MUL || y != 0.0) \
                STORE_NUMBER(VT_REAL, r, REAL_EXPR);                                              \
        }                                                                                         \
        goto arith_general;                                                                       \
    }
    ARITH_OP(op_add, VEZ_OP_ADD, wrapAdd(x, y), x + y)
    ARITH_OP(op_sub, VEZ_OP_SUB, wrapSub(x, y), x - y)
    ARITH_OP(op_mul, VEZ_OP_MUL, wrapMul(x, y), x * y)
    ARITH_OP(op_div, VEZ_OP_DIV, 0, x / y)
    ARITH_OP(op_mod, VEZ_OP_MOD, y == -1 ? 0 : x % y, std::fmod(x, y))
#undef ARITH_OP

arith_general: {
    // Other types, and a division by zero (reported there). The word is
    // decoded afresh: reusing the handlers' operand pointers would keep
    // them live across every fast path, which then spill them.
    VEZ_OPAQUE(w);
    const vez_Variable a = loadVar(RK_B(w));
    const vez_Variable b = loadVar(RK_C(w));
    vez_Variable out;
    SAVE();
    vez_Arith(C, &out, &a, &b, static_cast<int>(vez_InstrOp(w) - VEZ_OP_ADD));
    LOAD();
    SETREG(vez_InstrA(w), out);
    NEXT();
}

op_bits: {
    const vez_Variable a = loadVar(RK_B(w));
    const vez_Variable b = loadVar(RK_C(w));
    const uint32_t op = vez_InstrOp(w);
    vez_Variable out;
    if (a.type == VT_INT && b.type == VT_INT) {
        const uint64_t x = static_cast<uint64_t>(a.u.i);
        const uint64_t y = static_cast<uint64_t>(b.u.i);
        int64_t r;
        switch (op) {
        case VEZ_OP_AND:
            r = static_cast<int64_t>(x & y);
            break;
        case VEZ_OP_OR:
            r = static_cast<int64_t>(x | y);
            break;
        case VEZ_OP_XOR:
            r = static_cast<int64_t>(x ^ y);
            break;
        case VEZ_OP_LSH:
            r = static_cast<int64_t>(x << (y & 63u));
            break;
        default:
            r = a.u.i >> (y & 63u);
            break;
        }
        out = vez_MakeInt(r);
    } else {
        SAVE();
        switch (op) {
        case VEZ_OP_AND:
            vez_BitAnd(C, &out, &a, &b);
            break;
        case VEZ_OP_OR:
            vez_BitOr(C, &out, &a, &b);
            break;
        case VEZ_OP_XOR:
            vez_BitXor(C, &out, &a, &b);
            break;
        case VEZ_OP_LSH:
            vez_ShiftLeft(C, &out, &a, &b);
            break;
        default:
            vez_ShiftRight(C, &out, &a, &b);
            break;
        }
        LOAD();
    }
    SETREG(vez_InstrA(w), out);
    NEXT();
}

op_equal: {
    const vez_Variable a = loadVar(RK_B(w));
    const vez_Variable b = loadVar(RK_C(w));
    const uint32_t op = vez_InstrOp(w);
    bool eq;
    const uint32_t pair = typePair(a.type, b.type);
    if (pair == VEZ_PAIR_INTS) {
        eq = a.u.i == b.u.i;
    } else if (pair == VEZ_PAIR_REALS) {
        eq = a.u.r == b.u.r;
    } else if (op >= VEZ_OP_EQ && pairOfNumbers(pair)) {
        double x, y;  // an int with a real: loose equality compares them as reals
        mixedAsReals(&a, &b, &x, &y);
        eq = x == y;
    } else if (a.type == VT_NULL && b.type == VT_NULL) {
        eq = true;
    } else if (op >= VEZ_OP_EQ && ((a.type == VT_NULL && b.type == VT_OBJECT && vez_ComparesPlainly(C, b.u.o)) ||
                                   (b.type == VT_NULL && a.type == VT_OBJECT && vez_ComparesPlainly(C, a.u.o)))) {
        eq = false;  // x == null on an object without __compare: the types differ
    } else {
        SAVE();
        eq = op <= VEZ_OP_SNEQ ? vez_StrictEqual(C, &a, &b) : vez_Equal(C, &a, &b);
        LOAD();
    }
    const bool negated = op == VEZ_OP_SNEQ || op == VEZ_OP_NEQ;
    SET_BOOL_AND_BRANCH(eq != negated);
}

// One handler per ordering, so the comparison itself needs no switch.
#define ORDER_OP(label, OPCODE)                                                          \
    label : {                                                                            \
        const vez_Variable *pa = RK_B(w);                                                \
        const vez_Variable *pb = RK_C(w);                                                \
        const uint32_t pair = typePair(pa->type, pb->type);                              \
        bool holds;                                                                      \
        if (__builtin_expect(pair == VEZ_PAIR_INTS, 1)) {                                \
            holds = orderDirect(OPCODE, pa->u.i, pb->u.i);                               \
        } else if (pair == VEZ_PAIR_REALS) {                                             \
            holds = orderDirect(OPCODE, pa->u.r, pb->u.r);                               \
        } else if (pairOfNumbers(pair)) {                                                \
            double x, y;                                                                 \
            mixedAsReals(pa, pb, &x, &y);                                                \
            holds = orderHolds(OPCODE, realOrder(x, y));                                 \
        } else {                                                                         \
            const vez_Variable a = loadVar(pa);                                          \
            const vez_Variable b = loadVar(pb);                                          \
            SAVE();                                                                      \
            holds = orderHolds(OPCODE, vez_Compare(C, &a, &b));                          \
            LOAD();                                                                      \
        }                                                                                \
        SET_BOOL_AND_BRANCH(holds);                                                      \
    }
    ORDER_OP(op_lt, VEZ_OP_LT)
    ORDER_OP(op_gte, VEZ_OP_GTE)
    ORDER_OP(op_gt, VEZ_OP_GT)
    ORDER_OP(op_lte, VEZ_OP_LTE)
#undef ORDER_OP

op_rawcmp: {
    const vez_Variable a = loadVar(RK_B(w));
    const vez_Variable b = loadVar(RK_C(w));
    SAVE();
    const int cmp = vez_Compare(C, &a, &b);
    LOAD();
    SETREG(vez_InstrA(w), vez_MakeInt(cmp));
    NEXT();
}

op_array: {
    const uint32_t room = vez_InstrE(w);
    vez_Variable out;
    SAVE();
    if (!vez_CreateArray(C, &out, -static_cast<int32_t>(room)))
        out = vez_MakeNull();
    LOAD();
    SETREG(vez_InstrC(w), out);
    NEXT();
}

op_dict:
op_map: {
    vez_Variable out;
    SAVE();
    vez_NewLiteralTable(C, &out, vez_InstrOp(w) == VEZ_OP_MAP, vez_LiteralEntryCount(ip, F, vez_InstrC(w)));
    LOAD();
    SETREG(vez_InstrC(w), out);
    NEXT();
}

op_class: {
    const uint32_t a = vez_InstrA(w), c = vez_InstrC(w);
    const vez_Variable name = loadVar(RK_B(w));
    const vez_Variable parent = c == a ? vez_MakeNull() : *RK_C(w);
    SAVE();
    vez_MakeClass(C, static_cast<int>(a), &name, c == a ? nullptr : &parent);
    LOAD();
    NEXT();
}

op_new:
    SAVE();
    vez_NewInstance(C, static_cast<int>(vez_InstrB(w)), static_cast<int>(vez_InstrC(w)));
    LOAD();
    NEXT();

op_rsym: {
    const vez_Variable b = loadVar(RK_B(w));
    const vez_Variable c = loadVar(RK_C(w));
    const vez_Variable symbols = C->shared->symbols;
    if (symbols.type == VT_OBJECT) {
        SAVE();
        vez_Quietly(C, [&] {
            vez_SetIndex(C, &symbols, &b, &c, VEZ_ACCESS_INDEX);
            vez_SetIndex(C, &symbols, &c, &b, VEZ_ACCESS_INDEX);
        });
        LOAD();
    }
    NEXT();
}

op_cotr: {
    const vez_Variable v = loadVar(RK_B(w));
    SAVE();
    const bool done = isDone(C, v);
    LOAD();
    if (vez_InstrOp(w) == VEZ_OP_COTRT) {
        if (done)
            SETREG(vez_InstrA(w), vez_MakeBool(true));
    } else if (!done) {
        SETREG(vez_InstrA(w), vez_MakeBool(false));
    }
    NEXT();
}

op_coabort: {
    const vez_Variable cond = loadVar(RK_C(w));
    int t = quickTruth(cond);
    SAVE();
    if (t < 0)
        t = vez_ToBool(C, &cond) ? 1 : 0;
    LOAD();
    if (t) {
        const uint32_t *code = vez_FuncInstrs(F->callee->u.f);
        const uint32_t *from = ip + vez_InstrJ(w) + 1;
        if (from < code)
            from = code;
        for (const uint32_t *p = from; p < ip - 1; ++p) {
            const uint32_t op = vez_InstrOp(*p);
            if (op != VEZ_OP_COTRT && op != VEZ_OP_COTRF)
                continue;
            const vez_Variable t2 = loadVar(RK_B(*p));
            if (t2.type == VT_THREAD && t2.u.t != C) {
                SAVE();
                vez_AbortContext(t2.u.t);
                LOAD();
            }
        }
    }
    NEXT();
}

op_yldjmp: {
    const vez_Variable cond = loadVar(RK_C(w));
    int t = quickTruth(cond);
    if (t < 0) {
        SAVE();
        t = vez_ToBool(C, &cond) ? 1 : 0;
        LOAD();
    }
    if (!t) {
        if (canPause(C))
            PAUSE(0);
        // Waiting here could never end: nothing else runs until the
        // native caller below gets control back. Stop this script instead.
        SAVE();
        vez_Msg(C, VEZ_ERROR, "cannot yield with C functions in stack");
        vez_AbortContext(C);
        LOAD();
    }
    NEXT();
}

op_illegal:
    SAVE();
    vez_Msg(C, VEZ_ERROR, "Illegal instruction executed: 0x%08X", w);
    LOAD();
    NEXT();

#undef SAVE
#undef LOAD
#undef RK_B
#undef RK_C
#undef NEXT
#undef TICK
#undef SETREG
#undef SETREG_COPY
#undef PAUSE
#undef LEAVE_INLINE_CALL
#undef LOAD_FRAME
#undef SET_BOOL_AND_BRANCH
}
