// Turns property values into their wire bytes and back, following the
// wire form of each id (net_property_id.h).
//
// Between an object and the wire a value is a PropertyValue: numbers for
// the integer forms and the records (the record's fields in wire order),
// text for the text forms. Writing a real multiplies it by the scale and
// truncates toward zero to a 32-bit integer (NaN is 0, values beyond the
// 32-bit range are held at its ends), then keeps the low bytes of the
// field; reading divides by the scale. Reading never runs past the buffer:
// bytes missing at its end read as 0, and a text takes at most the bytes
// that remain after its length.
#pragma once

#include "core/util/byte_buffer.h"
#include "engine/netprops/net_property_id.h"

#include <cstdint>
#include <string>

namespace OrvikOnline {

enum class WireForm : uint8_t { U8, U16, S16, U24, S24, STR8, STR16, TWEEN, HURT };
enum class PropertyBinding : uint8_t { OWN, STAT_INT, STAT_REAL, ANI_ATTRIBUTE };

struct PropertyEncoding {
    NetPropertyId id;
    const char *name;
    WireForm form;
    double scale;
    PropertyBinding binding;
    const char *argument;  // the stat or attribute name; empty for OWN
};

struct PropertyValue {
    // The widest record (the tween: present flag and six fields).
    static constexpr int kMaxNumbers = 7;
    double numbers[kMaxNumbers] = {};
    std::string text;
};

// Field positions of the two records in PropertyValue::numbers.
enum TweenField { TWEEN_PRESENT, TWEEN_DURATION, TWEEN_ELAPSED, TWEEN_START_X, TWEEN_START_Y, TWEEN_VX, TWEEN_VY };
enum HurtField { HURT_TIMER, HURT_PUSH_X, HURT_PUSH_Y };

// Every id the base encodes, in id order.
extern const PropertyEncoding kBasePropertyEncodings[];
extern const int kBasePropertyCount;

// The base's encoding of an id; null for any other id (including ids
// outside 0..255).
const PropertyEncoding *findBaseEncoding(int32_t id);

// value x scale truncated toward zero, held within the 32-bit range (NaN
// gives 0). A scaled product is first nudged away from zero by one part in
// 1e9, so that a value read from the wire is written back unchanged.
int32_t toWireInteger(double value, double scale);

void encodeProperty(const PropertyEncoding &encoding, const PropertyValue &value, ByteBuffer &buffer);
void decodeProperty(const PropertyEncoding &encoding, ByteBuffer &buffer, PropertyValue &value);

// The bytes a value of that form takes on the wire, starting at `bytes`
// with `available` bytes there: what decodeProperty consumes from a buffer
// long enough. A text counts its length field and the bytes the field
// announces; a record with a present flag counts its fields only when the
// flag says so. A length or flag field that is itself cut counts as its
// full width, so the result exceeds `available` exactly when the value
// does not fit.
uint32_t wireValueLength(WireForm form, const uint8_t *bytes, uint32_t available);

}  // namespace OrvikOnline
