/*
 * Reads a 32-bit PE image's headers, section table and resource tree, lets callers edit the list
 * of resources, and writes the image back with a freshly laid-out resource section. The
 * constructor validates the DOS, COFF and optional headers and keeps the raw header bytes in
 * headers_. It flattens the three-level tree into resources_, whose entries still point into the
 * source file instead of holding bytes. Find, Remove, Put, PutRcData, PutRcDataFromFile and
 * ReplaceMainIcon edit that list. Write either reuses the old resource section when it ends the
 * image or appends a new one, lays out directories, data entries, names and data, feeds every byte
 * to TPeChecksum, and patches the checksum field last.
 */
#include "PeResources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace ux::vqpack {

namespace {

constexpr std::uint32_t kMaxHeaders = 1u << 20;      // far above any real image
constexpr std::size_t kMaxResourceEntries = 200000;  // guards against looping trees
constexpr std::uint32_t kSectionHeaderSize = 40;
// Chunk size for copying and summing, so large files and resources are never held whole in memory.
constexpr std::uint32_t kCopyChunk = 1u << 20;

// Offsets inside the 32-bit optional header.
constexpr std::uint32_t kOptSizeOfInitializedData = 8;
constexpr std::uint32_t kOptSectionAlignment = 32;
constexpr std::uint32_t kOptFileAlignment = 36;
constexpr std::uint32_t kOptSizeOfImage = 56;
constexpr std::uint32_t kOptSizeOfHeaders = 60;
constexpr std::uint32_t kOptCheckSum = 64;
constexpr std::uint32_t kOptNumberOfRvaAndSizes = 92;
constexpr std::uint32_t kOptDataDirectory = 96;
// Indices into the data directory, whose entries are 8 bytes each (RVA, then size); entry i sits
// at kOptDataDirectory + i * 8.
constexpr std::uint32_t kDirResource = 2;
constexpr std::uint32_t kDirSecurity = 4;

// Little-endian read, bounds-checked so that a field past the end of b raises EPeError; Get32 is
// built on it and is checked the same way.
std::uint16_t Get16(const std::string& b, std::size_t at) {
    if (at + 2 > b.size()) throw EPeError("Damaged PE image: header field outside the headers");
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

std::uint32_t Get32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(Get16(b, at)) | (static_cast<std::uint32_t>(Get16(b, at + 2)) << 16);
}

// Unchecked: at + 2 must lie within b, and Put32 needs at + 4.
void Put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

void Append16(std::string& b, std::uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
}

void Append32(std::string& b, std::uint32_t v) {
    Append16(b, static_cast<std::uint16_t>(v & 0xFFFF));
    Append16(b, static_cast<std::uint16_t>(v >> 16));
}

// Rounds v up to a multiple of a, which must be nonzero: AlignUp(1000, 512) is 1024 and
// AlignUp(1024, 512) stays 1024.
std::uint64_t AlignUp(std::uint64_t v, std::uint32_t a) { return (v + a - 1) / a * a; }

bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Checks the range against fileSize before seeking, so a table pointing past the end raises
// EPeError instead of giving a short read.
std::string ReadAt(TStream& s, std::int64_t offset, std::uint32_t count, std::int64_t fileSize) {
    if (offset < 0 || offset + count > fileSize) throw EPeError("Damaged PE image: a table lies outside the file");
    std::string b(count, '\0');
    s.Seek(offset, soFromBeginning);
    if (count) s.ReadBuffer(b.data(), static_cast<std::int32_t>(count));
    return b;
}

// Folds only ASCII a to z; every other unit compares as it is, so name matching is
// case-insensitive for ASCII only.
char16_t Upper16(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

// ---- TResId ----

TResId TResId::Number(std::uint16_t id) {
    TResId r;
    r.Id = id;
    return r;
}

// Stored upper-cased; each byte becomes one UTF-16 unit, so bytes above 0x7F are taken one by one,
// not decoded as UTF-8.
TResId TResId::Named(const std::string& ascii) {
    TResId r;
    r.IsName = true;
    for (unsigned char c : ascii) r.Name.push_back(Upper16(static_cast<char16_t>(c)));
    return r;
}

// Numbered ids print in decimal; names are turned into UTF-8 one unit at a time, so u'é' (0xE9)
// becomes the bytes 0xC3 0xA9.
std::string TResId::Text() const {
    if (!IsName) return std::to_string(Id);
    std::string out;
    for (char16_t c : Name) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// A name never equals a number; numbers compare by value, and names by length and then by each
// unit after ASCII upper-casing.
bool TResId::operator==(const TResId& o) const {
    if (IsName != o.IsName) return false;
    if (!IsName) return Id == o.Id;
    if (Name.size() != o.Name.size()) return false;
    for (std::size_t i = 0; i < Name.size(); ++i)
        if (Upper16(Name[i]) != Upper16(o.Name[i])) return false;
    return true;
}

// Names sort before numbers, matching the order in which Write lists named entries ahead of id
// entries. Names compare upper-cased unit by unit, with a shorter prefix first, and numbers
// compare ascending.
bool ResIdLess(const TResId& a, const TResId& b) {
    if (a.IsName != b.IsName) return a.IsName;
    if (!a.IsName) return a.Id < b.Id;
    std::size_t n = std::min(a.Name.size(), b.Name.size());
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = Upper16(a.Name[i]), y = Upper16(b.Name[i]);
        if (x != y) return x < y;
    }
    return a.Name.size() < b.Name.size();
}

// ---- TResource ----

std::uint32_t TResource::Size() const { return FilePath.empty() ? static_cast<std::uint32_t>(Data.size()) : FileSize; }

// In-memory data is returned as is; a file-backed resource is read again from FilePath at
// FileOffset on each call, so that file must still hold those bytes.
std::string TResource::Bytes() const {
    if (FilePath.empty()) return Data;
    TFileStream f(FilePath, os::fmOpenRead | os::fmShareDenyWrite);
    std::string b(FileSize, '\0');
    f.Seek(FileOffset, soFromBeginning);
    if (FileSize) f.ReadBuffer(b.data(), static_cast<std::int32_t>(FileSize));
    return b;
}

// ---- TPeChecksum ----

void TPeChecksum::Add(const void* data, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint64_t sum = sum_;
    std::size_t i = 0;
    // A byte left over from the last call is the low half of a word whose high half starts this
    // call, so the sum is the same however the data is split across calls.
    if (odd_ && count > 0) {
        sum += static_cast<std::uint32_t>(low_) | (static_cast<std::uint32_t>(p[0]) << 8);
        odd_ = false;
        i = 1;
    }
    for (; i + 1 < count; i += 2) {
        // No folding needed here: 64 bits hold 2^48 words of 0xFFFF.
        sum += static_cast<std::uint32_t>(p[i]) | (static_cast<std::uint32_t>(p[i + 1]) << 8);
    }
    // A trailing odd byte waits for the next Add, or for Finish.
    if (i < count) {
        low_ = p[i];
        odd_ = true;
    }
    sum_ = sum;
}

// Adds a pending odd byte as a word with a zero high half, folds carries into 16 bits, then adds
// the file length. Example: a sum of 0x1FFFE folds to 0xFFFF, and a size of 0x200 then gives
// 0x101FF. Being const, it can be called again after more Adds.
std::uint32_t TPeChecksum::Finish(std::uint64_t fileSize) const {
    std::uint64_t sum = sum_;
    if (odd_) sum += low_;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + fileSize);
}

// ---- TPeImage ----

TPeImage::TPeImage(const std::string& path) : path_(path) {
    // This stream serves only the constructor; resources read later reopen path_ by name.
    TFileStream file(path, os::fmOpenRead | os::fmShareDenyWrite);
    fileSize_ = file.GetSize();
    const std::string what = "\"" + path + "\" is not a 32-bit PE image";
    // The first 64 bytes are the DOS header, whose field at 0x3C holds the offset of the PE
    // header.
    if (fileSize_ < 64) throw EPeError(what + " (too short)");
    std::string dos = ReadAt(file, 0, 64, fileSize_);
    if (dos[0] != 'M' || dos[1] != 'Z') throw EPeError(what + " (no MZ signature)");
    peOffset_ = Get32(dos, 0x3C);
    // The PE signature and the 20-byte COFF header make up the 24 bytes read next; the offset must
    // lie past the DOS header.
    if (peOffset_ < 64 || peOffset_ > kMaxHeaders || peOffset_ + 24 > fileSize_)
        throw EPeError(what + " (no PE header)");
    std::string coff = ReadAt(file, peOffset_, 24, fileSize_);
    if (coff.compare(0, 4, std::string("PE\0\0", 4)) != 0) throw EPeError(what + " (no PE signature)");
    std::uint16_t machine = Get16(coff, 4);
    std::uint16_t sectionCount = Get16(coff, 6);
    std::uint16_t optSize = Get16(coff, 20);
    optOffset_ = peOffset_ + 24;
    // Fewer than 2 bytes would leave no room for the magic read next.
    if (optSize < 2 || optOffset_ + optSize > fileSize_) throw EPeError(what + " (no optional header)");
    std::uint16_t magic = Get16(ReadAt(file, optOffset_, 2, fileSize_), 0);
    if (magic == 0x20B) throw EPeError("\"" + path + "\" is a 64-bit PE image; a 32-bit one is needed");
    if (magic != 0x10B || machine != 0x14C) throw EPeError(what + " (machine or optional header is not i386/PE32)");
    // A shorter header lacks the data directory through which the resource tree is found.
    if (optSize < kOptDataDirectory) throw EPeError(what + " (optional header too short)");

    std::string opt = ReadAt(file, optOffset_, optSize, fileSize_);
    std::uint32_t sizeOfHeaders = Get32(opt, kOptSizeOfHeaders);
    // The section table follows the optional header directly, after the size that the COFF header
    // gives.
    sectionTable_ = optOffset_ + optSize;
    // Every section header must fit inside SizeOfHeaders, since only those bytes are kept and the
    // table is read from them; the product is widened so a large count cannot wrap.
    if (sizeOfHeaders > kMaxHeaders || sizeOfHeaders > fileSize_ ||
        sectionTable_ + static_cast<std::uint64_t>(sectionCount) * kSectionHeaderSize > sizeOfHeaders)
        throw EPeError("Damaged PE image \"" + path + "\": the section table does not fit its headers");
    // Write divides by both alignments in AlignUp, so zero is rejected along with the other values
    // that are not powers of two.
    if (!IsPowerOfTwo(Get32(opt, kOptSectionAlignment)) || !IsPowerOfTwo(Get32(opt, kOptFileAlignment)))
        throw EPeError("Damaged PE image \"" + path + "\": alignments are not powers of two");
    // headers_ keeps every byte up to SizeOfHeaders; Write edits a copy of it and writes that as
    // the start of the new file.
    headers_ = ReadAt(file, 0, sizeOfHeaders, fileSize_);

    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        // The i-th 40-byte entry; name, sizes, addresses and flags are read at their fixed offsets
        // inside it.
        std::size_t at = sectionTable_ + i * kSectionHeaderSize;
        TPeSection s;
        std::memcpy(s.Name, headers_.data() + at, 8);
        s.VirtualSize = Get32(headers_, at + 8);
        s.VirtualAddress = Get32(headers_, at + 12);
        s.SizeOfRawData = Get32(headers_, at + 16);
        s.PointerToRawData = Get32(headers_, at + 20);
        s.Characteristics = Get32(headers_, at + 36);
        // Sections live after the headers in memory; anything else is no
        // image a loader would map, and the tree could not be put back.
        if (s.VirtualAddress < sizeOfHeaders || (s.SizeOfRawData && s.PointerToRawData < sizeOfHeaders))
            throw EPeError("Damaged PE image \"" + path + "\": a section overlaps the headers");
        sections_.push_back(s);
    }
    // The tree is read while file is open; each resource only records its offset in path_.
    ReadResourceTree(file);
}

