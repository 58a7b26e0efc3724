// The markdown renderer, read back from the GUI's draw lists: headings,
// bullets, emphasis, links, rules, images, wrapping and the bounds on
// untrusted text.
#include "client/gui/markdown/markdown.h"
#include "client/gui/markdown/markdown_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace OrvikOnline;
using markdown_test::DrawnFrame;
using markdown_test::MarkdownGui;
using markdown_test::TextRun;

class MarkdownTest : public testing::Test {
protected:
    MarkdownGui gui;

    ImU32 text() const { return gui.colour(ImGuiCol_Text); }
    const TextRun &run(const DrawnFrame &frame, const std::string &words) const
    {
        const TextRun *found = frame.find(words);
        static const TextRun none;
        EXPECT_TRUE(found) << "\"" << words << "\" not among: " << frame.allText();
        return found ? *found : none;
    }
};

TEST_F(MarkdownTest, PlainTextAndEmptyText)
{
    const DrawnFrame plain = gui.draw("Hello world");
    EXPECT_EQ(plain.allText(), "Hello world");
    EXPECT_EQ(run(plain, "Hello world").font, gui.regular);
    EXPECT_EQ(run(plain, "Hello world").colour, text());

    for (const DrawnFrame &empty :
         {gui.draw(""), gui.drawRaw(nullptr, 0, 600, ImVec2(-1, -1)), gui.drawRaw("text", 0, 600, ImVec2(-1, -1))}) {
        EXPECT_TRUE(empty.runs.empty()) << empty.allText();
        EXPECT_EQ(empty.height, 0.0f);
    }
    // Two lines, and parsing stops at a zero byte.
    EXPECT_EQ(gui.draw("one\ntwo").allText(), "one|two");
    EXPECT_EQ(gui.drawRaw("ab\0cd", 5, 600, ImVec2(-1, -1)).allText(), "ab");
}

TEST_F(MarkdownTest, Headings)
{
    const float lineTop = gui.draw("Word").runs.at(0).y;
    const ImU32 separator = gui.colour(ImGuiCol_Separator);
    const struct {
        const char *text;
        const char *word;
        ImFont *MarkdownGui::*font;
        bool separator;
        bool emptyLineAbove;
    } cases[] = {
        {"# Word", "Word", &MarkdownGui::bold21, true, true},
        {"## Word", "Word", &MarkdownGui::bold18, true, true},
        {"### Word", "Word", &MarkdownGui::regular, false, true},
        {"#### Word", "Word", &MarkdownGui::regular, false, true},
        {"#Word", "#Word", &MarkdownGui::regular, false, false},
        {"## *not* [emphasis](x)", "*not* [emphasis](x)", &MarkdownGui::bold18, true, true},
    };
    for (const auto &c : cases) {
        const DrawnFrame frame = gui.draw(c.text);
        ASSERT_EQ(frame.runs.size(), 1u) << c.text << ": " << frame.allText();
        EXPECT_EQ(frame.runs[0].text, c.word) << c.text;
        EXPECT_EQ(frame.runs[0].font, gui.*c.font) << c.text;
        EXPECT_EQ(frame.shapeVertices(separator) > 0, c.separator) << c.text;
        EXPECT_EQ(frame.runs[0].y > lineTop, c.emptyLineAbove) << c.text;
    }
    // The empty line below: text after a heading starts two lines further.
    const DrawnFrame after = gui.draw("### Head\nnext");
    EXPECT_GT(run(after, "next").y - run(after, "Head").y, 2 * 18.0f);
}

TEST_F(MarkdownTest, BulletsAndIndent)
{
    const float plainX = gui.draw("item").runs.at(0).x;
    const DrawnFrame item = gui.draw("  * item");
    const DrawnFrame deeper = gui.draw("    * item");
    const DrawnFrame notItem = gui.draw("* item");
    EXPECT_GT(item.shapeVertices(text()), 0u) << "no bullet";
    EXPECT_GT(run(item, "item").x, plainX + 10.0f);
    EXPECT_NEAR(run(deeper, "item").x - run(item, "item").x, ImGui::GetStyle().IndentSpacing, 1.0f);
    EXPECT_EQ(notItem.allText(), "* item");
    EXPECT_EQ(notItem.shapeVertices(text()), 0u);
    // Plain text indented by leading spaces: one step per two spaces.
    // (Glyphs sit on whole pixels: positions compare within one.)
    EXPECT_NEAR(gui.draw("    text").runs.at(0).x - plainX, 2 * ImGui::GetStyle().IndentSpacing, 1.0f);

    // A wrapped item lines its later lines up with its text.
    const DrawnFrame wrapped = gui.draw("  * alpha beta gamma delta epsilon zeta eta theta", 200.0f);
    ASSERT_GE(wrapped.runs.size(), 2u) << wrapped.allText();
    EXPECT_NEAR(wrapped.runs[1].x, wrapped.runs[0].x, 1.0f);
    EXPECT_GT(wrapped.runs[1].y, wrapped.runs[0].y);
    // And the indent ends with the line.
    EXPECT_NEAR(run(gui.draw("  * alpha beta gamma delta epsilon zeta\nafter", 200.0f), "after").x, plainX, 1.0f);
}

