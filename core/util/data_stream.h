// Byte streams over files and memory.
//
// Readers that take a file whole, block by block or line by line use
// IDataStream and do not care whether the bytes come from a file on disk
// (FileStream) or from memory, e.g. a zip member read out of its archive
// (MemoryStream). A stream is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace OrvikOnline {

class IDataStream {
public:
    virtual ~IDataStream() = default;

    // Reads one line into `buffer` (at most capacity - 1 bytes plus NUL),
    // without its line feed and a carriage return just before it.
    // Returns the buffer, or null when nothing more can be read.
    virtual char *readLine(char *buffer, size_t capacity);
    // Whole elements read / written.
    virtual size_t read(void *destination, size_t elementSize, size_t count) = 0;
    virtual size_t write(const void *source, size_t elementSize, size_t count) = 0;
    // origin: 0 from the start, 1 from the current position, 2 from the end.
    // The result carries no meaning callers rely on (0 means it worked).
    virtual int seek(int32_t offset, int origin) = 0;
    virtual void rewind() = 0;
    virtual int32_t tell() = 0;
    virtual int32_t length();
    // Total byte count; negative when it cannot be told.
    virtual int32_t size() = 0;
    // 0 on success; a non-zero result means buffered data may be lost.
    virtual int close();
    virtual void clear();
    // The stream's bytes when it holds them in memory, else null.
    virtual void *data();
    virtual const void *data() const;
    virtual bool eof() = 0;
};

// A stream over a run-time library file handle, which it owns.
class FileStream : public IDataStream {
public:
    explicit FileStream(FILE *handle) : m_handle(handle) {}
    ~FileStream() override;
    FileStream(const FileStream &) = delete;
    FileStream &operator=(const FileStream &) = delete;

    // Opens a regular file (never a folder or a device) with fopen's mode;
    // null when it cannot be opened or is not a regular file.
    static std::unique_ptr<FileStream> openRegular(const char *path, const char *mode);

    char *readLine(char *buffer, size_t capacity) override;
    size_t read(void *destination, size_t elementSize, size_t count) override;
    size_t write(const void *source, size_t elementSize, size_t count) override;
    int seek(int32_t offset, int origin) override;
    void rewind() override;
    int32_t tell() override;
    int32_t size() override;
    int close() override;
    bool eof() override;

    FILE *handle() const { return m_handle; }

private:
    FILE *m_handle;
};

// A stream over a growable byte vector that it owns.
class MemoryStream : public IDataStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    char *readLine(char *buffer, size_t capacity) override;
    size_t read(void *destination, size_t elementSize, size_t count) override;
    size_t write(const void *source, size_t elementSize, size_t count) override;
    // Origin 2 counts the offset backwards from the end; origin 1 moves by
    // the offset. A target before the start leaves the position unchanged
    // and returns -1.
    int seek(int32_t offset, int origin) override;
    void rewind() override { m_position = 0; }
    int32_t tell() override { return static_cast<int32_t>(m_position); }
    int32_t length() override { return static_cast<int32_t>(m_bytes.size()); }
    int32_t size() override { return static_cast<int32_t>(m_bytes.size()); }
    int close() override { return 0; }
    void clear() override;
    void *data() override { return m_bytes.empty() && m_bytes.capacity() == 0 ? nullptr : m_bytes.data(); }
    const void *data() const override { return m_bytes.empty() && m_bytes.capacity() == 0 ? nullptr : m_bytes.data(); }
    bool eof() override { return tell() >= size(); }

    const std::vector<uint8_t> &bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_position = 0;
};

} // namespace OrvikOnline
