// Script threads in the value-table form: a suspended coroutine comes back
// and goes on; frames that do not fit their function, their stack or the
// data are refused before anything runs; untrusted code reads no threads.
#include <cstring>

#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/serialize_fixture.h"
#include "vezudozu/vm/vez_trust.h"

namespace {

// Fixture that installs the script function adder as a global and adds helpers that make a
// coroutine paused inside adder and resume any thread with one integer.
class ValueTableThreadTest : public SerializeTest {
protected:
    // A coroutine paused in its first yield, which yielded 1.
    vez_Variable pausedCoroutine()
    {
        // adder starts with a = 1 and stops in its first yield(1). Each later resume with n adds n
        // to a and yields the new sum.
        return eval("function() { co = co_create(adder); co_resume(co, 1); return co; }()");
    }

    void SetUp() override
    {
        SerializeTest::SetUp();
        // Each resume value becomes yield's result and is added to a. Starting from 1, resuming
        // with 2 yields 3, and resuming with 3 then yields 6.
        vez_Variable fn = eval("function(a) { while (true) a += yield(a); }");
        // The global lets the scripts run by eval() name adder; the local reference is dropped
        // once the global holds the function.
        vez_SetGlobalByName(C, "adder", &fn);
        vez_ReleaseValue(C, &fn);
    }

