// The uninstaller's data file and its rules together, on arbitrary text:
// the file is read, judged against its seal, and every path and registry
// line put to the removal rules with what the file says of itself (its
// created keys, sealed or not, its own entry). Nothing may crash; a path's
// one spelling is stable; an allowed path is absolute, local and never the
// Windows folder, a drive root, Program Files or another user's profile;
// an allowed line never touches a key the system keeps, another product's
// entry, or, without a seal, a class directly below the classes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/StringList.h"
#include "install/uxSetupUninstInt.h"
#include "uninstall/RemovalRules.h"
#include "uninstall/UninstallData.h"
#include "uninstall/UninstallReport.h"
#include "uninstall/UninstallSeal.h"

using namespace ux;

namespace {

void CheckPath(const std::string& path, const TProtectedFolders& folders) {
    const std::string normal = NormalizePath(path);
    if (!normal.empty() && NormalizePath(normal) != normal) std::abort();
    if (normal.find("\\..\\") != std::string::npos || normal.find("\\.\\") != std::string::npos) std::abort();
    if (!RefusePath(path, folders).empty()) return;
    const std::string lower = LowerCase(normal);
    if (normal.empty() || lower == "c:\\windows" || lower.compare(0, 11, "c:\\windows\\") == 0) std::abort();
    if (lower == "c:\\" || lower == "c:\\program files" || lower.compare(0, 2, "\\\\") == 0) std::abort();
    if (lower.compare(0, 15, "c:\\users\\other\\") == 0 || HasDeviceName(path)) std::abort();
    // A file the rules allow never lies directly in a drive root.
    if (RefuseFile(path, folders).empty() && lower.find('\\', 3) == std::string::npos) std::abort();
}

void CheckRegistry(const TRegistryEntry& e, const TRegistryContext& context) {
    TRegistryPath out;
    const std::string reason = e.WholeKey ? RefuseRegistryKey(e.Key, out, context)
                                          : RefuseRegistryValue(e.Key, e.Value, out, context);
    if (!reason.empty()) return;
    if (out.Root.empty()) std::abort();
    std::string key = LowerCase(out.Key);
    if (key.compare(0, 21, "software\\wow6432node\\") == 0) key = "software\\" + key.substr(21);
    // Never another product's entry, in either view.
    const std::string list = "software\\microsoft\\windows\\currentversion\\uninstall\\";
    if (out.Root == "HKEY_LOCAL_MACHINE" && key.compare(0, list.size(), list) == 0) {
        const std::string entry = key.substr(list.size(), key.find('\\', list.size()) - list.size());
        if (entry != LowerCase(context.OwnEntry)) std::abort();
    }
    if (!e.WholeKey) return;
    if (out.Key.find('\\') == std::string::npos && (out.Root != "HKEY_CLASSES_ROOT" || !context.Sealed)) std::abort();
    if (key == "software\\classes" || key == "exefile\\shell" ||
        (out.Root == "HKEY_LOCAL_MACHINE" && (key == "software\\microsoft\\windows nt\\currentversion\\profilelist" ||
                                              key == "software\\microsoft\\windows nt\\currentversion\\fonts")))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Byte 0 says how the file is judged: sealed or not.
    const bool sealed = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const TProtectedFolders folders = [] {
        TProtectedFolders f;
        f.AddTree("C:\\Windows");
        f.AddTree("C:\\Users\\other", "in another user's profile");
        f.AddFolder("C:\\Program Files");
        f.AddFolder("C:\\Users\\me\\Desktop");
        return f;
    }();
    const TUninstallData d = ParseUninstallData(text);
    for (const auto* list : {&d.Files, &d.Folders, &d.ActiveX})
        for (const std::string& p : *list) CheckPath(p, folders);
    CheckPath(text, folders);

    TRegistryContext context;
    context.Sealed = sealed;
    context.OwnEntry = d.ProgramName.find('\\') == std::string::npos ? d.ProgramName : std::string();
    for (const TRegistryEntry& e : d.Registry)
        if (e.WholeKey) context.CreatedKeys.push_back(e.Key);
    for (const TRegistryEntry& e : d.Registry) CheckRegistry(e, context);
    for (const std::string& k : d.UninstallKeys) {
        TRegistryPath out;
        if (RefuseUninstallKey(k, out).empty() && out.Root != "HKEY_LOCAL_MACHINE") std::abort();
    }

    // The seal: the file's own digest matches an entry naming it; any other
    // digest, and any other file's entry, does not.
    const std::string digest = UninstallDataDigest(text);
    const std::vector<std::string> names = {"C:\\Program Files\\P\\P.del"};
    std::vector<TUninstallEntry> entries = {
        {"P", "uxUninst.exe \"C:\\Program Files\\P\\P.del\" ", "", digest},
        {"Q", d.ProgramName, d.AfterUninstall, UninstallDataDigest(text + "x")},
    };
    const TSealCheck seal = CheckSeal(entries, names, digest);
    if (seal.State == TSealState::NoEntry || (seal.State == TSealState::Intact && seal.Entry != "P")) std::abort();
    if (CheckSeal({entries[1]}, names, digest).State == TSealState::Intact) std::abort();

    // The report never loses a problem and its exit code is one of the table.
    std::vector<TProblem> problems;
    for (const std::string& m : d.Malformed) problems.push_back({TProblemKind::Damaged, m, ""});
    const int code = UninstallExitCode(problems);
    if (code != 0 && code != 2) std::abort();
    if (!problems.empty() && FinalNoticeText("P", problems, 0).find(problems.back().Item) == std::string::npos)
        std::abort();
    return 0;
}
