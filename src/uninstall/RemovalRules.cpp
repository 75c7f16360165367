#include "uninstall/RemovalRules.h"

#include <algorithm>
#include <set>

#include "base/StringList.h"

namespace ux {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::vector<std::string> SplitBackslash(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t p = 0;
    while (p <= s.size()) {
        std::size_t e = s.find('\\', p);
        if (e == std::string::npos) e = s.size();
        parts.push_back(s.substr(p, e - p));
        p = e + 1;
    }
    return parts;
}

std::string StripTrailing(std::string s, const char* chars) {
    while (!s.empty() && std::string(chars).find(s.back()) != std::string::npos) s.pop_back();
    return s;
}

std::string JoinComponents(const std::vector<std::string>& parts, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) out += (out.empty() ? "" : "\\") + parts[i];
    return out;
}

// The root that stands before the components: "C:\" or "\\server\share".
bool IsRoot(const std::string& normal) {
    if (normal.size() == 3 && normal[1] == ':') return true;
    if (normal.compare(0, 2, "\\\\") != 0) return false;
    return std::count(normal.begin() + 2, normal.end(), '\\') <= 1;
}

// True when `inner` is `outer` or lies inside it (both normalised).
bool Within(const std::string& inner, const std::string& outer) {
    std::string i = LowerCase(inner), o = LowerCase(outer);
    if (i == o) return true;
    if (o.empty()) return false;
    if (o.back() != '\\') o += '\\';
    return i.compare(0, o.size(), o) == 0;
}

}  // namespace

std::string NormalizePath(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '/', '\\');
    for (char c : p) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::string("*?\"<>|").find(c) != std::string::npos) return "";
    }
    std::string root;
    std::size_t rest;
    if (p.size() >= 3 && IsLetter(p[0]) && p[1] == ':' && p[2] == '\\') {
        root = p.substr(0, 3);
        root[0] = static_cast<char>(toupper(static_cast<unsigned char>(root[0])));
        rest = 3;
    } else if (p.size() > 2 && p[0] == '\\' && p[1] == '\\') {
        // \\server\share; "\\?\" and "\\.\" reach devices and raw names.
        std::vector<std::string> parts = SplitBackslash(p.substr(2));
        if (parts.size() < 2) return "";
        for (int i = 0; i < 2; ++i) {
            const std::string t = StripTrailing(parts[i], ". ");
            if (t.empty() || t != parts[i]) return "";
        }
        root = "\\\\" + parts[0] + "\\" + parts[1];
        rest = 2 + parts[0].size() + 1 + parts[1].size();
    } else {
        return "";
    }
    if (p.find(':', rest) != std::string::npos) return "";
    std::vector<std::string> kept;
    for (const std::string& part : SplitBackslash(p.substr(rest))) {
        const std::string t = StripTrailing(part, " ");
        if (t.empty()) continue;
        if (t == ".") continue;
        if (t == "..") {
            if (kept.empty()) return "";
            kept.pop_back();
            continue;
        }
        const std::string name = StripTrailing(t, ". ");
        if (name.empty()) return "";
        kept.push_back(name);
    }
    if (kept.empty()) return root;
    return (root.back() == '\\' ? root : root + "\\") + JoinComponents(kept);
}

void TProtectedFolders::AddTree(const std::string& path) {
    std::string n = NormalizePath(path);
    if (!n.empty()) Trees.push_back(n);
}

void TProtectedFolders::AddFolder(const std::string& path) {
    std::string n = NormalizePath(path);
    if (!n.empty()) Folders.push_back(n);
}

std::string RefusePath(const std::string& path, const TProtectedFolders& folders) {
    const std::string n = NormalizePath(path);
    if (n.empty()) return "not a plain absolute path";
    if (IsRoot(n)) return "a drive root";
    for (const std::string& tree : folders.Trees) {
        if (Within(n, tree)) return "in the Windows folder";
        if (Within(tree, n)) return "holds the Windows folder";
    }
    for (const std::string& folder : folders.Folders) {
        if (Within(folder, n)) return "a folder of the system";
    }
    return "";
}

// ---- registry ----

