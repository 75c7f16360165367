#pragma once
// The stream base and its plain kinds. Every stream of the engine (files,
// memory, resources, the virtual memory stream, the zlib and cipher streams,
// the filters) derives from TStream, so they stack.
#include <cstdint>
#include <string>

#include "base/Exceptions.h"
#include "base/OsApi.h"

namespace ux {

enum SeekOrigin : int { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Size in bytes; the default finds it by seeking to the end and back.
    virtual std::int64_t GetSize();
    // Changes the size; streams that cannot raise EStreamError.
    virtual void SetSize(std::int64_t newSize);
    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
    // Moves the position (origin 0 beginning, 1 current, 2 end); returns it.
    virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;

    std::int64_t Position() { return Seek(0, soFromCurrent); }
    void SetPosition(std::int64_t pos) { Seek(pos, soFromBeginning); }

    // Exact reads and writes: a short count raises EReadError/EWriteError.
    void ReadBuffer(void* buffer, std::int32_t count);
    void WriteBuffer(const void* buffer, std::int32_t count);
    // The text WriteBuffer raises with when a write falls short: a stream
    // that knows why (the system's error for a file) says it.
    virtual std::string WriteFailure() const;

    // Copies count bytes from source (count 0: all of source from its start)
    // in chunks of chunkSize; a short read raises EReadError. Returns the
    // number of bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count, std::int32_t chunkSize = 61440);
};

// A write-only stream that keeps nothing and counts what it is given:
// verification and benchmarks decode into it.
class TNullStream : public TStream {
public:
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    std::int32_t Write(const void*, std::int32_t count) override {
        written_ += count;
        return count;
    }
    std::int64_t Seek(std::int64_t, int) override { return written_; }
    std::int64_t Written() const { return written_; }

private:
    std::int64_t written_ = 0;
};

// A read-only window [offset, offset + size) of another stream: reads go to
// the inner stream and never past the window's end, whatever the reader
// asks for (a decoder over one record of a package, say).
class TStreamWindow : public TStream {
public:
    TStreamWindow(TStream& inner, std::int64_t offset, std::int64_t size)
        : inner_(inner), offset_(offset), size_(size) {}
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;  // EWriteError
    std::int64_t Seek(std::int64_t offset, int origin) override;
    std::int64_t GetSize() override { return size_; }

private:
    TStream& inner_;
    std::int64_t offset_, size_, pos_ = 0;
};

// A stream over an OS file handle.
class THandleStream : public TStream {
public:
    explicit THandleStream(os::FileHandle handle) : handle_(handle) {}
    void SetSize(std::int64_t newSize) override;
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;
    std::string WriteFailure() const override;
    os::FileHandle Handle() const { return handle_; }

protected:
    os::FileHandle handle_;
    // The system's text for the last write that failed ("There is not
    // enough space on the disk.").
    std::string writeError_;
};

// A named file. Mode fmCreate creates or truncates it; otherwise it is
// opened with the given access and share bits. Failure raises EFCreateError
// 'Cannot create file "%s". %s' or EFOpenError 'Cannot open file "%s". %s'.
class TFileStream : public THandleStream {
public:
    TFileStream(const std::string& fileName, std::uint32_t mode);
    // Takes over a handle opened elsewhere (os::FileCreateBeneath, say).
    TFileStream(os::FileHandle adopted, const std::string& fileName) : THandleStream(adopted), fileName_(fileName) {}
    ~TFileStream() override;
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

// A stream over a block of memory that it does not own (see TMemoryStream
// for the growing kind).
class TCustomMemoryStream : public TStream {
public:
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;
    std::int64_t GetSize() override { return size_; }
    const void* Memory() const { return memory_; }
    void* Memory() { return memory_; }
    // The whole content as a string of bytes.
    std::string Bytes() const { return std::string(static_cast<const char*>(memory_), static_cast<std::size_t>(size_)); }

protected:
    void SetPointer(void* memory, std::int64_t size);
    void* memory_ = nullptr;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
};

// A read-only window on memory owned by someone else.
class TReadOnlyMemoryStream : public TCustomMemoryStream {
public:
    TReadOnlyMemoryStream(const void* memory, std::int64_t size);
    std::int32_t Write(const void* buffer, std::int32_t count) override;
};

// A growing memory stream. Derived classes change where the buffer comes
// from by overriding Realloc.
class TMemoryStream : public TCustomMemoryStream {
public:
    ~TMemoryStream() override;
    void SetSize(std::int64_t newSize) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    void Clear();
    std::int64_t Capacity() const { return capacity_; }
    void SetCapacity(std::int64_t newCapacity);
    void LoadFromStream(TStream& source);
    void LoadFromFile(const std::string& fileName);
    void SaveToStream(TStream& target);
    void SaveToFile(const std::string& fileName);

protected:
    // Turns a requested capacity into a buffer: may round newCapacity up,
    // returns the new buffer (nullptr for capacity 0) with the old contents.
    // Raises EStreamError when the memory cannot be had; the old buffer then
    // stays valid.
    virtual void* Realloc(std::int64_t& newCapacity);
    // Destructors of derived classes call this so that their own Realloc
    // releases the buffer.
    void ReleaseBuffer();

private:
    std::int64_t capacity_ = 0;
};

}  // namespace ux
