/*
 * Reads and writes the package's file flags text: space-separated entries
 * "record:letters:version:time", where the letters are n, k and u, the version is a.b.c.d, and the
 * time is 16 hex digits. ParseFileFlags fills one TFileFlags per package record and raises
 * EReadError on any malformed entry. FormatFileFlags writes the same form back, for records that
 * hold flags. The word helpers map flags to the names users write. FileFlagDetails renders the
 * version and time for display. KeepsExistingFile decides whether a file already on disk stays,
 * and explains why.
 */
#include "storage/FileFlags.h"

#include <cctype>
#include <cstdint>

#include "base/Exceptions.h"

namespace ux {

namespace {

// Every parse failure quotes the whole entry.
[[noreturn]] void Damaged(const std::string& entry, const char* why) {
    Raise<EReadError>("Invalid package: the file flags entry \"" + entry + "\" " + why);
}

// Empty pieces are kept: "a::b" gives "a", "", "b". That is how an empty version or time field
// reads as absent, and why the parser skips empty entries left by repeated spaces.
std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool AllDigits(const std::string& s) {
    // At most 10 digits keeps DigitsValue well inside 64 bits, since 9999999999 is far below the
    // limit.
    if (s.empty() || s.size() > 10) return false;
    for (unsigned char c : s)
        if (!std::isdigit(c)) return false;
    return true;
}

// The number of a run of at most 10 digits (AllDigits): read here, since
// the library's readers bring the C runtime's number parsing and its errors
// into the stub.
std::uint64_t DigitsValue(const std::string& s) {
    std::uint64_t n = 0;
    for (unsigned char c : s) n = n * 10 + (c - '0');
    return n;
}

// A number of at least `width` digits, with leading zeros.
std::string Padded(std::int64_t n, int width) {
    std::string text = std::to_string(n);
    return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0, '0') + text;
}

bool ParseVersion(const std::string& text, std::uint16_t out[4]) {
    const std::vector<std::string> parts = Split(text, '.');
    if (parts.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!AllDigits(parts[i])) return false;
        const std::uint64_t n = DigitsValue(parts[i]);
        // Each part must fit 16 bits, so "1.2.65536.0" is refused.
        if (n > 0xFFFF) return false;
        out[i] = static_cast<std::uint16_t>(n);
    }
    return true;
}

bool ParseTime(const std::string& text, std::uint64_t& out) {
    // Exactly 16 hex digits, in either case, most significant first: "0000000000000010" gives 16.
    if (text.size() != 16) return false;
    out = 0;
    for (unsigned char c : text) {
        int digit = std::isdigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        out = out << 4 | static_cast<std::uint64_t>(digit);
    }
    return true;
}

std::string VersionText(const std::uint16_t v[4]) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

int CompareVersions(const std::uint16_t a[4], const std::uint16_t b[4]) {
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

}  // namespace

std::vector<TFileFlags> ParseFileFlags(const std::string& text, std::size_t fileCount) {
    // A record that no entry names stays a default TFileFlags; `named` refuses a second entry for
    // the same record.
    std::vector<TFileFlags> table(fileCount);
    std::vector<bool> named(fileCount, false);
    for (const std::string& entry : Split(text, ' ')) {
        if (entry.empty()) continue;
        const std::vector<std::string> fields = Split(entry, ':');
        if (fields.size() != 4) Damaged(entry, "does not have four fields");
        if (!AllDigits(fields[0])) Damaged(entry, "names no record");
        const std::uint64_t record = DigitsValue(fields[0]);
        // The record is checked against fileCount before it is used as an index.
        if (record >= fileCount) Damaged(entry, "names a record the package does not have");
        if (named[static_cast<std::size_t>(record)]) Damaged(entry, "names a record named before");
        named[static_cast<std::size_t>(record)] = true;
        TFileFlags& f = table[static_cast<std::size_t>(record)];
        for (char letter : fields[1]) {
            // Any letter other than n, k or u maps to 0 and is refused.
            const std::uint8_t bit = letter == 'n' ? ffOnlyIfNew : letter == 'k' ? ffKeep : letter == 'u' ? ffIfNewer : 0;
            if (!bit) Damaged(entry, "holds an unknown flag");
            if (f.Flags & bit) Damaged(entry, "holds a flag twice");
            f.Flags |= bit;
        }
        if (!f.Flags) Damaged(entry, "holds no flag");
        // onlyifnew and ifnewer exclude each other; keep may go with either.
        if ((f.Flags & ffOnlyIfNew) && (f.Flags & ffIfNewer)) Damaged(entry, "holds both onlyifnew and ifnewer");
        if (!fields[2].empty()) {
            if (!ParseVersion(fields[2], f.Version)) Damaged(entry, "holds no version a.b.c.d");
            f.HasVersion = true;
        }
        if (!fields[3].empty() && !ParseTime(fields[3], f.FileTime)) Damaged(entry, "holds no time of 16 hex digits");
    }
    return table;
}

