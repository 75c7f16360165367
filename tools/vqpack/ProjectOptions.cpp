/*
 * Reads [Package] and [RemoveProducts], then turns what they gave into flag bits, setup fields and
 * warnings once every section is read. Read only records values, keeping the line of each key so
 * that later checks can point at it. Several fields decide their default from other keys when
 * negative, which is why the settling waits. SetOptionBits needs p_.Files and gives message lines
 * through the texts reader, and SetSetupFields settles time stamping and copying the setup.
 * ParseFileTime turns a date into the header's day count.
 */
#include "ProjectOptions.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "PackageLimits.h"
#include "Paths.h"
#include "PeResources.h"
#include "base/StringList.h"
#include "storage/LzmaBlock.h"

namespace ux::vqpack {

namespace {

// Days of a proleptic Gregorian date counted from 1970-01-01: tracing 1970-01-01 gives doe 135080
// plus era 4 times 146097, which is 719468, so the result is 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the previous year, so a leap day falls at the end of
    // a shifted year.
    y -= m <= 2;
    // Floor division for negative years, so each 400-year era starts on a multiple of 400.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the shifted year counted from 1 March: March gives 0, April gives (153 + 2) / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

// Worked example: "1900-01-01" gives 2 days past 1899-12-30, so 2.0; adding "13:30" adds 48600 /
// 86400 = 0.5625.
bool ParseFileTime(const std::string& text, double& days) {
    int y, mo, d, h = 0, mi = 0, s = 0;
    char sep = ' ';
    std::string t = Trim(text);
    int n = 0;
    // %n records how many characters the date used, so any time part can be taken from there.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3) return false;
    std::string rest = t.substr(static_cast<std::size_t>(n));
    if (!rest.empty()) {
        sep = rest[0];
        // Only a space or 'T' may separate date and time; any extra spaces after it are trimmed.
        if (sep != ' ' && sep != 'T') return false;
        int m2 = 0;
        rest = Trim(rest.substr(1));
        int got = std::sscanf(rest.c_str(), "%2d:%2d%n", &h, &mi, &m2);
        // Hours and minutes are required once a separator appears; seconds are optional but must
        // end the text.
        if (got != 2) return false;
        std::string sec = rest.substr(static_cast<std::size_t>(m2));
        if (!sec.empty()) {
            int m3 = 0;
            if (std::sscanf(sec.c_str(), ":%2d%n", &s, &m3) != 1 || static_cast<std::size_t>(m3) != sec.size())
                return false;
        }
    }
    // February allows 29 here, and the leap-year test below rejects 29 February of other years.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1900 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || s > 59 ||
        h < 0 || mi < 0 || s < 0)
        return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return false;
    std::int64_t day = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) -
                       DaysFromCivil(1899, 12, 30);
    days = static_cast<double>(day) + (h * 3600 + mi * 60 + s) / 86400.0;
    return true;
}

