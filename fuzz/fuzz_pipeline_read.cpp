// Reads arbitrary entry bytes through the pipeline, with every combination
// of filters. The first input byte picks the combination and the password.
#include <cstddef>
#include <cstdint>

#include "base/Exceptions.h"
#include "base/Streams.h"
#include "storage/tssFile.h"

namespace {

// Keeps nothing: fuzzed sizes must not turn into memory.
class TSink : public ux::TStream {
public:
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    std::int32_t Write(const void*, std::int32_t n) override { return n; }
    std::int64_t Seek(std::int64_t, int) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0] & 7;
    const char* password = (data[0] & 8) ? "pw" : "";
    ux::TMemoryStream entry;
    if (size > 1) entry.WriteBuffer(data + 1, static_cast<std::int32_t>(size - 1));
    try {
        ux::TPipedFile f(nullptr, password, false, flags, &entry);
        f.OpenForRead();
        TSink sink;
        f.ExtractTo(sink);
    } catch (const ux::Exception&) {
        // Damaged entries raise the engine's errors; anything else (a
        // standard exception, a crash) is a finding.
    }
    return 0;
}
