// Releasing a value whose destruction releases more: what it holds goes
// after it, in the order recursion would take, and a collection started by
// a destructor meanwhile leaves the waiting objects alone.
#include <string>

#include "vezudozu/runtime/vez_gc.h"
#include "vezudozu/test_engine.h"

namespace {

// A test type with a name and up to two children; its destructor logs the
// name, may run a collection, then releases the children.
struct Node {
    char name;
    bool collectOnDestruct;
    vez_Variable children[2];
    std::string *log;
    int *collected;
};

int nodeDestruct(vez_Context *C, vez_Object *o)
{
    auto *n = static_cast<Node *>(o->data);
    n->log->push_back(n->name);
    if (n->collectOnDestruct)
        *n->collected += vez_CollectGarbage(C->shared);
    for (vez_Variable &child : n->children)
        vez_ReleaseValue(C, &child);
    return 0;
}

int nodeMark(vez_Context *C, vez_Object *o)
{
    for (const vez_Variable &child : static_cast<Node *>(o->data)->children)
        if (child.type == VT_OBJECT)
            vez_GCMarkChild(C, child.u.o);
    return 0;
}

const vez_ObjInterface nodeInterface = {"node", nodeDestruct, nodeMark, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

class ReleaseTest : public EngineTest {
protected:
    // A node holding the given children (their references move in).
    vez_Variable node(char name, vez_Variable first = vez_MakeNull(), vez_Variable second = vez_MakeNull())
    {
        vez_Variable v;
        vez_NewObject(C, &v, nullptr, &nodeInterface, sizeof(Node));
        *static_cast<Node *>(v.u.o->data) = Node{name, false, {first, second}, &log, &collected};
        return v;
    }
    std::string log;
    int collected = 0;
};

TEST_F(ReleaseTest, HeldValuesGoAfterTheirHolderDepthFirst)
{
    vez_Variable root = node('a', node('b', node('d'), node('e')), node('c'));
    const int32_t objects = S()->objectCount;
    vez_ReleaseValue(C, &root);
    EXPECT_EQ(log, "abdec");
    EXPECT_EQ(S()->objectCount, objects - 5);
    EXPECT_FALSE(S()->releasing);
}

TEST_F(ReleaseTest, ACollectionDuringTheReleaseLeavesWaitingObjectsAlone)
{
    vez_Variable first = node('b');
    static_cast<Node *>(first.u.o->data)->collectOnDestruct = true;
    vez_Variable root = node('a', first, node('c', node('d')));
    const int32_t objects = S()->objectCount;
    ::testing::internal::CaptureStdout();
    vez_ReleaseValue(C, &root);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // c waited while b's destructor collected: freed once, by the release.
    EXPECT_EQ(collected, 0);
    EXPECT_EQ(log, "abcd");
    EXPECT_EQ(S()->objectCount, objects - 4);
}

TEST_F(ReleaseTest, AChainFarDeeperThanTheStackIsReleased)
{
    vez_Variable chain = vez_MakeNull();
    for (int i = 0; i < 200000; ++i)
        chain = node('n', chain);
    vez_ReleaseValue(C, &chain);
    EXPECT_EQ(log.size(), 200000u);
}

} // namespace
