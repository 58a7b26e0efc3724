// Object records: data placement, the object list and the block pool.
#include <set>
#include <vector>

#include "vezudozu/test_engine.h"

namespace {

using ObjectTest = EngineTest;

// This is reset only by the destructor-once test, which reads it.
int destructCalls = 0;
int frameItemsAtDestruct = -1;

int countingDestruct(vez_Context *C, vez_Object *)
{
    ++destructCalls;
    // Records how many items sit between frameBase and top when the destructor is entered. The
    // test expects 0, so the destructor gets its own frame above anything the caller had pushed.
    frameItemsAtDestruct = static_cast<int>(C->top - C->frameBase);
    // Leave something on the frame: the caller must drop it.
    *C->top++ = vez_MakeInt(1);
    // Returning 0 reports success, while failingDestruct returns -1 to report failure.
    return 0;
}

int failingDestruct(vez_Context *, vez_Object *) { return -1; }

// A type with no hooks at all. The same all-null layout is reused below, with only the destructor
// slot set.
const vez_ObjInterface plainType = {"plain", nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const vez_ObjInterface countedType = {"counted", countingDestruct, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const vez_ObjInterface failingType = {"failing", failingDestruct, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

TEST_F(ObjectTest, DataIsInlineOrTheCreatorsPointer)
{
    int external = 0;
    vez_Variable a, b;
    // A zero inline size with a data pointer keeps that pointer. With 16 inline bytes, the pointer
    // passed in is ignored and data points into the record itself.
    vez_Object *outside = vez_NewObject(C, &a, &external, &plainType, 0);
    vez_Object *inlined = vez_NewObject(C, &b, &external, &plainType, 16);
    EXPECT_EQ(outside->data, &external);
    EXPECT_EQ(inlined->data, vez_ObjectInlineData(inlined));
    // The inline data is expected to start on an 8-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(inlined->data) % 8, 0u);
    EXPECT_EQ(a.type, static_cast<uint32_t>(VT_OBJECT));
    EXPECT_EQ(outside->refcount, 1);
    EXPECT_EQ(outside->iface, &plainType);
    EXPECT_EQ(outside->colour, S()->gcColour);
    EXPECT_EQ(outside->metaobject, nullptr);
    vez_ReleaseValue(C, &a);
    vez_ReleaseValue(C, &b);
}

TEST_F(ObjectTest, ObjectsListNewestFirst)
{
    // The count is taken relative to a baseline because the fixture may already hold objects of
    // its own.
    const int32_t count = S()->objectCount;
    vez_Variable a, b, c;
    vez_Object *oa = vez_NewObject(C, &a, nullptr, &plainType, 8);
    vez_Object *ob = vez_NewObject(C, &b, nullptr, &plainType, 8);
    vez_Object *oc = vez_NewObject(C, &c, nullptr, &plainType, 8);
    EXPECT_EQ(S()->objectCount, count + 3);
    // The list is doubly linked with the newest object at its head. Unlinking the middle or the
    // head keeps prev and next consistent, as the following checks show.
    EXPECT_EQ(S()->objects, oc);
    EXPECT_EQ(oc->next, ob);
    EXPECT_EQ(ob->next, oa);
    vez_ReleaseValue(C, &b);  // unlink from the middle
    EXPECT_EQ(oc->next, oa);
    EXPECT_EQ(oa->prev, oc);
    vez_ReleaseValue(C, &c);  // unlink the head
    EXPECT_EQ(S()->objects, oa);
    EXPECT_EQ(oa->prev, nullptr);
    vez_ReleaseValue(C, &a);
    EXPECT_EQ(S()->objectCount, count);
}

TEST_F(ObjectTest, FreedBlocksArePooledBySize)
{
    const int32_t objects = S()->objectCount;
    // 65 blocks is one more than the 64 pool entries this test then expects, so one freed block
    // cannot be pooled.
    std::vector<vez_Variable> vars(65);
    std::set<vez_Object *> blocks;
    for (vez_Variable &v : vars)
        blocks.insert(vez_NewObject(C, &v, nullptr, &plainType, 16));
    EXPECT_EQ(S()->objectCount, objects + 65);
    for (vez_Variable &v : vars)
        vez_ReleaseValue(C, &v);
    EXPECT_EQ(S()->objectCount, objects);
    EXPECT_EQ(S()->objectPoolCount, 64);
    // The one block the pool had no room for went back to the engine's
    // memory, where a block of another size may take its place.
    std::set<vez_Object *> pooled;
    for (int32_t i = 0; i < S()->objectPoolCount; ++i)
        pooled.insert(static_cast<vez_Object *>(S()->objectPool[i].block));

    // Exact sizes only: a 24-byte object cannot take a pooled 16-byte block.
    vez_Variable other, reused;
    // A 24-byte request must neither come from the pool nor change the pool count.
    vez_Object *o24 = vez_NewObject(C, &other, nullptr, &plainType, 24);
    EXPECT_EQ(pooled.count(o24), 0u);
    EXPECT_EQ(S()->objectPoolCount, 64);
    // A 16-byte request takes a block from the pool, which must be one of the 65 made above, and
    // the pool count drops by one.
    vez_Object *o16 = vez_NewObject(C, &reused, nullptr, &plainType, 16);
    EXPECT_EQ(blocks.count(o16), 1u);
    EXPECT_EQ(S()->objectPoolCount, 63);
    vez_ReleaseValue(C, &other);
    vez_ReleaseValue(C, &reused);

    // The pool stays sorted by inline size.
    for (int32_t i = 1; i < S()->objectPoolCount; ++i)
        EXPECT_LE(S()->objectPool[i - 1].inlineSize, S()->objectPool[i].inlineSize);
}

TEST_F(ObjectTest, AFullPoolMakesRoomWithABlockOfTheSameSize)
{
    // Counts pooled entries whose inline size equals the given size.
    const auto pooledOfSize = [&](uint32_t size) {
        int n = 0;
        for (int32_t i = 0; i < S()->objectPoolCount; ++i)
            n += S()->objectPool[i].inlineSize == size;
        return n;
    };
    // The test frees 30 blocks of 40 bytes and 70 of 16 bytes, which is more than the pool can
    // hold.
    std::vector<vez_Variable> large(30), small(70);
    for (vez_Variable &v : large)
        vez_NewObject(C, &v, nullptr, &plainType, 40);
    std::vector<vez_Object *> smallBlocks;
    for (vez_Variable &v : small)
        smallBlocks.push_back(vez_NewObject(C, &v, nullptr, &plainType, 16));
    for (vez_Variable &v : large)
        vez_ReleaseValue(C, &v);
    // One 16-byte block enters the pool before the 40-byte count is taken. From then on the pool
    // holds both sizes.
    vez_ReleaseValue(C, &small[0]);
    const int largeKept = pooledOfSize(40);
    EXPECT_GT(largeKept, 0);
    for (size_t i = 1; i < small.size(); ++i)
        vez_ReleaseValue(C, &small[i]);
    // The pool filled up with the small blocks; the large ones stayed.
    EXPECT_EQ(S()->objectPoolCount, VEZ_OBJECT_POOL_SIZE);
    // Once the pool is full, each further 16-byte free must displace a pooled 16-byte block and
    // never a 40-byte one.
    EXPECT_EQ(pooledOfSize(40), largeKept);
    for (int32_t i = 1; i < S()->objectPoolCount; ++i)
        EXPECT_LE(S()->objectPool[i - 1].inlineSize, S()->objectPool[i].inlineSize);
    // The block freed last is the first one reused.
    vez_Variable again;
    // smallBlocks.back() was freed last, so this shows that a newly freed block is kept in
    // preference to an older one of the same size.
    EXPECT_EQ(vez_NewObject(C, &again, nullptr, &plainType, 16), smallBlocks.back());
    vez_ReleaseValue(C, &again);
}

TEST_F(ObjectTest, LargeObjectsAreNotPooled)
{
    vez_Variable v;
    // An inline size of 257 is expected to stay out of the pool when freed.
    vez_NewObject(C, &v, nullptr, &plainType, 257);
    const int32_t pooled = S()->objectPoolCount;
    vez_ReleaseValue(C, &v);
    EXPECT_EQ(S()->objectPoolCount, pooled);
}

TEST_F(ObjectTest, DestructorRunsOnceOnAnEmptyFrame)
{
    destructCalls = 0;
    // This item is below the destructor's frame, so frameItemsAtDestruct can only be 0 if the
    // frame base moved past it.
    vez_Variable pushed = vez_MakeInt(5);
    *C->top++ = pushed;  // an item below the destructor's frame
    vez_Variable v;
    vez_NewObject(C, &v, nullptr, &countedType, 0);
    vez_Variable copy = v;
    // The extra reference makes the first release drop the count to 1 without destructing.
    vez_AddRef(copy);
    vez_ReleaseValue(C, &v);
    EXPECT_EQ(destructCalls, 0);
    vez_ReleaseValue(C, &copy);
    EXPECT_EQ(destructCalls, 1);
    EXPECT_EQ(frameItemsAtDestruct, 0);
    // The int pushed by the destructor was removed, and only the test's own item remains.
    // frameBase is back at stackBase.
    EXPECT_EQ(C->top - C->stackBase, 1);  // what it left was dropped
    EXPECT_EQ(C->frameBase, C->stackBase);
    // Pops the test's own item so that the stack ends as it started.
    --C->top;
}

TEST_F(ObjectTest, MetaobjectIsReleasedWithItsObject)
{
    vez_Variable obj, meta;
    vez_Object *o = vez_NewObject(C, &obj, nullptr, &plainType, 0);
    vez_Object *m = vez_NewObject(C, &meta, nullptr, &plainType, 0);
    // The object takes its own reference to the metaobject, raising it to 2.
    vez_SetMetaobject(C, o, m);
    EXPECT_EQ(m->refcount, 2);
    const int32_t count = S()->objectCount;
    vez_ReleaseValue(C, &meta);
    vez_ReleaseValue(C, &obj);
    // After the handle to meta is dropped, the object holds the metaobject's last reference, so
    // freeing the object frees both.
    EXPECT_EQ(S()->objectCount, count - 2);
}

TEST_F(ObjectTest, DestroyingALiveObjectSaysSo)
{
    vez_Variable v;
    vez_Object *o = vez_NewObject(C, &v, nullptr, &plainType, 0);
    ::testing::internal::CaptureStdout();
    // The object still has one reference, so the destroy prints the type name and that count.
    vez_DestroyObject(C, o);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "DESTRUCTING: plain:1\n");
}

TEST_F(ObjectTest, FailingDestructorIsReportedAndTheObjectFreed)
{
    // The fixture collects error text into errors instead of letting it through.
    captureErrors();
    const int32_t count = S()->objectCount;
    vez_Variable v;
    vez_NewObject(C, &v, nullptr, &failingType, 0);
    vez_ReleaseValue(C, &v);
    EXPECT_EQ(errors, "Error: failed to call the destructor\n");
    EXPECT_EQ(S()->objectCount, count);
}

} // namespace
