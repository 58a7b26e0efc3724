// Reading a property list from the server: [u8 id][value] pairs up to the
// end of the message, each applied through the object's readProperty.
//
// Every value is measured before it is applied (the object's
// propertyValueLength), so that nothing of a value is read past the end of
// the message: a value cut short is dropped whole, never applied with bytes
// that are not there.
#pragma once

#include <cstdint>

namespace OrvikOnline {

class AdvancedLevelObject;
class ByteBuffer;

enum class PropertyListResult {
    COMPLETE,    // every pair was read
    UNKNOWN_ID,  // stopped at an id the object does not know; the rest was dropped
    TRUNCATED,   // the last value runs past the end; it was dropped
};

// Reads pairs from the read position to the end of the buffer. An unknown
// id ends the list: its value's width is unknown, so reading on would take
// a value byte for the next id ("UNKNOWN PROPERTY ID: %d" on standard
// output names it). A value cut short ends it too. Either way the rest of
// the buffer is skipped and `stoppedAt` (when given) receives the id the
// list stopped at.
PropertyListResult readPropertyList(AdvancedLevelObject &object, ByteBuffer &buffer, int32_t *stoppedAt = nullptr);

// One value of property `id` (no id byte before it) at the read position,
// applied when the object knows the id and the whole value is there; else
// nothing is applied and the rest of the buffer is skipped.
PropertyListResult readPropertyValue(AdvancedLevelObject &object, int32_t id, ByteBuffer &buffer);

}  // namespace OrvikOnline