std::string FormatFileFlags(const std::vector<TFileFlags>& flags) {
    std::string text;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const TFileFlags& f = flags[i];
        // Records without flags are left out, so formatting and then parsing gives the same table
        // back.
        if (!f.Flags) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(i) + ":";
        if (f.Flags & ffOnlyIfNew) text += 'n';
        if (f.Flags & ffKeep) text += 'k';
        if (f.Flags & ffIfNewer) text += 'u';
        text += ':';
        if (f.HasVersion) text += VersionText(f.Version);
        text += ':';
        // The time is written as 16 uppercase hex digits, most significant first, the form
        // ParseTime reads; a zero time leaves the field empty.
        if (f.FileTime) {
            static const char kHex[] = "0123456789ABCDEF";
            for (int shift = 60; shift >= 0; shift -= 4) text += kHex[(f.FileTime >> shift) & 0xF];
        }
    }
    return text;
}

std::uint8_t FileFlagOfWord(const std::string& word) {
    std::string lower;
    // Case is ignored: "OnlyIfNew" gives ffOnlyIfNew, and an unknown word gives 0.
    for (unsigned char c : word) lower += static_cast<char>(std::tolower(c));
    if (lower == "onlyifnew") return ffOnlyIfNew;
    if (lower == "keep") return ffKeep;
    if (lower == "ifnewer") return ffIfNewer;
    return 0;
}

std::string FileFlagWords(std::uint8_t flags) {
    std::string words;
    auto add = [&words](const char* w) { words += (words.empty() ? "" : " ") + std::string(w); };
    if (flags & ffOnlyIfNew) add("onlyifnew");
    if (flags & ffKeep) add("keep");
    if (flags & ffIfNewer) add("ifnewer");
    return words;
}

std::string FileFlagDetails(const TFileFlags& entry) {
    std::string details;
    if (entry.HasVersion) details = "version " + VersionText(entry.Version);
    if (entry.FileTime) {
        // Days to a civil date (proleptic Gregorian), from 1970-01-01.
        const std::int64_t seconds = static_cast<std::int64_t>(entry.FileTime / 10000000ull) - 11644473600ll;
        std::int64_t days = seconds / 86400, rest = seconds % 86400;
        // Before 1970 the remainder is negative, so one day is moved into it, which keeps rest in
        // 0..86399.
        if (rest < 0) rest += 86400, --days;
        // Days are counted from 0000-03-01 in 400-year eras, which puts leap days at the ends of
        // years. For 1970-01-01, days 719468 gives era 4, doe 135080, yoe 369, doy 306 and mp 10,
        // so day 1, month 1 and year 1970.
        days += 719468;
        const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
        const std::int64_t doe = days - era * 146097;
        const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const std::int64_t mp = (5 * doy + 2) / 153;
        const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
        const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
        const std::int64_t year = yoe + era * 400 + (month <= 2);
        const std::string text = Padded(year, 4) + "-" + Padded(month, 2) + "-" + Padded(day, 2) + " " +
                                 Padded(rest / 3600, 2) + ":" + Padded(rest / 60 % 60, 2) + ":" + Padded(rest % 60, 2) +
                                 " UTC";
        details += (details.empty() ? "time " : ", time ") + text;
    }
    // The result is empty when there is neither a version nor a time; otherwise it is " (...)",
    // ready to append.
    return details.empty() ? details : " (" + details + ")";
}

bool KeepsExistingFile(const TFileFlags& entry, const TExistingFile& existing, std::string& why) {
    // onlyifnew keeps any existing file, whatever its version or time.
    if (entry.Flags & ffOnlyIfNew) {
        why = "onlyifnew: it exists already";
        return true;
    }
    // Without ifnewer nothing here keeps the file, so keep alone returns false.
    if (!(entry.Flags & ffIfNewer)) return false;
    // Versions decide whenever both sides have one, and times are then not looked at; an equal
    // version keeps the existing file.
    if (entry.HasVersion && existing.HasVersion) {
        const int order = CompareVersions(existing.Version, entry.Version);
        why = "ifnewer: its version " + VersionText(existing.Version) +
              (order == 0 ? " is the package's" : order > 0 ? " is newer than the package's " + VersionText(entry.Version)
                                                              : " is older");
        return order >= 0;
    }
    // An equal time also keeps the existing file.
    if (entry.FileTime && existing.FileTime) {
        why = existing.FileTime >= entry.FileTime ? "ifnewer: it is not older than the package's file (by its time)"
                                                  : "ifnewer: it is older (by its time)";
        return existing.FileTime >= entry.FileTime;
    }
    // With ifnewer and nothing to compare, the package's file replaces the existing one.
    why = "ifnewer: nothing to compare";
    return false;
}

}  // namespace ux
