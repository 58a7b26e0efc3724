/*
 * Converts base property values to bytes and back. The table generated from
 * ORVIK_BASE_NET_PROPERTIES is indexed by id once at start-up, so findBaseEncoding is a single
 * array lookup. encodeProperty and decodeProperty switch on the wire form: integers are multiplied
 * by their scale through toWireInteger and divided by it again on reading. wireValueLength
 * measures a value in place, so a reader can reject a truncated value before decoding it.
 */
#include "engine/netprops/property_codec.h"

#include <array>
#include <cmath>
#include <limits>

namespace OrvikOnline {

const PropertyEncoding kBasePropertyEncodings[] = {
#define ORVIK_BASE_ENCODING(id, name, form, scale, binding, argument) \
    {NETPROP_##name, #name, WireForm::form, scale, PropertyBinding::binding, argument},
    ORVIK_BASE_NET_PROPERTIES(ORVIK_BASE_ENCODING)
#undef ORVIK_BASE_ENCODING
};
const int kBasePropertyCount = int(std::size(kBasePropertyEncodings));

namespace {

// One fixed-width integer field inside a record, with its own scale.
struct WireField {
    WireForm form;
    double scale;
};

// The tween's fields after its present flag, and the knock-back record.
constexpr WireField kTweenFields[] = {{WireForm::S24, 10}, {WireForm::S24, 100}, {WireForm::S24, 1},
                                      {WireForm::S24, 1},  {WireForm::S16, 100}, {WireForm::S16, 100}};
// The hurt record is 2 + 3 + 3 = 8 bytes, written from numbers[0] to numbers[2].
constexpr WireField kHurtFields[] = {{WireForm::S16, 100}, {WireForm::S24, 1000}, {WireForm::S24, 1000}};

// Any form other than U8, U16 and S16 counts as 3 bytes, the width of U24 and S24.
constexpr uint32_t integerWidth(WireForm form)
{
    switch (form) {
    case WireForm::U8:
        return 1;
    case WireForm::U16:
    case WireForm::S16:
        return 2;
    default:
        return 3;
    }
}

// Adds up the field widths. kTweenFields gives 4×3 + 2×2 = 16 bytes and kHurtFields gives 8.
template <size_t N>
constexpr uint32_t fieldsWidth(const WireField (&fields)[N])
{
    uint32_t width = 0;
    for (const WireField &field : fields)
        width += integerWidth(field.form);
    return width;
}

// Index by id: the position in kBasePropertyEncodings + 1, 0 for none.
const std::array<uint8_t, 256> kEncodingIndex = [] {
    // The array starts zeroed, so ids with no encoding read as 0. Storing i + 1 keeps 0 free to
    // mean "none". If the list held an id twice, the later entry would win.
    std::array<uint8_t, 256> index{};
    for (int i = 0; i < kBasePropertyCount; ++i)
        index[size_t(kBasePropertyEncodings[i].id)] = uint8_t(i + 1);
    return index;
}();

void writeInteger(WireForm form, double value, double scale, ByteBuffer &buffer)
{
    // The clamped int32 is cast to uint32, so a negative value keeps its two's-complement bits.
    // For example, −1.5 at scale 100 becomes −150.
    const uint32_t bits = uint32_t(toWireInteger(value, scale));
    switch (form) {
    case WireForm::U8:
        writeU8(buffer, bits);
        break;
    case WireForm::U16:
    case WireForm::S16:
        writeU16LE(buffer, bits);
        break;
    default:
        writeU24LE(buffer, bits);
        break;
    }
}

// The signed takes restore the sign for S16 and S24. The default branch covers S24. Dividing by
// scale undoes the write: a raw 150 at scale 100 reads as 1.5.
double readInteger(WireForm form, double scale, ByteBuffer &buffer)
{
    double raw = 0;
    switch (form) {
    case WireForm::U8:
        raw = takeU8(buffer);
        break;
    case WireForm::U16:
        raw = takeU16LE(buffer);
        break;
    case WireForm::S16:
        raw = takeS16LE(buffer);
        break;
    case WireForm::U24:
        raw = takeU24LE(buffer);
        break;
    default:
        raw = takeS24LE(buffer);
        break;
    }
    return raw / scale;
}

template <size_t N>
void writeFields(const WireField (&fields)[N], const double *numbers, ByteBuffer &buffer)
{
    for (size_t i = 0; i < N; ++i)
        writeInteger(fields[i].form, numbers[i], fields[i].scale, buffer);
}

template <size_t N>
void readFields(const WireField (&fields)[N], double *numbers, ByteBuffer &buffer)
{
    for (size_t i = 0; i < N; ++i)
        numbers[i] = readInteger(fields[i].form, fields[i].scale, buffer);
}

}  // namespace

const PropertyEncoding *findBaseEncoding(int32_t id)
{
    // Ids outside 0–255 and ids with no base encoding give null.
    if (id < 0 || id > 255 || !kEncodingIndex[size_t(id)])
        return nullptr;
    return &kBasePropertyEncodings[kEncodingIndex[size_t(id)] - 1];
}

int32_t toWireInteger(double value, double scale)
{
    // A value read from the wire (n / scale) comes back as n: 2.55 x 100
    // is 254.99999999999997 in binary, which truncation alone would send
    // as 254.
    double product = value * scale;
    // Only scaled values get this nudge. For 2.55 × 100, the product 254.99999999999997 gains
    // about 2.5e-7 and truncates to 255.
    if (scale != 1)
        product += std::copysign(1e-9 * std::fabs(product), product);
    const double scaled = std::trunc(product);
    // NaN is sent as 0. Infinities and values out of range are clamped to the int32 limits.
    if (std::isnan(scaled))
        return 0;
    if (scaled <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (scaled >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(scaled);
}

// The length includes the prefix. A STR8 holding 5 characters is 1 + 5 = 6 bytes; a STR16 with
// prefix bytes 0x2C 0x01 is 2 + 300 = 302. When even the prefix is missing, the prefix width alone
// is returned, which is larger than available.
uint32_t wireValueLength(WireForm form, const uint8_t *bytes, uint32_t available)
{
    switch (form) {
    case WireForm::STR8:
        return available < 1 ? 1 : 1 + uint32_t(bytes[0]);
    case WireForm::STR16:
        return available < 2 ? 2 : 2 + (uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8);
    case WireForm::TWEEN:
        // decodeProperty reads the fields only after a flag of exactly 1.
        return available >= 1 && bytes[0] == 1 ? 1 + fieldsWidth(kTweenFields) : 1;
    case WireForm::HURT:
        return fieldsWidth(kHurtFields);
    default:
        return integerWidth(form);
    }
}

void encodeProperty(const PropertyEncoding &encoding, const PropertyValue &value, ByteBuffer &buffer)
{
    switch (encoding.form) {
    case WireForm::STR8:
        writeStr8(buffer, value.text);
        break;
    case WireForm::STR16:
        writeStr16(buffer, value.text);
        break;
    case WireForm::TWEEN: {
        const bool present = value.numbers[TWEEN_PRESENT] != 0;
        writeU8(buffer, present ? 1 : 0);
        if (present)
            writeFields(kTweenFields, value.numbers + TWEEN_DURATION, buffer);
        break;
    }
    case WireForm::HURT:
        writeFields(kHurtFields, value.numbers, buffer);
        break;
    default:
        writeInteger(encoding.form, value.numbers[0], encoding.scale, buffer);
        break;
    }
}

void decodeProperty(const PropertyEncoding &encoding, ByteBuffer &buffer, PropertyValue &value)
{
    // The value is reset first, so fields that a form does not read hold default values, for
    // example the numbers of an absent tween.
    value = PropertyValue();
    switch (encoding.form) {
    case WireForm::STR8:
        value.text = takeStr8(buffer);
        break;
    case WireForm::STR16:
        value.text = takeStr16(buffer);
        break;
    case WireForm::TWEEN:
        // Any flag other than 1 counts as no tween, which matches wireValueLength measuring just
        // the single flag byte in that case.
        value.numbers[TWEEN_PRESENT] = takeU8(buffer) == 1 ? 1 : 0;
        if (value.numbers[TWEEN_PRESENT] != 0)
            readFields(kTweenFields, value.numbers + TWEEN_DURATION, buffer);
        break;
    case WireForm::HURT:
        readFields(kHurtFields, value.numbers, buffer);
        break;
    default:
        value.numbers[0] = readInteger(encoding.form, encoding.scale, buffer);
        break;
    }
}

}  // namespace OrvikOnline
