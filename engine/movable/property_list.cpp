#include "engine/movable/property_list.h"

#include "core/util/byte_buffer.h"
#include "engine/movable/advanced_level_object.h"

#include <cstdio>

namespace OrvikOnline {

PropertyListResult readPropertyList(AdvancedLevelObject &object, ByteBuffer &buffer)
{
    while (buffer.remaining() > 0) {
        const uint8_t id = takeU8(buffer);
        if (!object.readProperty(id, buffer)) {
            std::printf("UNKNOWN PROPERTY ID: %d\n", id);
            buffer.readBuffer(buffer.remaining());
            return PropertyListResult::UNKNOWN_ID;
        }
    }
    return PropertyListResult::COMPLETE;
}

}  // namespace OrvikOnline