// The stamp sits 8 bytes into the PE header, after the signature, machine and section count.
std::uint32_t TPeImage::TimeDateStamp() const { return Get32(headers_, peOffset_ + 8); }

// Finds a section whose raw bytes hold the whole span from rva to rva + size and shifts rva by the
// same amount into the file. A span in no section, or one running past the file, raises EPeError.
// Example: with VA 0x3000 and raw pointer 0x1800, rva 0x3200 maps to 0x1A00.
std::int64_t TPeImage::RvaToOffset(std::uint32_t rva, std::uint32_t size) const {
    for (const TPeSection& s : sections_) {
        if (rva >= s.VirtualAddress &&
            static_cast<std::uint64_t>(rva) + size <= static_cast<std::uint64_t>(s.VirtualAddress) + s.SizeOfRawData) {
            std::int64_t off = static_cast<std::int64_t>(s.PointerToRawData) + (rva - s.VirtualAddress);
            if (off + size > fileSize_) break;
            return off;
        }
    }
    throw EPeError("Damaged PE image \"" + path_ + "\": resource data lies outside the file");
}

void TPeImage::ReadResourceTree(TStream& file) {
    std::uint32_t count = Get32(headers_, optOffset_ + kOptNumberOfRvaAndSizes);
    // Too few data directories, or an empty resource entry, means no resources: resources_ stays
    // empty and rsrcSection_ stays negative.
    if (count <= kDirResource) return;
    std::uint32_t rva = Get32(headers_, optOffset_ + kOptDataDirectory + kDirResource * 8);
    std::uint32_t size = Get32(headers_, optOffset_ + kOptDataDirectory + kDirResource * 8 + 4);
    if (rva == 0 || size == 0) return;
    // The last section whose memory range holds the directory wins; Write uses its index.
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const TPeSection& s = sections_[i];
        if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.VirtualSize, s.SizeOfRawData))
            rsrcSection_ = static_cast<int>(i);
    }
    if (rsrcSection_ < 0) throw EPeError("Damaged PE image \"" + path_ + "\": the resource directory is in no section");
    const TPeSection& sec = sections_[rsrcSection_];
    // The tree's own offsets are relative to its start; they must stay
    // within the file-backed part of its section.
    std::int64_t base = static_cast<std::int64_t>(sec.PointerToRawData) + (rva - sec.VirtualAddress);
    // limit is the count of raw bytes from the tree's start to the section's end; when the tree
    // starts past the raw data the subtraction would wrap, so limit becomes zero and every read
    // fails.
    std::uint32_t limit = sec.SizeOfRawData - (rva - sec.VirtualAddress);
    if (rva - sec.VirtualAddress >= sec.SizeOfRawData) limit = 0;
    // Every tree read goes through here, so each one is checked against both the section's raw
    // bytes and the file.
    auto at = [&](std::uint32_t off, std::uint32_t n) {
        if (static_cast<std::uint64_t>(off) + n > limit)
            throw EPeError("Damaged PE image \"" + path_ + "\": resource directory entry out of range");
        return ReadAt(file, base + off, n, fileSize_);
    };
    struct Entry {
        TResId id;
        std::uint32_t target;
    };
    // A directory is a 16-byte header whose last two 16-bit fields count named and id entries,
    // followed by 8-byte entries of name or id and target.
    auto readDir = [&](std::uint32_t off) {
        std::string h = at(off, 16);
        std::uint32_t n = static_cast<std::uint32_t>(Get16(h, 12)) + Get16(h, 14);
        std::string e = at(off + 16, n * 8);
        std::vector<Entry> out;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t name = Get32(e, i * 8), target = Get32(e, i * 8 + 4);
            Entry en;
            // High bit set: the low 31 bits give the offset, inside the tree, of a 16-bit length
            // followed by that many UTF-16 units.
            if (name & 0x80000000u) {
                std::uint32_t so = name & 0x7FFFFFFFu;
                std::uint16_t len = Get16(at(so, 2), 0);
                std::string chars = at(so + 2, len * 2u);
                en.id.IsName = true;
                for (std::uint16_t k = 0; k < len; ++k)
                    en.id.Name.push_back(static_cast<char16_t>(Get16(chars, k * 2u)));
            } else {
                // Otherwise the low 16 bits are the numeric id.
                en.id.Id = static_cast<std::uint16_t>(name & 0xFFFF);
            }
            en.target = target;
            out.push_back(std::move(en));
        }
        return out;
    };
    // At the type and name levels the target must have the high bit set, marking a subdirectory
    // whose offset is in the low bits.
    auto subdir = [&](const Entry& e) {
        if (!(e.target & 0x80000000u)) throw EPeError("Damaged PE image \"" + path_ + "\": unexpected resource leaf");
        return e.target & 0x7FFFFFFFu;
    };
    // Walks type, then name, then language; each language entry must point at a 16-byte data entry
    // of RVA, size, code page and a reserved field.
    for (const Entry& type : readDir(0)) {
        for (const Entry& name : readDir(subdir(type))) {
            for (const Entry& lang : readDir(subdir(name))) {
                if (lang.target & 0x80000000u)
                    throw EPeError("Damaged PE image \"" + path_ + "\": resource tree deeper than three levels");
                std::string d = at(lang.target, 16);
                TResource r;
                r.Type = type.id;
                r.Name = name.id;
                r.Lang = lang.id.Id;
                r.CodePage = Get32(d, 8);
                r.FileSize = Get32(d, 4);
                // The data entry holds an RVA, mapped to a file offset so that Write can copy the
                // bytes straight from path_.
                r.FileOffset = RvaToOffset(Get32(d, 0), r.FileSize);
                r.FilePath = path_;
                // When the same type, name and language appear twice, the first one seen is kept.
                bool dup = false;
                for (const TResource& o : resources_)
                    if (o.Type == r.Type && o.Name == r.Name && o.Lang == r.Lang) dup = true;
                if (!dup) resources_.push_back(std::move(r));
                // Counts stored resources only; duplicates dropped above do not add to it.
                if (resources_.size() > kMaxResourceEntries)
                    throw EPeError("Damaged PE image \"" + path_ + "\": too many resources");
            }
        }
    }
}

