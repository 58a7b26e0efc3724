// The shared configuration made at start-up: the bold heading fonts from
// "Fonts/Arial Bold.ttf" and the default callbacks; without the font file
// headings keep the current font.
#include "client/gui/markdown/markdown.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace OrvikOnline;

// Runs in a temporary folder, with or without the bold font in Fonts/.
class MarkdownConfigTest : public testing::Test {
protected:
    // Each test runs in a fresh temporary folder made the working directory, so the relative
    // "Fonts/Arial Bold.ttf" lookup only finds what provideBoldFont puts there. The new context's
    // atlas starts with just the default font.
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "orvik-mdconfig-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_dir = pattern;
        std::filesystem::current_path(m_dir);
        m_context = ImGui::CreateContext();
        ImGui::GetIO().Fonts->AddFontDefault();
    }
    void TearDown() override
    {
        ImGui::DestroyContext(m_context);
        // The global config is reset because its heading fonts belonged to the atlas of the
        // context just destroyed.
        g_markdownConfig = MarkdownConfig();
        // The earlier working directory comes back before the temporary folder is removed.
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_dir);
    }
    void provideBoldFont() const
    {
        std::filesystem::create_directory("Fonts");
        // The link points at the system's Liberation Sans Bold, so this test needs that file
        // installed.
        std::filesystem::create_symlink("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
                                        "Fonts/Arial Bold.ttf");
    }

private:
    std::filesystem::path m_previous;
    std::string m_dir;
    ImGuiContext *m_context = nullptr;
};

// The font's pixel size is found by scanning the atlas's config entries for the one whose DstFont
// is this font; a font with no entry gives 0.
float sizeOf(const ImFont *font)
{
    for (const ImFontConfig &config : ImGui::GetIO().Fonts->ConfigData)
        if (config.DstFont == font)
            return config.SizePixels;
    return 0.0f;
}

TEST_F(MarkdownConfigTest, HeadingFontsAndCallbacks)
{
    provideBoldFont();
    initMarkdownConfig();
    ImFontAtlas &atlas = *ImGui::GetIO().Fonts;
    // There are three fonts: the default from SetUp plus bold heading fonts at 21.6 and 18 pixels.
    ASSERT_EQ(atlas.Fonts.Size, 3);
    const MarkdownConfig &config = g_markdownConfig;
    ASSERT_NE(config.headings[0].font, nullptr);
    ASSERT_NE(config.headings[1].font, nullptr);
    EXPECT_FLOAT_EQ(sizeOf(config.headings[0].font), 21.6f);
    EXPECT_FLOAT_EQ(sizeOf(config.headings[1].font), 18.0f);
    EXPECT_TRUE(config.headings[0].separator);
    EXPECT_TRUE(config.headings[1].separator);
    // The third level gets no font of its own and no separator.
    EXPECT_EQ(config.headings[2].font, nullptr);
    EXPECT_FALSE(config.headings[2].separator);
    EXPECT_EQ(config.imageCallback, &markdownImageCallback);
    EXPECT_EQ(config.styleCallback, &markdownStyleCallback);
    EXPECT_EQ(config.linkCallback, nullptr);
    EXPECT_EQ(config.tooltipCallback, nullptr);
    EXPECT_STREQ(config.linkIcon, "");
    EXPECT_EQ(config.userData, nullptr);
}

TEST_F(MarkdownConfigTest, WithoutTheFontHeadingsKeepTheCurrentFont)
{
    // Without the font file a warning goes to stderr, captured here. The first two levels then
    // keep no font but still draw a separator, and the atlas keeps only its default font.
    testing::internal::CaptureStderr();
    initMarkdownConfig();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Warning: "), std::string::npos) << printed;
    EXPECT_EQ(g_markdownConfig.headings[0].font, nullptr);
    EXPECT_EQ(g_markdownConfig.headings[1].font, nullptr);
    EXPECT_TRUE(g_markdownConfig.headings[0].separator);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
}

} // namespace
