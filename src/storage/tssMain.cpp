/*
 * Implements the storage file: a fixed-size header with an optional extra block, the data area of
 * entries, and an XOR-scrambled directory of fixed-size records after it. Opening reads and checks
 * the header, derives the pipeline flags and entry header size, loads the directory with every
 * record bounds-checked against the file, checks the password and may compact. Each extraction
 * opens a TPipedFile over a TConnectedStream at the entry's offset, owned in openEntries_ until
 * CloseEntry. Compaction copies the live entries into a temp file, swaps it in by renames and
 * reopens.
 */
#include "storage/tssMain.h"

#include <algorithm>
#include <cstring>

#include "base/Exceptions.h"
#include "base/OsApi.h"
#include "storage/Cryptors.h"
#include "storage/tssClass.h"

namespace ux {

namespace {

// Little-endian field access byte by byte, so host byte order and alignment do not matter.
std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Restores a stream's position when leaving a scope.
class TPositionKeeper {
public:
    // The keeper restores the saved position in its destructor and swallows any error from that
    // seek.
    explicit TPositionKeeper(TStream& s) : s_(s), pos_(s.Position()) {}
    ~TPositionKeeper() {
        try {
            s_.Seek(pos_, soFromBeginning);
        } catch (...) {
        }
    }

private:
    TStream& s_;
    std::int64_t pos_;
};

std::string FolderOf(const std::string& path) {
    std::size_t p = path.find_last_of("/\\");
    // Example: C:\dir\a.stg gives C:\dir, /a.stg gives /, and a.stg with no separator gives the
    // current folder.
    return p == std::string::npos ? std::string(".") : path.substr(0, p == 0 ? 1 : p);
}

}  // namespace

// ---- header ----

std::uint8_t TStgHeader::PipelineFlags() const {
    std::uint8_t f = 0;
    if (Attributes & saPacked) f |= pfZip;
    if (Attributes & saEncrypted) f |= pfBlowfish;
    if (Attributes & saScrambled) f |= pfXOR;
    return f;
}

std::string TStgHeader::BannerText() const {
    // Banner[0] is a length byte, clamped so a damaged value never reads past the banner.
    std::size_t n = std::min<std::size_t>(Banner[0], kBannerSize - 1);
    return std::string(reinterpret_cast<const char*>(Banner + 1), n);
}

void TStgHeader::SetBannerText(const std::string& text) {
    std::memset(Banner, 0, sizeof Banner);
    std::size_t n = std::min<std::size_t>(text.size(), kBannerSize - 1);
    Banner[0] = static_cast<std::uint8_t>(n);
    std::memcpy(Banner + 1, text.data(), n);
}

std::int32_t EntryHeaderSizeFor(std::uint8_t flags) {
    // One header per filter plus one for the source filter. Example: packed and scrambled gives
    // three filters, so kBaseHeaderSize plus three filter headers.
    int filters = 1 + ((flags & pfZip) ? 1 : 0) + ((flags & pfBlowfish) ? 1 : 0) + ((flags & pfXOR) ? 1 : 0);
    return TPipeline::kBaseHeaderSize + TDataFilter::kHeaderSize * filters;
}

void ReadStgHeader(TStream& stream, TStgHeader& h) {
    // The keeper puts the caller's position back even when a read raises.
    TPositionKeeper keep(stream);
    std::uint8_t b[TStgHeader::kSize];
    stream.Seek(0, soFromBeginning);
    stream.ReadBuffer(b, sizeof b);
    h.Magic = GetU16(b);
    std::memcpy(h.Banner, b + 2, TStgHeader::kBannerSize);
    // Fields sit at fixed offsets: magic at 0, banner from 2, version at 168, attributes at 170,
    // password block at 172, then three 32-bit fields at 188, 192 and 196.
    h.Version = GetU16(b + 168);
    h.Attributes = GetU16(b + 170);
    std::memcpy(h.PasswordBlock, b + 172, 16);
    h.Reserved188 = GetU32(b + 188);
    h.DataSize = static_cast<std::int32_t>(GetU32(b + 192));
    h.EntryHeaderSize = static_cast<std::int32_t>(GetU32(b + 196));
    h.Extra.clear();
    // When the header says so, an extra block follows the fixed part as a 32-bit length and that
    // many bytes.
    if (h.HasExtra()) {
        std::uint8_t n[4];
        stream.ReadBuffer(n, 4);
        std::int32_t extra = static_cast<std::int32_t>(GetU32(n));
        // Never allocate more than the file can hold.
        if (extra < 0 || extra > stream.GetSize() - (TStgHeader::kSize + 4))
            Raise<EReadError>("Storage extra header does not fit in the file");
        h.Extra.resize(static_cast<std::size_t>(extra));
        if (extra > 0) stream.ReadBuffer(h.Extra.data(), extra);
    }
}

void WriteStgHeader(TStream& stream, const TStgHeader& h) {
    TPositionKeeper keep(stream);
    // Zero-filled so bytes not set below are written as zero.
    std::uint8_t b[TStgHeader::kSize] = {};
    PutU16(b, h.Magic);
    std::memcpy(b + 2, h.Banner, TStgHeader::kBannerSize);
    PutU16(b + 168, h.Version);
    PutU16(b + 170, h.Attributes);
    std::memcpy(b + 172, h.PasswordBlock, 16);
    PutU32(b + 188, h.Reserved188);
    PutU32(b + 192, static_cast<std::uint32_t>(h.DataSize));
    PutU32(b + 196, static_cast<std::uint32_t>(h.EntryHeaderSize));
    stream.Seek(0, soFromBeginning);
    stream.WriteBuffer(b, sizeof b);
    if (h.HasExtra()) {
        std::uint8_t n[4];
        PutU32(n, static_cast<std::uint32_t>(h.Extra.size()));
        stream.WriteBuffer(n, 4);
        if (!h.Extra.empty()) stream.WriteBuffer(h.Extra.data(), static_cast<std::int32_t>(h.Extra.size()));
    }
}

void MakeStgPasswordBlock(const std::string& password, std::uint8_t block[16]) {
    // Only the first 16 characters count; the block holds them zero-padded and encrypted with
    // themselves as the key.
    std::string key = password.substr(0, 16);
    std::memset(block, 0, 16);
    std::memcpy(block, key.data(), key.size());
    EncryptWithKey(block, 16, key);
}

bool CheckStgPassword(const std::uint8_t block[16], const std::string& password) {
    std::string key = password.substr(0, 16);
    std::uint8_t plain[16];
    std::memcpy(plain, block, 16);
    DecryptWithKey(plain, 16, key);
    std::size_t n = 0;
    while (n < 16 && plain[n] != 0) ++n;
    // The decrypted block must read back as the key up to its first zero byte. Example: a
    // 20-character password is checked by its first 16 characters only.
    return std::string(reinterpret_cast<const char*>(plain), n) == key;
}

// ---- directory record ----

std::string TStgEntry::Name() const {
    std::size_t n = std::min<std::size_t>(Raw[0], kMaxName);
    return std::string(reinterpret_cast<const char*>(Raw + 1), n);
}

void TStgEntry::SetName(const std::string& name) {
    std::size_t n = std::min<std::size_t>(name.size(), kMaxName);
    // The whole name field is cleared so no bytes of a longer old name remain.
    std::memset(Raw, 0, 1 + kMaxName);
    Raw[0] = static_cast<std::uint8_t>(n);
    std::memcpy(Raw + 1, name.data(), n);
}

std::int32_t TStgEntry::I32(int at) const { return static_cast<std::int32_t>(GetU32(Raw + at)); }
void TStgEntry::SetI32(int at, std::int32_t v) { PutU32(Raw + at, static_cast<std::uint32_t>(v)); }
std::uint16_t TStgEntry::U16(int at) const { return GetU16(Raw + at); }
void TStgEntry::SetU16(int at, std::uint16_t v) { PutU16(Raw + at, v); }

// ---- TtsFileStg ----

TtsFileStg::TtsFileStg() = default;

TtsFileStg::~TtsFileStg() {
    try {
        Close();
    } catch (...) {
    }
    FreeDirectory();
}

void TtsFileStg::FreeDirectory() { directory_.Clear(); }

std::int16_t TtsFileStg::Open(const std::string& path, const std::string& password) {
    return OpenImpl(path, password, false);
}

std::int16_t TtsFileStg::OpenReadOnly(const std::string& path, const std::string& password) {
    return OpenImpl(path, password, true);
}

std::int16_t TtsFileStg::OpenImpl(const std::string& path, const std::string& password, bool readOnly) {
    // Opening again without closing gives stgAlreadyOpen and leaves the open storage untouched.
    if (open_) return stgAlreadyOpen;
    path_ = path;
    // A writable open denies other writers; a file that cannot be opened raises from the stream
    // constructor instead of returning a code.
    return OpenOver(std::make_unique<TFileStream>(path, readOnly ? os::fmOpenRead | os::fmShareDenyWrite
                                                                 : os::fmOpenReadWrite | os::fmShareDenyWrite),
                    password, readOnly);
}

std::int16_t TtsFileStg::OpenReadOnly(std::unique_ptr<TStream> stream, const std::string& password) {
    if (open_) return stgAlreadyOpen;
    path_.clear();
    return OpenOver(std::move(stream), password, true);
}

std::int16_t TtsFileStg::OpenOver(std::unique_ptr<TStream> stream, const std::string& password, bool readOnly) {
    // The password is cut to 16 characters, the same part CheckStgPassword compares.
    password_ = password.substr(0, 16);
    readOnly_ = readOnly;
    file_ = std::move(stream);
    // open_ is set before the checks; each failing path below calls Close, which clears it again.
    open_ = true;
    directoryWritten_ = false;

    std::int16_t result = stgOk;
    try {
        ReadHeader(*file_);
    } catch (const std::exception&) {
        // Any exception from reading the header, including a file too short for it, becomes
        // stgBadHeader.
        result = stgBadHeader;
    }
    // The magic is checked only from version 257 on; older headers pass with any magic.
    if (result == stgOk && header_.Version >= 257 && header_.Magic != TStgHeader::kMagic) result = stgBadHeader;
    if (result != stgOk) {
        Close();
        return result;
    }
    flags_ = header_.PipelineFlags();
    // Every entry's pipeline header has the size its filters give; a header
    // field saying otherwise would make compaction copy the wrong ranges.
    header_.EntryHeaderSize = EntryHeaderSizeFor(flags_);
    try {
        ReadDirectory();
    } catch (const std::exception&) {
        FreeDirectory();
        Close();
        return stgBadHeader;
    }
    // The password is checked only after the directory has loaded, and only when the header sets
    // saPassword.
    if ((header_.Attributes & saPassword) && !CheckStgPassword(header_.PasswordBlock, password_)) {
        Close();
        return stgBadPassword;
    }
    // compacted_ stops the reopening at the end of Compact from compacting a second time.
    if ((header_.Attributes & saAutoCompact) && !compacted_ && !readOnly_) {
        std::int16_t c = Compact();
        // A failed rewrite keeps the old file open and usable; a failed
        // reopening leaves the storage closed, which the caller must learn.
        if (c != stgOk && c != stgExtractFailed) return c;
    }
    return stgOk;
}

void TtsFileStg::Close() {
    // Clearing openEntries_ destroys every open entry before the file stream they read from is
    // released.
    header_.Extra.clear();
    openEntries_.clear();
    file_.reset();
    // The file's date is refreshed only for a storage opened from a path whose directory was
    // written since opening.
    if (open_ && directoryWritten_ && !path_.empty()) os::TouchFile(path_);
    directoryWritten_ = false;
    open_ = false;
}

std::int16_t TtsFileStg::ReadHeader(TStream& stream) {
    ReadStgHeader(stream, header_);
    return 0;
}

std::int16_t TtsFileStg::WriteHeader(TStream& stream) {
    WriteStgHeader(stream, header_);
    return 0;
}

std::int16_t TtsFileStg::ReadDirectory() {
    FreeDirectory();
    if (!file_) Raise<EReadError>("The storage is not open");
    TStream& s = *file_;
    TPositionKeeper keep(s);
    const std::int64_t fileSize = s.GetSize();
    const std::int64_t dataStart = header_.DataStart();
    const std::int64_t dirStart = header_.DirectoryStart();
    // The directory starts right after the data area, and its 4-byte count must lie inside the
    // file.
    if (header_.DataSize < 0 || dirStart + 4 > fileSize) Raise<EReadError>("Storage directory lies outside the file");
    s.Seek(dirStart, soFromBeginning);
    std::uint8_t n[4];
    s.ReadBuffer(n, 4);
    TXORScrambler scrambler;
    // The count is scrambled in the same way as the records.
    scrambler.Unscramble(n, 4);
    std::int32_t count = static_cast<std::int32_t>(GetU32(n));
    // Example: a count of 10 needs ten records of TStgEntry::kSize bytes after the count; more
    // than the file holds is rejected before any record is read.
    if (count < 0 || static_cast<std::int64_t>(count) * TStgEntry::kSize > fileSize - dirStart - 4)
        Raise<EReadError>("Storage directory count does not fit in the file");
    const std::int64_t headerSize = EntryHeaderSizeFor(flags_);
    for (std::int32_t i = 0; i < count; ++i) {
        auto e = std::make_unique<TStgEntry>();
        s.ReadBuffer(e->Raw, TStgEntry::kSize);
        scrambler.Unscramble(e->Raw, TStgEntry::kSize);
        if (e->Raw[0] > TStgEntry::kMaxName) Raise<EReadError>("Storage entry name is longer than 64 characters");
        std::int64_t off = e->Offset(), size = e->Size();
        // Each entry's pipeline header and data must end at or before the directory. Example:
        // offset 1000, header 40 and size 500 end at 1540, so the directory must start at 1540 or
        // later.
        if (off < dataStart || size < 0 || off + headerSize + size > dirStart)
            Raise<EReadError>("Storage entry lies outside the data area");
        std::string name = e->Name();
        directory_.Add(name, std::move(e));
    }
    return 0;
}

std::int16_t TtsFileStg::WriteDirectory(TStream& stream) {
    TPositionKeeper keep(stream);
    stream.Seek(header_.DirectoryStart(), soFromBeginning);
    TXORScrambler scrambler;
    std::uint8_t n[4];
    // Writes the count and records scrambled at the directory position derived from the current
    // DataSize.
    PutU32(n, static_cast<std::uint32_t>(directory_.Count()));
    scrambler.Scramble(n, 4);
    stream.WriteBuffer(n, 4);
    for (int i = 0; i < directory_.Count(); ++i) {
        std::uint8_t rec[TStgEntry::kSize];
        std::memcpy(rec, Entry(i).Raw, sizeof rec);
        scrambler.Scramble(rec, sizeof rec);
        stream.WriteBuffer(rec, sizeof rec);
    }
    // Marks the directory as written, so Close refreshes the file's date.
    directoryWritten_ = true;
    return 0;
}

// Linear search by id; with duplicate ids the first record wins.
std::int32_t TtsFileStg::FindEntryById(std::int32_t id) const {
    for (int i = 0; i < directory_.Count(); ++i)
        if (Entry(i).Id() == id) return i;
    return -1;
}

TPipedFile* TtsFileStg::OpenEntry(std::uint8_t mode, std::int32_t offset) {
    if (!file_) Raise<EStreamError>("The storage is not open");
    // The window's origin is the entry offset, so the pipeline sees the entry as starting at 0.
    auto window = std::make_unique<TConnectedStream>(*file_, offset);
    auto entry = std::make_unique<TPipedFile>(this, password_, true, flags_, window.get());
    window.release();  // owned by the entry now
    TPipedFile* p = entry.get();
    openEntries_.push_back(std::move(entry));
    // The header's entry header size follows the data offset reported by the entry opened last.
    header_.EntryHeaderSize = p->DataOffset();
    try {
        if (mode == pmRead) p->OpenForRead();
        else p->OpenForWrite();
    } catch (...) {
        // A failed open removes the entry from openEntries_ and destroys it before the error goes
        // on.
        CloseEntry(p);
        throw;
    }
    return p;
}

void TtsFileStg::CloseEntry(TPipedFile* entry) {
    auto it = std::find_if(openEntries_.begin(), openEntries_.end(),
                           [entry](const std::unique_ptr<TPipedFile>& e) { return e.get() == entry; });
    // An entry not in the list is ignored; a listed one is moved out first, so it is destroyed
    // even if its Close raises.
    if (it == openEntries_.end()) return;
    std::unique_ptr<TPipedFile> owned = std::move(*it);
    openEntries_.erase(it);
    owned->Close();
}

std::int16_t TtsFileStg::ExtractImpl(std::int32_t id, TStream* target, const std::string& fileName) {
    std::int32_t index = FindEntryById(id);
    // An unknown id gives stgNoSuchId, checked before whether the storage is open.
    if (index < 0) return stgNoSuchId;
    if (!open_ || !file_) return stgExtractFailed;
    const TStgEntry& rec = Entry(index);
    TPipedFile* entry = nullptr;
    bool created = false;
    try {
        entry = OpenEntry(pmRead, rec.Offset());
        // The stored data must lie inside the entry's recorded size.
        std::int32_t stored = entry->Pipeline().Source()->OutCount();
        if (stored < 0 || stored > rec.Size()) Raise<EReadError>("Entry data exceeds its recorded size");
        if (target) {
            entry->ExtractTo(*target);
        } else {
            created = true;
            entry->ExtractTo(fileName);
        }
        CloseEntry(entry);
        return stgOk;
    } catch (const std::exception&) {
        if (entry) CloseEntry(entry);
        // A half-written output would pass for the entry's content.
        if (created) os::DeleteFileAt(fileName);
        // Every exception from opening, checking or copying becomes stgExtractFailed.
        return stgExtractFailed;
    }
}

std::int16_t TtsFileStg::ExtractEntry(std::int32_t id, const std::string& fileName) {
    return ExtractImpl(id, nullptr, fileName);
}

std::int16_t TtsFileStg::ExtractEntryTo(std::int32_t id, TStream& target) { return ExtractImpl(id, &target, {}); }

std::int64_t TtsFileStg::EntryContentSize(std::int32_t id) {
    std::int32_t index = FindEntryById(id);
    if (index < 0 || !open_ || !file_) return -1;
    TPipedFile* entry = nullptr;
    try {
        entry = OpenEntry(pmRead, Entry(index).Offset());
        // Opens the entry only to ask its pipeline for the content size; any failure yields -1.
        std::int64_t size = entry->Pipeline().ContentSize();
        CloseEntry(entry);
        return size;
    } catch (const std::exception&) {
        if (entry) CloseEntry(entry);
        return -1;
    }
}

bool TtsFileStg::Matches(const StgFindFilter* filter, const TStgEntry& e) const {
    if (!filter) return true;
    std::size_t n = std::min<std::size_t>(filter->NameLength, TStgEntry::kMaxName);
    // A name is compared only when one is given. The entry must then share at least one attribute
    // bit with the mask, so a zero mask matches nothing.
    if (n > 0 && !SameText(std::string(filter->Name, n), e.Name())) return false;
    return (e.Attributes() & filter->AttributeMask) != 0;
}

std::int16_t TtsFileStg::FindFirst(const StgFindFilter* filter, StgEntryInfo* info) {
    // Each search gets its own record in findHandles_, and the filter is copied into it, so the
    // caller's filter need not outlive the call.
    auto rec = std::make_unique<FindRecord>();
    rec->Handle.Index = -1;
    rec->Handle.Filter = nullptr;
    if (filter) {
        rec->Filter = *filter;
        rec->Handle.Filter = &rec->Filter;
    }
    StgFindHandle* handle = &rec->Handle;
    findHandles_.push_back(std::move(rec));
    // The record stays registered even when nothing matches, until FindClose releases it.
    info->FindHandle = handle;
    for (int i = 0; i < directory_.Count(); ++i) {
        const TStgEntry& e = Entry(i);
        if (!Matches(handle->Filter, e)) continue;
        handle->Index = i;
        // Copies the length byte and the whole name field in one move, starting at NameLength.
        std::memcpy(&info->NameLength, e.Raw, 1 + TStgEntry::kMaxName);
        info->Id = e.Id();
        info->Attributes = e.Attributes();
        info->Word81 = e.Word81();
        info->Value73 = e.Value73();
        info->Size = e.Size();
        // Value(0) to Value(5) go to the info fields named by their record offsets, not in index
        // order.
        info->Value93 = e.Value(2);
        info->Value97 = e.Value(3);
        info->Value85 = e.Value(0);
        info->Value89 = e.Value(1);
        info->Value101 = e.Value(4);
        info->Value105 = e.Value(5);
        return stgOk;
    }
    return stgNoMatch;
}

void TtsFileStg::FindClose(StgEntryInfo* info) {
    if (!info) return;
    auto it = std::find_if(findHandles_.begin(), findHandles_.end(),
                           [info](const std::unique_ptr<FindRecord>& r) { return &r->Handle == info->FindHandle; });
    if (it == findHandles_.end()) return;
    findHandles_.erase(it);
    info->FindHandle = nullptr;
}

std::int16_t TtsFileStg::Compact() {
    // A closed or read-only storage is left as it is, and that counts as success.
    if (!open_ || !file_ || readOnly_) return stgOk;
    // Deleted entries are dropped from the in-memory directory, scanning backwards so that each
    // deletion leaves the indices still to visit valid.
    for (int i = directory_.Count() - 1; i >= 0; --i)
        if (Entry(i).Attributes() & eaDeleted) directory_.Delete(i);
    const std::int64_t headerSize = header_.EntryHeaderSize;
    std::int64_t total = 0;
    for (int i = 0; i < directory_.Count(); ++i) total += Entry(i).Size() + headerSize;
    // If the live entries already fill the data area exactly, nothing is rewritten, and deleted
    // records go from memory only.
    if (total == header_.DataSize) return stgOk;
    // The new data size must fit the 32-bit DataSize and offsets.
    if (total > 0x7FFFFFFF) return stgExtractFailed;

    const std::string folder = FolderOf(path_);
    // The temp file is created in the storage's own folder, beside the file it is to replace.
    tempPath_ = os::TempFileName(folder, "stg");
    if (tempPath_.empty()) return stgExtractFailed;
    const std::int32_t oldDataSize = header_.DataSize;
    // Old offsets are saved so that a failed copy can bring the in-memory directory back in line
    // with the untouched file.
    std::vector<std::int32_t> oldOffsets;
    for (int i = 0; i < directory_.Count(); ++i) oldOffsets.push_back(Entry(i).Offset());
    try {
        TFileStream tmp(tempPath_, os::fmCreate);
        header_.DataSize = static_cast<std::int32_t>(total);
        WriteHeader(tmp);
        // Entries are packed back to back from the data start in directory order, each with its
        // pipeline header.
        std::int64_t pos = header_.DataStart();
        for (int i = 0; i < directory_.Count(); ++i) {
            TStgEntry& e = EntryAt(i);
            std::int64_t n = e.Size() + headerSize;
            // Example: entries of 100 and 50 bytes with a 40-byte header land at DataStart and at
            // DataStart plus 140.
            CopyStreamRange(*file_, tmp, e.Offset(), pos, n);
            e.SetOffset(static_cast<std::int32_t>(pos));
            pos += n;
        }
        // DataSize already holds the new total, so the directory goes right after the packed data.
        WriteDirectory(tmp);
    } catch (const std::exception&) {
        header_.DataSize = oldDataSize;
        for (int i = 0; i < directory_.Count(); ++i) EntryAt(i).SetOffset(oldOffsets[static_cast<std::size_t>(i)]);
        directoryWritten_ = false;
        os::DeleteFileAt(tempPath_);
        return stgExtractFailed;
    }
    directoryWritten_ = false;  // the new file has a fresh date already
    // The old file is closed before it is renamed.
    Close();
    // Swap the files so that a failure at any step leaves one whole storage
    // under the old name.
    std::string backup = os::TempFileName(folder, "stb");
    // Any file under the backup name is deleted so that the rename onto that name can take place.
    if (!backup.empty()) os::DeleteFileAt(backup);
    bool swapped = false;
    if (!backup.empty() && os::RenameFileAt(path_, backup)) {
        if (os::RenameFileAt(tempPath_, path_)) {
            os::DeleteFileAt(backup);
            swapped = true;
        } else {
            // If the new file cannot take the old name, the backup is renamed back, so the path
            // still names the old storage.
            os::RenameFileAt(backup, path_);
        }
    }
    // Without a swap the temp copy is discarded, and the old file stays in place.
    if (!swapped) os::DeleteFileAt(tempPath_);
    // Set before reopening so that the auto-compact check in OpenOver skips this storage.
    compacted_ = true;
    // The reopening's result is the caller's result; when it fails, the storage stays closed.
    return OpenImpl(path_, password_, false);
}

}  // namespace ux
