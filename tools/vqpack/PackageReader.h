#pragma once
// Opens a setup executable (its VQ_STORAGE resource) or a bare package
// stream for listing, verifying and extracting, without installing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Streams.h"
#include "storage/FileFlags.h"
#include "storage/PackageHeader.h"
#include "storage/PackageLanguages.h"

namespace ux::vqpack {

struct TCarriedLibrary {
    bool Present = false;
    std::uint32_t Size = 0;  // bytes of the resource
    std::int64_t Offset = 0;
    const char* Coding = "zlib";  // or "lzma" (storage/CarriedLibrary.h)
    // A packed setup's uninstaller: decoded, it is joined with the setup's
    // engine (storage/PackedEngine.h).
    bool JoinsEngine = false;
};

// Raises EFOpenError "... not found" when nothing is at path, and "... is
// not a regular file" for a folder, a FIFO or a device (which would block or
// never end when read).
void CheckRegularFile(const std::string& path);

class TPackageFile {
public:
    // Raises EFOpenError, vqpack::EPeError for a damaged executable, and
    // EReadError when the package header is malformed.
    explicit TPackageFile(const std::string& path);
    ~TPackageFile();

    const std::string& Path() const { return path_; }
    bool IsSetup() const { return isSetup_; }  // an executable, not a bare stream
    std::int64_t PackageOffset() const { return offset_; }
    std::int64_t PackageSize() const { return size_; }
    const TPackageHeader& Header() const { return header_; }
    std::int64_t DataStart() const { return dataStart_; }  // relative to the package
    // Bytes after the header, and what the records say they should be.
    std::int64_t DataBytes() const { return size_ - dataStart_; }
    std::uint64_t RecordedDataBytes() const;
    const TCarriedLibrary& Dialogs() const { return dialogs_; }
    const TCarriedLibrary& ClientLibrary() const { return client_; }
    // The package's SHA-256 recorded by the builder (64 hex digits), empty
    // for a bare stream or a setup built before the digest was recorded;
    // and the digest of the package as it is now.
    const std::string& RecordedDigest() const { return recordedDigest_; }
    // The size of the VQ_SHA256 resource (0: none), so that one that is no
    // digest is told from one that is missing.
    std::uint32_t RecordedDigestSize() const { return recordedDigestSize_; }
    std::string PackageDigest();
    const TCarriedLibrary& Uninstaller() const { return uninstaller_; }
    // The per-user uninstaller (asInvoker) of a setup with Scope=user or ask.
    const TCarriedLibrary& UserUninstaller() const { return userUninstaller_; }
    // A packed setup's VQ_ENGINE resource (storage/PackedEngine.h); empty
    // for a plain setup or a package stream.
    const std::string& EngineResource() const { return engineResource_; }

    // Decodes file `index` into `out`. Raises on damaged data (including a
    // decoded size that differs from the record's) and when the stored
    // bytes lie beyond the end of the package. A file of an LZMA block is
    // decoded from the block's start, or from where the previous call left
    // the same block: files taken in record order decode each block once.
    void Decode(int index, TStream& out, const std::string& password);
    // Decodes a carried library into `out`; one that would decode to more
    // than kMaxCarriedLibrarySize raises EReadError before more is written.
    void DecodeLibrary(const TCarriedLibrary& lib, TStream& out);
    bool CheckPassword(const std::string& password) const;

    // The code page the package's texts and names are written in: 65001
    // (UTF-8) for a package of ours, the one its line 30 names, and 1252
    // for a package that names none (a classic one, read in the system's
    // code page, which vqpack cannot know: 1252 is what such packages were
    // written for).
    int TextCodePage() const;
    // The per-file flags of a package with the additions bit, one entry
    // per record (empty for a package without them). Raises EReadError
    // for a damaged table, as the stub refuses it.
    std::vector<TFileFlags> FileFlags() const;
    // The languages the package carries (message line 96, empty when it
    // names none) and the tables after the first, from the setup's
    // VQ_TEXTS. LanguageError() says why they cannot be read as the stub
    // would ("" when they can).
    std::vector<std::string> Languages() const;
    const std::vector<TLanguageTable>& LanguageTables() const { return languageTables_; }
    std::uint32_t LanguageTablesSize() const { return languageTablesSize_; }
    std::string LanguageError() const;
    // A text of the package as UTF-8 (bytes the code page lacks are kept).
    std::string Utf8(const std::string& text) const;

private:
    std::string path_;
    std::unique_ptr<TFileStream> file_;
    bool isSetup_ = false;
    std::int64_t offset_ = 0, size_ = 0, dataStart_ = 0;
    std::uint32_t recordedDigestSize_ = 0;
    TPackageHeader header_;
    std::vector<std::int64_t> fileOffsets_;
    TCarriedLibrary dialogs_, client_, uninstaller_, userUninstaller_;
    std::string engineResource_;  // VQ_ENGINE of a packed setup
    struct TOpenBlock;
    std::unique_ptr<TOpenBlock> block_;
    std::string recordedDigest_;
    std::vector<TLanguageTable> languageTables_;
    std::uint32_t languageTablesSize_ = 0;
    std::string languageTablesError_;
    mutable int codePage_ = 0;  // TextCodePage(), once asked
};

}  // namespace ux::vqpack
