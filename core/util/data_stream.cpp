/*
 * Implements byte streams behind one interface. FileStream forwards reads, writes and seeks to a C
 * stdio handle it owns, and returns 0, -1 or null once that handle is null. MemoryStream copies to
 * and from a byte vector at a position that reads, writes and seeks move. Both readLine versions
 * drop a trailing line feed and a carriage return just before it. The base class supplies defaults
 * for operations a stream does not offer.
 */
#include "core/util/data_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <sys/stat.h>

namespace OrvikOnline {

// ---- IDataStream: defaults for streams that do not support an operation.

char *IDataStream::readLine(char *, size_t) { return nullptr; }
int32_t IDataStream::length() { return 0; }
int IDataStream::close() { return 0; }
void IDataStream::clear() {}
void *IDataStream::data() { return nullptr; }
const void *IDataStream::data() const { return nullptr; }

// ---- FileStream

FileStream::~FileStream()
{
    // close() nulls the handle after closing it, so the destructor closes each handle at most
    // once.
    if (m_handle)
        std::fclose(m_handle);
}

std::unique_ptr<FileStream> FileStream::openRegular(const char *path, const char *mode)
{
    FILE *handle = std::fopen(path, mode);
    if (!handle)
        return nullptr;
    // fopen happily opens folders for reading on Linux; only regular files
    // are data files.
    struct stat info;
    if (fstat(fileno(handle), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(handle);
        return nullptr;
    }
    return std::make_unique<FileStream>(handle);
}

char *FileStream::readLine(char *buffer, size_t capacity)
{
    if (capacity == 0)
        return nullptr;
    // From here on, the buffer holds an empty string on every null return.
    buffer[0] = '\0';
    // With room for the NUL only, fgets would "succeed" forever on nothing.
    if (capacity < 2 || !m_handle)
        return nullptr;
    // fgets takes an int count, so a larger capacity is clamped to INT_MAX.
    const int limit = static_cast<int>(std::min<size_t>(capacity, INT_MAX));
    if (!std::fgets(buffer, limit, m_handle)) {
        buffer[0] = '\0';
        return nullptr;
    }
    size_t length = std::strlen(buffer);
    // For example, "ab\r\n" has length 4; removing the line feed leaves 3, and removing the
    // carriage return leaves "ab".
    if (length > 0 && buffer[length - 1] == '\n') {
        buffer[--length] = '\0';
        if (length > 0 && buffer[length - 1] == '\r')
            buffer[--length] = '\0';
    }
    return buffer;
}

size_t FileStream::read(void *destination, size_t elementSize, size_t count)
{
    return m_handle ? std::fread(destination, elementSize, count, m_handle) : 0;
}

size_t FileStream::write(const void *source, size_t elementSize, size_t count)
{
    return m_handle ? std::fwrite(source, elementSize, count, m_handle) : 0;
}

int FileStream::seek(int32_t offset, int origin)
{
    // This maps the interface's origins 0, 1 and 2 to stdio's constants; the check below rejects
    // any other origin before it is used as an index.
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!m_handle || origin < 0 || origin > 2)
        return -1;
    return std::fseek(m_handle, offset, origins[origin]);
}

void FileStream::rewind()
{
    if (m_handle)
        std::rewind(m_handle);
}

int32_t FileStream::tell()
{
    if (!m_handle)
        return -1;
    const long position = std::ftell(m_handle);
    // Positions past 2 GiB cannot be told in 32 bits; report failure.
    return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

int32_t FileStream::size()
{
    // The current position is saved first so it can be restored after measuring the end; size()
    // fails with -1 if either tell() fails.
    const int32_t position = tell();
    if (position < 0)
        return -1;
    std::fseek(m_handle, 0, SEEK_END);
    const int32_t end = tell();
    std::fseek(m_handle, position, SEEK_SET);
    return end;
}

int FileStream::close()
{
    if (!m_handle)
        return 0;
    const int result = std::fclose(m_handle);
    // With the handle nulled, later calls and the destructor do nothing.
    m_handle = nullptr;
    return result;
}

bool FileStream::eof()
{
    return !m_handle || std::feof(m_handle) != 0;
}

// ---- MemoryStream

char *MemoryStream::readLine(char *buffer, size_t capacity)
{
    if (capacity < 2) {
        if (capacity == 1)
            buffer[0] = '\0';
        return nullptr;
    }
    size_t stored = 0;
    // One byte is kept for the NUL. A longer line comes back in pieces, and the next call
    // continues where this one stopped.
    while (stored < capacity - 1) {
        char byte;
        if (read(&byte, 1, 1) != 1) {
            buffer[stored] = '\0';
            // A last line without a line feed is still returned; null means no byte was read.
            return stored > 0 ? buffer : nullptr;
        }
        if (byte == '\n') {
            if (stored > 0 && buffer[stored - 1] == '\r')
                --stored;
            buffer[stored] = '\0';
            return buffer;
        }
        buffer[stored++] = byte;
    }
    buffer[stored] = '\0';
    return buffer;
}

size_t MemoryStream::read(void *destination, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    const size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    // Only whole elements are copied. With 10 bytes left and elementSize 4, two elements (8 bytes)
    // are copied and the position advances by 8.
    const size_t elements = std::min(count, available / elementSize);
    if (elements == 0)
        return 0;
    const size_t bytes = elements * elementSize;
    std::memcpy(destination, m_bytes.data() + m_position, bytes);
    m_position += bytes;
    return elements;
}

size_t MemoryStream::write(const void *source, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    // This rejects counts whose byte total would overflow size_t.
    if (count > SIZE_MAX / elementSize)
        return 0;
    const size_t total = elementSize * count;
    const uint8_t *bytes = static_cast<const uint8_t *>(source);
    // Overwrite what lies under the position, append the rest at the end.
    size_t overwritten = 0;
    // When a seek has put the position past the end, nothing is overwritten and all bytes are
    // appended at the current end.
    if (m_position < m_bytes.size()) {
        overwritten = std::min<size_t>(total, m_bytes.size() - m_position);
        std::memcpy(m_bytes.data() + m_position, bytes, overwritten);
    }
    m_bytes.insert(m_bytes.end(), bytes + overwritten, bytes + total);
    m_position += total;
    return count;
}

int MemoryStream::seek(int32_t offset, int origin)
{
    int64_t target;
    switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(m_position) + offset; break;
    // With 10 bytes, offset 3 gives target 7.
    case 2: target = static_cast<int64_t>(m_bytes.size()) - offset; break;
    default: return -1;
    }
    // Targets past the end are accepted; reads there return 0 elements.
    if (target < 0)
        return -1;
    m_position = static_cast<uint64_t>(target);
    return 0;
}

void MemoryStream::clear()
{
    m_bytes.clear();
    m_position = 0;
}

} // namespace OrvikOnline
