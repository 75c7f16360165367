#pragma once
// Codes a library or program for a setup to carry (see CarriedLibrary.h).
// Only the builder links it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Streams.h"

namespace ux {

// Codes the `size` bytes that `open()` yields (it is called once for the
// zlib form, twice for LZMA: a look at the first bytes, then the encoding)
// into `out`: the LZMA form with `lzma` (dictionary in bytes; a small file
// gets a smaller one), else one zlib stream at the default level. Raises
// EWriteError for more than kMaxCarriedLibrarySize bytes.
void EncodeCarriedLibrary(const std::function<std::unique_ptr<TStream>()>& open, std::int64_t size, TStream& out,
                          bool lzma, std::uint32_t dictionary);

}  // namespace ux
