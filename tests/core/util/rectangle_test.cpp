#include "core/util/rectangle.h"

#include <gtest/gtest.h>

using namespace OrvikOnline;

namespace {
// An implementer computing its edges from its own state, without set().
class CentredBox : public IRectangle {
public:
    CentredBox(double cx, double cy, int32_t size) : m_cx(cx), m_cy(cy), m_size(size) {}
    double getX() const override { return m_cx - m_size / 2.0; }
    double getY() const override { return m_cy - m_size / 2.0; }
    int32_t getWidth() const override { return m_size; }
    int32_t getHeight() const override { return m_size; }
private:
    double m_cx, m_cy;
    int32_t m_size;
};
} // namespace

TEST(Rectangle, OverlapEdges)
{
    struct Case { Rectangle a, b; bool overlap; };
    const Case cases[] = {
        {{0, 0, 16, 16}, {16, 0, 16, 16}, false}, // shared edge
        {{0, 0, 16, 16}, {15, 0, 16, 16}, true},
        {{0, 0, 16, 16}, {0, 16, 16, 16}, false},
        {{0, 0, 16, 16}, {0, 15.5, 16, 16}, true},
        {{0, 0, 16, 16}, {16, 16, 4, 4}, false}, // shared corner
        {{0, 0, 16, 16}, {-4, -4, 4, 4}, false},
        {{0, 0, 16, 16}, {0, 4, 0, 4}, false},   // zero width on the edge
        {{0, 0, 16, 16}, {4, 0, 4, 0}, false},   // zero height on the edge
        {{0, 0, 16, 16}, {4, 4, 0, 4}, true},    // zero width strictly inside still passes all four tests
        {{0, 0, 16, 16}, {4, 4, -2, 4}, true},   // negative sizes are not normalised
        {{0, 0, 16, 16}, {20, 4, -2, 4}, false},
        {{0, 0, 16, 16}, {4, 4, 2, 2}, true},    // inside
        {{4, 4, 2, 2}, {0, 0, 16, 16}, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rectanglesOverlap(c.a, c.b), c.overlap)
            << c.b.getX() << "," << c.b.getY() << " " << c.b.getWidth() << "x" << c.b.getHeight();
        EXPECT_EQ(rectanglesOverlap(c.b, c.a), c.overlap);
    }
}

TEST(Rectangle, ContainsIsInclusive)
{
    const Rectangle outer(10, 10, 20, 20);
    EXPECT_TRUE(rectangleContains(outer, outer));
    struct Case { Rectangle inner; bool contained; };
    const Case cases[] = {
        {{10, 10, 5, 5}, true},   // touches top-left edges
        {{25, 25, 5, 5}, true},   // touches bottom-right edges
        {{9, 10, 5, 5}, false},   // one pixel past the left
        {{10, 9, 5, 5}, false},   // past the top
        {{26, 10, 5, 5}, false},  // past the right
        {{10, 26, 5, 5}, false},  // past the bottom
        {{10, 10, 21, 20}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rectangleContains(outer, c.inner), c.contained) << c.inner.getX() << "," << c.inner.getY();
}

TEST(Rectangle, IntersectionHasNoEmptinessTest)
{
    Rectangle out(1, 1, 1, 1);
    EXPECT_TRUE(intersectRectangles(Rectangle(0, 0, 10, 10), Rectangle(20, 20, 5, 5), out));
    EXPECT_EQ(out.getX(), 20);
    EXPECT_EQ(out.getY(), 20);
    EXPECT_EQ(out.getWidth(), -10);
    EXPECT_EQ(out.getHeight(), -10);
}

TEST(Rectangle, IntersectionTruncatesTowardZero)
{
    Rectangle out;
    intersectRectangles(Rectangle(0, 0, 10, 10), Rectangle(0.25, 0, 100, 10), out);
    EXPECT_EQ(out.getX(), 0.25);
    EXPECT_EQ(out.getWidth(), 9);
    EXPECT_EQ(out.getHeight(), 10);

    intersectRectangles(Rectangle(0, 0, 10, 10), Rectangle(10.75, 0, 5, 10), out);
    EXPECT_EQ(out.getWidth(), 0); // -0.75 truncates to 0, not -1
}

TEST(Rectangle, IntersectionOfHugeValuesSaturates)
{
    Rectangle out;
    intersectRectangles(Rectangle(-1e300, 0, 10, 10), Rectangle(1e300, 0, 10, 10), out);
    EXPECT_EQ(out.getWidth(), INT32_MIN);
}

TEST(Rectangle, WorksThroughTheInterface)
{
    const CentredBox box(8, 8, 16); // 0,0 .. 16,16
    EXPECT_TRUE(rectangleContains(box, Rectangle(0, 0, 16, 16)));
    EXPECT_FALSE(rectanglesOverlap(box, Rectangle(16, 0, 4, 4)));
    CentredBox unmoved = box;
    unmoved.set(100, 100, 1, 1); // the empty base set keeps it in place
    EXPECT_EQ(unmoved.getX(), 0);
    Rectangle out;
    intersectRectangles(box, Rectangle(4, 4, 100, 100), out);
    EXPECT_EQ(out.getWidth(), 12);
}
