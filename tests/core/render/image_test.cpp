/*
 * Tests how an image is decoded from a PNG file, when its texture is made, how a reload replaces
 * its picture (including from another thread) and how the resource manager hands images out. Each
 * test writes PNG bytes into a private temporary folder and loads them through loadImageFile, an
 * Image constructor or a ResourceManager. It then checks size, texture state, printed output or
 * pixels read back from the fixture's window. Output printed by reloads is captured so it can be
 * compared or kept off the console.
 */
#include "core/render/image.h"

#include "core/util/data_stream.h"
#include "core/render/image_decode.h"
#include "core/util/key_constants.h"
#include "core/resource/resource_manager.h"

#include "core/png_fixture.h"
#include "core/render_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace OrvikOnline;
using namespace png_fixture;
using render_fixture::RenderTest;
using render_fixture::kBlack, render_fixture::kRed, render_fixture::kBlue;

namespace {

// A w x h RGBA PNG of one colour (0xRRGGBBAA).
Bytes solidPng(uint32_t w, uint32_t h, uint32_t colour)
{
    // Each pixel takes four bytes, most significant first, so kRed becomes 0xFF, 0x00, 0x00, 0xFF.
    // Colour type 6 is RGBA in the PNG standard.
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < w * h; ++i)
        for (int shift : {24, 16, 8, 0})
            samples.push_back(uint8_t(colour >> shift));
    return plainPng(w, h, 6, samples);
}

// Owns a fresh temporary folder for one test and deletes it, with everything in it, when the test
// ends.
class ImageFiles {
public:
    ImageFiles()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvik-image-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer must be
        // writable. The folder's name is only known after this call.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;
    }
    ~ImageFiles()
    {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_dir, error);
    }
    std::string write(const std::string &name, const Bytes &bytes) const
    {
        const std::string path = m_dir + "/" + name;
        // Written aside and renamed, so a reader never sees half a file.
        std::ofstream(path + ".tmp", std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        // Overwrites any file already at the path, which the reload tests rely on to change a
        // picture under an image.
        std::filesystem::rename(path + ".tmp", path);
        return path;
    }
    const std::string &dir() const { return m_dir; }

private:
    std::string m_dir;
};

// Each test gets its own folder, made before the test body and removed after the fixture's
// renderer is torn down.
class ImageTest : public RenderTest {
protected:
    ImageFiles files;
};

} // namespace

// With createTexture false, the image keeps only its surface until a draw needs a texture. Drawn
// at (4, 4), the 3 x 2 picture covers x 4 to 6 and y 4 to 5, so (6, 5) is its last pixel. A second
// getTexture returns the same pointer, so the texture is kept and not remade.
TEST_F(ImageTest, TextureIsMadeWhenFirstDrawn)
{
    const std::string path = files.write("red.png", solidPng(3, 2, kRed));
    std::unique_ptr<Image> image = loadImageFile(HashedString("red.png"), path, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->height(), 2);
    EXPECT_EQ(image->localPath(), "");
    EXPECT_EQ(image->typeKey(), HS_IMAGE);
    EXPECT_EQ(image->referenceCount(), 0);
    EXPECT_FALSE(image->hasTexture());

    renderer->drawImage(image.get(), 4, 4);
    EXPECT_TRUE(image->hasTexture());
    EXPECT_EQ(pixel(6, 5), kRed);
    SDL_Texture *first = image->getTexture();
    EXPECT_EQ(image->getTexture(), first);
    EXPECT_FALSE(image->isBusy());
}

TEST_F(ImageTest, CreateTextureMakesItAtOnce)
{
    const std::string path = files.write("red.png", solidPng(1, 1, kRed));
    std::unique_ptr<Image> image = loadImageFile(HashedString("red.png"), path, true);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->hasTexture());
    // A file that does not exist gives no image at all here, unlike the resource manager below,
    // which gives an empty placeholder.
    EXPECT_EQ(loadImageFile(HashedString("none"), files.dir() + "/none.png", true), nullptr);
}

