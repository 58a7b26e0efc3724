// Bounded copies into GUI text buffers.
#include "client/gui/gui_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace OrvikOnline;

TEST(GuiTextTest, CopiesAreBoundedTerminatedAndZeroFilled)
{
    const struct {
        const char *text;
        size_t size;
        const char *kept;
    } cases[] = {
        {"hello", 8, "hello"},
        {"hello", 6, "hello"},
        {"hello", 5, "hell"},
        {"hello", 1, ""},
        {"", 4, ""},
        // "é" is two bytes, "€" three: a cut never splits them.
        {"ab\xC3\xA9", 4, "ab"},
        {"ab\xC3\xA9", 5, "ab\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 6, "\xE2\x82\xAC"},
        {"\xE2\x82\xAC", 3, ""},
    };
    for (const auto &c : cases) {
        char buffer[16];
        // Filling with 'x' shows which bytes the copy touched: bytes from the returned length up
        // to c.size must be zero, and every byte past c.size must stay 'x'.
        std::memset(buffer, 'x', sizeof buffer);
        // The size counts the terminator, so "hello" into 5 keeps "hell". "ab" plus the two-byte
        // "é" into 4 has room for only three bytes, so the cut drops the whole "é" and keeps "ab".
        const size_t copied = copyToTextBuffer(buffer, c.size, c.text);
        EXPECT_EQ(std::string(buffer), c.kept) << c.text << " into " << c.size;
        EXPECT_EQ(copied, std::strlen(c.kept));
        for (size_t i = copied; i < c.size; ++i)
            EXPECT_EQ(buffer[i], '\0') << "byte " << i;
        for (size_t i = c.size; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], 'x') << "byte " << i << " past the buffer";
    }
}

TEST(GuiTextTest, FixedBuffersUseTheirOwnSize)
{
    char field[4095];
    const std::string longLine(5000, 'a');
    // The array overload takes its size from the array: 4095 bytes hold 4094 characters plus the
    // terminator.
    EXPECT_EQ(copyToTextBuffer(field, longLine), 4094u);
    EXPECT_EQ(field[4094], '\0');
    // A null buffer of size zero copies nothing and returns 0.
    EXPECT_EQ(copyToTextBuffer(nullptr, 0, "x"), 0u);
}

}  // namespace
