#pragma once
// An ordered list of strings, each with an optional owned object: file
// lists, INI section contents and message texts.
#include <memory>
#include <string>
#include <vector>

#include "base/Concat.h"

namespace ux {

// Base of objects that a string list may own.
class TObject {
public:
    virtual ~TObject() = default;
};

class TStringList {
public:
    TStringList() = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    TStringList(TStringList&&) = default;
    TStringList& operator=(TStringList&&) = default;

    int Count() const { return static_cast<int>(items_.size()); }
    // Out of line: the range check and its throw at every use cost the stub
    // more than the call. An index out of range raises std::out_of_range.
    const std::string& operator[](int i) const;
    std::string& operator[](int i);
    TObject* Object(int i) const;

    int Add(const std::string& s, std::unique_ptr<TObject> object = nullptr);
    void Insert(int index, const std::string& s);
    void Delete(int index);
    void Clear() { items_.clear(); }
    // Index of the first string equal to s without regard to ASCII case, or -1.
    int IndexOf(const std::string& s) const;
    // Index of the first "name=value" line whose name matches, or -1.
    int IndexOfName(const std::string& name) const;
    std::string Value(const std::string& name) const;
    void SetValue(const std::string& name, const std::string& value);
    static std::string NameOf(const std::string& line);
    static std::string ValueOf(const std::string& line);

    // Lines joined with CR LF after each; SetText splits on CR LF, LF or CR.
    std::string Text() const;
    void SetText(const std::string& text);

    // File forms; LoadFromFile raises EFOpenError, SaveToFile EFCreateError.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;

    std::vector<std::string> Strings() const;

private:
    struct Item {
        std::string text;
        std::unique_ptr<TObject> object;
    };
    std::vector<Item> items_;
};

// ASCII case-insensitive comparison, the rule of INI names and file names.
bool SameText(const std::string& a, const std::string& b);
std::string UpperCase(std::string s);
std::string LowerCase(std::string s);
std::string Trim(const std::string& s);

// A set of texts kept as a sorted vector: insert and look up, the little
// the setup asks of its few sets. The library's tree would bring its own
// code into the stub for them.
class TNameSet {
public:
    void insert(const std::string& text);
    std::size_t count(const std::string& text) const;
    void clear() { items_.clear(); }
    bool empty() const { return items_.empty(); }

private:
    std::vector<std::string> items_;
};

}  // namespace ux
