// The window tree: ids, the order children are drawn in, and when a child
// marked for destruction goes.
#include "client/gui/window_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace OrvikOnline;

std::vector<std::string> g_drawn;

// A control that records its drawing and can act while drawn.
class Probe : public AbstractGuiWindowControl {
public:
    using AbstractGuiWindowControl::AbstractGuiWindowControl;
    void draw() override
    {
        g_drawn.push_back(controlId());
        if (onDraw)
            onDraw(*this);
    }
    std::function<void(Probe &)> onDraw;
};

class WindowControlTest : public testing::Test {
protected:
    void SetUp() override { g_drawn.clear(); }
    Probe root{nullptr, "root"};
};

TEST_F(WindowControlTest, AGivenIdStaysAndAnEmptyOneIsFiveCharactersOfTheAlphabet)
{
    Probe &named = root.addChild<Probe>("PlayerList");
    EXPECT_EQ(named.controlId(), "PlayerList");
    EXPECT_EQ(named.parentControl(), &root);
    EXPECT_EQ(named.rootControl(), &root);
    EXPECT_TRUE(named.isOpen());
    EXPECT_FALSE(named.destroyRequested());

    // rand() drives the ids: the same seed gives the same id, and over many
    // ids every character comes from the 62 and most of them turn up.
    std::srand(7);
    const std::string first = root.addChild<Probe>("").controlId();
    std::srand(7);
    EXPECT_EQ(root.addChild<Probe>("").controlId(), first);
    std::string seen;
    for (int i = 0; i < 400; ++i) {
        const std::string id = randomControlId();
        ASSERT_EQ(id.size(), 5u);
        for (char c : id) {
            ASSERT_NE(AbstractGuiWindowControl::kIdAlphabet.find(c), std::string::npos) << id;
            if (seen.find(c) == std::string::npos)
                seen += c;
        }
    }
    EXPECT_EQ(seen.size(), 62u);
}

TEST_F(WindowControlTest, OpenChildrenDrawInOrderEachFollowedByItsOwnChildren)
{
    Probe &a = root.addChild<Probe>("a");
    a.addChild<Probe>("a1");
    Probe &b = root.addChild<Probe>("b");
    b.addChild<Probe>("b1");
    b.setOpen(false);
    Probe &c = root.addChild<Probe>("c");
    Probe &c1 = c.addChild<Probe>("c1");
    c1.setOpen(false);
    c1.addChild<Probe>("c1x");

    root.updateChildren();
    // A closed child's own children are not visited either.
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"a", "a1", "c"}));
    EXPECT_EQ(root.findChild("c"), &c);
    EXPECT_EQ(root.findChild("c1"), nullptr) << "children of children are not the root's";
}

TEST_F(WindowControlTest, AChildMarkedForDestructionIsDrawnOnceMoreThenGoes)
{
    Probe &a = root.addChild<Probe>("a");
    root.addChild<Probe>("b");
    a.requestDestroy();
    root.updateChildren();
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(root.children().size(), 1u);
    EXPECT_EQ(root.children()[0]->controlId(), "b");

    // Closed and marked: it stays, undrawn, until it is opened again.
    Probe &c = root.addChild<Probe>("c");
    c.setOpen(false);
    c.requestDestroy();
    g_drawn.clear();
    root.updateChildren();
    root.updateChildren();
    EXPECT_EQ(root.findChild("c"), &c);
    c.setOpen(true);
    root.updateChildren();
    EXPECT_EQ(root.findChild("c"), nullptr);
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"b", "b", "b", "c"}));
}

TEST_F(WindowControlTest, AChildMadeWhileDrawingJoinsTheSamePass)
{
    // The player list opens a conversation as a child of the root while
    // the root's children are being drawn; a window may also close itself.
    Probe &list = root.addChild<Probe>("list");
    list.onDraw = [this](Probe &self) {
        if (!root.findChild("talk")) {
            Probe &talk = self.rootControl()->addChild<Probe>("talk");
            talk.onDraw = [](Probe &t) { t.requestDestroy(); };
        }
    };
    for (int i = 0; i < 20; ++i)  // enough to move the list's storage
        root.addChild<Probe>("filler" + std::to_string(i)).setOpen(false);
    root.updateChildren();
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"list", "talk"}));
    EXPECT_EQ(root.findChild("talk"), nullptr) << "it closed itself in its drawing";
}

}  // namespace