// Keys match without regard to case, and Once allows each key a single time per section.
void TProjectOptions::Read(const TSection& s) {
    std::map<std::string, int> seen;
    for (const TValue& raw : s.Values) {
        const TValue& v = Need(raw, file_);
        std::string k = LowerCase(v.Key);
        Once(seen, k, v);
        // An empty Output= leaves the default; any other value is resolved against the project's
        // folder.
        if (k == "output") p_.Output = v.Value.empty() ? "" : Resolve(p_.BaseDir, v.Value);
        else if (k == "password") {
            p_.Password = v.Value;
            passwordLine_ = v.Line;
        } else if (k == "compression") {
            if (!ParseCoding(v.Value, p_.Coding))
                Fail(v.Line, "Compression must be lzma, zlib or none, not \"" + v.Value + "\"");
            p_.CodingGiven = true;
        } else if (k == "solid") p_.Solid = Bool(v);
        else if (k == "dictionary") {
            // Dictionary= is in megabytes, from 1 up to kMaxLzmaDictionary shifted from bytes to
            // MB.
            p_.DictionaryMB = static_cast<std::uint32_t>(Int(v, 1, kMaxLzmaDictionary >> 20));
        } else if (k == "silent") silent_ = Bool(v);
        else if (k == "asktargetfolder") {
            askFolder_ = Bool(v);
            askFolderLine_ = v.Line;
        } else if (k == "folderpage") folderPage_ = Bool(v);
        else if (k == "appendfoldername") {
            appendFolderName_ = Trim(v.Value);
            appendLine_ = v.Line;
        } else if (k == "fixedtargetfolder") {
            // The fixed folder is itself the target folder, so it cannot refer to it.
            if (HasTargetDir(v.Value)) Fail(v.Line, "FixedTargetFolder cannot use <TargetDir>: " + kNoFolderYet);
            p_.Setup.FixedTargetFolder = v.Value;
        } else if (k == "numberedsubfolder") {
            numbered_ = Bool(v);
            numberedLine_ = v.Line;
        } else if (k == "tempfolder") p_.Setup.TempFolderIndex = static_cast<std::int16_t>(folders_.Ref(v));
        else if (k == "deletetempfiles") deleteTemp_ = Bool(v);
        else if (k == "runcommand") {
            runCommand_ = Bool(v);
            runCommandLine_ = v.Line;
        } else if (k == "command") p_.Setup.Command = v.Value;
        else if (k == "commandparameters") p_.Setup.CommandParameters = v.Value;
        else if (k == "waitforcommand") waitCommand_ = Bool(v);
        else if (k == "dialogs") p_.DialogsLibrary = v.Value.empty() ? "" : Library(v, "dialog library");
        else if (k == "clientlibrary") p_.ClientLibrary = v.Value.empty() ? "" : Library(v, "client library");
        else if (k == "registeruninstall") {
            registerUninstall_ = Bool(v);
            uninstallLine_ = v.Line;
        } else if (k == "uninstallfolder") {
            p_.Setup.UninstallFolder = v.Value;
            uninstallFolderLine_ = v.Line;
        } else if (k == "uninstallicon") p_.Setup.UninstallIcon = v.Value;
        else if (k == "uninstallfolders") UninstallFolders(v);
        else if (k == "afteruninstallprogram") p_.Setup.AfterUninstallProgram = v.Value;
        else if (k == "afteruninstallparameters") p_.Setup.AfterUninstallParameters = v.Value;
        else if (k == "showfinalmessage") finalMessage_ = Bool(v);
        else if (k == "setupinf") {
            setupInf_ = v.Value;
            setupInfLine_ = v.Line;
        } else if (k == "componentmanifest")
            manifestFile_ = v.Value.empty() ? "" : ExistingFile(v, "component manifest");
        else if (k == "stampfiletimes") stampTimes_ = Bool(v);
        else if (k == "filetime") {
            if (!ParseFileTime(v.Value, p_.Setup.FileTime))
                Fail(v.Line, "FileTime must be a date and time such as 2024-05-01 13:30:00, not \"" + v.Value + "\"");
            fileTimeGiven_ = true;
        } else if (k == "copysetupto") {
            if (HasTargetDir(v.Value)) Fail(v.Line, "CopySetupTo cannot use <TargetDir>: " + kNoFolderYet);
            copySetupTo_ = v.Value;
            copyLine_ = v.Line;
        } else if (k == "copysetupregkey") {
            copySetupKey_ = v.Value;
            // CopySetupRegKey keeps a line that an earlier CopySetupTo set, while CopySetupTo
            // always sets its own line; that line locates the "give both" error.
            copyLine_ = copyLine_ ? copyLine_ : v.Line;
        } else if (k == "checkaccess") p_.Setup.CheckAccess = Bool(v);
        else if (k == "askallusers") p_.Setup.AskAllUsers = Bool(v);
        else if (k == "runfolder") p_.Setup.RunFolderIndex = folders_.Ref(v);
        else if (k == "deleteafterrun") p_.Setup.DeleteAfterRun = Bool(v);
        else if (k == "scope") {
            if (!ParseScope(v.Value, p_.Scope))
                Fail(v.Line, "Scope must be machine, user or ask, not \"" + v.Value + "\"");
            scopeLine_ = v.Line;
        } else if (k == "elevation") {
            elevationLine_ = v.Line;
            if (!ParseElevation(v.Value, p_.Elevation))
                Fail(v.Line, "Elevation must be admin, highest or user, not \"" + v.Value + "\"");
        } else if (k == "dpiaware") p_.DpiAware = Bool(v);
        else if (k == "stub") {
            // Case-insensitive, and an empty value fails like any other word.
            if (SameText(v.Value, "packed")) p_.StubLayout = TStubLayout::Packed;
            else if (SameText(v.Value, "plain")) p_.StubLayout = TStubLayout::Plain;
            else Fail(v.Line, "Stub must be packed or plain, not \"" + v.Value + "\"");
        }
        else if (k == "icon") p_.Icon = v.Value.empty() ? "" : Icon(v);
        else if (k == "licensefile") {
            licenseFile_ = v.Value.empty() ? "" : ExistingFile(v, "licence file");
            licenseLine_ = v.Line;
        } else if (k == "language" || k == "codepage") {
            // Read first, by Language().
        } else if (k == "removeproductssilently") {
            // Only "yes" sets the bit; "no" leaves the flags as they are.
            if (Bool(v)) p_.Flags |= pfRemoveSilently;
        } else Fail(v.Line, "unknown key \"" + v.Key + "\" in [Package]");
    }
}

