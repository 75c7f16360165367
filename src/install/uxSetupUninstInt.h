#pragma once
// What uninstall must undo, collected while the setup runs and written at
// its end: the per-product uninstall data file read by the separate
// uninstaller "uxUninst.exe", the product's entry in the system's list of
// installed programs, and its line in the shared "uxUninst.dat" index.
#include <string>
#include <vector>

#include "base/StringList.h"

namespace ux {

class TSetupUndo;

class TUninstallINF {
public:
    TUninstallINF() = default;
    TUninstallINF(const TUninstallINF&) = delete;
    TUninstallINF& operator=(const TUninstallINF&) = delete;

    std::string ProgramName;     // key name and display name
    std::string AfterUninstall;  // program the uninstaller runs at the end
    std::string AfterUninstallParams;
    std::string UninstallKeyPath;  // set by Save
    std::string UninstallIcon;     // value under "Uninstall Icons" in the shared index

    TStringList Files;           // files and links to remove
    TStringList Folders;         // created folders, outermost first
    TStringList RegistryKeys;    // ROOT\key, deleted whole
    TStringList RegistryValues;  // ROOT\key=value name
    TStringList ActiveX;         // COM servers among Files, unregistered before deletion
    TStringList Texts;           // "N=text": the product's texts for the uninstaller
    // Files that were there before the setup wrote them (lower case): a
    // shared file's unknown owner keeps a count of its own.
    TNameSet PreexistingFiles;
    // Files the package marks "keep" (lower case): never recorded for
    // removal, and dropped from an earlier data file's list when merged,
    // so that an upgrade's flag holds for the file an earlier version
    // recorded.
    TNameSet KeptFiles;
    // The folder the run installed into (empty when the package puts
    // nothing there): recorded in the entry as kSetupFolderValue, and as
    // InstallLocation unless the package's own lines set that.
    std::string TargetFolder;
    // The uninstaller the entry names; empty: the shared one
    // (UninstallerPath()). A per-user run names the copy in the product's
    // folder.
    std::string Uninstaller;
    // Told of every change the save makes (the entry and its seal, counts,
    // the data file, the shared index), so that a run that fails at or
    // after the save takes it back with the rest; not owned, may be null.
    TSetupUndo* Undo = nullptr;

    // Adds a COM server that the setup registered, when it is one of the
    // files recorded for removal (the uninstaller must unregister it before
    // it deletes the file; a server the setup did not install is not ours).
    // Paths compare without regard to case; each is kept once.
    void AddActiveX(const std::string& path);

