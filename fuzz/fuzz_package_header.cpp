// Reads a package header from arbitrary bytes. What reads must write back
// to bytes that read to the same header again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "storage/PackageHeader.h"

namespace {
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
    ux::TReadOnlyMemoryStream again(once.data(), static_cast<std::int64_t>(once.size()));
    ux::TPackageHeader reread;
    ux::ReadPackageHeader(again, reread);  // must not throw
    if (again.Position() != static_cast<std::int64_t>(once.size())) __builtin_trap();
    if (Serialize(reread) != once) __builtin_trap();
    return 0;
}
