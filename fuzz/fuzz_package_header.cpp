// Reads a package header from arbitrary bytes. What reads must write back
// to bytes that read to the same header again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "storage/PackageHeader.h"

namespace {
// A whole package as the reader sees it: the header's bytes, then a data
// area of the records' stored sizes (zeros, never stored), which is where
// the reader tells an older layout from the current one.
class TPackageWithData : public ux::TStream {
public:
    TPackageWithData(const std::string& header, std::uint64_t dataBytes)
        : header_(header), size_(static_cast<std::int64_t>(header.size() + dataBytes)) {}
    std::int64_t GetSize() override { return size_; }
    std::int32_t Read(void* buffer, std::int32_t count) override {
        std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(count, size_ - pos_));
        auto* out = static_cast<char*>(buffer);
        for (std::int64_t i = 0; i < n; ++i) {
            std::int64_t at = pos_ + i;
            out[i] = at < static_cast<std::int64_t>(header_.size()) ? header_[static_cast<std::size_t>(at)] : 0;
        }
        pos_ += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t Write(const void*, std::int32_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, int origin) override {
        pos_ = (origin == 0 ? 0 : origin == 1 ? pos_ : size_) + offset;
        return pos_;
    }

private:
    const std::string& header_;
    std::int64_t size_;
    std::int64_t pos_ = 0;
};

std::uint64_t DataBytes(const ux::TPackageHeader& h) {
    std::uint64_t n = 0;
    for (const ux::TFileInfo& f : h.Files) n += f.StoredSize;
    return n;
}

std::string Serialize(const ux::TPackageHeader& h) {
    ux::TMemoryStream m;
    ux::WritePackageHeader(m, h);
    return std::string(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.GetSize()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ux::TReadOnlyMemoryStream s(data, static_cast<std::int64_t>(size));
    ux::TPackageHeader header;
    try {
        ux::ReadPackageHeader(s, header);
    } catch (const ux::EReadError&) {
        return 0;
    }
    if (s.Position() > static_cast<std::int64_t>(size)) __builtin_trap();
    std::string once = Serialize(header);
    TPackageWithData again(once, DataBytes(header));
    ux::TPackageHeader reread;
    ux::ReadPackageHeader(again, reread);  // must not throw
    if (again.Position() != static_cast<std::int64_t>(once.size())) __builtin_trap();
    if (Serialize(reread) != once) __builtin_trap();
    return 0;
}
