// Engine creation and teardown, forked contexts, their release and pooling.
#include <vector>

#include "vezudozu/runtime/vez_small_blocks.h"
#include "vezudozu/test_engine.h"
#include "vezudozu/vm/vez_frame.h"

namespace {

using ContextTest = EngineTest;

// A fresh engine's single context is also the shared state's root and holds its only reference, so
// one release must tear the engine down; stdout and stderr are captured to prove that no leak or
// imbalance report is printed.
TEST(Engine, CreateAndDestroyIsSilentAndBalanced)
{
    vez_Context *C = vez_NewEngine();
    vez_SharedState *S = C->shared;
    EXPECT_EQ(S->version, 0x10401u);
    EXPECT_EQ(S->root, C);
    EXPECT_EQ(S->contextCount, 1);
    EXPECT_EQ(C->refcount, 1);
    EXPECT_EQ(C->minLevel, 100);
    EXPECT_EQ(C->quietLevel, 301);
    EXPECT_EQ(C->stackCapacity, 32);
    EXPECT_EQ(C->top, C->stackBase);
    EXPECT_EQ(C->frameBase, C->stackBase);
    EXPECT_EQ(C->msgFunc, &vez_DefaultMsgFunc);
    EXPECT_EQ(S->memFunc, &vez_DefaultMemFunc);
    // Block bookkeeping invariant: the in-use count always equals allocations minus frees.
    EXPECT_EQ(S->memBlocksInUse, S->memBlocksAllocated - S->memBlocksFreed);
    // The byte total must exceed the shared state's own size, so it covers more than that one
    // block.
    EXPECT_GT(S->memBytes, sizeof(vez_SharedState));
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    vez_ReleaseContext(C);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Counts the blocks that pass through the memory function, skipping the
// shared state itself (allocated outside the engine's accounting).
struct BlockCounter {
    // The shared state's block is not counted, so its final free must not lower the count either.
    vez_SharedState *shared;
    // Net block count: each allocation adds one and each free subtracts one, so a reallocation
    // (non-null ptr with non-zero size) nets zero.
    int64_t blocks;
};

// Counts each call under the allocator convention used here: a non-null ptr is released, a
// non-zero size yields a block, and both together resize. For example, freeing an ordinary block
// gives -1, allocating gives +1, and freeing the shared state leaves the count unchanged.
void *countingMemFunc(void *user, void *ptr, size_t size)
{
    auto *counter = static_cast<BlockCounter *>(user);
    if (ptr && ptr != counter->shared)
        counter->blocks--;
    if (size)
        counter->blocks++;
    // The user pointer here is the counter, so it is not passed on; null goes to the default
    // function instead.
    return vez_DefaultMemFunc(nullptr, ptr, size);
}

TEST(Engine, EveryBlockIsFreedAtTheEnd)
{
    vez_Context *C = vez_NewEngine();
    vez_SharedState *S = C->shared;
    // Blocks the engine keeps for reuse go back to the memory function
    // they came from before the counting one takes over.
    vez_ReleaseSmallBlocks(&S->smallBlocks, S->memFunc, S->memUser);
    BlockCounter counter{S, 0};
    // Blocks already in use before counting starts, minus the shared state that the counter skips.
    // Their frees at destroy are counted but their allocations were not, so the counter ends at
    // exactly minus this value.
    const int64_t existing = static_cast<int64_t>(S->memBlocksInUse) - 1;
    S->memFunc = countingMemFunc;
    S->memUser = &counter;

    // Some of everything: strings, objects, forks, frames, tables.
    vez_Variable s;
    vez_MakeCString(C, &s, "text");
    vez_Context *F = vez_ForkContext(C);
    // A fork starts with no references, so one is added to let the release below drop it.
    F->refcount = 1;
    vez_SetFileName(F, "f.vez");
    // The frame is returned at once, so the engine is left holding a frame that must also be freed
    // at destroy.
    vez_ReturnFrame(F, vez_AllocFrame(F));
    vez_ReleaseContext(F);
    vez_ReleaseValue(C, &s);

    ::testing::internal::CaptureStderr();
    vez_DestroyContext(C);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Every block allocated while counting was freed, plus the ones that existed before. For
    // example, with 10 blocks in use, existing is 9 and the counter must end at -9.
    EXPECT_EQ(counter.blocks, -existing);
}

TEST(Engine, LeakedBlocksAreReportedInBytes)
{
    vez_Context *C = vez_NewEngine();
    // The report below gives 116 bytes for these 100 requested, so the byte total includes the
    // block's header as well as its payload.
    void *leak = vez_Alloc(C, 100);
    ::testing::internal::CaptureStderr();
    vez_DestroyContext(C);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "VEZudozu ERROR: not all resources have been freed (116 bytes)\n");
    // The engine is gone, so the block is freed directly from its real start, VEZ_MEM_HEADER bytes
    // before the pointer that was handed out. This relies on the default memory function using the
    // C heap.
    std::free(static_cast<char *>(leak) - VEZ_MEM_HEADER);
}

TEST(Engine, ByteImbalanceIsReportedWithItsFullCount)
{
    // One shortfall, which must print the double-free message with a negative count, and one
    // excess beyond the 32-bit range, which must print all of its digits.
    const struct {
        int64_t delta;
        const char *text;
    } cases[] = {
        {-40, "VEZudozu ERROR: some resorces may have been freed more than once (-40 bytes)\n"},
        {5000000000, "VEZudozu ERROR: not all resources have been freed (5000000000 bytes)\n"},
    };
    for (const auto &c : cases) {
        vez_Context *C = vez_NewEngine();
        // The cast wraps negative deltas, so adding -40 as unsigned lowers the total by 40 modulo
        // 2^64.
        C->shared->memBytes += static_cast<uint64_t>(c.delta);
        ::testing::internal::CaptureStderr();
        vez_DestroyContext(C);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.text);
    }
}

