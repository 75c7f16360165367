#include "install/uxSetupUninstInt.h"

#include <cstdio>

#include "base/Exceptions.h"
#include "storage/Sha256.h"
#include "install/tsUtils.h"
#include "install/vqUtils.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>

#include "base/WideText.h"
#include "install/Registry.h"
#include "install/UninstallIndex.h"
#include "install/uxFileReplace.h"
#include "install/uxSetupUndo.h"
#endif

namespace ux {

namespace {
bool g_userScope = false;
}

void SetUserScope(bool user) { g_userScope = user; }
bool UserScope() { return g_userScope; }
const char* EntryRootName() { return g_userScope ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE"; }

std::string UninstallString(const std::string& uninstaller, const std::string& dataFile) {
    return QuoteProgram(uninstaller) + " " + QuoteProgram(dataFile);
}

std::string SilentUninstallString(const std::string& uninstaller, const std::string& dataFile) {
    return QuoteProgram(uninstaller) + " /silent " + QuoteProgram(dataFile);
}

std::string InstallDateText(int year, int month, int day) {
    // Digit by digit: a printf here would bring the C runtime's whole
    // formatter (about 27 KB) into the stub for eight digits.
    std::string text(8, '0');
    int values[] = {year % 10000, month % 100, day % 100};
    int widths[] = {4, 2, 2};
    std::size_t end = 0;
    for (int i = 0; i < 3; ++i) {
        end += static_cast<std::size_t>(widths[i]);
        int v = values[i] < 0 ? -values[i] : values[i];
        for (std::size_t at = end; at > end - static_cast<std::size_t>(widths[i]); v /= 10)
            text[--at] = static_cast<char>('0' + v % 10);
    }
    return text;
}

std::string UninstallDataDigest(const std::string& bytes) {
    TSha256 sha;
    sha.Add(bytes.data(), bytes.size());
    return TSha256::Hex(sha.Finish());
}

namespace {
// Each line of a data file's text, trimmed, after a byte-order mark; blank
// lines and comments are skipped.
template <class Line>
void ForEachDataLine(const std::string& text, Line line) {
    std::size_t p = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (p < text.size()) {
        std::size_t e = text.find_first_of("\r\n", p);
        if (e == std::string::npos) e = text.size();
        const std::string trimmed = Trim(text.substr(p, e - p));
        p = e + 1;
        if (!trimmed.empty() && trimmed[0] != ';') line(trimmed);
    }
}

// The name a section header line gives, or false for any other line.
bool SectionHeader(const std::string& line, std::string& name) {
    const std::size_t close = line.find(']');
    if (line[0] != '[' || close == std::string::npos) return false;
    name = Trim(line.substr(1, close - 1));
    return true;
}
}  // namespace

std::vector<std::string> DataFileSection(const std::string& text, const std::string& name) {
    std::vector<std::string> lines;
    bool inside = false;
    ForEachDataLine(text, [&](const std::string& line) {
        std::string header;
        if (line[0] == '[') inside = SectionHeader(line, header) && SameText(header, name);
        else if (inside) lines.push_back(line);
    });
    return lines;
}

void MergeLines(TStringList& into, const std::vector<std::string>& from) {
    // The earlier lines first, as they were; then this run's new ones.
    TStringList merged;
    for (const std::string& line : from)
        if (merged.IndexOf(line) < 0) merged.Add(line);
    for (int i = 0; i < into.Count(); ++i)
        if (merged.IndexOf(into[i]) < 0) merged.Add(into[i]);
    into = std::move(merged);
}

void TUninstallINF::AddActiveX(const std::string& path) {
    if (Files.IndexOf(path) >= 0 && ActiveX.IndexOf(path) < 0) ActiveX.Add(path);
}

namespace {

// The names of a data file's sections, each once, in file order.
std::vector<std::string> SectionNames(const std::string& text) {
    std::vector<std::string> names;
    ForEachDataLine(text, [&names](const std::string& line) {
        std::string name;
        if (!SectionHeader(line, name)) return;
        for (const std::string& n : names)
            if (SameText(n, name)) return;
        names.push_back(name);
    });
    return names;
}

// "key=value" into a section's lines: the value of the line of that key
// (in any case; its spelling stays), or a new line last.
void SetLine(std::vector<std::string>& lines, const std::string& key, const std::string& value) {
    for (std::string& line : lines) {
        const std::string name = line.substr(0, line.find('='));
        if (SameText(Trim(name), Trim(key))) {
            line = name + "=" + value;
            return;
        }
    }
    lines.push_back(key + "=" + value);
}

}  // namespace

std::string TUninstallINF::DataText(const std::string& earlier) const {
    std::string text = "\xEF\xBB\xBF";
    auto section = [&text](const std::string& name, const std::vector<std::string>& lines) {
        if (lines.empty()) return;
        text += "[" + name + "]\r\n";
        for (const std::string& line : lines) text += line + "\r\n";
    };
    section("Files", Files.Strings());
    section("Folders", Folders.Strings());
    text += "[General]\r\nProgramName=" + ProgramName + "\r\nAfterUninstall=" + AfterUninstall +
            "\r\nAfterUninstallParamString=" + AfterUninstallParams + "\r\n";
    std::vector<std::string> registry;
    for (int i = 0; i < RegistryKeys.Count(); ++i) SetLine(registry, RegistryKeys[i], "*");
    for (int i = 0; i < RegistryValues.Count(); ++i) {
        const std::string& v = RegistryValues[i];
        const std::size_t eq = v.find('=');
        if (eq == std::string::npos) SetLine(registry, v, "");
        else SetLine(registry, v.substr(0, eq), v.substr(eq + 1));
    }
    section("Registry", registry);
    // Without a registration there is no key: an empty name with "*" would
    // ask the uninstaller to delete whatever an empty path means to it.
    std::vector<std::string> entry = DataFileSection(earlier, "UninstallKey");
    if (!UninstallKeyPath.empty()) SetLine(entry, UninstallKeyPath, "*");
    section("UninstallKey", entry);
    if (Files.Count() > 0) section(kActiveXSection, ActiveX.Strings());
    section(kTextsSection, Texts.Count() > 0 ? Texts.Strings() : DataFileSection(earlier, kTextsSection));
    for (const std::string& name : SectionNames(earlier)) {
        bool known = false;
        for (const char* k :
             {"Files", "Folders", "General", "Registry", "UninstallKey", kActiveXSection, kTextsSection})
            known = known || SameText(name, k);
        if (!known) section(name, DataFileSection(earlier, name));
    }
    return text;
}

#ifdef _WIN32

void* EntryRoot() { return g_userScope ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

std::string UninstallIndexPath() {
    return ExpandMacros(g_userScope ? "<sh:Local AppData>\\uxUninst.dat" : "<SystemDir>\\uxUninst.dat");
}

bool InUserProfile(const std::string& path) {
    wchar_t buffer[MAX_PATH];  // the size the call is defined with
    buffer[0] = L'\0';
    if (SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return false;
    const std::string profile = RemoveTrailingBackslash(Utf8(buffer)) + "\\";
    const std::string p = RemoveTrailingBackslash(path) + "\\";
    return p.size() > profile.size() && SameText(p.substr(0, profile.size()), profile);
}

std::string UninstallerPath() {
    const std::string inSystem = ExpandMacros("<SystemDir>\\uxUninst.exe");
    // Looked up at run time: 32-bit Windows versions without WOW64 lack them.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    typedef BOOL(WINAPI * TIsWow64Process)(HANDLE, PBOOL);
    typedef UINT(WINAPI * TGetSystemWow64Directory)(LPWSTR, UINT);
    auto isWow64 = reinterpret_cast<TIsWow64Process>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    auto wow64Dir = reinterpret_cast<TGetSystemWow64Directory>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetSystemWow64DirectoryW")));
    BOOL wow64 = FALSE;
    if (!isWow64 || !wow64Dir || !isWow64(GetCurrentProcess(), &wow64) || !wow64) return inSystem;
    const std::string dir = WideResult([wow64Dir](wchar_t* b, DWORD n) { return wow64Dir(b, n); });
    if (dir.empty()) return inSystem;
    return JoinPath(dir, "uxUninst.exe");
}

namespace {

// The text of a data file's bytes as UTF-8: with its byte-order mark it is
// UTF-8; without, an earlier setup wrote it in the system's code page.
std::string DataFileText(const std::string& bytes) {
    return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes : FromCodePage(bytes, CP_ACP);
}

// The data file of a registered command: its last argument.
std::string DataFileOfCommand(const std::string& registered) {
    const std::string command = Trim(registered);
    if (command.empty()) return "";
    if (command.back() == '"') {
        const std::size_t open = command.find_last_of('"', command.size() - 2);
        return open == std::string::npos ? std::string() : command.substr(open + 1, command.size() - open - 2);
    }
    const std::size_t blank = command.find_last_of(' ');
    return blank == std::string::npos ? std::string() : command.substr(blank + 1);
}

// True when `path` lies inside `folder` (both as the setup spells them).
bool InFolder(const std::string& path, const std::string& folder) {
    const std::string f = RemoveTrailingBackslash(folder) + "\\";
    return !folder.empty() && path.size() > f.size() && SameText(path.substr(0, f.size()), f);
}

// A registry line of a data file without a seal that no merge may carry
// into a sealed one: the classes (of any root or view), keys of policies,
// and the machine's system hives.
bool UntrustedWithoutSeal(const std::string& key) {
    // The parts are compared where they stand: only the root and the next
    // three parts are ever asked about by position.
    std::string root, second;
    std::size_t index = 0;
    for (std::size_t start = 0; start <= key.size();) {
        std::size_t end = key.find('\\', start);
        if (end == std::string::npos) end = key.size();
        if (end > start) {
            const std::string part = LowerCase(key.substr(start, end - start));
            if (index == 0) {
                root = part;
            } else {
                if (part == "policies") return true;
                if (part == "classes" && index <= 3) return true;  // Software[\Wow6432Node]\Classes
                if (index == 1) second = part;
            }
            ++index;
        }
        start = end + 1;
    }
    if (index == 0) return true;
    if (root == "hkey_classes_root" || root == "hkcr") return true;
    const bool machine = root == "hkey_local_machine" || root == "hklm";
    return machine && index > 1 &&
           (second == "system" || second == "sam" || second == "security" || second == "hardware");
}

}  // namespace

TNameSet TUninstallINF::MergeEarlier(const std::string& dataFile, std::string& superseded,
                                                  std::string& earlierText) {
    TNameSet listed;
    // The earlier data file is the one this product's entry names (an
    // upgrade may put the new one elsewhere), and its seal is that entry's.
    std::string digest, next, command;
    bool released = false;
    if (!ProgramName.empty()) {
        TRegistryEx reg(EntryRoot());
        try {
            if (reg.OpenKeyReadOnly(std::string("\\") + kUninstallRegKey + ProgramName)) {
                if (reg.ValueExists(kUninstallDigestValue)) digest = reg.ReadString(kUninstallDigestValue);
                if (reg.ValueExists(kUninstallNextDigestValue)) next = reg.ReadString(kUninstallNextDigestValue);
                if (reg.ValueExists("UninstallString")) command = reg.ReadString("UninstallString");
                released = reg.ValueExists(kCountsReleasedValue);
            }
        } catch (const Exception&) {
        }
    }
    std::string earlier = DataFileOfCommand(command);
    if (earlier.empty()) earlier = dataFile;
    const bool moved = !SameText(earlier, dataFile);
    // A file at the new place that no entry names is nobody's record: the
    // new data file takes its place whole.
    std::string bytes;
    if (!ReadWholeFile(earlier, bytes)) return listed;
    const std::string actual = UninstallDataDigest(bytes);
    // A save that stopped between its two seals left a file that one of
    // them seals.
    const bool matches = (!digest.empty() && SameSha256(digest, actual)) || (!next.empty() && SameSha256(next, actual));
    if ((!digest.empty() || !next.empty()) && !matches) {
        // Changed after the setup wrote it: nothing of it is carried over,
        // and the file starts afresh.
        LogEvent(0, "Uninstall Data Code 264",
                 "The uninstall data file " + earlier +
                     " was changed after the setup wrote it; it is not merged, a new one is started.");
        return listed;
    }
    const std::string text = DataFileText(bytes);
    const std::vector<std::string> files = DataFileSection(text, "Files");
    // An uninstall of the product that stopped after it lowered the counts
    // left its files uncounted: this setup counts them again.
    if (!released)
        for (const std::string& f : files) listed.insert(LowerCase(f));
    MergeLines(Files, files);
    for (int i = Files.Count() - 1; i >= 0; --i)
        if (KeptFiles.count(LowerCase(Files[i]))) {
            LogEvent(0, "Uninstall Data Code 264",
                     "Kept at uninstall (keep), no longer recorded for removal: " + Files[i]);
            Files.Delete(i);
        }
    MergeLines(Folders, DataFileSection(text, "Folders"));
    // COM servers are loaded by the uninstaller: only a sealed list of them
    // is carried over.
    if (!digest.empty()) {
        std::vector<std::string> servers;
        for (const std::string& s : DataFileSection(text, kActiveXSection))
            if (Files.IndexOf(s) >= 0) servers.push_back(s);
        MergeLines(ActiveX, servers);
    }
    // Without a seal, anyone who could write the file could have added a
    // line: what the uninstaller would never take from such a file must not
    // become sealed by passing through this one.
    const bool sealed = !digest.empty() || !next.empty();
    std::vector<std::string> keys, values;
    for (const std::string& line : DataFileSection(text, "Registry")) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        if (!sealed && UntrustedWithoutSeal(key)) {
            LogEvent(0, "Uninstall Data Code 264",
                     "The uninstall data file " + earlier + " has no seal; its line \"" + line +
                         "\" is not carried over (a key of the classes, of policies or of the system).");
            continue;
        }
        if (value == "*") keys.push_back(key);
        else values.push_back(key + "=" + value);
    }
    MergeLines(RegistryKeys, keys);
    MergeLines(RegistryValues, values);
    // An earlier data file in another place goes once the new one is written.
    if (moved) superseded = earlier;
    earlierText = text;
    return listed;
}

void TUninstallINF::CountSharedFiles(const TNameSet& listedBefore, const std::string& dataFile) {
    // The counts are the machine's: a product of one user shares nothing
    // with the others, and its setup may not write them.
    if (UserScope()) return;
    // Shared places: Common Files and the system folder, and every path
    // that another product's data file lists.
    std::vector<std::string> places;
    for (const char* macro : {"<CommonFilesDir>", "<SystemDir>"}) {
        try {
            places.push_back(CanonicalFolder(ExpandMacros(macro)));
        } catch (const Exception&) {
        }
    }
    TNameSet others;
    TRegistryEx list(HKEY_LOCAL_MACHINE);
    try {
        if (list.OpenKeyReadOnly(std::string("\\") + kUninstallRegKey)) {
            for (const std::string& name : list.GetKeyNames()) {
                if (SameText(name, ProgramName)) continue;
                TRegistryEx one(HKEY_LOCAL_MACHINE);
                if (!one.OpenKeyReadOnly(std::string("\\") + kUninstallRegKey + name) ||
                    !one.ValueExists("UninstallString"))
                    continue;
                const std::string file = DataFileOfCommand(one.ReadString("UninstallString"));
                std::string bytes;
                if (file.empty() || SameText(file, dataFile) || !ReadWholeFile(file, bytes)) continue;
                // Recorded by a setup that kept 8.3 spellings, perhaps: such a
                // name (its "~") is made long, so that one file counts once.
                for (const std::string& f : DataFileSection(DataFileText(bytes), "Files"))
                    others.insert(LowerCase(f.find('~') == std::string::npos ? f : CanonicalPath(f)));
            }
        }
    } catch (const Exception&) {
    }
    TRegistry shared(HKEY_LOCAL_MACHINE);
    bool open = false;
    for (int i = 0; i < Files.Count(); ++i) {
        const std::string& path = Files[i];
        const std::string lower = LowerCase(path);
        if (listedBefore.count(lower)) continue;  // counted by the earlier setup of this product
        bool isShared = others.count(lower) > 0;
        for (const std::string& place : places) isShared = isShared || InFolder(path, place);
        if (!isShared) continue;
        if (Undo) Undo->BeforeRegistryWrite(HKEY_LOCAL_MACHINE, kSharedDllsKey, path);
        if (!open && !(open = shared.OpenKey(std::string("\\") + kSharedDllsKey, true))) return;
        // A file that was there without a count has an owner this setup
        // does not know: it starts at two, so that owner keeps it.
        std::uint32_t count = 0;
        if (shared.ValueExists(path)) count = static_cast<std::uint32_t>(shared.ReadInteger(path));
        else count = PreexistingFiles.count(lower) ? 1 : 0;
        shared.WriteInteger(path, count + 1);
    }
}

void TUninstallINF::Save(const std::string& dataFile) {
    // 0. What an earlier setup of the product left, before its entry is
    //    written again.
    std::string superseded, earlier;
    const TNameSet listedBefore = MergeEarlier(dataFile, superseded, earlier);
    if (!ProgramName.empty()) UninstallKeyPath = std::string(EntryRootName()) + "\\" + kUninstallRegKey + ProgramName;
    HKEY root = static_cast<HKEY>(EntryRoot());
    const std::string text = DataText(earlier);
    const std::string digest = UninstallDataDigest(text);
    const std::string entryKey = std::string("\\") + kUninstallRegKey + ProgramName;
    // The new files of the records go into the run's journals before they
    // are made, and a name that was someone else's is withdrawn.
    auto noteTemporary = [this](const std::string& part) {
        if (Undo) Undo->BeforeTemporary(part);
    };
    auto noteWithdrawn = [this](const std::string& part) {
        if (Undo) Undo->Withdrawn(part);
    };
    // Every value is noted before it is written: a failure anywhere below
    // (or later in the run) puts each back as it was.
    auto writeValue = [this, &entryKey, root](TRegistry& reg, const char* name, const std::string& value) {
        if (Undo) Undo->BeforeRegistryWrite(root, entryKey.substr(1), name);
        if (!reg.OpenKey(entryKey, true))
            Raise<ERegistryException>(std::string("Failed to set data for '") + name + "'");
        reg.WriteString(name, value);
        reg.CloseKey();
    };
    TRegistry reg(root);
    if (!ProgramName.empty()) {
        const std::string uninstaller = Uninstaller.empty() ? UninstallerPath() : Uninstaller;
        // 1. The seal of the new file, beside the old one's.
        writeValue(reg, kUninstallNextDigestValue, digest);
        writeValue(reg, "DisplayName", ProgramName);
        writeValue(reg, "UninstallString", UninstallString(uninstaller, dataFile));
        writeValue(reg, "SilentUninstall", SilentUninstallString(uninstaller, dataFile));
        // The name deployment tools look for; the same command.
        writeValue(reg, "QuietUninstallString", SilentUninstallString(uninstaller, dataFile));
        SYSTEMTIME today;
        GetLocalTime(&today);
        writeValue(reg, "InstallDate", InstallDateText(today.wYear, today.wMonth, today.wDay));
        if (!TargetFolder.empty()) {
            // InstallLocation is the package's when its lines wrote one this
            // run; one this setup wrote earlier (it equals the folder
            // recorded then) follows the folder.
            std::string earlierFolder, location;
            bool hasLocation = false;
            TRegistryEx entry(root);
            try {
                if (entry.OpenKeyReadOnly(entryKey)) {
                    if (entry.ValueExists(kSetupFolderValue)) earlierFolder = entry.ReadString(kSetupFolderValue);
                    hasLocation = entry.ValueExists("InstallLocation");
                    if (hasLocation) location = entry.ReadString("InstallLocation");
                }
            } catch (const Exception&) {
            }
            const std::string folder = RemoveTrailingBackslash(TargetFolder);
            writeValue(reg, kSetupFolderValue, folder);
            if (!hasLocation || (!earlierFolder.empty() && SameText(location, earlierFolder)))
                writeValue(reg, "InstallLocation", folder);
        }
        if (!UninstallIcon.empty()) {
            const std::string index = UninstallIndexPath();
            if (Undo) Undo->BeforeIndexWrite(index, ProgramName);
            // Its new file is journaled like the data file's: a run killed
            // while it is written leaves nothing in the system folder.
            WriteIndexLine(index, ProgramName, &UninstallIcon, noteTemporary, noteWithdrawn);
        }
    }
    // 2. The data file, whole: a crash or a full disk leaves the earlier
    //    one or this one, never a mixture that removes half a product.
    //    Its new content's file is journaled like any other: a run killed
    //    while it is written leaves nothing in the product's folder.
    if (Undo) Undo->BeforeFileWrite(dataFile);
    ReplaceFileWith(dataFile, text, noteTemporary, noteWithdrawn);
    // 3. The counts of shared files, once the file that lists them is in
    //    place.
    CountSharedFiles(listedBefore, dataFile);
    // 4. The new seal becomes the seal.
    if (!ProgramName.empty()) {
        writeValue(reg, kUninstallDigestValue, digest);
        if (reg.OpenKey(entryKey, false)) {
            reg.DeleteValue(kUninstallNextDigestValue);
            if (reg.ValueExists(kCountsReleasedValue)) {
                if (Undo) Undo->BeforeRegistryWrite(root, entryKey.substr(1), kCountsReleasedValue);
                reg.DeleteValue(kCountsReleasedValue);
            }
            reg.CloseKey();
        }
    }
    if (!superseded.empty()) DeleteFileAt(superseded);
}

std::string TUninstallINF::GetUninstallCommand(const std::string& programName) {
    if (programName.empty()) return "";
    const std::string key = std::string("\\") + kUninstallRegKey + programName;
    // Read access is all that reading the command needs: asking for full
    // access would hide the product from a user who may not write to
    // HKEY_LOCAL_MACHINE, and the uninstaller asks for its own rights.
    // The machine's entry first, then the current user's: an earlier
    // version may have been installed either way.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        TRegistryEx reg(root);
        try {
            if (!reg.OpenKeyReadOnly(key)) continue;
            if (reg.ValueExists("SilentUninstall")) return reg.ReadString("SilentUninstall");
            if (reg.ValueExists("UninstallString")) return reg.ReadString("UninstallString");
        } catch (const Exception&) {
        }
    }
    return "";
}

std::string TUninstallINF::GetQuietUninstallCommand(const std::string& programName) {
    if (programName.empty()) return "";
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        TRegistryEx reg(root);
        try {
            if (!reg.OpenKeyReadOnly(std::string("\\") + kUninstallRegKey + programName)) continue;
            for (const char* name : {"QuietUninstallString", "SilentUninstall"})
                if (reg.ValueExists(name)) {
                    std::string command = reg.ReadString(name);
                    if (!Trim(command).empty()) return command;
                }
        } catch (const Exception&) {
        }
    }
    return "";
}

bool TUninstallINF::IsRegistered(const std::string& programName) {
    if (programName.empty()) return false;
    const std::string key = std::string("\\") + kUninstallRegKey + programName;
    TRegistryEx machine(HKEY_LOCAL_MACHINE), user(HKEY_CURRENT_USER);
    return machine.KeyExists(key) || user.KeyExists(key);
}

#endif

}  // namespace ux
