#pragma once
// Writes solid LZMA blocks (see LzmaBlock.h) with the LZMA SDK's encoder.
// Only the builder links it: the stub reads blocks and never writes one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Streams.h"
#include "storage/LzmaBlock.h"

namespace ux {

// Encodes one block of files into `output`: the block header, then the
// LZMA stream of every file's content followed by its Adler-32, all
// encrypted as one zlib record's data is when there is a password.
// records[k] is file k's record: its DecodedSize must hold the file's size
// beforehand (a file that yields another count raises EReadError, "changed
// while it was read"); the kinds, PlainSize and StoredSize are filled in.
// open(k) gives file k's content; each is read once, in order, and freed
// before the next is opened. peek(k), when given, also gives file k's
// content, for a look at its first bytes before the encoding starts (open
// is used for it otherwise). `dictionary` is in bytes; a block smaller than
// it gets a smaller one, the same for the same input on every machine.
void EncodeLzmaBlock(const std::vector<TFileInfo*>& records, const std::function<std::unique_ptr<TStream>(int)>& open,
                     TStream& output, const std::string& password, std::uint32_t dictionary,
                     const std::function<std::unique_ptr<TStream>(int)>& peek = nullptr);

}  // namespace ux