// A fork shares the engine, environment, level, quiet flag and script side. It gets its own empty
// 32-slot stack, no frames, a null root this, no references, and goes to the head of the shared
// context list.
TEST_F(ContextTest, ForkCopiesSettingsAndStartsEmpty)
{
    C->minLevel = 150;
    C->flags |= VEZ_CTX_QUIET;
    C->scriptSide = 1;
    vez_Context *F = vez_ForkContext(C);
    EXPECT_EQ(F->refcount, 0);
    EXPECT_EQ(F->shared, S());
    EXPECT_EQ(F->minLevel, 150);
    EXPECT_TRUE(F->flags & VEZ_CTX_QUIET);
    EXPECT_EQ(F->scriptSide, 1);
    EXPECT_EQ(F->env, C->env);
    EXPECT_NE(F->stackBase, C->stackBase);
    EXPECT_EQ(F->stackCapacity, 32);
    EXPECT_EQ(F->top, F->stackBase);
    EXPECT_EQ(F->lastFrame, nullptr);
    EXPECT_EQ(F->rootThisCaller.type, static_cast<uint32_t>(VT_NULL));
    EXPECT_EQ(S()->contexts, F);
    EXPECT_EQ(S()->contextCount, 2);
    // Taking the count from 0 to 1 lets the release drop it to zero. The record then goes to the
    // pool instead of being freed.
    F->refcount++;
    vez_ReleaseContext(F);
    EXPECT_EQ(S()->contextCount, 1);
    EXPECT_EQ(S()->contextPoolCount, 1);
}

TEST_F(ContextTest, ForkedContextKeepsItsOwnFileName)
{
    vez_SetFileName(C, "scripts/start.vez");
    vez_Context *F = vez_ForkContext(C);
    // The fork takes a reference so it outlives the parent's name change below.
    F->refcount++;
    // The run that set the name ends and clears it.
    vez_SetFileName(C, nullptr);
    EXPECT_EQ(vez_GetFileName(C), nullptr);
    ASSERT_NE(vez_GetFileName(F), nullptr);
    EXPECT_STREQ(vez_GetFileName(F), "scripts/start.vez");
    vez_ReleaseContext(F);
}