    // The whole text of the data file: a UTF-8 byte-order mark (which tells
    // the uninstaller, and an editor, that it is UTF-8) and the sections
    // [Files], [Folders], [General], [Registry], [UninstallKey], [ActiveX]
    // (only with files) and [Texts], each line ended by CR LF, a section
    // left out when it has no lines. In [Registry] and [UninstallKey] a key
    // is written once: a later line of the same key takes its place, as
    // the profile functions always did. `earlier` is the text of the
    // earlier data file that the lists were merged with (or ""): its
    // [UninstallKey] lines stay, its [Texts] stay when this run has none,
    // and a section this version does not know (a later version's) is
    // carried over, last.
    std::string DataText(const std::string& earlier) const;

#ifdef _WIN32
    // Registers the product (when it has a name) and writes the data file.
    // A data file that an earlier setup of the product left is merged with
    // this run's lists when its seal holds (files that this version no
    // longer installs are still removed at uninstall); a changed one is
    // logged and replaced. Files in shared places are counted in
    // SharedDLLs. The data file is replaced whole, never rewritten in
    // place: the new digest goes into kUninstallNextDigestValue first, the
    // file is renamed over the old one, and only then does the digest move
    // into kUninstallDigestValue, so that a crash at any point leaves a
    // file that one of the two seals. Registry and file errors are raised
    // to the caller; what was changed by then is in Undo.
    void Save(const std::string& dataFile);
    // The command that removes an installed product ("SilentUninstall"
    // preferred), or "" when there is none.
    static std::string GetUninstallCommand(const std::string& programName);
    // The command that removes it without asking anyone:
    // "QuietUninstallString", else "SilentUninstall"; never the interactive
    // "UninstallString". "" when there is none.
    static std::string GetQuietUninstallCommand(const std::string& programName);
    // True while the product's entry is in the list of installed programs.
    static bool IsRegistered(const std::string& programName);

private:
    // Reads what an earlier setup of the product left in its data file (the
    // one its entry names) and merges it; returns the files it already
    // listed (counted then). `superseded`: an earlier data file in another
    // place, deleted once the new one is written; `earlier`: its text, as
    // UTF-8, when it was merged.
    TNameSet MergeEarlier(const std::string& dataFile, std::string& superseded, std::string& earlier);
    void CountSharedFiles(const TNameSet& listedBefore, const std::string& dataFile);
#endif
};

// Location of the uninstall entries below HKEY_LOCAL_MACHINE.
inline constexpr const char* kUninstallRegKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The value of the uninstall entry that seals the data file: its SHA-256 as
// 64 lower-case hex digits, written after the data file. The entry lies
// under HKEY_LOCAL_MACHINE, which only whoever could install may write; the
// uninstaller trusts the file's program, COM servers and class keys only
// while the file still has this digest.
inline constexpr const char* kUninstallDigestValue = "UninstallDataSHA256";
// The digest of a data file being saved, written before the file replaces
// the old one and removed once it has moved into kUninstallDigestValue: a
// file that either value seals is intact.
inline constexpr const char* kUninstallNextDigestValue = "UninstallDataSHA256Next";
// The folder the setup installed into, as it used it: a setup of the
// product that is given no other folder installs there again.
inline constexpr const char* kSetupFolderValue = "SetupTargetFolder";
// Set by an uninstaller in the entry just before it lowers the product's
// shared counts: a run that was killed after that and is started again
// lowers none a second time (another product's file would go with it).
inline constexpr const char* kCountsReleasedValue = "UninstallCountsReleased";
// The Windows key of shared files below HKEY_LOCAL_MACHINE: a count per
// path of the products that installed it.
inline constexpr const char* kSharedDllsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The seal of a data file's bytes: SHA-256, 64 lower-case hex digits.
std::string UninstallDataDigest(const std::string& bytes);
// The lines of section `name` of a data file's text, as UTF-8 (case
// ignored; a byte-order mark, blank and comment lines skipped), for merging.
std::vector<std::string> DataFileSection(const std::string& text, const std::string& name);
// Appends to `into` each line of `from` that it does not hold yet (case
// ignored), after the lines it has.
void MergeLines(TStringList& into, const std::vector<std::string>& from);

// The two command lines of the uninstall entry: the quoted uninstaller, a
// blank, optionally "/silent" and a blank, the quoted data file.
std::string UninstallString(const std::string& uninstaller, const std::string& dataFile);
std::string SilentUninstallString(const std::string& uninstaller, const std::string& dataFile);

// The COM servers' section of the data file: written after the other
// sections, so that data files without it read as before. It goes with
// [Files] (its lines are a part of them): without files, no servers.
inline constexpr const char* kActiveXSection = "ActiveX";

// The texts the uninstaller shows, in their own section placed last: an
// uninstaller that predates it ignores it, and one that finds none shows
// its defaults.
inline constexpr const char* kTextsSection = "Texts";

// The install date as the list of installed programs keeps it: yyyymmdd.
std::string InstallDateText(int year, int month, int day);

// For whom this run installs. The machine (the default) keeps every record
// where it always was: the entry under HKEY_LOCAL_MACHINE, the index in the
// system folder, the counts of shared files. The current user's run writes
// nothing of the machine's: its entry is under HKEY_CURRENT_USER, its index
// in the user's local application data, and it counts no shared files.
void SetUserScope(bool user);
bool UserScope();
// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER", as the scope says.
const char* EntryRootName();

#ifdef _WIN32
// The root of the product's entry, as the scope says.
void* EntryRoot();
// The index of uninstall icons, as the scope says: "<SystemDir>\uxUninst.dat"
// for the machine, "<sh:Local AppData>\uxUninst.dat" for the user.
std::string UninstallIndexPath();

// True when `path` lies inside the current user's profile (CSIDL_PROFILE),
// where a product of that user belongs.
bool InUserProfile(const std::string& path);

// Where the uninstaller is, as the list of installed programs must name it:
// "<SystemDir>\uxUninst.exe", except on 64-bit Windows, where a 32-bit
// setup's system folder is really the 32-bit one (SysWOW64), which a
// 64-bit program reading the entry would not look into.
std::string UninstallerPath();
#endif

}  // namespace ux
