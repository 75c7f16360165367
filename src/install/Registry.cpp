// win32-only
#include "install/Registry.h"

#include <windows.h>

#include "base/WideText.h"

namespace ux {

namespace {

// The class keeps its keys as void*; this turns one back into the HKEY that the API calls take.
HKEY Key(void* k) { return static_cast<HKEY>(k); }

// Only trailing backslashes go: "Software\A\\" becomes "Software\A", and a path made only of
// backslashes becomes empty.
std::string StripSlashes(std::string s) {
    while (!s.empty() && s.back() == '\\') s.pop_back();
    return s;
}

// Key names are at most 255 characters, value names 16383.
constexpr DWORD kMaxKeyName = 256, kMaxValueName = 16384;

// Deletes a key with everything below it.
LONG DeleteTree(HKEY parent, const wchar_t* name) {
    HKEY k;
    // The key is opened for writing because its children are deleted through it; if it cannot be
    // opened, that error is returned and nothing is touched.
    LONG r = RegOpenKeyExW(parent, name, 0, KEY_READ | KEY_WRITE, &k);
    if (r != ERROR_SUCCESS) return r;
    for (;;) {
        wchar_t sub[kMaxKeyName];
        DWORD len = kMaxKeyName;
        // Always index 0: each deleted child shifts the rest down, so the loop ends when the
        // enumeration finds no child left.
        if (RegEnumKeyExW(k, 0, sub, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // A child that cannot be deleted stops the loop; RegDeleteKeyW below then fails on a key
        // that still has subkeys, and that error is returned.
        if (DeleteTree(k, sub) != ERROR_SUCCESS) break;
    }
    RegCloseKey(k);
    return RegDeleteKeyW(parent, name);
}

}  // namespace

TRegistry::TRegistry() : TRegistry(HKEY_CURRENT_USER) {}

// access_ is the access every OpenKey asks for; OpenKeyReadOnly narrows it for a single call.
TRegistry::TRegistry(void* root) : root_(root), access_(KEY_ALL_ACCESS) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(void* root) {
    // The open key and its path belong to the old root, so they are dropped before the root
    // changes.
    CloseKey();
    root_ = root;
}

void TRegistry::CloseKey() {
    if (current_) RegCloseKey(Key(current_));
    current_ = nullptr;
    currentPath_.clear();
}

std::string TRegistry::ResolvePath(const std::string& key) const {
    // An absolute path starts at the root; a relative one below the open key.
    if (!key.empty() && key[0] == '\\') return StripSlashes(key.substr(1));
    // With no key open, a relative path is taken from the root as well.
    if (!current_) return StripSlashes(key);
    std::string rel = StripSlashes(key);
    if (rel.empty()) return currentPath_;
    // Example: with "Software\A" open, "B\" gives "Software\A\B", "\C" gives "C", and "" gives
    // "Software\A" again.
    return currentPath_.empty() ? rel : currentPath_ + "\\" + rel;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    // The path is resolved while the current key is still open, because a relative path is built
    // on currentPath_.
    std::string path = ResolvePath(key);
    HKEY k = nullptr;
    LONG r;
    if (canCreate) {
        DWORD disp;
        r = RegCreateKeyExW(Key(root_), TWide(path), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr, &k, &disp);
    } else {
        r = RegOpenKeyExW(Key(root_), TWide(path), 0, access_, &k);
    }
    if (r != ERROR_SUCCESS) return false;
    // The old key is closed only after the new one opened, so a failed open leaves the current key
    // and path as they were.
    CloseKey();
    current_ = k;
    currentPath_ = path;
    return true;
}

bool TRegistryEx::OpenKeyReadOnly(const std::string& key) {
    // Whatever happens in OpenKey, access_ is restored afterwards, so later opens use the full
    // rights again.
    std::uint32_t saved = access_;
    access_ = KEY_READ;
    bool ok = OpenKey(key, false);
    access_ = saved;
    return ok;
}

bool TRegistry::KeyExists(const std::string& key) {
    HKEY k;
    // The key is opened read-only and closed at once; the key held by the object is not changed.
    if (RegOpenKeyExW(Key(root_), TWide(ResolvePath(key)), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
    std::string path = ResolvePath(key);
    // An empty resolved path would name the root itself, so it is refused.
    if (path.empty()) return false;
    return DeleteTree(Key(root_), TWide(path)) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const std::string& name) {
    return current_ &&
           RegQueryValueExW(Key(current_), TWide(name), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& name) {
    return current_ && RegDeleteValueW(Key(current_), TWide(name)) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const char* name) { return ValueExists(std::string(name)); }

std::string TRegistry::ReadString(const char* name) { return ReadString(std::string(name)); }

void TRegistry::WriteString(const char* name, const std::string& value) { WriteString(std::string(name), value); }

std::string TRegistry::ReadString(const std::string& name) {
    if (!current_) return std::string();
    const TWide wideName(name);
    DWORD type = 0, size = 0;
    // The first query only learns the type and byte size; a missing value gives "" rather than
    // raising.
    if (RegQueryValueExW(Key(current_), wideName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::string();
    if (type != REG_SZ && type != REG_EXPAND_SZ) Raise<ERegistryException>("Invalid data type for '" + name + "'");
    // One more character than the size says: a value stored without its
    // terminator (or with an odd size) still ends.
    TWideBuffer text(size / sizeof(wchar_t) + 1);
    if (size > 0 && RegQueryValueExW(Key(current_), wideName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                                     &size) != ERROR_SUCCESS)
        Raise<ERegistryException>("Failed to get data for '" + name + "'");
    // Trailing NULs are trimmed: "abc" stored with its terminator is 8 bytes, which gives n = 4
    // and then 3.
    std::size_t n = size / sizeof(wchar_t);
    while (n > 0 && text[n - 1] == L'\0') --n;
    return Utf8(text.data(), static_cast<int>(n));
}

std::uint32_t TRegistry::ReadInteger(const std::string& name) {
    // The buffer is fixed at 4 bytes, so a larger value fails the query and raises, and a value of
    // 4 bytes or less that is not REG_DWORD raises on the type check.
    DWORD type = 0, value = 0, size = sizeof value;
    if (!current_ || RegQueryValueExW(Key(current_), TWide(name), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                      &size) != ERROR_SUCCESS)
        Raise<ERegistryException>("Failed to get data for '" + name + "'");
    if (type != REG_DWORD) Raise<ERegistryException>("Invalid data type for '" + name + "'");
    return value;
}

std::vector<std::uint8_t> TRegistry::ReadBinary(const std::string& name) {
    const TWide wideName(name);
    DWORD type = 0, size = 0;
    if (!current_ || RegQueryValueExW(Key(current_), wideName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        Raise<ERegistryException>("Failed to get data for '" + name + "'");
    // The second query fills a buffer of the size learned by the first; the resize keeps only the
    // bytes that it reports.
    std::vector<std::uint8_t> data(size);
    if (size > 0 && RegQueryValueExW(Key(current_), wideName, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        Raise<ERegistryException>("Failed to get data for '" + name + "'");
    data.resize(size);
    return data;
}

static void SetValue(void* key, const std::string& name, DWORD type, const void* data, DWORD size) {
    // With no key open, key is null and this raises just as a failed write does.
    if (!key || RegSetValueExW(Key(key), TWide(name), 0, type, static_cast<const BYTE*>(data), size) != ERROR_SUCCESS)
        Raise<ERegistryException>("Failed to set data for '" + name + "'");
}

// A string value in UTF-16 with its terminator.
static void SetText(void* key, const std::string& name, DWORD type, const std::string& value) {
    const TWide wide(value);
    // The size counts the terminator: "ab" is 3 wide characters, that is 6 bytes.
    SetValue(key, name, type, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    SetText(current_, name, REG_SZ, value);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
    SetText(current_, name, REG_EXPAND_SZ, value);
}

void TRegistry::WriteInteger(const std::string& name, std::uint32_t value) {
    DWORD v = value;
    SetValue(current_, name, REG_DWORD, &v, sizeof v);
}

void TRegistry::WriteBinary(const std::string& name, const void* data, std::uint32_t size) {
    SetValue(current_, name, REG_BINARY, data, size);
}

std::vector<std::string> TRegistry::GetKeyNames() {
    std::vector<std::string> names;
    if (!current_) return names;
    // The index rises until a call fails, which ends the list both at its end and on any error.
    for (DWORD i = 0;; ++i) {
        wchar_t buf[kMaxKeyName];
        // len is reset on each pass because the call overwrites it with the name's length without
        // its terminator.
        DWORD len = kMaxKeyName;
        if (RegEnumKeyExW(Key(current_), i, buf, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(Utf8(buf, static_cast<int>(len)));
    }
    return names;
}

std::vector<std::string> TRegistry::GetValueNames() {
    std::vector<std::string> names;
    if (!current_) return names;
    // One buffer of the largest value-name size is allocated once and reused for every name.
    TWideBuffer buf(kMaxValueName);
    for (DWORD i = 0;; ++i) {
        DWORD len = kMaxValueName;
        if (RegEnumValueW(Key(current_), i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(Utf8(buf.data(), static_cast<int>(len)));
    }
    return names;
}

}  // namespace ux