// The next fork takes the pooled record first and must clear its destroying flag, or the reused
// context would look half torn down.
TEST_F(ContextTest, ReleasedRecordsAreReused)
{
    vez_Context *F = vez_ForkContext(C);
    F->refcount = 1;
    vez_ReleaseContext(F);
    vez_Context *G = vez_ForkContext(C);
    EXPECT_EQ(G, F);
    EXPECT_EQ(S()->contextPoolCount, 0);
    EXPECT_EQ(G->flags & VEZ_CTX_DESTROYING, 0u);
    G->refcount = 1;
    vez_ReleaseContext(G);
}

struct HookLog {
    std::vector<std::pair<vez_Context *, int>> events;
};

// Appends each (context, event) pair to the HookLog passed as user data.
void logHook(void *user, vez_Context *C, int event)
{
    static_cast<HookLog *>(user)->events.push_back({C, event});
}

TEST_F(ContextTest, HookHearsForkAndDestroy)
{
    HookLog log;
    C->hook = logHook;
    C->hookUser = &log;
    vez_Context *F = vez_ForkContext(C);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0], std::make_pair(F, static_cast<int>(VEZ_HOOK_FORK)));
    // Because hooks are not copied to forks, one is set on F so its own destroy is heard.
    EXPECT_EQ(F->hook, nullptr);  // not inherited
    F->hook = logHook;
    F->hookUser = &log;
    F->refcount = 1;
    vez_ReleaseContext(F);
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[1], std::make_pair(F, static_cast<int>(VEZ_HOOK_DESTROY)));
    // Cleared so nothing calls into the log after it leaves scope.
    C->hook = nullptr;
}

TEST_F(ContextTest, ReleasingARunningContextWaitsForItsCallsToEnd)
{
    vez_Context *F = vez_ForkContext(C);
    F->refcount = 1;
    vez_CallFrame *frame = vez_AllocFrame(F);
    F->firstFrame = F->lastFrame = frame;
    F->depth = 1;

    // With a frame still in its call chain, the release is only marked pending and the record
    // stays alive.
    vez_ReleaseContext(F);
    EXPECT_EQ(S()->contextCount, 2);  // still there: a call runs on it
    EXPECT_TRUE(F->flags & VEZ_CTX_RELEASE_PENDING);
    EXPECT_EQ(vez_ContextCallsDone(F), 0);  // frames still running

    F->firstFrame = F->lastFrame = nullptr;
    F->depth = 0;
    vez_ReturnFrame(F, frame);
    // Once the chain is empty and the frame is back, the pending release is carried out and 1 is
    // reported.
    EXPECT_EQ(vez_ContextCallsDone(F), 1);
    EXPECT_EQ(S()->contextCount, 1);
}

TEST_F(ContextTest, ReferencedAgainBeforeItsCallsEndItSurvives)
{
    vez_Context *F = vez_ForkContext(C);
    F->refcount = 1;
    vez_CallFrame *frame = vez_AllocFrame(F);
    F->firstFrame = F->lastFrame = frame;
    vez_ReleaseContext(F);
    // Taking a new reference after the pending release cancels it: once calls end, the context
    // survives with 0 reported, and only the later release frees it.
    F->refcount++;  // e.g. stored again while running
    F->firstFrame = F->lastFrame = nullptr;
    vez_ReturnFrame(F, frame);
    EXPECT_EQ(vez_ContextCallsDone(F), 0);
    EXPECT_EQ(S()->contextCount, 2);
    vez_ReleaseContext(F);
    EXPECT_EQ(S()->contextCount, 1);
}

TEST_F(ContextTest, DestroyingARunningContextWaitsForItsCallsToEnd)
{
    vez_Context *F = vez_ForkContext(C);
    // A destroy ignores references but still defers while a frame is in the chain, marking
    // DESTROY_PENDING instead.
    F->refcount = 2;  // destroyed regardless of references
    vez_CallFrame *frame = vez_AllocFrame(F);
    F->firstFrame = F->lastFrame = frame;
    vez_DestroyContext(F);
    EXPECT_EQ(S()->contextCount, 2);
    EXPECT_TRUE(F->flags & VEZ_CTX_DESTROY_PENDING);
    F->firstFrame = F->lastFrame = nullptr;
    vez_ReturnFrame(F, frame);
    EXPECT_EQ(vez_ContextCallsDone(F), 1);
    EXPECT_EQ(S()->contextCount, 1);
    // A context with nothing pending reports 0 and is left untouched.
    EXPECT_EQ(vez_ContextCallsDone(C), 0);  // nothing pending there
}

