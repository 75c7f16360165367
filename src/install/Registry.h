#pragma once
// Registry wrapper (Windows only): a root key, one open key, string, DWORD
// and binary values. TRegistryEx adds opening a key for reading only.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Exceptions.h"

namespace ux {

class ERegistryException : public Exception {
    using Exception::Exception;
};

class TRegistry {
public:
    // root: an HKEY value (HKEY_CURRENT_USER by default).
    TRegistry();
    explicit TRegistry(void* root);
    virtual ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    void SetRootKey(void* root);
    void* RootKey() const { return root_; }
    void* CurrentKey() const { return current_; }
    const std::string& CurrentPath() const { return currentPath_; }
    // A path beginning with a backslash is taken from the root; any other
    // path relative to the key already open.
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    bool KeyExists(const std::string& key);
    bool DeleteKey(const std::string& key);  // with everything below it
    bool ValueExists(const std::string& name);
    // The value names the setup spells as literals ("UninstallString"):
    // made into a std::string here, once, and not at each call.
    bool ValueExists(const char* name);
    std::string ReadString(const char* name);
    void WriteString(const char* name, const std::string& value);
    bool DeleteValue(const std::string& name);
    std::string ReadString(const std::string& name);                // missing: ""; not a string: raises
    std::uint32_t ReadInteger(const std::string& name);             // missing: raises
    std::vector<std::uint8_t> ReadBinary(const std::string& name);  // missing: raises
    // Names of the open key's subkeys and values.
    std::vector<std::string> GetKeyNames();
    std::vector<std::string> GetValueNames();
    // Writers raise ERegistryException "Failed to set data for '%s'".
    void WriteString(const std::string& name, const std::string& value);
    void WriteExpandString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, std::uint32_t value);
    void WriteBinary(const std::string& name, const void* data, std::uint32_t size);

protected:
    std::string ResolvePath(const std::string& key) const;
    void* root_;
    void* current_ = nullptr;
    std::string currentPath_;
    std::uint32_t access_;
};

class TRegistryEx : public TRegistry {
public:
    using TRegistry::TRegistry;
    bool OpenKeyReadOnly(const std::string& key);
};

}  // namespace ux
