// Images in markdown through a real resource manager and renderer: shown
// at their own size once loaded, no space while a file is awaited, the
// placeholder text for names the manager refuses, and one reference per
// name for a bounded number of names.
#include "client/gui/markdown/markdown.h"
#include "client/gui/markdown/markdown_draw.h"
#include "core/png_fixture.h"
#include "core/render_fixture.h"
#include "core/resource/resource_manager.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace OrvikOnline;
using markdown_test::DrawnFrame;
using markdown_test::MarkdownGui;

class MarkdownImagesTest : public render_fixture::RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "orvik-markdown-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        manager = std::make_unique<ResourceManager>();
        registerImageType(*manager);
        manager->addSearchFolder(dir);
        setMarkdownResources(manager.get());
    }
    void TearDown() override
    {
        // The references go back before the manager goes.
        setMarkdownResources(nullptr);
        manager.reset();
        std::filesystem::remove_all(dir);
        RenderTest::TearDown();
    }
    void write(const std::string &name, const png_fixture::Bytes &bytes) const
    {
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    static png_fixture::Bytes solidPng(uint32_t w, uint32_t h)
    {
        return png_fixture::plainPng(w, h, 6, std::vector<uint8_t>(size_t(w) * h * 4, 0xC0));
    }
    void waitForLoader() const
    {
        while (!manager->loaderIdle())
            SDL_Delay(1);
    }

    MarkdownGui gui;
    std::string dir;
    std::unique_ptr<ResourceManager> manager;
};

TEST_F(MarkdownImagesTest, ShownAtTheirOwnSizeOnceLoaded)
{
    write("pic.png", solidPng(30, 20));
    testing::internal::CaptureStdout();
    gui.draw("![picture](pic.png)");
    waitForLoader();
    const DrawnFrame frame = gui.draw("before ![picture](pic.png) after");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(frame.images.size(), 1u);
    EXPECT_FLOAT_EQ(frame.images[0].max.x - frame.images[0].min.x, 30.0f);
    EXPECT_FLOAT_EQ(frame.images[0].max.y - frame.images[0].min.y, 20.0f);
    EXPECT_EQ(frame.allText(), "before|after");
}

TEST_F(MarkdownImagesTest, AnAwaitedFileTakesNoSpaceAndARefusedOneShowsItsName)
{
    write("broken.png", png_fixture::Bytes{1, 2, 3});
    const DrawnFrame awaited = gui.draw("![a](missing.png)");
    EXPECT_TRUE(awaited.runs.empty()) << awaited.allText();
    EXPECT_TRUE(awaited.images.empty());

    // A file found not to load is refused by the manager from then on.
    testing::internal::CaptureStdout();
    const bool loaded = bool(manager->get<Image>(HashedString("broken.png"), false));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(loaded);
    const DrawnFrame refused = gui.draw("![a](broken.png)");
    EXPECT_EQ(refused.allText(), "( Image broken.png not loaded )");
    // And stays refused.
    EXPECT_EQ(gui.draw("![a](broken.png)").allText(), "( Image broken.png not loaded )");
}

TEST_F(MarkdownImagesTest, OneReferencePerNameForABoundedNumberOfNames)
{
    for (size_t i = 0; i <= MAX_MARKDOWN_IMAGES; ++i)
        write("img" + std::to_string(i) + ".png", solidPng(2, 2));
    ResourceRef<Image> first = manager->get<Image>(HashedString("img0.png"), false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->referenceCount(), 1);
    // Drawn frame after frame, the image is held once, not once a frame.
    for (int i = 0; i < 20; ++i)
        gui.draw("![a](img0.png)");
    EXPECT_EQ(first->referenceCount(), 2);
    // Many other names later, the least recently shown is given back.
    testing::internal::CaptureStdout();
    for (size_t i = 1; i <= MAX_MARKDOWN_IMAGES; ++i)
        gui.draw("![a](img" + std::to_string(i) + ".png)");
    waitForLoader();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(first->referenceCount(), 1);
    EXPECT_EQ(manager->inUseCount(), MAX_MARKDOWN_IMAGES + 1);
    releaseMarkdownImages();
    EXPECT_EQ(manager->inUseCount(), 1u);
}

} // namespace
