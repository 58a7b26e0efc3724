/*
 * Reads property lists from incoming messages. readPropertyList takes one id byte at a time, and
 * readPropertyValue asks the object for that value's length before readProperty consumes it.
 */
#include "engine/movable/property_list.h"

#include "core/util/byte_buffer.h"
#include "engine/movable/advanced_level_object.h"

#include <cstdio>

namespace OrvikOnline {

PropertyListResult readPropertyValue(AdvancedLevelObject &object, int32_t id, ByteBuffer &buffer)
{
    const uint32_t available = buffer.remaining();
    const std::optional<uint32_t> length = object.propertyValueLength(id, buffer.readPointer(), available);
    if (!length) {
        std::printf("UNKNOWN PROPERTY ID: %d\n", id);
        buffer.skip(available);
        return PropertyListResult::UNKNOWN_ID;
    }
    if (*length > available) {
        buffer.skip(available);
        return PropertyListResult::TRUNCATED;
    }
    object.readProperty(id, buffer);
    return PropertyListResult::COMPLETE;
}

PropertyListResult readPropertyList(AdvancedLevelObject &object, ByteBuffer &buffer, int32_t *stoppedAt)
{
    while (buffer.remaining() > 0) {
        // If the id is the last byte of the buffer, every form measures at least 1 byte against 0
        // available, so the result is TRUNCATED.
        const uint8_t id = takeU8(buffer);
        const PropertyListResult result = readPropertyValue(object, id, buffer);
        if (result != PropertyListResult::COMPLETE) {
            if (stoppedAt)
                *stoppedAt = id;
            return result;
        }
    }
    return PropertyListResult::COMPLETE;
}

}  // namespace OrvikOnline
