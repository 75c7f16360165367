// Decodes a library a setup carries (the uninstaller, DIALOGS, CLIENT_DLL)
// from arbitrary bytes, in whichever coding they claim, with a limit of
// 1 MiB so that a run stays fast. Every failure must be one of the
// engine's exceptions, and nothing past the limit may ever be written.
#include <cstddef>
#include <cstdint>

#include "storage/CarriedLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::int64_t kLimit = 1 << 20;
    ux::TReadOnlyMemoryStream coded(data, static_cast<std::int64_t>(size));
    ux::TNullStream out;
    try {
        const std::int64_t written = ux::DecodeCarriedLibrary(coded, static_cast<std::int64_t>(size), out, kLimit);
        if (written != out.Written()) __builtin_trap();
    } catch (const ux::Exception&) {
    }
    if (out.Written() > kLimit) __builtin_trap();
    return 0;
}