// Returns the first match of type and name in any language, or nullptr; later Put or Remove calls
// may invalidate the pointer.
const TResource* TPeImage::Find(const TResId& type, const TResId& name) const {
    for (const TResource& r : resources_)
        if (r.Type == type && r.Name == name) return &r;
    return nullptr;
}

// Drops every language of that type and name and returns how many entries went, zero if none.
int TPeImage::Remove(const TResId& type, const TResId& name) {
    auto it = std::remove_if(resources_.begin(), resources_.end(),
                             [&](const TResource& r) { return r.Type == type && r.Name == name; });
    int n = static_cast<int>(resources_.end() - it);
    resources_.erase(it, resources_.end());
    return n;
}

// Replaces all languages of the same type and name with res alone, placed at the end of the list.
void TPeImage::Put(TResource res) {
    Remove(res.Type, res.Name);
    resources_.push_back(std::move(res));
}

// The name is upper-cased by TResId::Named; Lang and CodePage keep TResource's defaults.
void TPeImage::PutRcData(const std::string& name, std::string bytes) {
    TResource r;
    r.Type = TResId::Number(rtRcData);
    r.Name = TResId::Named(name);
    r.Data = std::move(bytes);
    Put(std::move(r));
}

// Only the location is recorded. Write copies the bytes from path later and raises EReadError if
// the file has become too short by then.
void TPeImage::PutRcDataFromFile(const std::string& name, const std::string& path, std::int64_t offset,
                                 std::uint32_t size) {
    TResource r;
    r.Type = TResId::Number(rtRcData);
    r.Name = TResId::Named(name);
    r.FilePath = path;
    r.FileOffset = offset;
    r.FileSize = size;
    Put(std::move(r));
}