TEST_F(ImageTest, EmptyImageHasNoSizeAndNoTexture)
{
    Image image(HashedString("later.png"), nullptr, true, "somewhere/later.png");
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
    EXPECT_EQ(image.getTexture(), nullptr);
    EXPECT_FALSE(image.textureFailed());
    EXPECT_EQ(image.localPath(), "somewhere/later.png");
}

// Palette entries are listed in index order, and the pixel row {2, 1, 0} reads blue, red,
// see-through. The surface keeps its 8-bit palette format, and the white background shows through
// the last pixel.
TEST_F(ImageTest, IndexedImageDrawsThroughItsPalette)
{
    // Index 0 is see-through (tRNS), 1 red, 2 blue.
    const Bytes png = indexedPng(3, 1, 8, {{0, 255, 0}, {255, 0, 0}, {0, 0, 255}}, {0}, {2, 1, 0});
    const std::string path = files.write("pal.png", png);
    std::unique_ptr<Image> image = loadImageFile(HashedString("pal.png"), path, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getSurface()->format->BitsPerPixel, 8);
    clearScreen(0xFFFFFFFF);
    renderer->drawImage(image.get(), 0, 0);
    EXPECT_EQ(pixel(0, 0), kBlue);
    EXPECT_EQ(pixel(1, 0), kRed);
    EXPECT_EQ(pixel(2, 0), 0xFFFFFFFFu);
}

// A surface 0 pixels wide makes texture creation fail. The failure is remembered, so a second
// getTexture makes no SDL call and leaves the cleared error string empty. Only load() from a
// readable file resets it.
TEST_F(ImageTest, FailedTextureIsNotRetriedUntilReloaded)
{
    // SDL makes no texture of a surface without width.
    SDL_Surface *flat = SDL_CreateRGBSurfaceWithFormat(0, 0, 1, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(flat, nullptr);
    Image image(HashedString("flat.png"), flat, false, "");
    EXPECT_EQ(image.getTexture(), nullptr);
    EXPECT_TRUE(image.textureFailed());

    SDL_ClearError();
    EXPECT_EQ(image.getTexture(), nullptr);
    EXPECT_STREQ(SDL_GetError(), ""); // no second attempt

    image.setLocalPath(files.write("flat.png", solidPng(2, 2, kRed)));
    // Captured only to keep load()'s printed line off the console.
    testing::internal::CaptureStdout();
    image.load();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(image.getTexture(), nullptr);
    EXPECT_FALSE(image.textureFailed());
}

// The reload runs on a separate thread. Width and height change at once, but hasTexture stays true
// because the old texture is still held. The next draw on this thread remakes it at 4 x 3, so (3,
// 2) is the new picture's last pixel and (4, 2) stays black.
TEST_F(ImageTest, ReloadSwapsThePictureOnTheMainThread)
{
    const std::string path = files.write("pic.png", solidPng(2, 2, kRed));
    std::unique_ptr<Image> image = loadImageFile(HashedString("pic.png"), path, false);
    image->setLocalPath(path);
    renderer->drawImage(image.get(), 0, 0);
    SDL_Texture *before = image->getTexture();
    ASSERT_NE(before, nullptr);

    files.write("pic.png", solidPng(4, 3, kBlue));
    testing::internal::CaptureStdout();
    std::thread loader([&] { image->load(); });
    loader.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "REPLACING FILE: " + path + "\nA\n");
    // The size is the new picture's at once; the texture is remade when the
    // main thread next draws.
    EXPECT_EQ(image->width(), 4);
    EXPECT_EQ(image->height(), 3);
    EXPECT_TRUE(image->hasTexture());

    renderer->drawImage(image.get(), 0, 0);
    EXPECT_EQ(pixel(3, 2), kBlue);
    EXPECT_EQ(pixel(4, 2), kBlack);
    EXPECT_EQ(image->getSurface()->w, 4);
}

