#include "uninstall/RemovalRules.h"

#include <algorithm>

#include "base/StringList.h"
#ifdef _WIN32
#include "base/WideText.h"
#endif

namespace ux {

namespace {

// Whether `text` is one of `list`: the lists are short, and a table of
// plain strings costs the programs nothing to build at start, where a set
// of strings is code for every element.
template <std::size_t N>
bool OneOf(const std::string& text, const char* const (&list)[N]) {
    for (const char* item : list)
        if (text == item) return true;
    return false;
}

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

// True when `inner` is `outer` or lies inside it (both normalised, their
// letter case folded).
bool Within(const std::string& inner, std::string outer) {
    if (inner == outer) return true;
    if (outer.empty()) return false;
    if (outer.back() != '\\') outer += '\\';
    return inner.compare(0, outer.size(), outer) == 0;
}

}  // namespace

std::string FoldCase(const std::string& text) {
#ifdef _WIN32
    // The system's own table, which knows every alphabet, on a copy; each
    // UTF-16 unit maps to one, so a backslash stays where it was.
    TWide wide(text);
    TWideBuffer copy(wide);
    if (wide.size() > 0) CharUpperBuffW(copy.data(), static_cast<DWORD>(wide.size()));
    return Utf8(copy.data(), wide.size());
#else
    return LowerCase(text);
#endif
}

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

void TProtectedFolders::AddTree(const std::string& path, const std::string& reason) {
    std::string n = NormalizePath(path);
    if (n.empty()) return;
    Trees.push_back(n);
    TreeReasons.push_back(reason);
}

void TProtectedFolders::AddFolder(const std::string& path) {
    std::string n = NormalizePath(path);
    if (!n.empty()) Folders.push_back(n);
}

bool HasDeviceName(const std::string& path) {
    static const char* const devices[] = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6",   "com7",    "com8",  "com9",
        "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9", "conin$", "conout$", "clock$"};
    std::string p = path;
    std::replace(p.begin(), p.end(), '/', '\\');
    for (const std::string& part : SplitBackslash(p)) {
        // The system ignores an extension and trailing blanks after a
        // device name: "nul.txt" and "COM1 " are the devices too.
        std::string base = LowerCase(part.substr(0, part.find('.')));
        base = StripTrailing(base, " ");
        if (base.size() >= 2 && base[1] == ':') base = base.substr(2);  // "C:nul"
        if (OneOf(base, devices)) return true;
    }
    return false;
}

bool SamePath(const std::string& a, const std::string& b) {
    const std::string na = NormalizePath(a), nb = NormalizePath(b);
    return !na.empty() && FoldCase(na) == FoldCase(nb);
}

std::string RefusePath(const std::string& path, const TProtectedFolders& folders) {
    if (HasDeviceName(path)) return texts::kWhyDevice;
    const std::string n = NormalizePath(path);
    if (n.empty()) return texts::kWhyNotAbsolute;
    if (IsRoot(n)) return texts::kWhyDriveRoot;
    // \\server\share, \\localhost\C$: another machine, or this one's
    // drives under a name that the folder rules below do not see.
    if (n.compare(0, 2, "\\\\") == 0) return texts::kWhyNetwork;
    const std::string folded = FoldCase(n);
    if (!folders.OnlyInside.empty()) {
        const std::string profile = NormalizePath(folders.OnlyInside);
        if (profile.empty() || !Within(folded, FoldCase(profile))) return texts::kWhyOutsideProfile;
    }
    for (std::size_t i = 0; i < folders.Trees.size(); ++i) {
        const std::string& tree = folders.Trees[i];
        const std::string reason = i < folders.TreeReasons.size() ? folders.TreeReasons[i] : texts::kWhyWindows;
        const std::string foldedTree = FoldCase(tree);
        if (Within(folded, foldedTree)) return reason;
        if (Within(foldedTree, folded)) return std::string(texts::kWhyHolds) + " (" + tree + ")";
    }
    for (const std::string& folder : folders.Folders) {
        if (Within(FoldCase(folder), folded)) return texts::kWhySystemFolder;
    }
    return "";
}