void CheckIconFile(const std::string& ico) {
    // A 6-byte header and 16-byte entries pointing at the images.
    if (ico.size() < 6 || Get16(ico, 0) != 0 || Get16(ico, 2) != 1 || Get16(ico, 4) == 0)
        throw EPeError("not an icon file (bad header)");
    std::uint16_t n = Get16(ico, 4);
    // The arithmetic is unsigned, so even n = 65535 gives 6 + 65535 * 16 = 1,048,566, with no
    // wrap.
    if (6u + n * 16u > ico.size()) throw EPeError("damaged icon file: its directory is cut short");
    for (std::uint16_t i = 0; i < n; ++i) {
        std::size_t e = 6 + i * 16u;
        std::uint32_t bytes = Get32(ico, e + 8), offset = Get32(ico, e + 12);
        // Each image must be nonempty and lie inside the file; the sum is widened so a large
        // offset cannot wrap.
        if (bytes == 0 || static_cast<std::uint64_t>(offset) + bytes > ico.size())
            throw EPeError("damaged icon file: image " + std::to_string(i + 1) + " lies outside the file");
    }
}

// Keeps only the images no larger than maxPixels on either side, where a size byte of 0 counts as
// 256. It returns the input unchanged for a damaged file, when no image is small enough, or when
// every image is.
std::string IconUpTo(const std::string& ico, unsigned maxPixels) {
    try {
        CheckIconFile(ico);
    } catch (const EPeError&) {
        return ico;
    }
    const std::uint16_t n = Get16(ico, 4);
    std::vector<std::uint16_t> kept;
    for (std::uint16_t i = 0; i < n; ++i) {
        const unsigned char width = static_cast<unsigned char>(ico[6 + i * 16u]);
        const unsigned char height = static_cast<unsigned char>(ico[6 + i * 16u + 1]);
        if ((width ? width : 256u) <= maxPixels && (height ? height : 256u) <= maxPixels) kept.push_back(i);
    }
    if (kept.empty() || kept.size() == n) return ico;
    std::string out;
    Append16(out, 0);
    Append16(out, 1);
    Append16(out, static_cast<std::uint16_t>(kept.size()));
    std::string images;
    // Images are packed right after the shortened directory. Example: keeping two images gives a 6
    // + 2 * 16 = 38-byte directory, so the first image goes at 38 and the second at 38 plus the
    // first's size.
    const std::size_t start = 6 + kept.size() * 16u;
    for (std::uint16_t i : kept) {
        const std::size_t e = 6 + i * 16u;
        const std::uint32_t bytes = Get32(ico, e + 8), offset = Get32(ico, e + 12);
        out.append(ico, e, 12);  // width .. bytes, as they were
        Append32(out, static_cast<std::uint32_t>(start + images.size()));
        images.append(ico, offset, bytes);
    }
    return out + images;
}

// Replaces the group icon that sorts first by ResIdLess, keeping its name and language. With no
// group, it creates group 1 in language 1033.
void TPeImage::ReplaceMainIcon(const std::string& ico) {
    CheckIconFile(ico);
    std::uint16_t n = Get16(ico, 4);

    const TResId groupType = TResId::Number(rtGroupIcon), iconType = TResId::Number(rtIcon);
    const TResource* first = nullptr;
    for (const TResource& r : resources_)
        if (r.Type == groupType && (!first || ResIdLess(r.Name, first->Name))) first = &r;
    TResId groupName = first ? first->Name : TResId::Number(1);
    std::uint16_t lang = first ? first->Lang : 1033;

    // Icons of the old group are removed unless another group uses them too.
    auto groupIds = [](const std::string& g) {
        // A group resource is a 6-byte header followed by 14-byte entries, each ending in a 16-bit
        // icon id; entries cut short are ignored.
        std::vector<std::uint16_t> ids;
        if (g.size() < 6) return ids;
        std::uint16_t c = Get16(g, 4);
        for (std::uint16_t i = 0; i < c && 6u + i * 14u + 14u <= g.size(); ++i)
            ids.push_back(Get16(g, 6 + i * 14u + 12));
        return ids;
    };
    std::set<std::uint16_t> oldIds, keptIds;
    for (const TResource& r : resources_) {
        if (r.Type != groupType) continue;
        // Group bytes come through Bytes(), so a group still backed by the source file is read
        // from it here.
        for (std::uint16_t id : groupIds(r.Bytes())) (r.Name == groupName ? oldIds : keptIds).insert(id);
    }
    for (std::uint16_t id : oldIds)
        if (!keptIds.count(id)) Remove(iconType, TResId::Number(id));
    // The old group goes after its icons, so the new group below is not removed by this call.
    Remove(groupType, groupName);

    // New icons take the lowest free numeric ids from 1 up. Example: with ids 1, 2 and 4 still
    // present, three new images get 3, 5 and 6.
    std::set<std::uint16_t> used;
    for (const TResource& r : resources_)
        if (r.Type == iconType && !r.Name.IsName) used.insert(r.Name.Id);
    std::uint16_t next = 1;
    std::string group;
    Append16(group, 0);
    Append16(group, 1);
    Append16(group, n);
    for (std::uint16_t i = 0; i < n; ++i) {
        std::size_t e = 6 + i * 16u;
        std::uint32_t bytes = Get32(ico, e + 8), offset = Get32(ico, e + 12);
        while (used.count(next)) ++next;
        used.insert(next);
        TResource icon;
        icon.Type = iconType;
        icon.Name = TResId::Number(next);
        icon.Lang = lang;
        icon.Data = ico.substr(offset, bytes);
        resources_.push_back(std::move(icon));
        group.append(ico, e, 12);  // width .. bytes in resource, as in the file
        // The 16-byte file entry becomes a 14-byte group entry: its first 12 bytes are kept, and
        // the 4-byte offset is replaced by the 2-byte id.
        Append16(group, next);
    }
    TResource g;
    g.Type = groupType;
    g.Name = groupName;
    g.Lang = lang;
    g.Data = std::move(group);
    resources_.push_back(std::move(g));
}