// Bytes that are not an image print an error and leave the surface, size and drawn pixels of the 2
// x 2 red picture in place.
TEST_F(ImageTest, ReloadFromUndecodableFileKeepsTheOldPicture)
{
    const std::string path = files.write("pic.png", solidPng(2, 2, kRed));
    std::unique_ptr<Image> image = loadImageFile(HashedString("pic.png"), path, false);
    image->setLocalPath(path);
    renderer->drawImage(image.get(), 0, 0);

    files.write("pic.png", Bytes{'n', 'o', 'p', 'e'});
    testing::internal::CaptureStdout();
    image->load();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "REPLACING FILE: " + path + "\nIMAGE ERROR: unknown image type\n");
    clearScreen(kBlack);
    renderer->drawImage(image.get(), 0, 0);
    EXPECT_EQ(pixel(1, 1), kRed);
    EXPECT_EQ(image->width(), 2);
}

// An image built with no surface prints only the replacing line on its first load.
TEST_F(ImageTest, FirstLoadOfAnEmptyImagePrintsNoTextureLine)
{
    const std::string path = files.write("late.png", solidPng(2, 2, kRed));
    Image image(HashedString("late.png"), nullptr, false, path);
    testing::internal::CaptureStdout();
    image.load();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "REPLACING FILE: " + path + "\n");
    renderer->drawImage(&image, 0, 0);
    EXPECT_EQ(pixel(1, 1), kRed);
}

// The loop runs until the loader is done and at least 5 draws have happened, so some draws overlap
// the reloads even if the loader finishes quickly. Any pixel that is neither red nor blue is kept
// in wrong.
TEST_F(ImageTest, DrawsStayCleanWhileTheLoaderReloads)
{
    // The loader thread keeps swapping two pictures in while the main
    // thread draws: every draw shows one whole picture, never freed pixels.
    const std::string path = files.write("pic.png", solidPng(8, 8, kRed));
    const std::string red = files.write("red.png", solidPng(8, 8, kRed));
    const std::string blue = files.write("blue.png", solidPng(8, 8, kBlue));
    std::unique_ptr<Image> image = loadImageFile(HashedString("pic.png"), path, false);
    std::atomic<bool> done{false};
    testing::internal::CaptureStdout();
    std::thread loader([&] {
        for (int i = 0; i < 60; ++i) {
            image->setLocalPath(i % 2 ? red : blue);
            image->load();
        }
        done = true;
    });
    int draws = 0;
    uint32_t wrong = 0;
    while (!done || draws < 5) {
        clearScreen(kBlack);
        renderer->drawImage(image.get(), 0, 0);
        const uint32_t p = pixel(4, 4);
        if (p != kRed && p != kBlue)
            wrong = p;
        ++draws;
    }
    EXPECT_EQ(wrong, 0u);
    loader.join();
    testing::internal::GetCapturedStdout();
    renderer->drawImage(image.get(), 0, 0);
    // The last pass has i = 59, which is odd and so picks the red file.
    EXPECT_EQ(pixel(4, 4), kRed); // the last reload
}

// The hook is a captureless lambda, so it records into a static. It fires only for an image whose
// scriptObject was set: the plain image leaves detached null.
TEST_F(ImageTest, DestroyingDetachesTheScriptObject)
{
    static Image *detached = nullptr;
    Image::detachScriptObject = [](Image &image) { detached = &image; };
    {
        Image plain(HashedString("a"), nullptr, false, "");
    }
    EXPECT_EQ(detached, nullptr);
    int handle = 0;
    Image *address = nullptr;
    {
        Image scripted(HashedString("b"), nullptr, false, "");
        scripted.scriptObject = &handle;
        address = &scripted;
    }
    EXPECT_EQ(detached, address);
    // Cleared so that images destroyed by later tests do not write through this test's hook.
    Image::detachScriptObject = nullptr;
}