std::string RefuseFile(const std::string& path, const TProtectedFolders& folders) {
    std::string reason = RefusePath(path, folders);
    if (!reason.empty()) return reason;
    const std::string n = NormalizePath(path);
    if (n.size() > 3 && n[1] == ':' && n.find('\\', 3) == std::string::npos) return texts::kWhyRootFile;
    return "";
}

// ---- registry ----

namespace {

const char* const kDamaged = texts::kWhyDamagedKey;
const char* const kCurrentVersion = "software\\microsoft\\windows\\currentversion";
const char* const kUninstall = "software\\microsoft\\windows\\currentversion\\uninstall";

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

// The key as the checks see it. The 32-bit view (Wow6432Node) is the same
// key as the native one, so it is dropped first; then the classes, whether
// reached through HKEY_CLASSES_ROOT or through Software\Classes, are one
// tree ("classes").
struct TCanonicalKey {
    std::string Tree;  // "hklm", "hkcu" or "classes"
    std::vector<std::string> Parts;
    std::string Joined() const { return JoinComponents(Parts); }
};

TCanonicalKey Canonical(const std::string& root, const std::vector<std::string>& parts) {
    TCanonicalKey k;
    for (const std::string& p : parts) k.Parts.push_back(LowerCase(p));
    std::vector<std::string>& c = k.Parts;
    k.Tree = root == "HKEY_LOCAL_MACHINE" ? "hklm" : root == "HKEY_CURRENT_USER" ? "hkcu" : "classes";
    if (k.Tree != "classes") {
        if (c.size() >= 2 && c[0] == "software" && c[1] == "wow6432node") c.erase(c.begin() + 1);
        if (c.size() >= 2 && c[0] == "software" && c[1] == "classes") {
            k.Tree = "classes";
            c.erase(c.begin(), c.begin() + 2);
        }
    }
    if (k.Tree == "classes" && !c.empty() && c[0] == "wow6432node") c.erase(c.begin());
    return k;
}

bool KeyWithin(const TCanonicalKey& inner, const TCanonicalKey& outer) {
    if (inner.Tree != outer.Tree || inner.Parts.size() < outer.Parts.size()) return false;
    return std::equal(outer.Parts.begin(), outer.Parts.end(), inner.Parts.begin());
}

// Whole branches that belong to the system.
// A key of policies, at any depth ("Software\Policies", "...\CurrentVersion\Policies").
bool InPolicies(const TCanonicalKey& k) {
    for (const std::string& p : k.Parts)
        if (p == "policies") return true;
    return false;
}

bool InSystemBranch(const TCanonicalKey& k) {
    static const char* const machine[] = {"system", "sam", "security", "hardware", "bcd00000000"};
    static const char* const user[] = {"control panel", "environment", "keyboard layout",
                                               "console",       "network",     "printers"};
    if (k.Parts.empty()) return false;
    if (k.Tree == "hklm") return OneOf(k.Parts[0], machine);
    if (k.Tree == "hkcu") return OneOf(k.Parts[0], user);
    return false;
}

// Shared keys that many programs use: never deleted whole.
bool IsSharedKey(const TCanonicalKey& k) {
    static const char* const software[] = {
        "software\\microsoft",
        "software\\policies",
        "software\\clients",
        "software\\wine",
        "software\\registeredapplications",
        "software\\microsoft\\windows",
        "software\\microsoft\\windows nt",
        "software\\microsoft\\windows\\currentversion",
        "software\\microsoft\\windows nt\\currentversion",
        "software\\microsoft\\windows\\currentversion\\explorer\\shell folders",
        "software\\microsoft\\windows\\currentversion\\explorer\\user shell folders",
    };
    static const char* const classes[] = {
        "*\\shell",        "*\\shellex",   "directory\\shell", "directory\\shellex",           "folder\\shell",
        "folder\\shellex", "drive\\shell", "drive\\shellex",   "allfilesystemobjects\\shellex"};
    const std::string joined = k.Joined();
    return k.Tree == "classes" ? OneOf(joined, classes) : OneOf(joined, software);
}

// The keys of the system's own version keys (Run, Uninstall, App Paths,
// Explorer, ProfileList, Fonts, Winlogon, ...): each one the system's,
// whatever its name. Their subkeys may be a product's (App Paths\x.exe).
bool IsSystemVersionChild(const TCanonicalKey& k) {
    if (k.Tree == "classes" || k.Parts.size() != 5) return false;
    const std::string parent = JoinComponents(std::vector<std::string>(k.Parts.begin(), k.Parts.end() - 1));
    return parent == kCurrentVersion || parent == "software\\microsoft\\windows nt\\currentversion";
}

// The entry of a product in the list of installed programs, by name ("" when
// the key is not below the list).
bool InUninstallList(const TCanonicalKey& k, std::string& entry) {
    if (k.Tree == "classes" || k.Parts.size() < 6) return false;
    if (JoinComponents(std::vector<std::string>(k.Parts.begin(), k.Parts.begin() + 5)) != kUninstall) return false;
    entry = k.Parts[5];
    return true;
}

// The classes of the system: the file types and shell objects that every
// Windows has. Neither they nor anything in them goes for a data file
// without a seal; with a seal, a key the setup created inside them (a verb
// of its own) may.
bool IsSystemClass(const TCanonicalKey& k) {
    static const char* const names[] = {"*",         "allfilesystemobjects",
                                                "directory", "drive",
                                                "folder",    "unknown",
                                                "exefile",   "txtfile",
                                                "lnkfile",   "batfile",
                                                "cmdfile",   "comfile",
                                                "dllfile",   "inifile",
                                                "inffile",   "regfile",
                                                "htmlfile",  "piffile",
                                                "scrfile",   "vbsfile",
                                                "jsfile",    "msi.package",
                                                ".exe",      ".com",
                                                ".bat",      ".cmd",
                                                ".lnk",      ".txt",
                                                ".dll",      ".ini",
                                                ".inf",      ".reg",
                                                ".msi",      ".scr",
                                                ".pif",      ".vbs",
                                                ".js",       ".htm",
                                                ".html",     ".url"};
    // Containers of every program's registrations: the container itself is
    // the system's, what is in it may be a product's.
    static const char* const containers[] = {"clsid", "interface", "typelib", "appid"};
    // My Computer, My Documents, the Recycle Bin, the network, the
    // control panel, Internet Explorer, the shell's desktop.
    static const char* const clsids[] = {
        "{20d04fe0-3aea-1069-a2d8-08002b30309d}", "{450d8fba-ad25-11d0-98a8-0800361b1103}",
        "{645ff040-5081-101b-9f08-00aa002f954e}", "{208d2c60-3aea-1069-a2d7-08002b30309d}",
        "{21ec2020-3aea-1069-a2dd-08002b30309d}", "{871c5380-42a0-1069-a2ea-08002b30309d}",
        "{00021400-0000-0000-c000-000000000046}"};
    if (k.Tree != "classes" || k.Parts.empty()) return false;
    if (OneOf(k.Parts[0], containers))
        return k.Parts.size() == 1 || (k.Parts[0] == "clsid" && OneOf(k.Parts[1], clsids));
    return OneOf(k.Parts[0], names);
}

// The part of the key rules that does not depend on the data file.
std::string RefuseKeyAlways(const TCanonicalKey& k, const TRegistryContext& context) {
    if (k.Parts.empty()) return texts::kWhyRegistryRoot;
    if (IsSharedKey(k)) return texts::kWhySharedKey;
    if (IsSystemVersionChild(k)) return texts::kWhySystemKey;
    std::string entry;
    if (InUninstallList(k, entry) && FoldCase(entry) != FoldCase(context.OwnEntry)) return texts::kWhyOtherEntry;
    return "";
}

}  // namespace