void TPeImage::Write(const std::string& outPath) const {
    // outPath must differ from path_ and from any resource's FilePath, since those files are read
    // while this one is written.
    TFileStream out(outPath, os::fmCreate);
    Write(out);
}

void TPeImage::Write(TStream& out) const {
    // Works on a copy of the headers, so the object is unchanged and Write can run more than once.
    std::string hdr = headers_;
    const std::uint32_t sectionAlign = Get32(hdr, optOffset_ + kOptSectionAlignment);
    const std::uint32_t fileAlign = Get32(hdr, optOffset_ + kOptFileAlignment);
    const std::uint32_t dirCount = Get32(hdr, optOffset_ + kOptNumberOfRvaAndSizes);
    // Without a resource slot in the data directory, the new tree could not be pointed to.
    if (dirCount <= kDirResource) throw EPeError("\"" + path_ + "\" has no slot for a resource directory");

    // A signature covers the old bytes only; it is dropped (it would be
    // invalid anyway), and when it sits at the end of the file its bytes go.
    std::int64_t kept = fileSize_;
    if (dirCount > kDirSecurity) {
        std::size_t at = optOffset_ + kOptDataDirectory + kDirSecurity * 8;
        std::uint32_t off = Get32(hdr, at), size = Get32(hdr, at + 4);
        // kept is how much of the old file carries over. Example: in a 100,000-byte file with a
        // 2,000-byte signature at 98,000, the signature reaches the end, so kept becomes 98,000.
        if (off && static_cast<std::int64_t>(off) + size >= fileSize_ && off < kept) kept = off;
        Put32(hdr, at, 0);
        Put32(hdr, at + 4, 0);
    }

    // Reuse the old resource section when it is the last one, in memory and
    // in the file, with nothing behind it; otherwise append a new section.
    bool reuse = false;
    // Reuse needs the resource section to be last both in memory and in the file, no other
    // section's raw bytes running past its start, its raw bytes reaching at least to kept, and a
    // nonzero file pointer.
    if (rsrcSection_ >= 0) {
        const TPeSection& r = sections_[rsrcSection_];
        reuse = true;
        for (const TPeSection& s : sections_) {
            if (&s == &r) continue;
            if (s.VirtualAddress > r.VirtualAddress || s.PointerToRawData > r.PointerToRawData) reuse = false;
            // Another section's bytes inside the old one's would be overwritten.
            if (s.SizeOfRawData &&
                static_cast<std::uint64_t>(s.PointerToRawData) + s.SizeOfRawData > r.PointerToRawData)
                reuse = false;
        }
        if (static_cast<std::int64_t>(r.PointerToRawData) + r.SizeOfRawData < kept) reuse = false;
        if (r.PointerToRawData == 0) reuse = false;
    }
    // When the old resource section cannot be reused (the stub's is
    // followed by its relocations), its bytes are left out of the file: the
    // directory points to the new section, so nothing reads them. The
    // section keeps its addresses as zero-filled memory and the sections
    // behind it in the file move up by its size. Done only when nothing
    // else lies in those bytes and they are whole file-alignment units.
    std::uint32_t dropAt = 0, dropSize = 0;
    if (!reuse && rsrcSection_ >= 0) {
        const TPeSection& r = sections_[rsrcSection_];
        bool clean = r.PointerToRawData != 0 && r.SizeOfRawData != 0 && r.PointerToRawData % fileAlign == 0 &&
                     r.SizeOfRawData % fileAlign == 0 &&
                     static_cast<std::int64_t>(r.PointerToRawData) + r.SizeOfRawData <= kept;
        for (const TPeSection& s : sections_) {
            if (&s == &r || !s.SizeOfRawData) continue;
            const std::uint64_t a = s.PointerToRawData, b = a + s.SizeOfRawData;
            if (a < static_cast<std::uint64_t>(r.PointerToRawData) + r.SizeOfRawData && b > r.PointerToRawData)
                clean = false;
        }
        if (clean) {
            dropAt = r.PointerToRawData;
            dropSize = r.SizeOfRawData;
        }
    }
    // A file position of the old image in the written one.
    auto moved = [&](std::uint64_t pos) { return dropSize && pos >= dropAt + dropSize ? pos - dropSize : pos; };
    std::uint16_t sectionCount = static_cast<std::uint16_t>(sections_.size());
    std::uint32_t va = 0, rawPtr = 0;
    std::size_t secAt;
    std::int64_t initData = Get32(hdr, optOffset_ + kOptSizeOfInitializedData);
    // The new tree overwrites the old section in place: kept ends at its start so its old bytes
    // are not copied, and its raw size leaves SizeOfInitializedData before the new size is added.
    if (reuse) {
        const TPeSection& r = sections_[rsrcSection_];
        va = r.VirtualAddress;
        rawPtr = r.PointerToRawData;
        kept = rawPtr;
        initData -= r.SizeOfRawData;
        secAt = sectionTable_ + rsrcSection_ * kSectionHeaderSize;
    } else {
        // The new header goes in the slot right after the last one.
        secAt = sectionTable_ + sectionCount * kSectionHeaderSize;
        // firstRaw is the earliest section data in the file; the new header must end before it and
        // inside the kept headers.
        std::uint32_t firstRaw = static_cast<std::uint32_t>(hdr.size());
        for (const TPeSection& s : sections_)
            if (s.PointerToRawData && s.SizeOfRawData) firstRaw = std::min(firstRaw, s.PointerToRawData);
        if (secAt + kSectionHeaderSize > std::min<std::size_t>(hdr.size(), firstRaw))
            throw EPeError("\"" + path_ + "\" has no room for another section header");
        // The slot must be all zeros, so that nothing stored in the header padding is overwritten.
        for (std::size_t i = secAt; i < secAt + kSectionHeaderSize; ++i)
            if (hdr[i] != 0) throw EPeError("\"" + path_ + "\" has data where a new section header would go");
        // end is the highest address any section reaches, by its memory or raw size, whichever is
        // larger. Example: a section at 0x5000 of size 0x1234 with alignment 0x1000 puts the new
        // one at 0x7000.
        std::uint64_t end = 0;
        for (const TPeSection& s : sections_)
            end = std::max<std::uint64_t>(
                end, static_cast<std::uint64_t>(s.VirtualAddress) + std::max(s.VirtualSize, s.SizeOfRawData));
        // Checked before narrowing: a section that claims the top of the
        // address space would otherwise wrap the new one onto an old one.
        const std::uint64_t vaAt = AlignUp(end, sectionAlign);
        if (vaAt > 0x7FFF0000u)
            throw EPeError("\"" + path_ + "\" has no room in a 32-bit address space for another section");
        va = static_cast<std::uint32_t>(vaAt);
        // In the file, the new section goes after the kept bytes, shifted by any dropped section
        // and rounded up to FileAlignment.
        rawPtr = static_cast<std::uint32_t>(AlignUp(moved(static_cast<std::uint64_t>(kept)), fileAlign));
        // The new section's bytes go behind every other section's. A section
        // whose bytes run past the end of the file marks a damaged image,
        // not free room: writing there would mix the two.
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            const TPeSection& s = sections_[i];
            if (!s.SizeOfRawData || (dropSize && static_cast<int>(i) == rsrcSection_)) continue;
            if (moved(s.PointerToRawData) + s.SizeOfRawData > rawPtr)
                throw EPeError("\"" + path_ + "\" is cut short: the data of a section runs past the end of the file");
        }
        // Headers are patched to match the shifted layout: the dropped section gets no file bytes,
        // and sections behind it get their moved positions.
        if (dropSize) {
            for (std::size_t i = 0; i < sections_.size(); ++i) {
                const std::size_t at = sectionTable_ + i * kSectionHeaderSize;
                if (static_cast<int>(i) == rsrcSection_) {
                    Put32(hdr, at + 16, 0);  // no bytes in the file: zero-filled when loaded
                    Put32(hdr, at + 20, 0);
                } else if (sections_[i].PointerToRawData >= dropAt + dropSize) {
                    Put32(hdr, at + 20, static_cast<std::uint32_t>(moved(sections_[i].PointerToRawData)));
                }
            }
            // The dropped bytes no longer count as initialized data.
            initData -= dropSize;
        }
        // The old section keeps its place but not its name: tools that look
        // for the resources by the name ".rsrc" instead of the directory (the
        // resource update functions of Wine among them) would otherwise take
        // the emptied section, lose every resource and break the image.
        if (rsrcSection_ >= 0) {
            const std::size_t at = sectionTable_ + static_cast<std::size_t>(rsrcSection_) * kSectionHeaderSize;
            std::memcpy(hdr.data() + at, ".oldrsrc", 8);  // eight bytes: no terminator
        }
        ++sectionCount;
    }

    // Lay out the tree: directories, data entries, names, then the data.
    std::vector<const TResource*> res;
    // Pointers into resources_; Write is const, so the list cannot change while they are used.
    for (const TResource& r : resources_) res.push_back(&r);
    // Sorted by type, then name, then language, so each group is contiguous for the grouping loop
    // below; stable_sort keeps list order among equal keys.
    std::stable_sort(res.begin(), res.end(), [](const TResource* a, const TResource* b) {
        if (a->Type != b->Type) return ResIdLess(a->Type, b->Type);
        if (a->Name != b->Name) return ResIdLess(a->Name, b->Name);
        return a->Lang < b->Lang;
    });
    struct NameNode {
        TResId id;
        std::vector<const TResource*> langs;
    };
    struct TypeNode {
        TResId id;
        std::vector<NameNode> names;
    };
    std::vector<TypeNode> types;
    // Groups consecutive entries into type and name nodes, relying on the sort to make equal ids
    // adjacent.
    for (const TResource* r : res) {
        if (types.empty() || types.back().id != r->Type) types.push_back({r->Type, {}});
        auto& names = types.back().names;
        if (names.empty() || names.back().id != r->Name) names.push_back({r->Name, {}});
        names.back().langs.push_back(r);
    }
    // Each directory is a 16-byte header plus 8 bytes per entry. Example: one type with two names
    // of one language each takes (16+8) + (16+16) + 2 * (16+8) = 104 bytes.
    std::uint32_t dirBytes = 16 + 8 * static_cast<std::uint32_t>(types.size());
    for (const TypeNode& t : types) {
        dirBytes += 16 + 8 * static_cast<std::uint32_t>(t.names.size());
        for (const NameNode& n : t.names) dirBytes += 16 + 8 * static_cast<std::uint32_t>(n.langs.size());
    }
    const std::uint32_t entriesAt = dirBytes;
    // One 16-byte data entry per resource follows the directories, then the name strings.
    std::uint32_t stringsAt = entriesAt + 16 * static_cast<std::uint32_t>(res.size());
    std::string strings;
    // Keyed by the address of each TResId inside the nodes, which must not move after this point;
    // a name used in two places is stored twice.
    std::map<const void*, std::uint32_t> nameOffsets;  // TResId address -> offset
    auto addName = [&](const TResId& id) {
        if (!id.IsName) return;
        nameOffsets[&id] = stringsAt + static_cast<std::uint32_t>(strings.size());
        Append16(strings, static_cast<std::uint16_t>(id.Name.size()));
        for (char16_t c : id.Name) Append16(strings, static_cast<std::uint16_t>(c));
    };
    for (const TypeNode& t : types) {
        addName(t.id);
        for (const NameNode& n : t.names) addName(n.id);
    }
    // Data starts at the next multiple of 8 after the names, and each resource is padded to 8.
    // Example: names ending at 150 put data at 152, and a 10-byte resource there moves the next
    // start to 168.
    std::uint64_t dataAt = AlignUp(stringsAt + strings.size(), 8);
    std::vector<std::uint32_t> dataOffsets;
    std::uint64_t pos = dataAt;
    for (const TResource* r : res) {
        dataOffsets.push_back(static_cast<std::uint32_t>(pos));
        pos = AlignUp(pos + r->Size(), 8);
        if (pos > 0x7FFF0000u) throw EPeError("The resources do not fit a 32-bit image (over 2 GiB)");
    }
    const std::uint64_t total = pos;
    // total is the section's used size (VirtualSize); rawSize rounds it up to FileAlignment and
    // imageEnd rounds its end up to SectionAlignment.
    const std::uint64_t rawSize = AlignUp(total, fileAlign);
    const std::uint64_t imageEnd = AlignUp(static_cast<std::uint64_t>(va) + total, sectionAlign);
    if (imageEnd > 0x7FFF0000u || rawPtr + rawSize > 0xFFFFFFFFu)
        throw EPeError("The resources do not fit a 32-bit image (over 2 GiB)");

    std::string tree;
    // Characteristics, time stamp and both version fields are zero, followed by the counts of
    // named and id entries.
    auto dirHeader = [&](std::size_t named, std::size_t ids) {
        Append32(tree, 0);
        Append32(tree, 0);  // no time stamp: builds are reproducible
        Append16(tree, 0);
        Append16(tree, 0);
        Append16(tree, static_cast<std::uint16_t>(named));
        Append16(tree, static_cast<std::uint16_t>(ids));
    };
    // Named entries carry the high bit plus their string offset; ids go in as they are.
    auto entry = [&](const TResId& id, std::uint32_t target) {
        Append32(tree, id.IsName ? (0x80000000u | nameOffsets.at(&id)) : id.Id);
        Append32(tree, target);
    };
    auto counts = [](auto const& v, auto idOf) {
        std::size_t named = 0;
        for (auto const& x : v) named += idOf(x).IsName ? 1 : 0;
        return std::make_pair(named, v.size() - named);
    };
    // Offsets of the second and third level directories, in layout order.
    std::uint32_t next = 16 + 8 * static_cast<std::uint32_t>(types.size());
    std::vector<std::uint32_t> typeDirAt, nameDirAt;
    for (const TypeNode& t : types) {
        typeDirAt.push_back(next);
        next += 16 + 8 * static_cast<std::uint32_t>(t.names.size());
    }
    for (const TypeNode& t : types)
        for (const NameNode& n : t.names) {
            nameDirAt.push_back(next);
            next += 16 + 8 * static_cast<std::uint32_t>(n.langs.size());
        }
    // The root has one entry per type, each pointing with the high bit set at that type's name
    // directory.
    auto c0 = counts(types, [](const TypeNode& t) -> const TResId& { return t.id; });
    dirHeader(c0.first, c0.second);
    for (std::size_t i = 0; i < types.size(); ++i) entry(types[i].id, 0x80000000u | typeDirAt[i]);
    std::size_t nameIndex = 0;
    for (const TypeNode& t : types) {
        auto c1 = counts(t.names, [](const NameNode& n) -> const TResId& { return n.id; });
        dirHeader(c1.first, c1.second);
        for (const NameNode& n : t.names) entry(n.id, 0x80000000u | nameDirAt[nameIndex++]);
    }
    // Language directories: every entry is a leaf pointing at its data entry, taken in the same
    // order as res.
    std::size_t leaf = 0;
    for (const TypeNode& t : types)
        for (const NameNode& n : t.names) {
            dirHeader(0, n.langs.size());
            for (std::size_t k = 0; k < n.langs.size(); ++k) {
                entry(TResId::Number(n.langs[k]->Lang), entriesAt + 16 * static_cast<std::uint32_t>(leaf + k));
            }
            leaf += n.langs.size();
        }
    // Each data entry holds an RVA (section address plus the data's offset), the size and the code
    // page.
    for (std::size_t i = 0; i < res.size(); ++i) {
        Append32(tree, va + dataOffsets[i]);
        Append32(tree, res[i]->Size());
        Append32(tree, res[i]->CodePage);
        Append32(tree, 0);
    }
    tree += strings;
    // Pads the tree with zeros up to dataAt, where the first resource's bytes begin.
    tree.resize(static_cast<std::size_t>(dataAt), '\0');

    // Headers.
    Put16(hdr, peOffset_ + 6, sectionCount);
    // The chosen header, reused or new, is cleared and then filled with name, VirtualSize,
    // VirtualAddress, SizeOfRawData and PointerToRawData.
    std::memset(hdr.data() + secAt, 0, kSectionHeaderSize);
    std::memcpy(hdr.data() + secAt, ".rsrc", 5);
    Put32(hdr, secAt + 8, static_cast<std::uint32_t>(total));
    Put32(hdr, secAt + 12, va);
    Put32(hdr, secAt + 16, static_cast<std::uint32_t>(rawSize));
    Put32(hdr, secAt + 20, rawPtr);
    Put32(hdr, secAt + 36, 0x40000040u);  // initialized data, readable
    // The resource section is the last one in memory, so it ends the image.
    std::uint64_t sizeOfImage = reuse ? imageEnd
                                      : std::max<std::uint64_t>(Get32(hdr, optOffset_ + kOptSizeOfImage), imageEnd);
    // When reused, the resource section stays last, so its end becomes the image end even if that
    // is smaller; an appended section can only raise it.
    Put32(hdr, optOffset_ + kOptSizeOfImage, static_cast<std::uint32_t>(sizeOfImage));
    // The adjusted count is clamped at zero before narrowing to 32 bits.
    Put32(hdr, optOffset_ + kOptSizeOfInitializedData,
          static_cast<std::uint32_t>(std::max<std::int64_t>(0, initData + static_cast<std::int64_t>(rawSize))));
    Put32(hdr, optOffset_ + kOptDataDirectory + kDirResource * 8, va);
    Put32(hdr, optOffset_ + kOptDataDirectory + kDirResource * 8 + 4, static_cast<std::uint32_t>(total));
    // Zeroed before writing, so the running sum counts a zero field, the same way ComputeChecksum
    // does.
    Put32(hdr, optOffset_ + kOptCheckSum, 0);

    // Write, summing as we go; the checksum field is patched at the end.
    TPeChecksum sum;
    std::uint64_t written = 0;
    std::vector<char> buf(kCopyChunk);
    // Every byte goes out through put, which feeds the checksum and counts written, so zeros and
    // copy position themselves by written alone.
    auto put = [&](const void* p, std::size_t n) {
        const char* c = static_cast<const char*>(p);
        while (n) {
            std::int32_t k = static_cast<std::int32_t>(std::min<std::size_t>(n, kCopyChunk));
            out.WriteBuffer(c, k);
            sum.Add(c, static_cast<std::size_t>(k));
            written += static_cast<std::uint64_t>(k);
            c += k;
            n -= static_cast<std::size_t>(k);
        }
    };
    // Pads with zeros up to an absolute file position; a position already passed writes nothing.
    auto zeros = [&](std::uint64_t until) {
        static const char z[4096] = {};
        while (written < until) put(z, static_cast<std::size_t>(std::min<std::uint64_t>(until - written, sizeof z)));
    };
    // Reopens the source and checks its length first, so a file that shrank since it was read
    // raises EReadError instead of copying short.
    auto copy = [&](const std::string& path, std::int64_t offset, std::uint64_t count) {
        TFileStream in(path, os::fmOpenRead | os::fmShareDenyWrite);
        if (offset + static_cast<std::int64_t>(count) > in.GetSize())
            throw EReadError("\"" + path + "\" changed while the setup was written");
        in.Seek(offset, soFromBeginning);
        while (count) {
            std::int32_t k = static_cast<std::int32_t>(std::min<std::uint64_t>(count, kCopyChunk));
            in.ReadBuffer(buf.data(), k);
            put(buf.data(), static_cast<std::size_t>(k));
            count -= static_cast<std::uint64_t>(k);
        }
    };
    put(hdr.data(), hdr.size());
    // With a dropped section, this copies the bytes between the headers and that section, then
    // everything after it up to kept.
    if (dropSize) {
        copy(path_, static_cast<std::int64_t>(hdr.size()), dropAt - hdr.size());
        copy(path_, dropAt + dropSize, static_cast<std::uint64_t>(kept) - (dropAt + dropSize));
    } else if (kept > static_cast<std::int64_t>(hdr.size())) {
        copy(path_, static_cast<std::int64_t>(hdr.size()), static_cast<std::uint64_t>(kept) - hdr.size());
    }
    // Copied bytes running past the new section's start would be overwritten by the tree.
    if (written > rawPtr) throw EPeError("\"" + path_ + "\": its sections overlap; the image cannot be rebuilt");
    zeros(rawPtr);
    put(tree.data(), tree.size());
    for (std::size_t i = 0; i < res.size(); ++i) {
        // Each resource starts at its planned offset, with zeros filling the 8-byte padding in
        // between.
        zeros(rawPtr + static_cast<std::uint64_t>(dataOffsets[i]));
        const TResource& r = *res[i];
        if (r.FilePath.empty()) put(r.Data.data(), r.Data.size());
        else copy(r.FilePath, r.FileOffset, r.FileSize);
    }
    // Pads the section out to its full raw size.
    zeros(rawPtr + rawSize);
    // The sum covers every byte written; it is then stored in the field that was summed as zero,
    // which needs a seekable out.
    std::uint32_t checksum = sum.Finish(written);
    out.Seek(optOffset_ + kOptCheckSum, soFromBeginning);
    std::string c(4, '\0');
    Put32(c, 0, checksum);
    out.WriteBuffer(c.data(), 4);
}

