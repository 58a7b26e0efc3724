// Tiled fills and nine-part frames, read back from the draw queue.
#include "client/client_fixture.h"

#include "client/script/tiling.h"

#include <gtest/gtest.h>

namespace {

using namespace ClientTestSupport;

class TilingTest : public testing::Test {
protected:
    std::string take()
    {
        std::string text = describeQueue(queue);
        queue.clear();
        return text;
    }
    DrawQueue queue;
};

TEST_F(TilingTest, AreasAndTilesWithoutSizeQueueNothing)
{
    const struct {
        double w, h;
        TileSource tile;
    } cases[] = {
        {0, 10, {0, 0, 4, 4}},        {10, 0, {0, 0, 4, 4}},   {-5, 10, {0, 0, 4, 4}},
        {10, 10, {0, 0, 0, 4}},       {10, 10, {0, 0, 4, -1}}, {std::nan(""), 10, {0, 0, 4, 4}},
        {HUGE_VAL, 10, {0, 0, 4, 4}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(queueTiled(queue, nullptr, 0, 0, c.w, c.h, c.tile, 0, nullptr), 0u) << c.w << " " << c.h;
        EXPECT_EQ(queue.count(), 0u);
    }
}

TEST_F(TilingTest, LastRowAndColumnAreCutFromTheTopLeft)
{
    EXPECT_EQ(queueTiled(queue, nullptr, 0.5, 0, 9, 5, {8, 9, 4, 3}, 0, nullptr), 6u);
    EXPECT_EQ(take(), "part 0.5 0 src 8 9 4 3 #FFFFFFFF\n"
                      "part 4.5 0 src 8 9 4 3 #FFFFFFFF\n"
                      "part 8.5 0 src 8 9 1 3 #FFFFFFFF\n"
                      "part 0.5 3 src 8 9 4 2 #FFFFFFFF\n"
                      "part 4.5 3 src 8 9 4 2 #FFFFFFFF\n"
                      "part 8.5 3 src 8 9 1 2 #FFFFFFFF\n");
}

TEST_F(TilingTest, OnlyRowsAndColumnsInTheViewAreQueued)
{
    const Rectangle view(100, 100, 50, 50);
    // 16-px tiles from (0, 0): columns and rows 96, 112, 128, 144 reach
    // into the view.
    EXPECT_EQ(queueTiled(queue, nullptr, 0, 0, 1000, 1000, {0, 0, 16, 16}, 0, &view), 16u);
    EXPECT_EQ(queue.command(0).imagePart.x, 96);
    EXPECT_EQ(queue.command(0).imagePart.y, 96);
    EXPECT_EQ(queue.command(15).imagePart.x, 144);
    EXPECT_EQ(queue.command(15).imagePart.y, 144);
    queue.clear();
    // An area left of the view: nothing.
    EXPECT_EQ(queueTiled(queue, nullptr, 0, 0, 90, 1000, {0, 0, 16, 16}, 0, &view), 0u);
}

TEST_F(TilingTest, AHugeFillStopsAtTheCap)
{
    EXPECT_EQ(queueTiled(queue, nullptr, 0, 0, 2147483647.0, 2147483647.0, {0, 0, 1, 1}, 0, nullptr), kMaxTiledCopies);
    EXPECT_EQ(queue.count(), kMaxTiledCopies);
}

// A frame image with corners 4 x 4, edges 4 thick and a 4 x 4 centre.
FrameParts standardFrame()
{
    FrameParts f;
    for (int k = 0; k < 9; ++k)
        f.parts[k] = {(k % 3) * 4, (k / 3) * 4, 4, 4};
    return f;
}

TEST_F(TilingTest, FrameOfCornersEdgesAndCentre)
{
    queueFrame(queue, nullptr, standardFrame(), 10, 20, 12, 10, 0, nullptr);
    EXPECT_EQ(take(), "part 10 20 src 0 0 4 4 #FFFFFFFF\n"    // top-left
                      "part 14 20 src 4 0 4 4 #FFFFFFFF\n"    // top edge, 4 wide
                      "part 18 20 src 8 0 4 4 #FFFFFFFF\n"    // top-right
                      "part 10 24 src 0 4 4 2 #FFFFFFFF\n"    // left edge, 2 high
                      "part 14 24 src 4 4 4 2 #FFFFFFFF\n"    // centre
                      "part 18 24 src 8 4 4 2 #FFFFFFFF\n"    // right edge
                      "part 10 26 src 0 8 4 4 #FFFFFFFF\n"    // bottom-left
                      "part 14 26 src 4 8 4 4 #FFFFFFFF\n"    // bottom edge
                      "part 18 26 src 8 8 4 4 #FFFFFFFF\n");  // bottom-right
}

TEST_F(TilingTest, SmallFramesHalveTheirCorners)
{
    FrameParts f;
    for (int k = 0; k < 9; ++k)
        f.parts[k] = {(k % 3) * 8, (k / 3) * 8, 8, 8};
    // 10 x 10 with 8-px corners: each corner 5 x 5; the edges are negative.
    queueFrame(queue, nullptr, f, 0, 0, 10, 10, 0, nullptr);
    EXPECT_EQ(take(), "part 0 0 src 0 0 5 5 #FFFFFFFF\n"
                      "part 5 0 src 19 0 5 5 #FFFFFFFF\n"
                      "part 0 5 src 0 19 5 5 #FFFFFFFF\n"
                      "part 5 5 src 19 19 5 5 #FFFFFFFF\n");
    // An odd size: the halves overlap by one pixel.
    queueFrame(queue, nullptr, f, 0, 0, 9, 16, 0, nullptr);
    EXPECT_EQ(take(), "part 0 0 src 0 0 5 8 #FFFFFFFF\n"
                      "part 4 0 src 19 0 5 8 #FFFFFFFF\n"
                      "part 0 8 src 0 16 5 8 #FFFFFFFF\n"
                      "part 4 8 src 19 16 5 8 #FFFFFFFF\n");
}

TEST_F(TilingTest, FrameEdgesAreMeasuredFromTheCornersOwnSizes)
{
    FrameParts f = standardFrame();
    f.parts[1] = {4, 0, 2, 3};  // a top edge 2 wide and 3 high
    queueFrame(queue, nullptr, f, 0, 0, 13, 8, 0, nullptr);
    // The top edge fills 13 - 4 - 4 = 5 px with 2-px copies: 2, 2, 1; the
    // centre starts below it (3 px) and the left and right edges have no
    // height left.
    EXPECT_EQ(take(), "part 0 0 src 0 0 4 4 #FFFFFFFF\n"
                      "part 4 0 src 4 0 2 3 #FFFFFFFF\n"
                      "part 6 0 src 4 0 2 3 #FFFFFFFF\n"
                      "part 8 0 src 4 0 1 3 #FFFFFFFF\n"
                      "part 9 0 src 8 0 4 4 #FFFFFFFF\n"
                      "part 4 3 src 4 4 4 1 #FFFFFFFF\n"
                      "part 8 3 src 4 4 1 1 #FFFFFFFF\n"
                      "part 0 4 src 0 8 4 4 #FFFFFFFF\n"
                      "part 4 4 src 4 8 4 4 #FFFFFFFF\n"
                      "part 8 4 src 4 8 1 4 #FFFFFFFF\n"
                      "part 9 4 src 8 8 4 4 #FFFFFFFF\n");
}

}  // namespace
