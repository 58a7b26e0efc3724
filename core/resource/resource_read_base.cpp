/*
 * Reads a whole file below the manager's base directory and appends its bytes to `buffer`, after
 * whatever the buffer already holds. The manager's mutex is held for the whole read, so the base
 * directory cannot change partway through.
 */
#include "core/util/file_access.h"
#include "core/resource/resource_manager.h"

#include "core/util/byte_buffer.h"

#include <memory>

namespace OrvikOnline {

bool ResourceManager::readFileUnderBase(const std::string &name, ByteBuffer &buffer)
{
    std::lock_guard lock(m_mutex);
    std::unique_ptr<IDataStream> stream = FileAccessManager::instance().open(m_baseDirectory + name, "rb");
    if (!stream)
        return false;
    // The file is copied in blocks of up to 4095 bytes, one buffer write per block.
    char block[4095];
    while (!stream->eof()) {
        size_t count = stream->read(block, 1, sizeof block);
        // A read that yields nothing ends the loop even before eof is flagged, so a stream that
        // stops producing bytes cannot spin forever.
        if (count == 0)
            break;
        buffer.write(block, uint32_t(count));
    }
    stream->close();
    // True as soon as the file opened, whatever number of bytes was read, zero included.
    return true;
}

} // namespace OrvikOnline