// Sums an existing file with its checksum field counted as zero, so the result can be compared
// with the value stored there. The field sits 24 + 64 bytes past the PE header offset, where Write
// patches it.
std::uint32_t TPeImage::ComputeChecksum(const std::string& path) {
    TFileStream in(path, os::fmOpenRead | os::fmShareDenyWrite);
    std::int64_t size = in.GetSize();
    std::string head = ReadAt(in, 0, static_cast<std::uint32_t>(std::min<std::int64_t>(size, 64)), size);
    if (head.size() < 64) throw EPeError("\"" + path + "\" is not a PE image");
    std::uint32_t field = Get32(head, 0x3C) + 24 + kOptCheckSum;
    in.Seek(0, soFromBeginning);
    TPeChecksum sum;
    std::vector<char> buf(kCopyChunk);
    std::int64_t pos = 0;
    while (pos < size) {
        std::int32_t k = static_cast<std::int32_t>(std::min<std::int64_t>(size - pos, kCopyChunk));
        in.ReadBuffer(buf.data(), k);
        // Zeroes only the bytes of the field that fall in this chunk, so a field split across
        // chunks is still cleared. Example: a field at 1,048,574 has two bytes cleared in each of
        // the first two chunks.
        for (std::int64_t i = std::max<std::int64_t>(pos, field); i < std::min<std::int64_t>(pos + k, field + 4); ++i)
            buf[static_cast<std::size_t>(i - pos)] = 0;
        sum.Add(buf.data(), static_cast<std::size_t>(k));
        pos += k;
    }
    return sum.Finish(static_cast<std::uint64_t>(size));
}

}  // namespace ux::vqpack
