// Reading a property list from the server: [u8 id][value] pairs up to the
// end of the message, each applied through the object's readProperty.
#pragma once

namespace OrvikOnline {

class AdvancedLevelObject;
class ByteBuffer;

enum class PropertyListResult {
    COMPLETE,    // every pair was read
    UNKNOWN_ID,  // stopped at an id the object does not know; the rest was dropped
};

// Reads pairs from the read position to the end of the buffer. An unknown
// id ends the list: its value's width is unknown, so reading on would take
// a value byte for the next id. A line names the id, and the rest of the
// buffer is skipped.
PropertyListResult readPropertyList(AdvancedLevelObject &object, ByteBuffer &buffer);

}  // namespace OrvikOnline
