#include "install/IniText.h"

#include "base/StringList.h"

namespace ux {

namespace {

std::string Unquoted(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

TIniText::TIniText(const std::string& text) {
    std::size_t p = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    bool inSection = false;  // lines before the first header belong to none
    while (p < text.size()) {
        std::size_t end = text.find_first_of("\r\n", p);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(p, end - p));
        p = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const std::size_t close = line.rfind(']');
            if (close != std::string::npos) {
                sections_.push_back({Trim(line.substr(1, close - 1)), {}});
                inSection = true;
                continue;
            }
            // Without its "]" it is no header: an ordinary line.
        }
        const std::size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos) continue;
        sections_.back().Entries.push_back({Trim(line.substr(0, eq)), Unquoted(Trim(line.substr(eq + 1)))});
    }
}

namespace {

// True when text[begin, end), its blanks trimmed, is `want` without regard
// to ASCII case: names compared in place, without a copy of each line.
bool TrimmedIs(const std::string& text, std::size_t begin, std::size_t end, const std::string& want) {
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    if (end - begin != want.size()) return false;
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < want.size(); ++i)
        if (up(text[begin + i]) != up(want[i])) return false;
    return true;
}

// What a line is to the profile reader: 1 a section header (its name in
// [begin, end)), 2 a key (its name in [begin, end)), 0 anything else.
int LineKind(const std::string& line, std::size_t& begin, std::size_t& end) {
    std::size_t first = 0;
    while (first < line.size() && static_cast<unsigned char>(line[first]) <= ' ') ++first;
    if (first == line.size() || line[first] == ';') return 0;
    const std::size_t close = line.rfind(']');
    if (line[first] == '[' && close != std::string::npos && close > first) {
        begin = first + 1;
        end = close;
        return 1;
    }
    end = line.find('=');
    begin = first;
    return end == std::string::npos ? 0 : 2;
}

}  // namespace

std::string WithProfileLine(const std::string& text, const std::string& section, const std::string& key,
                            const std::string* value) {
    TStringList lines;
    lines.SetText(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
    const std::string wantSection = Trim(section), wantKey = Trim(key);
    const std::string newLine = value ? wantKey + "=" + *value : std::string();
    std::size_t begin = 0, end = 0;
    // The section's header and the line after its last one.
    int header = -1, next = lines.Count();
    for (int i = 0; i < lines.Count(); ++i) {
        if (LineKind(lines[i], begin, end) != 1) continue;
        if (header >= 0) {
            next = i;
            break;
        }
        if (TrimmedIs(lines[i], begin, end, wantSection)) header = i;
    }
    if (header < 0) {
        if (value) {
            lines.Add("[" + wantSection + "]");
            lines.Add(newLine);
        }
        return lines.Text();
    }
    int last = header;  // the section's last line that is not blank
    bool placed = false;
    for (int i = header + 1; i < next; ++i) {
        const int kind = LineKind(lines[i], begin, end);
        if (kind == 2 && TrimmedIs(lines[i], begin, end, wantKey)) {
            if (!value || placed) {
                lines.Delete(i--);
                --next;
                continue;
            }
            lines[i] = newLine;
            placed = true;
        }
        if (kind != 0 || Trim(lines[i]).size()) last = i;
    }
    if (value && !placed) {
        lines.Insert(last + 1, newLine);
    } else if (!value && last == header) {
        // Nothing else in it: the section goes, with its blank lines.
        for (int i = next - 1; i >= header; --i) lines.Delete(i);
    }
    return lines.Text();
}

const TIniText::TSection* TIniText::Find(const std::string& section) const {
    const std::string name = Trim(section);
    for (const TSection& s : sections_)
        if (SameText(s.Name, name)) return &s;
    return nullptr;
}

std::vector<std::string> TIniText::Keys(const std::string& section) const {
    std::vector<std::string> keys;
    if (const TSection* s = Find(section))
        for (const TEntry& e : s->Entries)
            if (!e.Key.empty()) keys.push_back(e.Key);
    return keys;
}

std::string TIniText::Value(const std::string& section, const std::string& key, const char* defaultValue) const {
    const std::string name = Trim(key);
    if (const TSection* s = Find(section))
        for (const TEntry& e : s->Entries)
            if (SameText(e.Key, name)) return e.Value;
    return defaultValue;
}

}  // namespace ux