namespace {

const char* const kDamaged = "not a registry key of the local machine, the current user or the classes";

// Splits ROOT\key into the root's full name and the key's components.
bool SplitRegistryPath(const std::string& path, std::string& root, std::vector<std::string>& parts) {
    std::vector<std::string> all = SplitBackslash(path);
    const std::string r = LowerCase(all[0]);
    if (r == "hkey_local_machine" || r == "hklm") root = "HKEY_LOCAL_MACHINE";
    else if (r == "hkey_current_user" || r == "hkcu") root = "HKEY_CURRENT_USER";
    else if (r == "hkey_classes_root" || r == "hkcr") root = "HKEY_CLASSES_ROOT";
    else return false;
    parts.clear();
    for (std::size_t i = 1; i < all.size(); ++i) {
        const std::string& c = all[i];
        if (c.empty()) continue;
        if (c == "." || c == "..") return false;
        for (char ch : c)
            if (static_cast<unsigned char>(ch) < 0x20) return false;
        parts.push_back(c);
    }
    return true;
}

// The key as the checks see it: the classes, whether reached through
// HKEY_CLASSES_ROOT or through Software\Classes, are one tree ("classes"),
// and the 32-bit view (Wow6432Node) is the same key as the native one.
std::vector<std::string> Canonical(const std::string& root, const std::vector<std::string>& parts, std::string& tree) {
    std::vector<std::string> c;
    for (const std::string& p : parts) c.push_back(LowerCase(p));
    tree = root == "HKEY_LOCAL_MACHINE" ? "hklm" : root == "HKEY_CURRENT_USER" ? "hkcu" : "classes";
    if (tree != "classes" && c.size() >= 2 && c[0] == "software" && c[1] == "classes") {
        tree = "classes";
        c.erase(c.begin(), c.begin() + 2);
    }
    if (tree != "classes" && c.size() >= 2 && c[0] == "software" && c[1] == "wow6432node") c.erase(c.begin() + 1);
    if (tree == "classes" && !c.empty() && c[0] == "wow6432node") c.erase(c.begin());
    return c;
}

// Whole branches that belong to the system: nothing in them is deleted.
bool InSystemBranch(const std::string& tree, const std::vector<std::string>& c) {
    static const std::set<std::string> machine = {"system", "sam", "security", "hardware", "bcd00000000"};
    static const std::set<std::string> user = {"control panel", "environment", "keyboard layout",
                                               "console",       "network",     "printers"};
    if (c.empty()) return false;
    if (tree == "hklm") return machine.count(c[0]) > 0;
    if (tree == "hkcu") return user.count(c[0]) > 0;
    return false;
}

// Shared keys that many programs use: never deleted whole.
bool IsSharedKey(const std::string& tree, const std::vector<std::string>& c) {
    static const std::set<std::string> software = {
        "software\\microsoft",
        "software\\policies",
        "software\\clients",
        "software\\wine",
        "software\\registeredapplications",
        "software\\microsoft\\windows",
        "software\\microsoft\\windows nt",
        "software\\microsoft\\windows\\currentversion",
        "software\\microsoft\\windows nt\\currentversion",
        "software\\microsoft\\windows\\currentversion\\uninstall",
        "software\\microsoft\\windows\\currentversion\\run",
        "software\\microsoft\\windows\\currentversion\\runonce",
        "software\\microsoft\\windows\\currentversion\\app paths",
        "software\\microsoft\\windows\\currentversion\\shareddlls",
        "software\\microsoft\\windows\\currentversion\\explorer",
        "software\\microsoft\\windows\\currentversion\\explorer\\shell folders",
        "software\\microsoft\\windows\\currentversion\\explorer\\user shell folders",
        "software\\microsoft\\windows nt\\currentversion\\winlogon",
    };
    static const std::set<std::string> classes = {
        "*\\shell",        "*\\shellex",   "directory\\shell", "directory\\shellex",           "folder\\shell",
        "folder\\shellex", "drive\\shell", "drive\\shellex",   "allfilesystemobjects\\shellex"};
    const std::string joined = JoinComponents(c);
    return tree == "classes" ? classes.count(joined) > 0 : software.count(joined) > 0;
}

// Values whose loss breaks the system even though their key is not shared.
bool IsSystemValueKey(const std::string& tree, const std::vector<std::string>& c) {
    static const std::set<std::string> keys = {
        "software\\microsoft\\windows\\currentversion",
        "software\\microsoft\\windows nt\\currentversion",
        "software\\microsoft\\windows nt\\currentversion\\winlogon",
        "software\\microsoft\\windows\\currentversion\\explorer\\shell folders",
        "software\\microsoft\\windows\\currentversion\\explorer\\user shell folders",
    };
    return tree != "classes" && keys.count(JoinComponents(c)) > 0;
}

}  // namespace

std::string RefuseRegistryKey(const std::string& path, TRegistryPath& out) {
    std::vector<std::string> parts;
    if (!SplitRegistryPath(path, out.Root, parts)) return kDamaged;
    out.Key = JoinComponents(parts);
    std::string tree;
    const std::vector<std::string> c = Canonical(out.Root, parts, tree);
    if (c.empty()) return "a registry root";
    if (c.size() < 2) return "a registry key directly below a root";
    if (InSystemBranch(tree, c)) return "a registry key of the system";
    if (IsSharedKey(tree, c)) return "a registry key shared by many programs";
    return "";
}

std::string RefuseRegistryValue(const std::string& path, const std::string& name, TRegistryPath& out) {
    std::vector<std::string> parts;
    if (!SplitRegistryPath(path, out.Root, parts)) return kDamaged;
    out.Key = JoinComponents(parts);
    std::string tree;
    const std::vector<std::string> c = Canonical(out.Root, parts, tree);
    if (c.empty()) return "a value of a registry root";
    if (InSystemBranch(tree, c)) return "a registry value of the system";
    if (IsSystemValueKey(tree, c)) return "a registry value of the system";
    for (char ch : name)
        if (static_cast<unsigned char>(ch) < 0x20) return "a damaged value name";
    return "";
}

std::string RefuseUninstallKey(const std::string& path, TRegistryPath& out) {
    std::string reason = RefuseRegistryKey(path, out);
    if (!reason.empty()) return reason;
    std::vector<std::string> parts;
    SplitRegistryPath(path, out.Root, parts);
    std::string tree;
    std::vector<std::string> c = Canonical(out.Root, parts, tree);
    c.pop_back();
    if (tree != "hklm" || JoinComponents(c) != "software\\microsoft\\windows\\currentversion\\uninstall")
        return "not an entry of the list of installed programs";
    return "";
}

}  // namespace ux
