// Image sizes from file headers, cached per name.
#include "engine/level/image_size_cache.h"

#include "core/resource/resource_manager.h"
#include "core/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace OrvikOnline;

namespace {

// Builds the first 24 bytes of a PNG: signature, IHDR chunk header, then width and height as
// big-endian 32-bit numbers, e.g. 640 gives bytes 00 00 02 80. The length 16 is given because the
// literal holds NUL bytes.
std::string pngHeader(uint32_t width, uint32_t height)
{
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>(v >> shift);
    return bytes;
}

TEST(ImageSizeCache, ReadsPngAndGifHeaders)
{
    TempFolder folder;
    // GIF sizes are 16-bit little-endian, so bytes 20 01 give 288; c.png is one byte short of the
    // 24 needed, and d.png's width does not fit a signed 32-bit size.
    struct Case {
        const char *name;
        std::string bytes;
        bool ok;
        int32_t width, height;
    } cases[] = {
        {"a.png", pngHeader(40000, 48), true, 40000, 48},
        {"b.gif", std::string("GIF89a\x20\x01\x10\x00", 10), true, 288, 16},
        {"c.png", pngHeader(1, 2).substr(0, 23), false, 0, 0},
        {"d.png", pngHeader(0x80000000u, 2), false, 0, 0},
        {"e.bmp", "BM not an image we read", false, 0, 0},
        {"f.gif", "GIF8", false, 0, 0},
    };
    for (const Case &c : cases) {
        // Starts at -1 so a successful read is seen to overwrite both fields.
        ImageSize size{-1, -1};
        EXPECT_EQ(readImageSize(folder.write(c.name, c.bytes), size), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(size.width, c.width) << c.name;
            EXPECT_EQ(size.height, c.height) << c.name;
        }
    }
    ImageSize size;
    // A file that does not exist fails like an unreadable one.
    EXPECT_FALSE(readImageSize(folder.file("missing.png"), size));
}

TEST(ReadImageSize, GivesWidthAndHeightAsTwoNumbers)
{
    TempFolder folder;
    int32_t width = -1, height = -1;
    EXPECT_TRUE(readImageSize(folder.write("a.png", pngHeader(640, 480)), width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(readImageSize(folder.write("b.gif", std::string("GIF89a\x20\x00\x10\x00", 10)), width, height));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 16);
    width = height = -1;
    EXPECT_FALSE(readImageSize(folder.write("c.bmp", "BM"), width, height));
    EXPECT_FALSE(readImageSize(folder.write("d.png", "\x89P"), width, height));
    // On failure the two numbers are left as they were.
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
}

TEST(ImageSizeCache, RemembersSizesAndFailuresButNotMissingFiles)
{
    TempFolder folder;
    folder.write("tree.png", pngHeader(32, 64));
    folder.write("junk.png", "junk");
    ResourceManager resources;
    resources.addSearchFolder(folder.path().string());
    ImageSizeCache cache;

    ImageSize size;
    ASSERT_TRUE(cache.getImageSize(resources, "tree.png", size));
    EXPECT_EQ(size.width, 32);
    EXPECT_EQ(size.height, 64);
    // With the file gone, a correct answer can only come from the cache.
    std::filesystem::remove(folder.file("tree.png"));
    size = {};
    EXPECT_TRUE(cache.getImageSize(resources, "tree.png", size)) << "answered from memory";
    EXPECT_EQ(size.width, 32);

    EXPECT_FALSE(cache.getImageSize(resources, "junk.png", size));
    size = {7, 7};
    // The second ask for a file that failed to read returns true, with a size of 0 written over
    // the 7s.
    EXPECT_TRUE(cache.getImageSize(resources, "junk.png", size)) << "a remembered failure";
    EXPECT_EQ(size.width, 0);

    // A missing file is not remembered: once it is written the next ask finds it.
    EXPECT_FALSE(cache.getImageSize(resources, "later.png", size));
    folder.write("later.png", pngHeader(8, 8));
    EXPECT_TRUE(cache.getImageSize(resources, "later.png", size)) << "missing files are asked again";

    // The file exists, one level above the search folder, so this refusal is not because it is
    // missing; it is removed by hand since TempFolder does not own it.
    folder.write("../outside.png", pngHeader(8, 8));
    EXPECT_FALSE(cache.getImageSize(resources, "../outside.png", size));
    std::filesystem::remove(folder.path().parent_path() / "outside.png");
}

}  // namespace