TEST(ImageDecodeStream, DecodesWhatTheStreamHolds)
{
    const Bytes png = solidPng(2, 1, kRed);
    MemoryStream stream(png);
    // The caller owns the returned surface and frees it below.
    SDL_Surface *surface = decodeImageSurface(stream);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 2);
    SDL_FreeSurface(surface);
}

// --- Through the resource manager ----------------------------------------

TEST_F(ImageTest, ManagerGivesNothingForBrokenIndexedPngs)
{
    // An empty printed string marks a case that should decode. The other cases give the exact
    // error line that each decode prints.
    const struct {
        const char *name;
        Bytes png;
        const char *printed; // "" for a picture
    } cases[] = {
        {"good.png", indexedPng(2, 1, 8, {{255, 0, 0}, {0, 0, 255}}, {}, {0, 1}), ""},
        {"zero-type.png", indexedPngWithZeroTypeChunk(),
         "IMAGE ERROR: \\x00\\x00\\x00\\x00 PNG chunk not known\n"},
        {"late-palette.png", indexedPngWithPaletteEmptiedAfterData(), "IMAGE ERROR: no PLTE\n"},
    };
    ResourceManager manager;
    registerImageType(manager);
    manager.addSearchFolder(files.dir());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        files.write(c.name, c.png);
        testing::internal::CaptureStdout();
        ResourceRef<Image> image = manager.get<Image>(HashedString(c.name), false);
        SDL_Surface *surface = loadImageSurface(files.dir() + "/" + c.name);
        const std::string printed = testing::internal::GetCapturedStdout();
        // The manager's get and loadImageSurface each decode the file once, so an error line is
        // expected twice.
        EXPECT_EQ(printed, std::string(c.printed) + c.printed); // once per load
        EXPECT_EQ(surface == nullptr, *c.printed != 0);
        SDL_FreeSurface(surface);
        if (*c.printed) {
            EXPECT_FALSE(image);
        } else {
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width(), 2);
            EXPECT_EQ(image->height(), 1);
        }
    }
}

// With false the manager loads at once, decoding the surface but making no texture. With true the
// load is queued, and the test polls loaderIdle before checking the size.
TEST_F(ImageTest, ManagerLoadsImagesAtOnceOrOnItsLoaderThread)
{
    files.write("now.png", solidPng(2, 2, kRed));
    files.write("later.png", solidPng(3, 3, kBlue));
    files.write("broken.png", Bytes{1, 2, 3});
    ResourceManager manager;
    registerImageType(manager);
    manager.addSearchFolder(files.dir());

    testing::internal::CaptureStdout();
    ResourceRef<Image> now = manager.get<Image>(HashedString("now.png"), false);
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->isLoaded());
    EXPECT_EQ(now->width(), 2);
    EXPECT_FALSE(now->hasTexture());
    EXPECT_EQ(std::filesystem::path(now->localPath()).filename(), "now.png");

    ResourceRef<Image> later = manager.get<Image>(HashedString("later.png"), true);
    ASSERT_TRUE(later);
    while (!manager.loaderIdle())
        SDL_Delay(1);
    EXPECT_TRUE(later->isLoaded());
    EXPECT_EQ(later->width(), 3);

    // A missing file gives an empty placeholder; one that does not decode
    // gives nothing.
    ResourceRef<Image> missing = manager.get<Image>(HashedString("missing.png"), false);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->getTexture(), nullptr);
    EXPECT_FALSE(manager.get<Image>(HashedString("broken.png"), false));
    testing::internal::GetCapturedStdout();

    renderer->drawImage(now.get(), 0, 0);
    // The 3 x 3 blue picture drawn at x 10 covers (12, 2).
    renderer->drawImage(later.get(), 10, 0);
    EXPECT_EQ(pixel(1, 1), kRed);
    EXPECT_EQ(pixel(12, 2), kBlue);

}