TEST_F(ContextTest, PausedContextIsDestroyedAtItsLastRelease)
{
    vez_Context *F = vez_ForkContext(C);
    F->refcount = 1;
    vez_CallFrame *frame = vez_AllocFrame(F);
    frame->flags = VEZ_FRAME_PAUSED;
    F->firstFrame = F->lastFrame = frame;
    F->depth = 1;
    // A paused context is not treated as running, so the last release destroys it at once even
    // with a frame in its chain.
    F->flags |= VEZ_CTX_PAUSED;
    const int32_t pooledFrames = S()->framePoolCount;
    vez_ReleaseContext(F);
    EXPECT_EQ(S()->contextCount, 1);
    // The paused frame goes to the frame pool rather than being freed.
    EXPECT_EQ(S()->framePoolCount, pooledFrames + 1);  // its frame went back
}

TEST_F(ContextTest, ThreadValueHoldsAContext)
{
    vez_Context *F = vez_ForkContext(C);
    vez_Variable thread;
    thread.type = VT_THREAD;
    thread.u.t = F;
    // Each AddRef on a thread value raises F's count from the fork's zero, so F ends up with two
    // references and only the second release frees it.
    vez_AddRef(thread);
    vez_Variable copy = thread;
    vez_AddRef(copy);
    vez_ReleaseValue(C, &thread);
    EXPECT_EQ(S()->contextCount, 2);
    vez_ReleaseValue(C, &copy);
    EXPECT_EQ(S()->contextCount, 1);
}

TEST_F(ContextTest, SubthreadsDieWithTheirParent)
{
    vez_Context *parent = vez_ForkContext(C);
    parent->refcount = 1;
    vez_Context *child = vez_ForkContext(C);
    child->parent = parent;
    // One context record serves as C, one as the parent and one as the child. Releasing the parent
    // must take the child in its sub-list with it.
    child->refcount = 1;  // held by the parent's list
    parent->firstSub = child;
    EXPECT_EQ(S()->contextCount, 3);
    vez_ReleaseContext(parent);
    EXPECT_EQ(S()->contextCount, 1);
}

TEST_F(ContextTest, SubthreadLeavesItsParentsList)
{
    vez_Context *parent = vez_ForkContext(C);
    parent->refcount = 1;
    vez_Context *a = vez_ForkContext(C);
    vez_Context *b = vez_ForkContext(C);
    for (vez_Context *sub : {a, b}) {
        sub->parent = parent;
        sub->refcount = 1;
    }
    parent->firstSub = a;
    a->nextSibling = b;
    // Destroying the first sub must unlink it and promote its sibling. C, the parent and b remain,
    // until the parent's release also takes b.
    vez_DestroyContext(a);
    EXPECT_EQ(parent->firstSub, b);
    EXPECT_EQ(S()->contextCount, 3);
    vez_ReleaseContext(parent);
    EXPECT_EQ(S()->contextCount, 1);
}

TEST_F(ContextTest, StackAndRootThisAreReleasedOnDestroy)
{
    vez_Context *F = vez_ForkContext(C);
    F->refcount = 1;
    vez_Variable s = str("held by the stack");
    *F->top++ = s;  // the stack owns this reference
    F->rootThisCaller = str("this of the call");
    vez_ReleaseContext(F);
    vez_Variable probe = vez_MakeNull();
    // Neither string can be found afterwards, so both were freed. The lengths are the byte lengths
    // of the literals.
    EXPECT_EQ(vez_FindString(C, &probe, "held by the stack", 17), 0);
    EXPECT_EQ(vez_FindString(C, &probe, "this of the call", 16), 0);
}

