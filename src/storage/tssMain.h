#pragma once
// The storage file: a 200-byte header (plus an extra header from version
// 257 on), a data area of entries, each read through a filter pipeline, and
// a directory at the end whose count and records are always XOR-scrambled.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/StringList.h"
#include "base/Streams.h"
#include "storage/tssFile.h"

namespace ux {

// Storage attribute bits (header offset 170).
enum : std::uint16_t {
    saPassword = 0x0001,
    saEncrypted = 0x0002,
    saPacked = 0x0004,
    saScrambled = 0x0008,
    saAutoCompact = 0x0010,
};

// Entry attribute bits.
enum : std::uint16_t {
    eaDeleted = 0x0080,  // dropped by compaction
    eaFile = 0x0200,     // what the component setup asks for
};

// Result codes of the storage and its flat interface.
enum : std::int16_t {
    stgOk = 0,
    stgExtractFailed = 1,
    stgNotFound = 2,
    stgBadHandle = 4,
    stgBadPassword = 5,
    stgBadHeader = 7,
    stgAlreadyOpen = 9,
    stgNoMatch = 14,
    stgNoSuchId = 15,
};

struct TStgHeader {
    static constexpr std::int32_t kSize = 200;
    static constexpr std::uint16_t kMagic = 0x7777;
    static constexpr std::int32_t kBannerSize = 166;

    std::uint16_t Magic = kMagic;
    std::uint8_t Banner[kBannerSize] = {};
    std::uint16_t Version = 256;
    std::uint16_t Attributes = 0;
    std::uint8_t PasswordBlock[16] = {};
    std::uint32_t Reserved188 = 0;
    std::int32_t DataSize = 0;
    std::int32_t EntryHeaderSize = 0;
    std::vector<std::uint8_t> Extra;  // version 257 and later

    bool HasExtra() const { return Version >= 257; }
    std::int64_t DataStart() const { return HasExtra() ? kSize + 4 + static_cast<std::int64_t>(Extra.size()) : kSize; }
    std::int64_t DirectoryStart() const { return DataStart() + DataSize; }
    // Pipeline flags of the entries: Packed -> zlib, Encrypted -> Blowfish,
    // Scrambled -> XOR.
    std::uint8_t PipelineFlags() const;
    // The banner's text (its length byte, then the text).
    std::string BannerText() const;
    void SetBannerText(const std::string& text);
};

// Reads the header at offset 0 (and the extra header); an extra size that
// cannot fit in the stream raises EReadError. Restores the position.
void ReadStgHeader(TStream& stream, TStgHeader& header);
void WriteStgHeader(TStream& stream, const TStgHeader& header);
// The password, NUL-padded to 16 bytes, encrypted with itself.
void MakeStgPasswordBlock(const std::string& password, std::uint8_t block[16]);
bool CheckStgPassword(const std::uint8_t block[16], const std::string& password);
// Size of an entry's pipeline header for these pipeline flags.
std::int32_t EntryHeaderSizeFor(std::uint8_t pipelineFlags);

// One 145-byte directory record, kept as stored (fields the reader does not
// use are carried unchanged).
class TStgEntry : public TObject {
public:
    static constexpr std::int32_t kSize = 145;
    static constexpr std::int32_t kMaxName = 64;
    std::uint8_t Raw[kSize] = {};

    std::string Name() const;
    void SetName(const std::string& name);  // cut to 64 characters
    std::int32_t Id() const { return I32(65); }
    void SetId(std::int32_t v) { SetI32(65, v); }
    std::int32_t Offset() const { return I32(69); }
    void SetOffset(std::int32_t v) { SetI32(69, v); }
    std::int32_t Value73() const { return I32(73); }
    void SetValue73(std::int32_t v) { SetI32(73, v); }
    std::int32_t Size() const { return I32(77); }
    void SetSize(std::int32_t v) { SetI32(77, v); }
    std::int16_t Word81() const { return static_cast<std::int16_t>(U16(81)); }
    void SetWord81(std::int16_t v) { SetU16(81, static_cast<std::uint16_t>(v)); }
    std::uint16_t Attributes() const { return U16(83); }
    void SetAttributes(std::uint16_t v) { SetU16(83, v); }
    // The six values at offsets 85, 89, 93, 97, 101, 105.
    std::int32_t Value(int i) const { return I32(85 + 4 * i); }
    void SetValue(int i, std::int32_t v) { SetI32(85 + 4 * i, v); }

