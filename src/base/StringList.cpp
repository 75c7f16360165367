/*
 * String helpers, TStringList and TNameSet. The helpers treat text as bytes and fold case only in
 * ASCII, so other bytes such as UTF-8 sequences pass through unchanged. TStringList keeps each
 * string with an optional owned object in a vector; its name=value look-ups, its conversion to and
 * from CR LF text and its file forms all work on that vector. TNameSet keeps a sorted vector
 * without duplicates.
 */
#include "base/StringList.h"

#include <algorithm>

#include "base/Streams.h"

namespace ux {

static char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Up(a[i]) != Up(b[i])) return false;
    return true;
}

std::string UpperCase(std::string s) {
    for (char& c : s) c = Up(c);
    return s;
}

std::string LowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// A negative index turns into a huge size_t, so it also raises std::out_of_range.
const std::string& TStringList::operator[](int i) const { return items_.at(static_cast<std::size_t>(i)).text; }
std::string& TStringList::operator[](int i) { return items_.at(static_cast<std::size_t>(i)).text; }
TObject* TStringList::Object(int i) const { return items_.at(static_cast<std::size_t>(i)).object.get(); }

int TStringList::Add(const std::string& s, std::unique_ptr<TObject> object) {
    items_.push_back(Item{s, std::move(object)});
    return Count() - 1;
}

void TStringList::Insert(int index, const std::string& s) {
    // The index is clamped: -5 inserts at the front, and 99 in a list of 3 appends.
    items_.insert(items_.begin() + std::clamp(index, 0, Count()), Item{s, nullptr});
}

void TStringList::Delete(int index) {
    // An index out of range is ignored.
    if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(items_[static_cast<std::size_t>(i)].text, s)) return i;
    return -1;
}

std::string TStringList::NameOf(const std::string& line) {
    std::size_t p = line.find('=');
    // The split is at the first '=': "a=b=c" has name "a" and value "b=c".
    return p == std::string::npos ? line : line.substr(0, p);
}

std::string TStringList::ValueOf(const std::string& line) {
    std::size_t p = line.find('=');
    return p == std::string::npos ? std::string() : line.substr(p + 1);
}

int TStringList::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& t = items_[static_cast<std::size_t>(i)].text;
        // Without the '=' check, a bare line "key" would match name "key", because NameOf returns
        // the whole line.
        if (t.find('=') != std::string::npos && SameText(NameOf(t), name)) return i;
    }
    return -1;
}

std::string TStringList::Value(const std::string& name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueOf(items_[static_cast<std::size_t>(i)].text);
}

void TStringList::SetValue(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    if (i < 0) Add(name + "=" + value);
    else items_[static_cast<std::size_t>(i)].text = name + "=" + value;
}

std::string TStringList::Text() const {
    std::string out;
    for (const Item& it : items_) {
        out += it.text;
        // Each line ends in CR LF, the last one too, and an empty list gives "".
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(const std::string& text) {
    items_.clear();
    std::size_t i = 0, n = text.size();
    while (i < n) {
        std::size_t start = i;
        while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
        Add(text.substr(start, i - start));
        // CR LF counts as one break. "a\n\rb" gives "a", "", "b", and a final line end adds no
        // empty line.
        if (i < n && text[i] == '\r') ++i;
        if (i < n && text[i] == '\n') ++i;
    }
}

void TStringList::LoadFromFile(const std::string& path) {
    TFileStream f(path, os::fmOpenRead | os::fmShareDenyWrite);
    std::int64_t size = f.GetSize();
    std::string s(static_cast<std::size_t>(size), '\0');
    // The whole file is read in one ReadBuffer call with a 32-bit count.
    if (size > 0) f.ReadBuffer(s.data(), static_cast<std::int32_t>(size));
    SetText(s);
}

void TStringList::SaveToFile(const std::string& path) const {
    TFileStream f(path, os::fmCreate);
    std::string s = Text();
    // An empty list still creates or truncates the file.
    if (!s.empty()) f.WriteBuffer(s.data(), static_cast<std::int32_t>(s.size()));
}

std::vector<std::string> TStringList::Strings() const {
    std::vector<std::string> v;
    v.reserve(items_.size());
    for (const Item& it : items_) v.push_back(it.text);
    return v;
}

void TNameSet::insert(const std::string& text) {
    auto at = std::lower_bound(items_.begin(), items_.end(), text);
    // The comparison is exact and case-sensitive, so "A" and "a" are both kept; an equal text is
    // not added twice.
    if (at == items_.end() || *at != text) items_.insert(at, text);
}

std::size_t TNameSet::count(const std::string& text) const {
    return std::binary_search(items_.begin(), items_.end(), text) ? 1 : 0;
}

}  // namespace ux
