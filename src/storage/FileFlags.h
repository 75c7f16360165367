#pragma once
// What a package says about single files beyond their records: never
// overwrite an existing one, leave it at uninstall, replace only an older
// one. A record has no spare bits (Compressed is a kind, FolderIndex an
// index), so these travel in a table of their own, in message line 29,
// which only a package with the additions bit is read for; a reader that
// does not know the table installs every file as it always did.
//
// The table is ASCII: entries separated by blanks, each
//     record:letters:version:time
// record  the file's record number, counted from 0, once at most;
// letters n = onlyifnew, k = keep, u = ifnewer (at least one, each once);
// version a.b.c.d, the file version of its version resource, or empty;
// time    16 hex digits, the file's last write time as a FILETIME (UTC),
//         or empty.
#include <cstdint>
#include <string>
#include <vector>

namespace ux {

enum : std::uint8_t {
    ffOnlyIfNew = 0x01,  // an existing file is never overwritten
    ffKeep = 0x02,       // not recorded for removal: it stays at uninstall
    ffIfNewer = 0x04,    // an existing file is replaced only when it is older
};

struct TFileFlags {
    std::uint8_t Flags = 0;
    bool HasVersion = false;
    std::uint16_t Version[4] = {0, 0, 0, 0};
    std::uint64_t FileTime = 0;  // 100 ns since 1601, UTC; 0 = none
};

// The table of a package with `fileCount` records: one entry per record
// (Flags 0 for a file the table does not name). Raises EReadError for a
// table that is no table (a record out of range or named twice, an
// unknown letter, a malformed version or time): a damaged table must not
// decide about a customer's file.
std::vector<TFileFlags> ParseFileFlags(const std::string& text, std::size_t fileCount);
// The table's text; records with no flags are left out.
std::string FormatFileFlags(const std::vector<TFileFlags>& flags);

// The words of a project's [Files] line ("onlyifnew", "keep", "ifnewer",
// case ignored) as a bit; 0 for any other word.
std::uint8_t FileFlagOfWord(const std::string& word);
// "onlyifnew keep", for listings and the log.
std::string FileFlagWords(std::uint8_t flags);
// What ifnewer compares with, for listings: " (version 1.2.0.0, time
// 2024-05-01 12:00:00 UTC)"; "" when the entry stores neither.
std::string FileFlagDetails(const TFileFlags& entry);

// What an existing file tells about itself.
struct TExistingFile {
    bool HasVersion = false;
    std::uint16_t Version[4] = {0, 0, 0, 0};
    std::uint64_t FileTime = 0;
};

// Whether the file already at the target stays as it is, and why (for the
// log). onlyifnew keeps any file; ifnewer keeps one that is not older:
// by the version resources when both files have one, else by the time the
// table stores. Without either to compare, the file is replaced.
bool KeepsExistingFile(const TFileFlags& entry, const TExistingFile& existing, std::string& why);

}  // namespace ux