void TProjectOptions::RemoveProducts(const TSection& s) {
    // Every raw line of the section becomes one product entry, in file order.
    for (const TValue& v : s.Raw) {
        // Products are removed before any folder is chosen.
        if (HasTargetDir(v.Value)) Fail(v.Line, "[RemoveProducts] cannot use <TargetDir>: " + kNoFolderYet);
        p_.Setup.RemoveProducts.push_back(v.Value);
    }
}

std::string TProjectOptions::Library(const TValue& v, const std::string& what) {
    std::string path = ExistingFile(v, what);
    // The stub decodes no more of a carried library than this.
    std::error_code ec;
    // If the size cannot be read, the check is skipped and the image check below still opens the
    // file.
    const std::uintmax_t size = std::filesystem::file_size(FsPath(path), ec);
    if (!ec && size > static_cast<std::uintmax_t>(kMaxCarriedLibrarySize))
        Fail(v.Line, what + ": \"" + path + "\" has " + std::to_string(size) + " bytes; a carried library may have " +
                         std::to_string(kMaxCarriedLibrarySize));
    try {
        // The file must load as a PE image; any Exception from that becomes a project error at the
        // key's line.
        TPeImage check(path);
    } catch (const Exception& e) {
        Fail(v.Line, what + ": " + e.Message());
    }
    return path;
}

std::string TProjectOptions::Icon(const TValue& v) {
    std::string path = ExistingFile(v, "icon");
    try {
        // Only EPeError is turned into a project error, and it names the value as written rather
        // than the resolved path.
        CheckIconFile(ReadWholeFile(path));
    } catch (const EPeError& e) {
        Fail(v.Line, "icon \"" + v.Value + "\": " + e.Message());
    }
    return path;
}

// "0, 2" sets mask bits 0 and 2 (value 5); folder 33 sets bit 1. The exact numbers are kept apart
// for the shared-bit warning below.
void TProjectOptions::UninstallFolders(const TValue& v) {
    std::stringstream ss(v.Value);
    std::string part;
    while (std::getline(ss, part, ',')) {
        TValue one{v.Key, Trim(part), v.Line};
        std::int64_t n = Int(one, 0, 32767);
        folders_.AddRef(n, v.Line, v.Key);
        p_.Setup.UninstallFolderMask |= 1u << (n % 32);
        uninstallNamed_.insert(static_cast<std::size_t>(n));
        uninstallFoldersLine_ = v.Line;
    }
}