std::string RefuseRegistryKey(const std::string& path, TRegistryPath& out, const TRegistryContext& context) {
    std::vector<std::string> parts;
    if (!SplitRegistryPath(path, out.Root, parts)) return kDamaged;
    out.Key = JoinComponents(parts);
    if (context.UserOnly && out.Root != "HKEY_CURRENT_USER") return texts::kWhyNotUserHive;
    const TCanonicalKey k = Canonical(out.Root, parts);
    std::string reason = RefuseKeyAlways(k, context);
    if (!reason.empty()) return reason;
    const std::size_t depth = k.Parts.size();
    if (!context.Sealed && InPolicies(k)) return texts::kWhyUnsealedPolicy;
    if (InSystemBranch(k)) {
        // Only a key the setup itself created (sealed), well inside.
        if (!context.Sealed || depth < 3) return texts::kWhySystemKey;
        return "";
    }
    if (k.Tree == "classes") {
        // With a seal, a key line is a key the setup created: a file type
        // (".davo") or class ("Davo.Document") of its own directly below
        // the classes. Without one, such a name cannot be told from the
        // system's own, so only deeper keys go.
        if (IsSystemClass(k) && (!context.Sealed || depth <= 2)) return texts::kWhySystemClass;
        if (!context.Sealed) return texts::kWhyUnsealedClass;
        return "";
    }
    if (depth < 2) return texts::kWhyTopKey;
    return "";
}

