// win32-only
// The parts of a setup run that meet the product installed already: the
// folder it is in, read back from its uninstall entry, and the files the
// package's flags keep (the customer's settings, a newer library).
#include "driver/uxSetupExtractSL.h"

#include "base/FileNames.h"
#include "base/WideText.h"
#include "compsetup/CompManifest.h"
#include "install/Registry.h"
#include "install/SetupSwitches.h"
#include "install/vqUtils.h"
#include "storage/PackageTexts.h"

namespace ux {

std::string TVQExtractorSL::InstalledFolder(std::string& why) const {
    why.clear();
    std::string recorded;
    // The entry of this run's scope: a per-user product's folder is not the
    // machine's, nor the other way round.
    TRegistryEx reg(EntryRoot());
    try {
        if (!reg.OpenKeyReadOnly(std::string("\\") + kUninstallRegKey + GetMessageText(1))) return "";
        // The setup's own value names the folder it used; InstallLocation
        // is the package's word, which older setups of it left.
        for (const char* name : {kSetupFolderValue, "InstallLocation"})
            if (recorded.empty() && reg.ValueExists(name)) recorded = Trim(reg.ReadString(name));
    } catch (const Exception&) {
        return "";
    }
    if (recorded.empty()) return "";
    // What the entry says goes through the checks of a /D= folder: the
    // entry may be damaged, or written by someone else.
    const std::vector<std::string> forbidden = {WindowsDirectory(), SystemDirectory(), ExpandMacros("<SystemDir>"),
                                                UninstallerPath()};
    why = CheckTargetFolderSwitch(recorded, forbidden);
    const std::string canonical = why.empty() ? CanonicalPath(recorded) : std::string();
    if (why.empty()) why = CheckTargetFolderSwitch(canonical, forbidden);
    if (why.empty() && !FolderExists(canonical)) why = "it does not exist any more";
    // A per-user entry is the user's to write: its folder is used only
    // inside the user's profile, where that product belongs.
    if (why.empty() && userScope_ && !InUserProfile(canonical)) why = "it is outside your profile";
    if (!why.empty()) {
        why = "The folder of the installed product, " + recorded + ", is not used: " + why + ".";
        return "";
    }
    // Spelt as a fixed folder is, without the closing backslash (the
    // folder page shows it so).
    return RemoveTrailingBackslash(NormalTargetFolder(canonical));
}

std::string TVQExtractorSL::ProposedFolder() const {
    // An upgrade goes where the product is.
    std::string why;
    const std::string installed = InstalledFolder(why);
    return installed.empty() ? TargetFolder : installed;
}

bool TVQExtractorSL::ReadBackFolder() {
    folderReadBack_ = false;
    // Only a package that records its folder, puts something there, and
    // does not want a new folder each run.
    if (!PackageAdditions || !(Header().Flags & pfRegisterUninstall) || (Header().Flags & pfNumberedSubfolder) ||
        !UsesTargetFolder())
        return false;
    std::string why;
    const std::string installed = InstalledFolder(why);
    if (!why.empty()) Note("Target Folder Code 270", why);
    if (installed.empty()) return false;
    TargetFolder = installed;
    folderReadBack_ = true;
    return true;
}

std::string TVQExtractorSL::FolderOrigin() {
    if (Switches.HasTargetFolder) return "given with /D=";
    if (ClientDll.Loaded && !ClientDll.BufferText().empty()) return "chosen by the client library";
    if ((Header().Flags & pfAskFolder) && !SilentMode)
        return folderReadBack_ ? "chosen by the person; proposed: where the product is installed"
                               : "chosen by the person";
    if (folderReadBack_) return "where the product is installed, from its uninstall entry";
    if (Header().Flags & pfFixedFolder) return "the package's folder";
    return "the package's default";
}

const TFileFlags* TVQExtractorSL::FlagsOf(const TFileInfo& info) {
    const auto& files = Header().Files;
    const std::size_t n = files.size();
    if (fileFlags_.size() != n) return nullptr;
    // Records are taken in order: the next one is almost always the one.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t j = (recordHint_ + k) % n;
        if (files[j].get() == &info) {
            recordHint_ = j;
            return fileFlags_[j].Flags ? &fileFlags_[j] : nullptr;
        }
    }
    return nullptr;
}

bool TVQExtractorSL::KeepsExisting(const TFileInfo& info, const std::string& path, std::string& why) {
    const TFileFlags* flags = FlagsOf(info);
    if (!flags || !(flags->Flags & (ffOnlyIfNew | ffIfNewer))) return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(TWidePath(path), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    TExistingFile existing;
    existing.FileTime = static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                        data.ftLastWriteTime.dwLowDateTime;
    if (flags->Flags & ffIfNewer) {
        const TFileVersion v = ReadFileVersion(path);
        existing.HasVersion = v.Major || v.Minor || v.Release || v.Build;
        existing.Version[0] = v.Major;
        existing.Version[1] = v.Minor;
        existing.Version[2] = v.Release;
        existing.Version[3] = v.Build;
    }
    return KeepsExistingFile(*flags, existing, why);
}

bool TVQExtractorSL::AfterFlaggedFile(const std::string& path, const TFileInfo& info) {
    const TFileFlags* flags = FlagsOf(info);
    if (!flags) return true;
    // A file in use waits under a temporary name for the restart; its
    // record is the real name.
    const int last = Sources.Count() - 1;
    const bool replacement = last >= 0 && last < Targets.Count() && Sources[last] == path;
    const std::string real = replacement ? Targets[last] : path;
    // ifnewer compares by the time the package stores when a file has no
    // version: the file gets that time, not the moment it was written.
    if ((flags->Flags & ffIfNewer) && flags->FileTime && !SetupHeader().Setup.StampFileTimes) {
        HANDLE h = CreateFileAt(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, 0);
        if (h != INVALID_HANDLE_VALUE) {
            FILETIME t;
            t.dwLowDateTime = static_cast<DWORD>(flags->FileTime);
            t.dwHighDateTime = static_cast<DWORD>(flags->FileTime >> 32);
            SetFileTime(h, nullptr, nullptr, &t);
            CloseHandle(h);
        }
    }
    if (!(flags->Flags & ffKeep)) return true;
    Uninstall.KeptFiles.insert(LowerCase(real));
    Note("File Code 271", "Kept at uninstall (keep), not recorded for removal: " + real);
    return false;
}

}  // namespace ux