TEST(Engine, RootCanGoFirst)
{
    vez_Context *root = vez_NewEngine();
    vez_SharedState *S = root->shared;
    vez_Context *F = vez_ForkContext(root);
    F->refcount = 1;
    // With another context alive, releasing the root hands the root role to that survivor instead
    // of ending the engine. The survivor's last release then ends it with no report.
    vez_ReleaseContext(root);
    EXPECT_EQ(S->root, F);
    EXPECT_EQ(S->contextCount, 1);
    ::testing::internal::CaptureStderr();
    vez_ReleaseContext(F);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ContextTest, CachedInterfaceObjectsLeaveTheCacheWhenFreed)
{
    static const vez_ObjInterface iface = {"iface", nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    vez_Variable obj;
    vez_Object *o = vez_NewObject(C, &obj, nullptr, &iface, 0);
    // As the interface cache holds them: entered, then not counted.
    vez_Variable generator = vez_MakeCFunc([](vez_Context *) { return 0; });
    const int32_t cached = S()->interfaceCache.count;
    vez_VarTableSet(&S()->interfaceCache, C, generator, &obj);
    // The reference the table entry took is given back, and the flag makes freeing the object also
    // remove its entry from the cache.
    o->refcount--;
    o->cachedInterface = 1;
    EXPECT_EQ(S()->interfaceCache.count, cached + 1);
    // This drops the only counted reference, the one from vez_NewObject.
    vez_ReleaseValue(C, &obj);
    EXPECT_EQ(S()->interfaceCache.count, cached);
}

TEST_F(ContextTest, RegisteredTypesAreFoundByName)
{
    static const vez_ObjInterface first = {"widget", nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    static const vez_ObjInterface second = first;
    EXPECT_EQ(vez_RegisterType(C, "widget", &first), 1);
    // The first registration under a name wins: a duplicate returns 0 and leaves the earlier
    // interface in place.
    EXPECT_EQ(vez_RegisterType(C, "widget", &second), 0);
    EXPECT_EQ(vez_FindType(C, "widget"), &first);
    EXPECT_EQ(vez_FindType(C, "gadget"), nullptr);

    captureErrors();
    // A null interface is refused with the message captured by the fixture.
    EXPECT_EQ(vez_RegisterType(C, "nothing", nullptr), 0);
    EXPECT_EQ(errors, "Error: vez_RegisterType: cannot register NULL interface\n");
}

TEST(DefaultFileSys, Operations)
{
    const std::string path = ::testing::TempDir() + "vez_fs_probe.txt";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("hello", f);
    std::fclose(f);

    vez_FileRecord rec{};
    rec.path = path.c_str();
    // EXISTS returns 0 for a present file and -1 once it is removed.
    EXPECT_EQ(vez_DefaultFileSysFunc(nullptr, nullptr, VEZ_FS_EXISTS, &rec), 0);
    // OPEN fills in the size, and READ then fills rec.buffer with rec.size bytes.
    ASSERT_EQ(vez_DefaultFileSysFunc(nullptr, nullptr, VEZ_FS_OPEN, &rec), 0);
    EXPECT_EQ(rec.size, 5);
    char buf[5];
    rec.buffer = buf;
    EXPECT_EQ(vez_DefaultFileSysFunc(nullptr, nullptr, VEZ_FS_READ, &rec), 0);
    EXPECT_EQ(std::string(buf, 5), "hello");
    rec.size = 6;
    // A 6-byte read on this 5-byte file fails with VEZ_EINPROC.
    EXPECT_EQ(vez_DefaultFileSysFunc(nullptr, nullptr, VEZ_FS_READ, &rec), VEZ_EINPROC);
    EXPECT_EQ(vez_DefaultFileSysFunc(nullptr, nullptr, VEZ_FS_CLOSE, &rec), 0);
    EXPECT_EQ(rec.handle, nullptr);
    // An operation code the function does not handle yields VEZ_ENOTSUP.
    EXPECT_EQ(vez_DefaultFileSysFunc(nullptr, nullptr, 9, &rec), VEZ_ENOTSUP);
    std::remove(path.c_str());
    EXPECT_EQ(vez_DefaultFileSysFunc(nullptr, nullptr, VEZ_FS_EXISTS, &rec), -1);
    // rec still holds the path, so after removal OPEN fails with -1 just as EXISTS does.
    EXPECT_EQ(vez_DefaultFileSysFunc(nullptr, nullptr, VEZ_FS_OPEN, &rec), -1);
}

} // namespace