void TProjectOptions::SetOptionBits(TProjectTexts& texts) {
    TSetupFields& st = p_.Setup;
    std::uint16_t& fl = p_.Flags;
    if (!p_.Password.empty()) {
        if (p_.Password.size() > kMaxPassword)
            Fail(passwordLine_, "Password is longer than " + std::to_string(kMaxPassword) + " bytes");
        fl |= pfPassword;
    }
    // When runCommand_ is negative, the command runs whenever Command= is set; otherwise the given
    // yes or no decides.
    bool run = runCommand_ < 0 ? !st.Command.empty() : runCommand_ == 1;
    if (run && st.Command.empty()) Fail(runCommandLine_, "RunCommand=yes needs Command=");
    if (run) fl |= pfRunCommand;
    if (!st.FixedTargetFolder.empty()) fl |= pfFixedFolder;
    if (numbered_) fl |= pfNumberedSubfolder;
    if (askFolder_) fl |= pfAskFolder;
    // The page is the default way to ask; FolderPage=no keeps the bare
    // browser of older packages.
    if (askFolder_ && folderPage_) fl |= pfFolderPage;
    // When deleteTemp_ is negative, temporary files are deleted only if TempFolder names a folder
    // from 0 up.
    if (deleteTemp_ < 0 ? st.TempFolderIndex >= 0 : deleteTemp_ == 1) fl |= pfDeleteTemp;
    if (waitCommand_) fl |= pfWaitCommand;
    if (!p_.DialogsLibrary.empty()) fl |= pfDialogsLib;
    if (!p_.ClientLibrary.empty()) fl |= pfClientLib;
    // Every package of ours says that it has the additions (texts and
    // settings past line 21, LZMA, the folder page, <TargetDir> ...), so
    // that a stub never reads them into a package that another writer made.
    fl |= pfAdditions;
    if (registerUninstall_) {
        fl |= pfRegisterUninstall;
        // The stub takes the field as written and cannot tell a default from
        // a value: where the customer can choose the folder (asked, or /D=
        // moving the files that go to the target folder), a fixed folder
        // would keep the data file apart from the product. <TargetDir> is
        // expanded only under the additions, and only once a folder is
        // known: without /D= that takes a fixed folder or a question, which
        // a silent run does not ask; else the fixed default stays.
        const bool toTarget = std::any_of(p_.Files.begin(), p_.Files.end(),
                                          [](const TProjectFile& f) { return f.Folder < 0; });
        // Files with folder -1 go to the target folder, which is why p_.Files must be complete
        // before this runs.
        const bool chosen = askFolder_ || toTarget;
        const bool knownWithoutSwitch = !st.FixedTargetFolder.empty() || (askFolder_ && !silent_);
        if (st.UninstallFolder.empty() && (fl & pfAdditions) && chosen && knownWithoutSwitch)
            st.UninstallFolder = "<TargetDir>";
        // Fallbacks in order: the fixed target folder, then folder 0. For example, Silent=yes with
        // AskTargetFolder=yes and no fixed folder is not known without the switch, so it gets
        // Folders[0].
        if (st.UninstallFolder.empty())
            st.UninstallFolder = !st.FixedTargetFolder.empty() ? st.FixedTargetFolder
                                 : !st.Folders.empty()         ? st.Folders[0]
                                                               : "";
        if (st.UninstallFolder.empty())
            Fail(uninstallLine_, "RegisterUninstall=yes needs UninstallFolder= (or a fixed target folder or folder 0)");
    }
    // A per-user setup must start without asking for administrator rights:
    // a setup that demands them cannot install for a standard user. "ask"
    // needs "highest" at most, so that an administrator may still choose
    // the machine.
    if (p_.Scope == TScope::User && p_.Elevation != TElevation::User)
        Fail(elevationLine_ ? elevationLine_ : scopeLine_, "Scope=user needs Elevation=user");
    // elevationLine_ is 0 when Elevation= was not given, so the error then points at Scope=.
    if (p_.Scope == TScope::Ask && p_.Elevation == TElevation::Admin)
        Fail(elevationLine_ ? elevationLine_ : scopeLine_, "Scope=ask needs Elevation=highest or Elevation=user");
    if (p_.Scope != TScope::Machine) {
        if (texts.Given(tlScope)) Fail(scopeLine_, "the scope is set with [Package] Scope=");
        // A scope other than the machine is carried as a message line, so giving that line in
        // [Messages] too is refused.
        texts.Give(tlScope, p_.Scope == TScope::User ? "user" : "ask");
    }
    if (finalMessage_ == 0) fl |= pfNoFinalMessage;
    if (silent_) fl |= pfSilent;
    // The product's own folder name, kept in an added message line that
    // older stubs never read.
    if (!appendFolderName_.empty()) {
        if (texts.Given(tlAppendFolderName))
            Fail(appendLine_, "give AppendFolderName in [Package] or in [Messages], not both");
        // Checked as the stub reads it, in UTF-8 (a trail byte of a
        // double-byte code page is no separator).
        std::string utf8;
        // If the conversion fails, the text is checked as written.
        if (!texts.Utf8Of(appendFolderName_, utf8)) utf8 = appendFolderName_;
        std::string why = CheckStoredName(utf8);
        // One folder name only: "Vendor\App" fails because of the backslash.
        if (!why.empty() || utf8.find_first_of("\\/") != std::string::npos)
            Fail(appendLine_, "AppendFolderName \"" + utf8 + "\" must be one folder name" +
                                  (why.empty() ? std::string() : ": it " + why));
        texts.Give(tlAppendFolderName, appendFolderName_);
    }
    if ((fl & pfAskFolder) && (fl & pfRegisterUninstall) && !texts.Given(tlAppendFolderName))
        Warn(askFolderLine_,
             "the setup asks for a folder and registers uninstall, but has no AppendFolderName: "
             "a customer who picks a folder such as Program Files installs straight into it");
    if (fl & pfRegisterUninstall) {
        std::string where = RiskyFolder(st.UninstallFolder);
        if (!where.empty())
            Warn(uninstallFolderLine_ ? uninstallFolderLine_ : uninstallLine_,
                 "the uninstall data file would lie in " + where + " (UninstallFolder=" + st.UninstallFolder + ")");
        // Folder i counts as registered when bit i % 32 is set, exactly as the stub reads the
        // mask.
        for (std::size_t i = 0; i < st.Folders.size(); ++i) {
            if (!((st.UninstallFolderMask >> (i % 32)) & 1u)) continue;
            std::string folderWhere = RiskyFolder(st.Folders[i]);
            if (!folderWhere.empty())
                Warn(uninstallLine_, "folder " + std::to_string(i) + " (" + st.Folders[i] +
                                         ") is registered for uninstall and lies in " + folderWhere);
        }
        // The package keeps one bit for folder numbers that differ by 32:
        // a folder UninstallFolders does not name can be recorded anyway.
        for (std::size_t i = 0; i < st.Folders.size(); ++i) {
            if (uninstallNamed_.count(i)) continue;
            const auto named = std::find_if(uninstallNamed_.begin(), uninstallNamed_.end(),
                                            [i](std::size_t n) { return n % 32 == i % 32; });
            if (named == uninstallNamed_.end()) continue;
            Warn(uninstallFoldersLine_, "folder " + std::to_string(i) + " (" + st.Folders[i] +
                                            ") is recorded for uninstall too: it shares its bit with folder " +
                                            std::to_string(*named) + " (folder numbers that differ by 32 do)");
        }
    }
    // Without an asked or fixed folder and without a client library, any <TargetDir> in these
    // fields or folders is left as written.
    if (!(fl & (pfAskFolder | pfFixedFolder)) && p_.ClientLibrary.empty()) {
        bool uses = HasTargetDir(st.Command) || HasTargetDir(st.CommandParameters) ||
                    HasTargetDir(st.UninstallFolder) || HasTargetDir(st.AfterUninstallProgram) ||
                    HasTargetDir(st.AfterUninstallParameters);
        for (const std::string& f : st.Folders) uses = uses || HasTargetDir(f);
        if (uses)
            Warn(0,
                 "<TargetDir> is used, but the setup has no target folder (no AskTargetFolder, no "
                 "FixedTargetFolder): it stays unexpanded");
    }
    if (silent_ && !p_.Password.empty())
        Warn(passwordLine_, "a silent setup with a password still shows the password prompt");
    // One warning is enough: the loop stops at the first file bound for the target folder.
    if (!(fl & (pfAskFolder | pfFixedFolder)))
        for (const TProjectFile& f : p_.Files)
            if (f.Folder < 0) {
                Warn(f.Line, "\"" + f.Name +
                                 "\" goes to the target folder, but there is none (no AskTargetFolder, "
                                 "no FixedTargetFolder): it would be written to the current folder");
                break;
            }
}

void TProjectOptions::SetSetupFields() {
    TSetupFields& st = p_.Setup;
    // When stampTimes_ is negative, times are stamped exactly when FileTime= was given.
    st.StampFileTimes = stampTimes_ < 0 ? fileTimeGiven_ : stampTimes_ == 1;
    // Copying the setup needs both a path and a registry key; either alone fails at the line kept
    // in copyLine_.
    if (!copySetupTo_.empty() || !copySetupKey_.empty()) {
        if (copySetupTo_.empty() || copySetupKey_.empty())
            Fail(copyLine_, "CopySetupTo and CopySetupRegKey go together; give both");
        st.CopySetup = true;
        st.CopySetupPath = copySetupTo_;
        st.CopySetupRegKey = copySetupKey_;
    }
}

}  // namespace ux::vqpack