TEST_F(MarkdownTest, Emphasis)
{
    const ImU32 disabled = gui.colour(ImGuiCol_TextDisabled);
    for (const char *text : {"a *word* b", "a _word_ b", "*word* b"}) {
        const DrawnFrame frame = gui.draw(text);
        EXPECT_EQ(run(frame, "word").colour, disabled) << text;
        EXPECT_EQ(run(frame, "b").colour, gui.colour(ImGuiCol_Text)) << text;
        EXPECT_EQ(run(frame, "b").y, run(frame, "word").y) << text << ": one line";
    }
    // Pairs keep the current font (the level-3 style has none); triples
    // stay as typed; a run cut short stays as typed.
    const struct {
        const char *text;
        const char *drawn;
    } plain[] = {
        {"a **word** b", "a word b"}, {"a __word__ b", "a word b"},     {"a ***word*** b", "a ***word*** b"},
        {"a *word b", "a *word b"},   {"a * word* b", "a * word* b"},   {"a*word* b", "a*word* b"},
        {"*a\nb*", "*a|b*"},          {"a **word*x b", "a **word*x b"},
    };
    for (const auto &c : plain) {
        const DrawnFrame frame = gui.draw(c.text);
        EXPECT_EQ(frame.allText(), c.drawn) << c.text;
        for (const TextRun &r : frame.runs)
            EXPECT_EQ(r.colour, text()) << c.text;
    }
}

TEST_F(MarkdownTest, Rules)
{
    const ImU32 separator = gui.colour(ImGuiCol_Separator);
    for (const char *rule : {"***", "***\n", "___", "*****", "above\n***\nbelow"}) {
        const DrawnFrame frame = gui.draw(rule);
        EXPECT_GT(frame.shapeVertices(separator), 0u) << rule;
        EXPECT_EQ(frame.allText().find('*'), std::string::npos) << rule;
    }
    for (const char *text : {"word ***", "**", "**_", "***x"}) {
        const DrawnFrame frame = gui.draw(text);
        EXPECT_EQ(frame.shapeVertices(separator), 0u) << text;
        EXPECT_EQ(frame.allText(), text);
    }
}

TEST_F(MarkdownTest, LinksAreUnderlinedTextAndOpenNothing)
{
    const ImU32 hoveredColour = gui.colour(ImGuiCol_ButtonHovered);
    const ImU32 buttonColour = gui.colour(ImGuiCol_Button);
    const std::string text = "see [the site](http://example.org/(x)) now";
    const DrawnFrame frame = gui.draw(text);
    EXPECT_EQ(frame.allText(), "see|the site|now");
    const TextRun &link = run(frame, "the site");
    EXPECT_EQ(link.colour, hoveredColour);
    EXPECT_EQ(run(frame, "see").y, link.y);
    EXPECT_EQ(run(frame, "now").y, link.y);
    EXPECT_GT(frame.shapeVertices(buttonColour), 0u) << "no underline";

    // With the mouse over it the underline takes the hover colour; a click
    // changes nothing.
    const ImVec2 over(link.x + 5, link.y + 5);
    gui.draw(text, 600, over);
    const DrawnFrame hovered = gui.draw(text, 600, over);
    EXPECT_EQ(hovered.shapeVertices(buttonColour), 0u);
    EXPECT_GT(hovered.shapeVertices(hoveredColour), 0u);
    ImGui::GetIO().MouseDown[0] = true;
    gui.draw(text, 600, over);
    ImGui::GetIO().MouseDown[0] = false;
    EXPECT_EQ(gui.draw(text, 600, over).allText(), "see|the site|now");

    // Unfinished links are ordinary text, brackets and all.
    for (const char *unfinished : {"a [b] c", "a [b](c d", "a [b c", "a [b]\n(c)"}) {
        const DrawnFrame plain = gui.draw(unfinished);
        for (const TextRun &r : plain.runs)
            EXPECT_EQ(r.colour, gui.colour(ImGuiCol_Text)) << unfinished;
    }
    EXPECT_EQ(gui.draw("a [b](c d").allText(), "a [b](c d");
}

