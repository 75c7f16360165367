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
