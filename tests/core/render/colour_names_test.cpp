/*
 * These tests check packColour's byte order and the colour-name table. lookupColourName reports
 * whether a name is known and writes its packed colour, or opaque black on a miss, so a miss never
 * leaves the caller's old value.
 */
#include "core/render/colour_names.h"

#include <gtest/gtest.h>

using namespace OrvikOnline;

TEST(PackColour, RedInTheHighByteAlphaInTheLow)
{
    EXPECT_EQ(packColour(0x12, 0x34, 0x56, 0x78), 0x12345678u);
    EXPECT_EQ(packColour(255, 255, 255, 255), 0xFFFFFFFFu);
}

struct ColourCase {
    const char *name;
    bool found;
    uint32_t colour;
    friend void PrintTo(const ColourCase &c, std::ostream *os) { *os << '"' << c.name << '"'; }
};

class ColourNameLookup : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourNameLookup, GivesTheTableValueOrOpaqueBlack)
{
    // The colour starts at a value no case expects, so a lookup that never writes the colour fails
    // the second check.
    uint32_t colour = 0x12345678;
    EXPECT_EQ(lookupColourName(HashedString(GetParam().name), colour), GetParam().found);
    EXPECT_EQ(colour, GetParam().colour) << GetParam().name;
}

// The lookup is case-sensitive (Red misses) and holds only some spellings: gray but not grey,
// darkslategray but not darkslategrey, magenta but not fuchsia, while aqua and cyan give the same
// value.
INSTANTIATE_TEST_SUITE_P(
    Table, ColourNameLookup,
    testing::Values(ColourCase{"darkred", true, 0x8B0000FF}, ColourCase{"crimson", true, 0xDC143CFF},
                    ColourCase{"tomato", true, 0xFF6347FF}, ColourCase{"black", true, 0x000000FF},
                    ColourCase{"white", true, 0xFFFFFFFF}, ColourCase{"aliceblue", true, 0xF0F8FFFF},
                    ColourCase{"yellowgreen", true, 0x9ACD32FF}, ColourCase{"rebeccapurple", false, 0x000000FF},
                    ColourCase{"darkslategray", true, 0x2F4F4FFF}, ColourCase{"darkslategrey", false, 0x000000FF},
                    ColourCase{"grey", false, 0x000000FF}, ColourCase{"lightgrey", false, 0x000000FF},
                    ColourCase{"gray", true, 0x808080FF}, ColourCase{"lightslategray", true, 0x778899FF},
                    ColourCase{"fuchsia", false, 0x000000FF}, ColourCase{"magenta", true, 0xFF00FFFF},
                    ColourCase{"aqua", true, 0x00FFFFFF}, ColourCase{"cyan", true, 0x00FFFFFF},
                    ColourCase{"Red", false, 0x000000FF}, ColourCase{"red", true, 0xFF0000FF},
                    ColourCase{"", false, 0x000000FF}),
    [](const testing::TestParamInfo<ColourCase> &info) {
        // gtest needs a non-empty name for each instance, so the case with the empty colour name
        // is named Empty.
        return *info.param.name ? std::string(info.param.name) : std::string("Empty");
    });
