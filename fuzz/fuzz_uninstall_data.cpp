// The uninstaller's data file on arbitrary text: read, then every path and
// registry line put to the removal rules. Nothing may crash; a path the
// rules allow is absolute, never the Windows folder or inside it, and its
// one spelling is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/StringList.h"
#include "uninstall/RemovalRules.h"
#include "uninstall/UninstallData.h"

using namespace ux;

namespace {

void CheckPath(const std::string& path, const TProtectedFolders& folders) {
    const std::string normal = NormalizePath(path);
    if (!normal.empty() && NormalizePath(normal) != normal) std::abort();
    if (normal.find("\\..\\") != std::string::npos || normal.find("\\.\\") != std::string::npos) std::abort();
    if (!RefusePath(path, folders).empty()) return;
    const std::string lower = LowerCase(normal);
    if (normal.empty() || lower == "c:\\windows" || lower.compare(0, 11, "c:\\windows\\") == 0) std::abort();
    if (lower == "c:\\" || lower == "c:\\program files") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const TProtectedFolders folders = [] {
        TProtectedFolders f;
        f.AddTree("C:\\Windows");
        f.AddFolder("C:\\Program Files");
        f.AddFolder("C:\\Users\\me\\Desktop");
        return f;
    }();
    const TUninstallData d = ParseUninstallData(text);
    for (const auto* list : {&d.Files, &d.Folders, &d.ActiveX})
        for (const std::string& p : *list) CheckPath(p, folders);
    CheckPath(text, folders);
    for (const TRegistryEntry& e : d.Registry) {
        TRegistryPath out;
        const std::string reason = e.WholeKey ? RefuseRegistryKey(e.Key, out)
                                              : RefuseRegistryValue(e.Key, e.Value, out);
        if (reason.empty() && (out.Root.empty() || (e.WholeKey && out.Key.find('\\') == std::string::npos)))
            std::abort();
    }
    for (const std::string& k : d.UninstallKeys) {
        TRegistryPath out;
        if (RefuseUninstallKey(k, out).empty() && out.Root != "HKEY_LOCAL_MACHINE") std::abort();
    }
    return 0;
}
