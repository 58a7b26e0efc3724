// The codec's table and its conversions: ids found, reals scaled and
// truncated, values beyond the field kept safe, records cut short.
#include "engine/netprops/property_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace OrvikOnline;

namespace {

// Dereferences the lookup result, so id must be in the base table.
std::vector<uint8_t> encoded(int32_t id, const PropertyValue &value)
{
    ByteBuffer buffer;
    encodeProperty(*findBaseEncoding(id), value, buffer);
    return {buffer.data(), buffer.data() + buffer.size()};
}

// Only the first number slot is set, which is all that single-valued encodings read.
PropertyValue number(double n)
{
    PropertyValue value;
    value.numbers[0] = n;
    return value;
}

TEST(PropertyCodec, EveryIdOfTheListIsFoundAndNoOther)
{
    int found = 0;
    // Scanning from -5 to 299 also checks that negative and large ids find nothing.
    for (int32_t id = -5; id < 300; ++id) {
        const PropertyEncoding *encoding = findBaseEncoding(id);
        if (encoding) {
            EXPECT_EQ(encoding->id, id);
            ++found;
        }
    }
    EXPECT_EQ(found, kBasePropertyCount);
    // Id 9 belongs to a derived class and has no base encoding.
    EXPECT_EQ(findBaseEncoding(9), nullptr) << "a derived class's id";
    EXPECT_STREQ(findBaseEncoding(NETPROP_HEARTS)->argument, "hearts");
}

TEST(PropertyCodec, RealsAreScaledAndTruncatedTowardZero)
{
    EXPECT_EQ(encoded(NETPROP_X, number(1000.7)), (std::vector<uint8_t>{0xE8, 0x03, 0x00}));
    EXPECT_EQ(encoded(NETPROP_X, number(-1.5)), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
    // 2.555 times 100 truncates to 255.
    EXPECT_EQ(encoded(NETPROP_HSPEED, number(2.555)), (std::vector<uint8_t>{0xFF, 0x00}));
    EXPECT_EQ(encoded(NETPROP_HEARTS, number(2.5)), (std::vector<uint8_t>{25, 0, 0}));
    EXPECT_EQ(encoded(NETPROP_DIR, number(3)), (std::vector<uint8_t>{3}));
}

TEST(PropertyCodec, ValuesBeyondTheIntegerRangeAreHeldAtItsEnds)
{
    // NaN maps to 0, infinity and -1e300 are held at the int32 limits, and -2.9 truncates toward
    // zero to -2.
    EXPECT_EQ(toWireInteger(std::nan(""), 100), 0);
    EXPECT_EQ(toWireInteger(std::numeric_limits<double>::infinity(), 1), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(toWireInteger(-1e300, 1), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(toWireInteger(-2.9, 1), -2);
    // 1e12 is held at 0x7FFFFFFF, and a position keeps only its low three bytes.
    EXPECT_EQ(encoded(NETPROP_X, number(1e12)), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}))
        << "the low bytes of the held value";
}

TEST(PropertyCodec, RecordsRoundTripAndReadZeroWhereCutShort)
{
    PropertyValue tween;
    tween.numbers[TWEEN_PRESENT] = 1;
    tween.numbers[TWEEN_DURATION] = 3.5;
    tween.numbers[TWEEN_ELAPSED] = 1.25;
    tween.numbers[TWEEN_START_X] = -40;
    tween.numbers[TWEEN_START_Y] = 70000;
    tween.numbers[TWEEN_VX] = -2.5;
    tween.numbers[TWEEN_VY] = 0.75;
    ByteBuffer buffer;
    encodeProperty(*findBaseEncoding(NETPROP_TWEEN), tween, buffer);
    // A flag byte, four three-byte fields and two two-byte fields make 17 bytes.
    EXPECT_EQ(buffer.size(), 1u + 4 * 3 + 2 * 2);

    PropertyValue back;
    decodeProperty(*findBaseEncoding(NETPROP_TWEEN), buffer, back);
    // Every slot, including those the tween does not use, must come back equal.
    for (int i = 0; i < PropertyValue::kMaxNumbers; ++i)
        EXPECT_EQ(back.numbers[i], tween.numbers[i]) << i;

    ByteBuffer cut;
    cut.write(buffer.data(), 5);  // flag and the duration, part of the elapsed time
    decodeProperty(*findBaseEncoding(NETPROP_TWEEN), cut, back);
    EXPECT_EQ(back.numbers[TWEEN_DURATION], 3.5);
    EXPECT_EQ(back.numbers[TWEEN_ELAPSED], 1.25) << "its one byte that arrived is 125";
    // The velocity bytes never arrived, so they read as zero.
    EXPECT_EQ(back.numbers[TWEEN_VY], 0);
    EXPECT_EQ(cut.remaining(), 0u);

    ByteBuffer absent;
    // A zero flag followed by a stray byte, which must be left unread.
    writeU8(absent, 0);
    writeU8(absent, 0x42);
    decodeProperty(*findBaseEncoding(NETPROP_TWEEN), absent, back);
    EXPECT_EQ(back.numbers[TWEEN_PRESENT], 0);
    EXPECT_EQ(absent.remaining(), 1u) << "no fields follow an absent tween";
}

}  // namespace