std::string RefuseRegistryValue(const std::string& path, const std::string& name, TRegistryPath& out,
                                const TRegistryContext& context) {
    std::vector<std::string> parts;
    if (!SplitRegistryPath(path, out.Root, parts)) return kDamaged;
    out.Key = JoinComponents(parts);
    if (context.UserOnly && out.Root != "HKEY_CURRENT_USER") return texts::kWhyNotUserHive;
    for (char ch : name)
        if (static_cast<unsigned char>(ch) < 0x20) return texts::kWhyDamagedValueName;
    const TCanonicalKey k = Canonical(out.Root, parts);
    if (k.Parts.empty()) return texts::kWhyRootValue;
    static const char* const systemValueKeys[] = {
        kCurrentVersion,
        "software\\microsoft\\windows nt\\currentversion",
        "software\\microsoft\\windows nt\\currentversion\\winlogon",
        "software\\microsoft\\windows nt\\currentversion\\profilelist",
        "software\\microsoft\\windows\\currentversion\\explorer\\shell folders",
        "software\\microsoft\\windows\\currentversion\\explorer\\user shell folders",
    };
    if (k.Tree != "classes" && OneOf(k.Joined(), systemValueKeys)) return texts::kWhySystemValue;
    // The profiles: every value of every profile's key is the system's.
    if (k.Tree == "hklm" &&
        k.Joined().compare(0, 57, "software\\microsoft\\windows nt\\currentversion\\profilelist\\") == 0)
        return texts::kWhySystemValue;
    std::string entry;
    if (InUninstallList(k, entry) && FoldCase(entry) != FoldCase(context.OwnEntry)) return texts::kWhyOtherEntryValue;
    // What a data file without a seal may never name, whatever it lists as
    // created: anyone who could write the file could have added the line,
    // and such a file cannot vouch for itself.
    if (!context.Sealed && k.Tree == "classes") return texts::kWhyUnsealedClassValue;
    if (!context.Sealed && InPolicies(k)) return texts::kWhyUnsealedPolicy;
    // A value in a key that this data file may delete whole is the
    // product's, whatever the key.
    for (const std::string& created : context.CreatedKeys) {
        TRegistryPath ignored;
        std::string root;
        std::vector<std::string> cparts;
        if (!SplitRegistryPath(created, root, cparts)) continue;
        if (KeyWithin(k, Canonical(root, cparts)) && RefuseRegistryKey(created, ignored, context).empty()) return "";
    }
    if (InSystemBranch(k)) return texts::kWhySystemValue;
    return "";
}

std::string RefuseUninstallKey(const std::string& path, TRegistryPath& out, bool user) {
    std::vector<std::string> parts;
    if (!SplitRegistryPath(path, out.Root, parts)) return kDamaged;
    out.Key = JoinComponents(parts);
    const TCanonicalKey k = Canonical(out.Root, parts);
    if (k.Tree != (user ? "hkcu" : "hklm") || k.Parts.size() != 6 ||
        JoinComponents(std::vector<std::string>(k.Parts.begin(), k.Parts.end() - 1)) != kUninstall)
        return texts::kWhyNotAnEntry;
    return "";
}

}  // namespace ux
