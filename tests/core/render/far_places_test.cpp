// Places script numbers can reach the draw queue with: beyond the int range
// of screen pixels, or NaN, nothing is drawn (and nothing is converted or
// subtracted past that range).
#include "core/render/draw_queue.h"
#include "core/render/renderer.h"

#include "core/render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace OrvikOnline;
using render_fixture::kBlack, render_fixture::kRed;
using render_fixture::RenderTest;

namespace {

TEST(ScreenPixel, TakesOnlyNumbersWithAnIntPixel)
{
    const struct {
        double v;
        bool taken;
        int pixel;
    } cases[] = {
        {0.0, true, 0},
        {-0.5, true, 0},
        {12.9, true, 12},
        {-12.9, true, -12},
        {2147483647.5, true, 2147483647},
        {-2147483648.5, true, -2147483647 - 1},
        {2147483648.0, false, 0},
        {-2147483649.0, false, 0},
        {1e300, false, 0},
        {-1e300, false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
        {std::nan(""), false, 0},
    };
    for (const auto &c : cases) {
        int pixel = 0;
        EXPECT_EQ(screenPixel(c.v, pixel), c.taken) << c.v;
        EXPECT_EQ(pixel, c.pixel) << c.v;
    }
}

class FarPlaces : public RenderTest {
protected:
    // Whether any pixel of the top-left 64 x 64 was drawn.
    bool anyDrawn() const
    {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (pixel(x, y) != kBlack)
                    return true;
        return false;
    }
};

TEST_F(FarPlaces, ImagesAndFillsAtFarOrNaNPlacesDrawNothing)
{
    Image *dot = solidImage(4, 4, kRed);
    renderer->cameraX = 10;
    renderer->cameraY = -10;
    for (double far : {1e300, -1e300, 3e9, -3e9, std::nan("")}) {
        renderer->drawImagePart(dot, far, 0, 0, 0, 4, 4);
        renderer->drawImagePart(dot, 0, far, 0, 0, 4, 4);
        renderer->drawImagePartEx(dot, far, far, 0, 0, 4, 4, 8, 8, 0);
        DrawQueue queue;
        queue.colour = kRed;
        queue.pushFillRect(float(far), 0, 4, 4, 0);
        queue.pushFillRect(0, float(far), 4, 4, 0);
        queue.flush(*renderer);
        EXPECT_FALSE(anyDrawn()) << far;
    }
    // A near place still draws.
    renderer->drawImagePart(dot, 20, 0, 0, 0, 4, 4);
    EXPECT_EQ(pixel(10, 10), kRed);
}

}  // namespace