TEST_F(MarkdownTest, ALongLinkStartsOnTheNextLineWhenItFitsThere)
{
    // A window whose line holds the link but not the words before it too.
    const std::string word = "abcdefghijklmnopqrstuvwxyzabcdefghij";
    const float linkWidth = gui.regular->CalcTextSizeA(18.0f, 1e9f, 0.0f, word.c_str()).x;
    const float width = linkWidth + 10.0f + 2 * ImGui::GetStyle().WindowPadding.x;
    const DrawnFrame frame = gui.draw("Some words before [" + word + "](x)", width);
    const TextRun &before = run(frame, "Some words before");
    const TextRun &link = run(frame, word);
    EXPECT_GT(link.y, before.y);
    EXPECT_NEAR(link.x, before.x, 1.0f);

    // A link of words breaks between them, its first words on the line.
    const DrawnFrame words = gui.draw("Some words before [a link that needs room](x)", 300.0f);
    EXPECT_EQ(words.allText(), "Some words before|a link that needs|room");
    EXPECT_EQ(run(words, "a link that needs").y, run(words, "Some words before").y);

    // A link longer than a line wraps over several, each part underlined.
    const DrawnFrame longLink = gui.draw("[one two three four five six seven eight nine ten eleven](x)", 150.0f);
    ASSERT_GE(longLink.runs.size(), 3u) << longLink.allText();
    for (const TextRun &r : longLink.runs)
        EXPECT_EQ(r.colour, gui.colour(ImGuiCol_ButtonHovered)) << r.text;
    EXPECT_GE(longLink.shapeVertices(gui.colour(ImGuiCol_Button)), 3 * 4u);
}

TEST_F(MarkdownTest, WhatFollowsTheTextStartsOnALineOfItsOwn)
{
    for (const char *text : {"*emphasis*", "[link](x)", "plain", "a *b*"}) {
        const DrawnFrame frame =
            gui.drawRaw(text, std::strlen(text), 600, ImVec2(-1, -1), [] { ImGui::TextUnformatted("NEXT"); });
        EXPECT_GT(run(frame, "NEXT").y, frame.runs.at(0).y) << text;
    }
}

TEST_F(MarkdownTest, HostileTextIsBounded)
{
    // Only the first MAX_MARKDOWN_BYTES bytes are drawn.
    std::string huge(MAX_MARKDOWN_BYTES, 'x');
    for (size_t at = 80; at < huge.size(); at += 81)
        huge[at] = '\n';
    huge += "\nTAIL";
    const DrawnFrame frame = gui.draw(huge);
    EXPECT_EQ(frame.allText().find("TAIL"), std::string::npos);

    // Brackets, parentheses and emphasis that never close, a heading mark
    // of thousands, and a window too narrow for one letter: each drawn.
    const std::string opens = std::string(20000, '[') + std::string(20000, '(') + "](" + std::string(20000, '(');
    EXPECT_FALSE(gui.draw(opens).runs.empty());
    EXPECT_FALSE(gui.draw(std::string(5000, '#') + " deep").runs.empty());
    EXPECT_EQ(run(gui.draw(std::string(5000, '#') + " deep"), "deep").font, gui.regular);
    EXPECT_FALSE(gui.draw("*" + std::string(20000, '_') + "*").runs.empty());
    const DrawnFrame narrow = gui.draw("abcdef [ghij](k) \xC3\xA9\xC3\xA9", 1.0f);
    EXPECT_FALSE(narrow.runs.empty());
    for (const TextRun &r : narrow.runs)
        EXPECT_EQ(r.text.find('\xC3') != std::string::npos, r.text.find('\xA9') != std::string::npos)
            << "a character split: " << r.text;
}

TEST_F(MarkdownTest, ImagesWithoutAResourceManagerAreNotLoaded)
{
    setMarkdownResources(nullptr);
    const DrawnFrame frame = gui.draw("look ![alt](pic.png) here");
    EXPECT_NE(frame.allText().find("( Image pic.png not loaded )"), std::string::npos) << frame.allText();
    EXPECT_TRUE(frame.images.empty());
}

} // namespace
