/*
 * Stream behaviour rests on TStream's virtual Read, Write and Seek: ReadBuffer, WriteBuffer,
 * CopyFrom and GetSize are built on them and raise EReadError or EWriteError on short counts.
 * THandleStream and TFileStream pass calls to the os layer and keep the system's text of a failed
 * write for WriteFailure. TStreamWindow maps its own position onto an offset in an inner stream
 * before each read. The memory streams share memory_, size_ and position_ from
 * TCustomMemoryStream; TMemoryStream grows that buffer through SetCapacity, which goes through the
 * virtual Realloc.
 */
#include "base/Streams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace ux {

// Three seeks: remember the position, take the end as the size, and go back so the caller's
// position is unchanged.
std::int64_t TStream::GetSize() {
    std::int64_t pos = Seek(0, soFromCurrent);
    std::int64_t size = Seek(0, soFromEnd);
    Seek(pos, soFromBeginning);
    return size;
}

void TStream::SetSize(std::int64_t) { Raise<EStreamError>("Stream size cannot be changed"); }

// Read may return fewer bytes than asked, so this loops; a return of 0 or less means the stream
// ended inside the request, which is an error here.
void TStream::ReadBuffer(void* buffer, std::int32_t count) {
    char* p = static_cast<char*>(buffer);
    while (count > 0) {
        std::int32_t n = Read(p, count);
        if (n <= 0) Raise<EReadError>(kReadErrorText);
        p += n;
        count -= n;
    }
}

void TStream::WriteBuffer(const void* buffer, std::int32_t count) {
    // One Write call must take everything; the message comes from the virtual WriteFailure so a
    // file stream can add the system's reason.
    if (count > 0 && Write(buffer, count) != count) Raise<EWriteError>(WriteFailure());
}

std::string TStream::WriteFailure() const { return kWriteErrorText; }

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count, std::int32_t chunkSize) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    std::int64_t result = count;
    // The extra byte when count is 0 (an empty source) keeps the buffer from being empty.
    std::vector<char> buf(static_cast<std::size_t>(std::min<std::int64_t>(count, chunkSize) + (count == 0)));
    while (count > 0) {
        std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(count, chunkSize));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        count -= n;
    }
    return result;
}

// ---- THandleStream / TFileStream ----

void THandleStream::SetSize(std::int64_t newSize) {
    // FileTruncate gets only the handle, so the seek decides where the file is cut.
    Seek(newSize, soFromBeginning);
    if (!os::FileTruncate(handle_)) Raise<EStreamError>("Stream size cannot be changed: " + os::LastErrorText());
}

std::int32_t TStreamWindow::Read(void* buffer, std::int32_t count) {
    // The window's end bounds every read: with size 100 and pos_ 90, a request for 50 reads 10,
    // and at or past the end it reads nothing.
    std::int64_t n = std::min<std::int64_t>(count, size_ - pos_);
    if (n <= 0) return 0;
    // An inner stream that cannot go there would hand out other bytes.
    if (inner_.Seek(offset_ + pos_, soFromBeginning) != offset_ + pos_) Raise<EReadError>(kReadErrorText);
    std::int32_t got = inner_.Read(buffer, static_cast<std::int32_t>(n));
    if (got > 0) pos_ += got;
    return got;
}

std::int32_t TStreamWindow::Write(const void*, std::int32_t) { Raise<EWriteError>(kWriteErrorText); }

std::int64_t TStreamWindow::Seek(std::int64_t offset, int origin) {
    // The window does not stop seeks past its end; Read then returns 0.
    std::int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? pos_ : size_;
    std::int64_t p = base + offset;
    if (p < 0) Raise<EStreamError>("Seek before the start of the stream");
    pos_ = p;
    return pos_;
}

std::int32_t THandleStream::Read(void* buffer, std::int32_t count) {
    std::int32_t n = os::FileRead(handle_, buffer, count);
    // A failed read counts as zero bytes, so ReadBuffer raises EReadError for it.
    return n < 0 ? 0 : n;
}

std::int32_t THandleStream::Write(const void* buffer, std::int32_t count) {
    // A short write is tried again for the rest: a full disk then says so
    // (the first write may take what still fits and report no error).
    std::int32_t done = 0;
    while (done < count) {
        std::int32_t n = os::FileWrite(handle_, static_cast<const char*>(buffer) + done, count - done);
        if (n <= 0) {
            // Only a negative result records the system's text; a zero-byte write just stops the
            // loop.
            if (n < 0) writeError_ = os::LastErrorText();
            break;
        }
        done += n;
    }
    return done;
}

std::string THandleStream::WriteFailure() const {
    return writeError_.empty() ? std::string(kWriteErrorText) : std::string(kWriteErrorText) + ": " + writeError_;
}

std::int64_t THandleStream::Seek(std::int64_t offset, int origin) { return os::FileSeek(handle_, offset, origin); }

TFileStream::TFileStream(const std::string& fileName, std::uint32_t mode)
    : THandleStream(os::kInvalidHandle), fileName_(fileName) {
    // fmCreate is compared as a whole value, not as a bit; any other mode is passed to FileOpen
    // unchanged.
    if (mode == os::fmCreate) {
        handle_ = os::FileCreate(fileName);
        if (handle_ == os::kInvalidHandle)
            Raise<EFCreateError>("Cannot create file \"" + fileName + "\". " + os::LastErrorText());
    } else {
        handle_ = os::FileOpen(fileName, mode);
        if (handle_ == os::kInvalidHandle)
            Raise<EFOpenError>("Cannot open file \"" + fileName + "\". " + os::LastErrorText());
    }
}

