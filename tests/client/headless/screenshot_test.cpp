/*
 * Checks encodePng, which turns width, height and RGBA bytes into PNG file bytes returned as a
 * string. stb_image decodes the result back for comparison, and an empty string means no picture
 * could be made.
 */
#include "client/headless/screenshot.h"

#include <gtest/gtest.h>
#include <stb_image.h>

using namespace OrvikOnline;

namespace {

TEST(Screenshot, PngFilesDecodeToThePixelsWritten)
{
    // Red is x*50 and green is y*100, so every pixel differs; for example, pixel (4, 2) is 200,
    // 200, 7, 255.
    const int width = 5, height = 3;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 100), 7, 255});
    const std::string png = encodePng(width, height, rgba);
    ASSERT_FALSE(png.empty());

    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes the decoded buffer line up byte for byte with the RGBA input.
    stbi_uc *decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc *>(png.data()),
                                             static_cast<int>(png.size()), &w, &h, &channels, 4);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(std::vector<uint8_t>(decoded, decoded + rgba.size()), rgba);
    stbi_image_free(decoded);
}

// These give an empty result: zero width, 15 bytes where 2x2 RGBA needs 16, and a negative width.
TEST(Screenshot, EmptyOrMismatchedPicturesGiveNoFile)
{
    EXPECT_TRUE(encodePng(0, 3, {}).empty());
    EXPECT_TRUE(encodePng(2, 2, std::vector<uint8_t>(15)).empty());
    EXPECT_TRUE(encodePng(-1, 2, std::vector<uint8_t>(8)).empty());
}

}  // namespace
