#pragma once
// Writes the package stream of a project: header (option bits, password
// block, file records, setup fields, message text), then every file's
// stored bytes. File contents are streamed; memory does not grow with the
// payload.
#include <cstdint>
#include <functional>
#include <string>

#include "ProjectFile.h"
#include "base/Streams.h"

namespace ux::vqpack {

struct TBuildProgress {
    int FileIndex;  // file being coded (0-based)
    int FileCount;
    std::uint64_t BytesDone;  // input bytes read so far, over all files
    std::uint64_t BytesTotal;
    const std::string* Name;
    std::uint64_t BytesOut;  // package bytes written so far
};
using TProgressFn = std::function<void(const TBuildProgress&)>;

struct TBuildSummary {
    int Files = 0;
    std::uint64_t BytesIn = 0;       // sum of the files' sizes
    std::uint64_t BytesStored = 0;   // sum of their stored sizes
    std::uint64_t PackageBytes = 0;  // the whole package stream
};

// Writes the package stream into `out` from its current position (the
// stream must be seekable: the header is written first with the sizes
// still unknown and rewritten at the end). A file that zlib does not make
// smaller is stored as it is. Raises EWriteError when the package would
// exceed kMaxPackageBytes, EReadError when a source file changed size while
// it was read, and the stream errors of the files. `maxBytes` is the limit
// of the whole stream (tests lower it).
TBuildSummary WritePackageStream(const TPackageProject& project, TStream& out, const TProgressFn& progress = {},
                                 std::uint64_t maxBytes = 0);

// A whole file coded as a carried library (storage/CarriedLibrary.h), for
// the DIALOGS, CLIENT_DLL and UNINSTALLER resources: the LZMA form with
// `lzma` (dictionary in bytes; a small file gets a smaller one), else one
// zlib stream at the default level. Raises EWriteError for a file larger
// than kMaxCarriedLibrarySize.
std::string PackLibrary(const std::string& path, bool lzma, std::uint32_t dictionary);
// The same for bytes in memory (the language tables, a packed setup's
// uninstaller).
std::string PackBytes(const std::string& bytes, bool lzma, std::uint32_t dictionary);

}  // namespace ux::vqpack
