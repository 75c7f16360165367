// win32-only
#include "install/Registry.h"

#include <windows.h>

namespace ux {

namespace {

HKEY Key(void* k) { return static_cast<HKEY>(k); }

std::string StripSlashes(std::string s) {
    while (!s.empty() && s.back() == '\\') s.pop_back();
    return s;
}

// Deletes a key with everything below it.
LONG DeleteTree(HKEY parent, const std::string& name) {
    HKEY k;
    LONG r = RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, &k);
    if (r != ERROR_SUCCESS) return r;
    for (;;) {
        char sub[256];
        DWORD len = sizeof sub;
        if (RegEnumKeyExA(k, 0, sub, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (DeleteTree(k, std::string(sub, len)) != ERROR_SUCCESS) break;
    }
    RegCloseKey(k);
    return RegDeleteKeyA(parent, name.c_str());
}

}  // namespace

TRegistry::TRegistry() : TRegistry(HKEY_CURRENT_USER) {}

TRegistry::TRegistry(void* root) : root_(root), access_(KEY_ALL_ACCESS) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(void* root) {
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
    if (!current_) return StripSlashes(key);
    std::string rel = StripSlashes(key);
    if (rel.empty()) return currentPath_;
    return currentPath_.empty() ? rel : currentPath_ + "\\" + rel;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    std::string path = ResolvePath(key);
    HKEY k = nullptr;
    LONG r;
    if (canCreate) {
        DWORD disp;
        r = RegCreateKeyExA(Key(root_), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr, &k, &disp);
    } else {
        r = RegOpenKeyExA(Key(root_), path.c_str(), 0, access_, &k);
    }
    if (r != ERROR_SUCCESS) return false;
    CloseKey();
    current_ = k;
    currentPath_ = path;
    return true;
}

bool TRegistryEx::OpenKeyReadOnly(const std::string& key) {
    std::uint32_t saved = access_;
    access_ = KEY_READ;
    bool ok = OpenKey(key, false);
    access_ = saved;
    return ok;
}

bool TRegistry::KeyExists(const std::string& key) {
    HKEY k;
    if (RegOpenKeyExA(Key(root_), ResolvePath(key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
    std::string path = ResolvePath(key);
    if (path.empty()) return false;
    return DeleteTree(Key(root_), path) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const std::string& name) {
    return current_ &&
           RegQueryValueExA(Key(current_), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& name) {
    return current_ && RegDeleteValueA(Key(current_), name.c_str()) == ERROR_SUCCESS;
}

std::string TRegistry::ReadString(const std::string& name) {
    if (!current_) return std::string();
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(Key(current_), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::string();
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryException("Invalid data type for '" + name + "'");
    std::string s(size, '\0');
    if (size > 0 && RegQueryValueExA(Key(current_), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(s.data()),
                                     &size) != ERROR_SUCCESS)
        throw ERegistryException("Failed to get data for '" + name + "'");
    s.resize(size);
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

std::uint32_t TRegistry::ReadInteger(const std::string& name) {
    DWORD type = 0, value = 0, size = sizeof value;
    if (!current_ || RegQueryValueExA(Key(current_), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                      &size) != ERROR_SUCCESS)
        throw ERegistryException("Failed to get data for '" + name + "'");
    if (type != REG_DWORD) throw ERegistryException("Invalid data type for '" + name + "'");
    return value;
}

std::vector<std::uint8_t> TRegistry::ReadBinary(const std::string& name) {
    DWORD type = 0, size = 0;
    if (!current_ || RegQueryValueExA(Key(current_), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        throw ERegistryException("Failed to get data for '" + name + "'");
    std::vector<std::uint8_t> data(size);
    if (size > 0 && RegQueryValueExA(Key(current_), name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        throw ERegistryException("Failed to get data for '" + name + "'");
    data.resize(size);
    return data;
}

static void SetValue(void* key, const std::string& name, DWORD type, const void* data, DWORD size) {
    if (!key || RegSetValueExA(Key(key), name.c_str(), 0, type, static_cast<const BYTE*>(data), size) != ERROR_SUCCESS)
        throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    SetValue(current_, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
    SetValue(current_, name, REG_EXPAND_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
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
    for (DWORD i = 0;; ++i) {
        char buf[256];
        DWORD len = sizeof buf;
        if (RegEnumKeyExA(Key(current_), i, buf, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(buf, len);
    }
    return names;
}

std::vector<std::string> TRegistry::GetValueNames() {
    std::vector<std::string> names;
    if (!current_) return names;
    for (DWORD i = 0;; ++i) {
        char buf[16384];
        DWORD len = sizeof buf;
        if (RegEnumValueA(Key(current_), i, buf, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(buf, len);
    }
    return names;
}

}  // namespace ux
