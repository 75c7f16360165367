// Reads short strings and little-endian integers until the bytes run out:
// each read either returns what is there or raises EReadError.
#include <cstddef>
#include <cstdint>

#include "base/ShortString.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ux::TReadOnlyMemoryStream s(data, static_cast<std::int64_t>(size));
    try {
        for (int i = 0;; ++i) {
            std::int64_t before = s.Position();
            switch (i % 4) {
                case 0: {
                    std::string text = ux::ReadShortString(s);
                    if (s.Position() != before + 2 + static_cast<std::int64_t>(text.size())) __builtin_trap();
                    break;
                }
                case 1: ux::ReadU8(s); break;
                case 2: ux::ReadU16(s); break;
                default: ux::ReadU32(s); break;
            }
        }
    } catch (const ux::EReadError&) {
    }
    return 0;
}