// The handle is closed here whether this stream opened it or adopted it.
TFileStream::~TFileStream() { os::FileClose(handle_); }

// ---- memory streams ----

void TCustomMemoryStream::SetPointer(void* memory, std::int64_t size) {
    memory_ = memory;
    size_ = size;
}

std::int32_t TCustomMemoryStream::Read(void* buffer, std::int32_t count) {
    // Seek does not clamp position_, so a negative or past-end position reads nothing.
    if (position_ < 0 || count <= 0) return 0;
    std::int64_t avail = size_ - position_;
    if (avail <= 0) return 0;
    std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(avail, count));
    std::memcpy(buffer, static_cast<const char*>(memory_) + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, int origin) {
    switch (origin) {
        case soFromBeginning: position_ = offset; break;
        case soFromCurrent: position_ += offset; break;
        case soFromEnd: position_ = size_ + offset; break;
        default: break;
    }
    return position_;
}

TReadOnlyMemoryStream::TReadOnlyMemoryStream(const void* memory, std::int64_t size) {
    // SetPointer takes a non-const pointer; this class's Write raises, so the memory is never
    // written through it.
    SetPointer(const_cast<void*>(memory), size);
}

std::int32_t TReadOnlyMemoryStream::Write(const void*, std::int32_t) {
    Raise<EStreamError>("Cannot write to a read-only memory stream");
}

// During this destructor, virtual calls resolve to TMemoryStream's own Realloc, so a derived class
// must call ReleaseBuffer in its own destructor.
TMemoryStream::~TMemoryStream() { ReleaseBuffer(); }

void TMemoryStream::ReleaseBuffer() {
    if (capacity_ != 0 || memory_ != nullptr) SetCapacity(0);
}

void TMemoryStream::Clear() {
    SetCapacity(0);
    size_ = 0;
    position_ = 0;
}

void TMemoryStream::SetCapacity(std::int64_t newCapacity) {
    std::int64_t c = newCapacity;
    // Realloc may raise; memory_ and capacity_ are assigned only after it returns, so a failure
    // leaves the old buffer and capacity in place.
    void* p = Realloc(c);
    memory_ = p;
    capacity_ = c;
    // Shrinking the capacity cuts the content: Clear's SetCapacity(0) sets size_ to 0.
    if (size_ > capacity_) size_ = capacity_;
}

void* TMemoryStream::Realloc(std::int64_t& newCapacity) {
    // Grow in 8 KiB steps so that many small writes do not copy each time.
    constexpr std::int64_t delta = 0x2000;
    // A request for 10000 bytes becomes 16384. A request equal to the current size is kept exact.
    if (newCapacity > 0 && newCapacity != size_) newCapacity = (newCapacity + (delta - 1)) & ~(delta - 1);
    if (newCapacity == capacity_) return memory_;
    if (newCapacity == 0) {
        std::free(memory_);
        return nullptr;
    }
    // The check against size_t matters where size_t is 32 bits.
    if (static_cast<std::uint64_t>(newCapacity) > std::numeric_limits<std::size_t>::max())
        Raise<EStreamError>("Out of memory while expanding memory stream");
    void* p = std::realloc(memory_, static_cast<std::size_t>(newCapacity));
    if (!p) Raise<EStreamError>("Out of memory while expanding memory stream");
    return p;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
    if (newSize < 0) Raise<EStreamError>("Invalid stream size");
    std::int64_t oldPos = position_;
    if (newSize > capacity_) SetCapacity(newSize);
    else if (newSize == 0) SetCapacity(0);
    size_ = newSize;
    if (oldPos > newSize) position_ = newSize;
}

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count) {
    if (position_ < 0 || count <= 0) return 0;
    std::int64_t end = position_ + count;
    if (end > size_) {
        // Writing at a position past the size extends the size to the end of the write.
        if (end > capacity_) SetCapacity(end);
        size_ = end;
    }
    std::memcpy(static_cast<char*>(memory_) + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    std::int64_t n = source.GetSize();
    // SetSize allocates the whole buffer first, so the reads below go straight into memory_. Data
    // is read in 1 MiB chunks because ReadBuffer takes a 32-bit count.
    SetSize(n);
    if (n > 0) {
        char* p = static_cast<char*>(memory_);
        std::int64_t done = 0;
        while (done < n) {
            std::int32_t chunk = static_cast<std::int32_t>(std::min<std::int64_t>(n - done, 1 << 20));
            source.ReadBuffer(p + done, chunk);
            done += chunk;
        }
    }
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream f(fileName, os::fmOpenRead | os::fmShareDenyWrite);
    LoadFromStream(f);
}

// Saves the whole content from its start, whatever position_ is, without moving position_.
void TMemoryStream::SaveToStream(TStream& target) {
    const char* p = static_cast<const char*>(memory_);
    std::int64_t done = 0;
    while (done < size_) {
        std::int32_t chunk = static_cast<std::int32_t>(std::min<std::int64_t>(size_ - done, 1 << 20));
        target.WriteBuffer(p + done, chunk);
        done += chunk;
    }
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
    // fmCreate creates or truncates the file; it is closed when f goes out of scope.
    TFileStream f(fileName, os::fmCreate);
    SaveToStream(f);
}

}  // namespace ux