    // Resumes the thread with one integer; its one result, described.
    std::string resume(const vez_Variable &thread, int64_t n)
    {
        const vez_Variable co = eval("co_resume");
        push(co);
        push(thread);
        push(vez_MakeInt(n));
        // Calls co_resume with the two arguments pushed after it. The count of results it reports
        // decides what is described and how many values are popped, so the stack ends as it began.
        const int results = vez_XFCall(C, 2, 0);
        // With at least one result, the last one sits just below the stack top.
        std::string r = results >= 1 ? describe(C->top[-1]) : "none";
        vez_Pop(C, results);
        return r;
    }
};

// Where the fields of the one-frame thread record lie in its bytes: the
// frame record comes last before the result record, the stack record's
// header right before its item list.
struct ThreadLayout {
    size_t stack;  // the 's' byte
    size_t frame;  // the frame record
};

ThreadLayout layoutOf(const std::string &bytes)
{
    // The trailing result record takes 5 bytes and the frame record 30 bytes. The frame record
    // therefore starts 35 bytes before the end.
    const size_t frame = bytes.size() - 5 - 30;
    // Searches backwards for a stack header of 17 bytes followed by m items of 4 bytes that end
    // exactly where the frame starts. The header must begin with 's' and store m as its count. For
    // m = 3 the header is looked for 29 bytes before the frame.
    for (size_t m = 0; 4 * m + 17 <= frame; ++m) {
        const size_t at = frame - 4 * m - 17;
        uint32_t count;
        std::memcpy(&count, bytes.data() + at + 1, 4);
        if (bytes[at] == 's' && count == m)
            return {at, frame};
    }
    // Fails the test but still returns offsets, so the callers can go on building their cases.
    ADD_FAILURE() << "no stack record";
    return {0, frame};
}

// Works on a copy and overwrites four bytes at the offset with n in little-endian order; the size
// of the data stays the same.
std::string withU32(std::string bytes, size_t at, uint32_t n)
{
    bytes.replace(at, 4, u32le(n));
    return bytes;
}

// Works on a copy and overwrites the single byte at the offset.
std::string withByte(std::string bytes, size_t at, uint8_t b)
{
    bytes[at] = char(b);
    return bytes;
}

// Mode 2 is the value-table form. The copy must be a separate thread that holds the same paused
// state.
TEST_F(ValueTableThreadTest, APausedCoroutineGoesOnAfterReading)
{
    vez_Variable co = pausedCoroutine();
    const auto bytes = ser(co, 2);
    ASSERT_TRUE(bytes) << takeMessage();
    vez_Variable copy = unser(*bytes, 2);
    ASSERT_EQ(copy.type, uint32_t(VT_THREAD)) << takeMessage();
    EXPECT_NE(copy.u.t, co.u.t);
    // Both threads go 1 → 3 → 6 independently, so resuming one leaves the other unchanged.
    EXPECT_EQ(resume(co, 2), "3");
    EXPECT_EQ(resume(co, 3), "6");
    EXPECT_EQ(resume(copy, 2), "3");
    EXPECT_EQ(resume(copy, 3), "6");
    EXPECT_EQ(takeMessage(), "");
    vez_ReleaseValue(C, &copy);
    vez_ReleaseValue(C, &co);
}

TEST_F(ValueTableThreadTest, BadFramesAreRefusedBeforeAnythingRuns)
{
    vez_Variable co = pausedCoroutine();
    const auto bytes = ser(co, 2);
    ASSERT_TRUE(bytes) << takeMessage();
    const std::string &b = *bytes;
    const ThreadLayout at = layoutOf(b);
    // items is the stack's item count, stored right after the 's' byte. instrs is the function
    // size that the frame record stores at offset 8.
    uint32_t items, instrs;
    std::memcpy(&items, b.data() + at.stack + 1, 4);
    std::memcpy(&instrs, b.data() + at.frame + 8, 4);
    // Offsets in the stack header: 5 holds the frame base, 9 the frame count, 13 the owning thread
    // and 17 the first item. Offsets in the frame record: 0 holds the callee slot, 4 the
    // instruction position, 8 the instruction count, 12 the constant count, 16 the argument base,
    // 20 the saved base, 24 the message suppression and 29 the flags byte.
    const size_t frameBase = at.stack + 5, frameCount = at.stack + 9, firstItem = at.stack + 17;
    const size_t callee = at.frame, ip = at.frame + 4, constCount = at.frame + 12, argBase = at.frame + 16;
    const size_t savedBase = at.frame + 20, suppress = at.frame + 24, flags = at.frame + 29;
    // Most cases change one field of a valid copy. The others splice records: a second stack
    // record after the frame, an 'r' byte inserted, or the result record replaced by a 'p' or 'g'
    // record. Each case names the text its message must contain.
    const HostileCase cases[] = {
        {"position past the end", withU32(b, ip, instrs + 1), "instruction position outside the function"},
        {"position at the start", withU32(b, ip, 0), "instruction position outside the function"},
        {"position not after a call", withU32(b, ip, instrs), "does not wait in a call"},
        {"instruction count differs", withU32(b, at.frame + 8, instrs + 1), "function size differs"},
        {"constant count differs", withU32(b, constCount, 999), "function size differs"},
        {"registers above the stack top", withU32(b, frameBase, items), "registers outside the frame"},
        {"registers over the function", withU32(b, frameBase, 0), "registers outside the frame"},
        {"frame base above the items", withU32(b, frameBase, items + 1), "error in data [L1334]"},
        {"function past the stack", withU32(b, callee, items), "function position outside the stack"},
        {"frame of a value that is no function", withU32(b, callee, 1), "bad call frame"},
        {"argument base elsewhere", withU32(b, argBase, 7), "argument base"},
        {"saved frame base not a whole item", withU32(b, savedBase, 3), "saved frame base"},
        {"saved frame base above the function", withU32(b, savedBase, 0x7fff0000), "saved frame base"},
        {"negative message suppression", withU32(b, suppress, 0xffffffff), "frame counts"},
        {"frame not paused", withByte(b, flags, 0), "only the innermost frame may be paused"},
        {"unknown frame flags", withByte(b, flags, 0xff), "unknown frame flags"},
        {"more frames than the data holds", withU32(b, frameCount, 2), "incomplete data [L1347]"},
        {"huge stack", withU32(b, at.stack + 1, 0x40000000), "incomplete data [L1321]"},
        {"stack holding the thread itself", withU32(b, firstItem, 0), "error in data [L1325]"},
        {"stack of a non-thread", withU32(b, at.stack + 13, 1), "error in data [L1308]"},
        {"second stack record",
         b.substr(0, at.frame + 30) + b.substr(at.stack, at.frame + 30 - at.stack) + b.substr(at.frame + 30),
         "error in data [L1308]"},
        {"root replacement", b.substr(0, 45) + "r" + b.substr(45), "error in data [L1240]"},
        {"thread header short", "T" + u32le(0), "incomplete data [L1231]"},
        {"parent of itself", b.substr(0, b.size() - 5) + "p" + u32le(0) + u32le(0), "error in data [L1427]"},
        {"environment that is no object", b.substr(0, b.size() - 5) + "g" + u32le(0) + u32le(1),
         "error in data [L1275]"},
    };
    // Besides checking each refusal, the helper checks that print is still the native function and
    // that nothing was printed.
    expectAllRefused(cases, 2);
    vez_ReleaseValue(C, &co);
}

TEST_F(ValueTableThreadTest, OnlyFunctionsTheDataCarriedRun)
{
    // The coroutine's function travels by its symbol name: the reader would
    // take the function from its own table, which the frame was not made for.
    vez_Variable fn;
    ASSERT_TRUE(vez_GetGlobalByName(C, "adder", &fn));
    // With adder registered as a symbol, the writer refers to the function by name instead of
    // carrying its code.
    vez_RegisterSymbol(C, "", "adder", &fn);
    vez_ReleaseValue(C, &fn);
    vez_Variable co = pausedCoroutine();
    const auto bytes = ser(co, 2);
    ASSERT_TRUE(bytes) << takeMessage();
    int ok = 1;
    // The reader reports failure through ok. The returned value is still released, as unser hands
    // it to the caller.
    vez_Variable back = unser(*bytes, 2, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_NE(takeMessage().find("no function of the data"), std::string::npos);
    vez_ReleaseValue(C, &back);
    vez_ReleaseValue(C, &co);
}

TEST_F(ValueTableThreadTest, TruncatedThreadsFailCleanly)
{
    vez_Variable co = pausedCoroutine();
    // Every shorter piece of the thread's bytes must be refused, and the stack must end empty.
    expectEveryPrefixRefused(co, 2);
    vez_ReleaseValue(C, &co);
}

TEST_F(ValueTableThreadTest, UntrustedCodeReadsNoThreads)
{
    vez_Variable co = pausedCoroutine();
    const auto bytes = ser(co, 2);
    ASSERT_TRUE(bytes) << takeMessage();
    // In untrusted mode the reader refuses thread records outright, before looking at their
    // contents.
    vez_SetUntrusted(C, true);
    int ok = 1;
    vez_Variable back = unser(*bytes, 2, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(takeMessage(), "200: failed to unserialize: threads are not accepted from untrusted code");
    vez_ReleaseValue(C, &back);
    // Other values still read.
    back = unser(plainInt(5) + "R" + u32le(0), 2, &ok);
    EXPECT_EQ(ok, 1);
    vez_ReleaseValue(C, &back);
    // Trust is turned back on before the coroutine is released.
    vez_SetUntrusted(C, false);
    vez_ReleaseValue(C, &co);
}

// The coroutine passes itself to serialize. While it runs, the native serialize call is on the
// coroutine's own stack, so the writer refuses the thread.
TEST_F(ValueTableThreadTest, ThreadsWithCFunctionsInTheirStackAreNotWritten)
{
    // The coroutine writes itself while the native serialize call runs on it.
    vez_Variable s = eval("function() { co = co_create(function(self) { return serialize(self); }); "
                          "return co_resume(co, co); }()");
    // co_resume returns the serializer's null result.
    EXPECT_EQ(s.type, uint32_t(VT_NULL));
    EXPECT_NE(takeMessage().find("C functions in stack"), std::string::npos);
    vez_ReleaseValue(C, &s);
}

} // namespace
