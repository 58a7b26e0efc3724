// The font cache behind fontLoad: one atlas font per file and size, and
// the files, sizes and moments it refuses.
#include "client/client_fixture.h"
#include "core/temp_folder.h"

#include "client/script/font_cache.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using namespace ClientTestSupport;
namespace fs = std::filesystem;

// Each test runs with a temporary folder holding Fonts/sans.ttf as its current directory, so
// relative font names resolve there; TearDown goes back to the previous directory.
class FontCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder.path() / "Fonts");
        fs::copy_file(kFontPath, folder.path() / "Fonts/sans.ttf");
        ASSERT_TRUE(getcwd(previous, sizeof previous));
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(previous), 0); }

    TempFolder folder;
    char previous[4096] = {};
    // Declared before the cache, the GUI context is built first and destroyed last.
    GuiContext gui;
    FontCache cache;
};

TEST_F(FontCacheTest, OneAtlasFontPerFileAndSize)
{
    const int before = ImGui::GetIO().Fonts->Fonts.Size;
    FontLoadResult result;
    ImFont *first = cache.load("Fonts/sans.ttf", 20, &result);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(result, FontLoadResult::Loaded);
    // The 100 repeated loads return the same font and add nothing to the atlas; only the new size
    // adds one, so the atlas grows by exactly two.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(cache.load("Fonts/sans.ttf", 20, &result), first);
    EXPECT_EQ(result, FontLoadResult::Cached);
    ImFont *larger = cache.load("Fonts/sans.ttf", 21, &result);
    EXPECT_NE(larger, first);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, before + 2);
    EXPECT_EQ(cache.size(), 2u);
}

TEST_F(FontCacheTest, RefusedNamesSizesAndFiles)
{
    folder.write("Fonts/text.ttf", "plain text, not a font");
    // A font whose table directory names a table past the file's end.
    std::ifstream in(kFontPath, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    folder.write("Fonts/cut.ttf", std::string(bytes.data(), bytes.size() / 2));
    fs::create_directories(folder.path() / "cache/key/resources");
    fs::copy_file(kFontPath, folder.path() / "cache/key/resources/sans.ttf");
    // CACHE.ttf in the top folder must load: only a path into a cache folder is refused, and both
    // cache/ and Cache/ count as one.
    fs::copy_file(kFontPath, folder.path() / "CACHE.ttf");

    // Sizes 0, 0.5, 129 and NaN are refused while 20 is accepted; names that are absolute, climb
    // with .., are empty or lie in the download cache are BadName.
    const struct {
        const char *path;
        double size;
        FontLoadResult result;
    } cases[] = {
        {"Fonts/missing.ttf", 20, FontLoadResult::Unreadable},
        {"Fonts", 20, FontLoadResult::Unreadable},
        {"Fonts/text.ttf", 20, FontLoadResult::NotAFont},
        {"Fonts/cut.ttf", 20, FontLoadResult::NotAFont},
        {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 20, FontLoadResult::BadName},
        {"Fonts/../Fonts/sans.ttf", 20, FontLoadResult::BadName},
        {"", 20, FontLoadResult::BadName},
        {"cache/key/resources/sans.ttf", 20, FontLoadResult::BadName},
        {"Cache/key/resources/sans.ttf", 20, FontLoadResult::BadName},
        {"Fonts/sans.ttf", 0, FontLoadResult::BadSize},
        {"Fonts/sans.ttf", 0.5, FontLoadResult::BadSize},
        {"Fonts/sans.ttf", 129, FontLoadResult::BadSize},
        {"Fonts/sans.ttf", std::nan(""), FontLoadResult::BadSize},
        {"CACHE.ttf", 20, FontLoadResult::Loaded},  // a file, not the cache folder
    };
    for (const auto &c : cases) {
        // Starting from Loaded means a refused case only passes when load writes its own result.
        FontLoadResult result = FontLoadResult::Loaded;
        ImFont *font = cache.load(c.path, c.size, &result);
        EXPECT_EQ(result, c.result) << c.path << " " << c.size;
        // A font comes back exactly when the result is Loaded.
        EXPECT_EQ(font != nullptr, c.result == FontLoadResult::Loaded) << c.path;
    }
}

// A load that would add to the atlas is refused while an ImGui frame is open, but a cached font is
// still returned; after EndFrame the same load succeeds.
TEST_F(FontCacheTest, NoNewFontWhileAGuiFrameIsOpen)
{
    ImFont *loaded = cache.load("Fonts/sans.ttf", 20);
    ASSERT_NE(loaded, nullptr);
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    // Building the atlas texture data first lets ImGui::NewFrame start a frame.
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    FontLoadResult result;
    EXPECT_EQ(cache.load("Fonts/sans.ttf", 20, &result), loaded);
    EXPECT_EQ(cache.load("Fonts/sans.ttf", 30, &result), nullptr);
    EXPECT_EQ(result, FontLoadResult::AtlasLocked);
    ImGui::EndFrame();
    EXPECT_NE(cache.load("Fonts/sans.ttf", 30, &result), nullptr);
}

// Fills the cache with kMaxFonts sizes from 8 upward; one more size is refused as Full while an
// existing size is still returned from the cache.
TEST_F(FontCacheTest, AtMostMaxFonts)
{
    for (size_t i = 0; i < FontCache::kMaxFonts; ++i)
        ASSERT_NE(cache.load("Fonts/sans.ttf", 8 + double(i), nullptr), nullptr) << i;
    FontLoadResult result;
    EXPECT_EQ(cache.load("Fonts/sans.ttf", 100, &result), nullptr);
    EXPECT_EQ(result, FontLoadResult::Full);
    EXPECT_NE(cache.load("Fonts/sans.ttf", 8, &result), nullptr);
    EXPECT_EQ(result, FontLoadResult::Cached);
}

}  // namespace