    std::int32_t I32(int at) const;
    void SetI32(int at, std::int32_t v);
    std::uint16_t U16(int at) const;
    void SetU16(int at, std::uint16_t v);
};

// The flat interface's records: fixed layouts, byte-packed.
#pragma pack(push, 1)
struct StgFindFilter {
    std::uint8_t NameLength;  // 0: any name
    char Name[64];
    std::uint16_t AttributeMask;
    std::uint8_t Reserved[2];
};

struct StgFindHandle {
    std::int32_t Index;     // -1 before a match
    StgFindFilter* Filter;  // a private copy, or null
};

struct StgEntryInfo {
    std::uint8_t NameLength;
    char Name[64];
    std::int32_t Id;
    std::uint16_t Attributes;  // entry offset 83
    std::int16_t Word81;       // entry offset 81
    std::int32_t Value73;
    std::int32_t Size;
    std::int32_t Value93;
    std::int32_t Value97;
    std::int32_t Value85;
    std::int32_t Value89;
    std::int32_t Value101;
    std::int32_t Value105;
    StgFindHandle* FindHandle;
};
#pragma pack(pop)
static_assert(sizeof(StgFindFilter) == 69, "StgFindFilter is 69 bytes");
static_assert(offsetof(StgFindFilter, AttributeMask) == 65, "mask at 65");
static_assert(offsetof(StgEntryInfo, Id) == 65 && offsetof(StgEntryInfo, Attributes) == 69 &&
                  offsetof(StgEntryInfo, Word81) == 71 && offsetof(StgEntryInfo, Value73) == 73 &&
                  offsetof(StgEntryInfo, Size) == 77 && offsetof(StgEntryInfo, Value93) == 81 &&
                  offsetof(StgEntryInfo, Value105) == 101 && offsetof(StgEntryInfo, FindHandle) == 105,
              "StgEntryInfo field order is part of the interface");

class TtsFileStg {
public:
    TtsFileStg();
    ~TtsFileStg();
    TtsFileStg(const TtsFileStg&) = delete;
    TtsFileStg& operator=(const TtsFileStg&) = delete;

    // Opens the file read-write: 0, 5 (wrong password), 7 (damaged header or
    // directory), 9 (already open). A file that cannot be opened raises
    // EFOpenError.
    std::int16_t Open(const std::string& path, const std::string& password);
    // The same for inspection tools: opened read-only, never compacted or
    // written.
    std::int16_t OpenReadOnly(const std::string& path, const std::string& password);
    // Read-only over a stream the storage takes over (a storage held in
    // memory, say); the same results as OpenReadOnly.
    std::int16_t OpenReadOnly(std::unique_ptr<TStream> stream, const std::string& password);
    void Close();

    std::int16_t ReadHeader(TStream& stream);
    std::int16_t WriteHeader(TStream& stream);
    // Damaged directories (a count or record that cannot fit, a name longer
    // than 64, an entry outside the data area) raise EReadError.
    std::int16_t ReadDirectory();
    std::int16_t WriteDirectory(TStream& stream);
    std::int32_t FindEntryById(std::int32_t id) const;
    TPipedFile* OpenEntry(std::uint8_t mode, std::int32_t offset);
    void CloseEntry(TPipedFile* entry);
    // 0, 1 (any failure; a partly written output file is removed), 15.
    std::int16_t ExtractEntry(std::int32_t id, const std::string& fileName);
    std::int16_t ExtractEntryTo(std::int32_t id, TStream& target);
    // The entry's content size from its outermost filter header, or -1 when
    // the entry is unknown or its headers cannot be read.
    std::int64_t EntryContentSize(std::int32_t id);
    // 0 or 14; info->FindHandle is set in both cases and must be released
    // with FindClose. A null filter matches the first entry.
    std::int16_t FindFirst(const StgFindFilter* filter, StgEntryInfo* info);
    // Releases the find handle of info if it is one of this storage's.
    void FindClose(StgEntryInfo* info);
    // Drops deleted entries; rewrites the file only when the data area
    // changes, then reopens it. 0, 1 (rewrite failed, old file kept), or the
    // reopening's code.
    std::int16_t Compact();

    bool IsOpen() const { return open_; }
    bool Compacted() const { return compacted_; }
    const TStgHeader& Header() const { return header_; }
    const std::string& Path() const { return path_; }
    std::uint8_t PipelineFlags() const { return flags_; }
    std::int32_t EntryCount() const { return directory_.Count(); }
    const TStgEntry& Entry(std::int32_t i) const { return *static_cast<TStgEntry*>(directory_.Object(i)); }

private:
    std::int16_t OpenImpl(const std::string& path, const std::string& password, bool readOnly);
    std::int16_t OpenOver(std::unique_ptr<TStream> stream, const std::string& password, bool readOnly);
    void FreeDirectory();
    bool Matches(const StgFindFilter* filter, const TStgEntry& e) const;
    TStgEntry& EntryAt(std::int32_t i) { return *static_cast<TStgEntry*>(directory_.Object(i)); }
    std::int16_t ExtractImpl(std::int32_t id, TStream* target, const std::string& fileName);

    TStgHeader header_;
    TStringList directory_;
    std::vector<std::unique_ptr<TPipedFile>> openEntries_;
    struct FindRecord {
        StgFindHandle Handle;
        StgFindFilter Filter;
    };
    std::vector<std::unique_ptr<FindRecord>> findHandles_;
    std::unique_ptr<TStream> file_;
    std::string path_;
    std::string tempPath_;
    std::string password_;
    std::uint8_t flags_ = 0;
    bool open_ = false;
    bool readOnly_ = false;
    bool compacted_ = false;
    bool directoryWritten_ = false;
};

}  // namespace ux
