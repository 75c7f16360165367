/*
 * Opens a file either as a setup executable or as a bare package stream. For an "MZ" file the
 * constructor finds the single VQ_STORAGE resource and records its span, the carried libraries,
 * the recorded digest and the decoded language tables; any other file is a package from its first
 * byte to its end. It then reads the package header through a window over that span and gives each
 * record a stored offset by summing stored sizes in record order. Decode reads one file, keeping
 * an open LZMA block cursor between calls. The text accessors parse the header's message lines,
 * and TextCodePage caches its answer.
 */
#include "PackageReader.h"

#include <algorithm>
#include <filesystem>

#include "CodePage.h"
#include "Paths.h"
#include "PeResources.h"
#include "SetupBuilder.h"
#include "storage/CarriedLibrary.h"
#include "storage/LzmaBlock.h"
#include "storage/PackedEngine.h"
#include "storage/Sha256.h"
#include "storage/PackageStream.h"
#include "storage/PackageTexts.h"
#include "base/StringList.h"

namespace ux::vqpack {

namespace fs = std::filesystem;

// Uses the error_code overload, so a path that cannot be examined also ends up as "not found"
// rather than a filesystem exception. fs::status follows symbolic links, so a link to a regular
// file passes.
void CheckRegularFile(const std::string& path) {
    std::error_code ec;
    fs::file_status st = fs::status(FsPath(path), ec);
    if (!fs::exists(st)) throw EFOpenError("\"" + path + "\" not found");
    if (!fs::is_regular_file(st)) throw EFOpenError("\"" + path + "\" is not a regular file");
}

// Package must stay declared before Cursor: members are built in declaration order, and the cursor
// reads through the window.
struct TPackageFile::TOpenBlock {
    TOpenBlock(TStream& file, std::int64_t offset, std::int64_t size, std::int64_t start, const TBlockSpan& span,
               const TFileInfo& first, const std::string& password)
        : Package(file, offset, size), Cursor(Package, start, span, first, password) {}
    TStreamWindow Package;
    TLzmaBlockCursor Cursor;
};

TPackageFile::~TPackageFile() = default;

// Checks the path before opening, so a folder or device never reaches the stream. A file shorter
// than two bytes keeps zeroed bytes and is treated as a bare stream.
TPackageFile::TPackageFile(const std::string& path) : path_(path) {
    CheckRegularFile(path);
    file_ = std::make_unique<TFileStream>(path, os::fmOpenRead | os::fmShareDenyWrite);
    std::int64_t fileSize = file_->GetSize();
    char mz[2] = {0, 0};
    if (fileSize >= 2) file_->ReadBuffer(mz, 2);
    if (mz[0] == 'M' && mz[1] == 'Z') {
        isSetup_ = true;
        TPeImage pe(path);
        const TResId rc = TResId::Number(rtRcData);
        const TResource* pkg = pe.Find(rc, TResId::Named("VQ_STORAGE"));
        if (!pkg) throw EReadError("\"" + path + "\" holds no VQ_STORAGE resource: it is not a setup made by vqpack");
        // The stub refuses a setup with more than one package: which one it
        // found would depend on the customer's language.
        int packages = 0;
        // Counts RCDATA resources named VQ_STORAGE in every language; Find alone would return just
        // one of them.
        for (const TResource& r : pe.Resources())
            if (r.Type == rc && r.Name == TResId::Named("VQ_STORAGE")) ++packages;
        if (packages > 1)
            throw EReadError("\"" + path + "\" holds " + std::to_string(packages) +
                             " packages (VQ_STORAGE in as many languages); a setup may hold one, and the setup refuses "
                             "to run");
        offset_ = pkg->FileOffset;
        size_ = pkg->FileSize;
        if (const TResource* r = pe.Find(rc, TResId::Named(UX_ENGINE_RESOURCE))) engineResource_ = r->Bytes();
        // Two names lead to each uninstaller field; when both are present, the later pair
        // overwrites what the earlier one set. JoinsEngine depends only on whether the resource
        // name starts with "VQ_".
        for (auto [name, lib] : {std::make_pair("DIALOGS", &dialogs_), std::make_pair("CLIENT_DLL", &client_),
                                 std::make_pair("UNINSTALLER", &uninstaller_),
                                 std::make_pair("UNINSTALLER_USER", &userUninstaller_),
                                 std::make_pair(UX_UNINSTALLER_RESOURCE, &uninstaller_),
                                 std::make_pair(UX_USER_UNINSTALLER_RESOURCE, &userUninstaller_)}) {
            if (const TResource* r = pe.Find(rc, TResId::Named(name))) {
                lib->Present = true;
                lib->JoinsEngine = std::string(name).rfind("VQ_", 0) == 0;
                lib->Offset = r->FileOffset;
                lib->Size = r->FileSize;
                // Reads only the magic's length to tell the coding. The count is clamped to the
                // resource size, so a short resource is not judged on bytes that follow it in the
                // file.
                char first[sizeof kLzmaLibraryMagic] = {};
                file_->Seek(r->FileOffset, soFromBeginning);
                const std::int32_t got = file_->Read(first, static_cast<std::int32_t>(sizeof first));
                lib->Coding = CarriedLibraryCoding(first, std::min<std::int64_t>(got, r->FileSize));
            }
        }
        // The size is kept whatever it is, but the bytes only at 64 (hex digits), so a malformed
        // resource reads as a nonzero size with an empty digest.
        if (const TResource* r = pe.Find(rc, TResId::Named(kPackageDigestResource))) {
            recordedDigestSize_ = r->Size();
            if (r->Size() == 64) recordedDigest_ = r->Bytes();
        }
        if (const TResource* r = pe.Find(rc, TResId::Named(kLanguageTablesResource))) {
            languageTablesSize_ = r->Size();
            const std::string coded = r->Bytes();
            TReadOnlyMemoryStream in(coded.data(), static_cast<std::int64_t>(coded.size()));
            TMemoryStream tables;
            // A damaged table is recorded rather than thrown, so the setup still opens for
            // listing; LanguageError reports it.
            try {
                DecodeCarriedLibrary(in, static_cast<std::int64_t>(coded.size()), tables);
                if (!ReadLanguageTables(tables.Memory(), static_cast<std::size_t>(tables.GetSize()), languageTables_))
                    languageTablesError_ = "VQ_TEXTS is no table of languages (cut short, or bytes after it)";
            } catch (const Exception& e) {
                languageTablesError_ = "VQ_TEXTS cannot be decoded: " + e.Message();
            }
        }
    } else {
        offset_ = 0;
        size_ = fileSize;
    }
    // dataStart_ and fileOffsets_ are relative to the package start. Nothing here checks them
    // against size_; Decode does that per file.
    TStreamWindow pkg(*file_, offset_, size_);
    ReadPackageHeader(pkg, header_);
    dataStart_ = pkg.Position();
    std::int64_t at = dataStart_;
    for (const TFileInfo& f : header_.Files) {
        fileOffsets_.push_back(at);
        at += f.StoredSize;
    }
}

std::vector<std::string> TPackageFile::Languages() const {
    TStringList lines;
    lines.SetText(header_.Messages);
    std::vector<std::string> codes;
    // Without the additions bit or that line, the result is empty. A list that does not parse may
    // leave codes partly filled; only LanguageError reports the failure.
    if (HasAdditions(header_.Flags) && lines.Count() > tlLanguages) ParseLanguageList(lines[tlLanguages], codes);
    return codes;
}

// Causes are reported in order: a table that failed to decode, then a line that is no list, then a
// mismatch. A list of fewer than two languages is never checked against the tables.
std::string TPackageFile::LanguageError() const {
    if (!languageTablesError_.empty()) return languageTablesError_;
    TStringList lines;
    lines.SetText(header_.Messages);
    std::vector<std::string> codes;
    if (HasAdditions(header_.Flags) && lines.Count() > tlLanguages &&
        !ParseLanguageList(lines[tlLanguages], codes))
        return "message line 96 is no list of languages";
    // The stub reads the tables only when the list names more than one.
    if (codes.size() < 2) return "";
    if (!LanguageTablesMatch(codes, languageTables_))
        return "VQ_TEXTS holds " + std::to_string(languageTables_.size()) +
               " tables; the package names " + std::to_string(codes.size()) + " languages, the first in its own lines";
    return "";
}

// Summed in 64 bits. Compared with DataBytes(), it shows a package whose data is cut short or
// followed by extra bytes.
std::uint64_t TPackageFile::RecordedDataBytes() const {
    std::uint64_t n = 0;
    for (const TFileInfo& f : header_.Files) n += f.StoredSize;
    return n;
}

void TPackageFile::Decode(int index, TStream& out, const std::string& password) {
    const TFileInfo& info = header_.Files.at(static_cast<std::size_t>(index));
    if (IsLzmaRecord(info)) {
        const int count = static_cast<int>(header_.Files.size());
        auto get = [this](int i) -> const TFileInfo& { return header_.Files[static_cast<std::size_t>(i)]; };
        TBlockSpan span = FindLzmaBlock(count, get, index);
        try {
            // Reuses the cursor only when it is in the same block and has not passed `index`.
            // Example: for a block of files 3..6, Decode(5) after Decode(3) reads file 4 into
            // nothing, then 5; Decode(4) after that reopens at 3.
            if (!block_ || block_->Cursor.Span().First != span.First || block_->Cursor.Next() > index) {
                // Releases the old cursor before building the new one.
                block_.reset();
                block_ = std::make_unique<TOpenBlock>(*file_, offset_, size_,
                                                      fileOffsets_[static_cast<std::size_t>(span.First)], span,
                                                      get(span.First), password);
            }
            while (block_->Cursor.Next() < index) block_->Cursor.ReadFile(nullptr, get(block_->Cursor.Next()));
            block_->Cursor.ReadFile(&out, info);
            // A finished block is dropped so its buffers do not outlive it.
            if (block_->Cursor.Done()) block_.reset();
        } catch (...) {
            // After a failure the cursor's place is unknown, so the next call starts the block
            // afresh.
            block_.reset();
            throw;
        }
        return;
    }
    std::int64_t at = fileOffsets_[static_cast<std::size_t>(index)];
    // The error names the larger of the record's start and the package end as the point where the
    // data runs out.
    if (at + static_cast<std::int64_t>(info.StoredSize) > size_)
        throw EReadError("package cut short in the data of file " + std::to_string(index + 1) + " at offset " +
                         std::to_string(std::max(at, size_)) + " (its stored bytes run from " + std::to_string(at) +
                         " to " + std::to_string(at + static_cast<std::int64_t>(info.StoredSize)) + ")");
    TStreamWindow stored(*file_, offset_ + at, info.StoredSize);
    DecodePackageFile(stored, out, password, info);
}

void TPackageFile::DecodeLibrary(const TCarriedLibrary& lib, TStream& out) {
    TStreamWindow stored(*file_, lib.Offset, lib.Size);
    if (!lib.JoinsEngine) {
        DecodeCarriedLibrary(stored, lib.Size, out);
        return;
    }
    // A joined uninstaller is decoded to memory first, because JoinUninstaller needs the whole
    // split part along with VQ_ENGINE.
    TMemoryStream split;
    DecodeCarriedLibrary(stored, lib.Size, split);
    const std::string program = JoinUninstaller(split.Bytes(), engineResource_);
    out.WriteBuffer(program.data(), static_cast<std::int32_t>(program.size()));
}

// Hashes the package's whole span, header included, as it is on disk now; RecordedDigest() is what
// the builder stored.
std::string TPackageFile::PackageDigest() {
    TStreamWindow pkg(*file_, offset_, size_);
    return Sha256OfStream(pkg);
}

bool TPackageFile::CheckPassword(const std::string& password) const {
    return CheckPackagePassword(header_.PasswordBlock, password);
}

int TPackageFile::TextCodePage() const {
    // 0 means not computed yet; every computed value is positive, so the cache never stores 0.
    if (codePage_) return codePage_;
    TStringList lines;
    lines.SetText(header_.Messages);
    const int codePage = PackageCodePageOf(HasAdditions(header_.Flags),
                                           lines.Count() > tlCodePage ? lines[tlCodePage] : std::string());
    // A missing line gives an empty text, and any result not above 0 falls back to
    // kClassicCodePage.
    codePage_ = codePage > 0 ? codePage : kClassicCodePage;
    return codePage_;
}

std::vector<TFileFlags> TPackageFile::FileFlags() const {
    if (!HasAdditions(header_.Flags)) return {};
    TStringList lines;
    lines.SetText(header_.Messages);
    if (lines.Count() <= tlFileFlags || lines[tlFileFlags].empty()) return {};
    // Gets the record count so the table can be measured against it.
    return ParseFileFlags(lines[tlFileFlags], header_.Files.size());
}

// Converts from the package's cached code page; see TextCodePage for the fallback.
std::string TPackageFile::Utf8(const std::string& text) const { return FromCodePage(text, TextCodePage()); }

}  // namespace ux::vqpack
