// win32-only
// The removal engine on real files, folders, registry keys, a COM server
// and the shared index, all in places the test owns.
#include <gtest/gtest.h>

#include "InstallTestUtil.h"
#include "TestFiles.h"
#include "base/WideText.h"
#include "install/uxSetupUninstInt.h"
#include "install/vqUtils.h"
#include "uninstall/UninstallFiles.h"
#include "uninstall/uxUninstaller.h"

using namespace ux;
using namespace ux::test;

namespace {

const char* const kProductKey = "Software\\uxTests\\Uninstaller";
const char* const kEntry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\uxTests Uninstaller";
const char* const kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";

int Count(const std::vector<TProblem>& problems, TProblemKind kind) {
    int n = 0;
    for (const TProblem& p : problems) n += p.Kind == kind;
    return n;
}

std::string Describe(const std::vector<TProblem>& problems) { return FinalNoticeText("P", problems, 0); }

void Touch(const std::string& path) { WriteFileBytes(path, "x"); }

std::string PendingRenamesRaw() {
    std::string bytes;
    RegValue(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations", &bytes);
    return bytes;
}

const char* const kOtherEntry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\uxTests Other Product";
const char* const kLinkTarget = "Software\\uxTests\\LinkTarget";
const char* const kSharedDlls = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

struct TRegistrySandbox {
    TRegistrySandbox() { Clean(); }
    ~TRegistrySandbox() { Clean(); }
    void Clean() {
        RegDeleteAll(HKEY_CURRENT_USER, kProductKey);
        RegDeleteAll(HKEY_CURRENT_USER, "Software\\uxTests\\UninstallerShared");
        RegDeleteAll(HKEY_LOCAL_MACHINE, kEntry);
        RegDeleteAll(HKEY_LOCAL_MACHINE, kOtherEntry);
        RegDeleteAll(HKEY_LOCAL_MACHINE, kLinkTarget);
        RegDeleteAll(HKEY_CLASSES_ROOT, ".uxtestsdavo");
        RegDeleteAll(HKEY_CLASSES_ROOT, "uxTests.Document");
    }
};

// The pending renames as the system keeps them, put back afterwards.
struct TPendingRenames {
    std::string saved = PendingRenamesRaw();
    ~TPendingRenames() { Restore(); }
    void Restore() const {
        HKEY k;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
        if (saved.empty()) RegDeleteValueA(k, "PendingFileRenameOperations");
        else
            RegSetValueExA(k, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(saved.data()), static_cast<DWORD>(saved.size()));
        RegCloseKey(k);
    }
};

// The product's entry as the setup registers it, naming the data file.
void RegisterEntry(const std::string& dataFile) {
    RegSetString(HKEY_LOCAL_MACHINE, kEntry, "DisplayName", "uxTests Uninstaller");
    RegSetString(HKEY_LOCAL_MACHINE, kEntry, "UninstallString", "uxUninst.exe \"" + dataFile + "\" ");
}

TUninstaller Sealed(const TUninstallData& data, const std::string& dataFile) {
    TUninstaller u(data, dataFile, SystemProtectedFolders());
    u.Sealed = true;
    u.OwnEntry = "uxTests Uninstaller";
    u.IndexFile.clear();
    return u;
}

HANDLE Hold(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Files and folders of any name and length, through the wide calls and the
// "\\?\" prefix, independent of the code under test.
std::string Raw(const std::string& path) { return "\\\\?\\" + path; }
void MakeFolder(const std::string& path) { ASSERT_TRUE(CreateDirectoryW(TWide(Raw(path)), nullptr)) << path; }
void Put(const std::string& path, const std::string& bytes = "x") {
    HANDLE h = CreateFileW(TWide(Raw(path)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}
bool Present(const std::string& path) { return GetFileAttributesW(TWide(Raw(path))) != INVALID_FILE_ATTRIBUTES; }

// The product's entry as a setup of this version writes it: UTF-16
// strings, the command naming the data file and the data file's digest.
void RegisterSealedEntry(const std::string& dataFile, const std::string& bytes, bool silent = false) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, TWide(kEntry), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const std::string command = std::string("uxUninst.exe ") + (silent ? "/silent " : " ") + "\"" + dataFile + "\" ";
    for (const auto& value : {std::make_pair(std::string(silent ? "SilentUninstall" : "UninstallString"), command),
                              std::make_pair(std::string(kUninstallDigestValue), UninstallDataDigest(bytes))}) {
        TWide text(value.second);
        RegSetValueExW(k, TWide(value.first), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(k);
}

// A data file as a setup writes it, from its lists.
std::string DataFileText(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                         const std::string& program) {
    std::string text = "[Files]\r\n";
    for (const std::string& f : files) text += f + "\r\n";
    text += "[Folders]\r\n";
    for (const std::string& f : folders) text += f + "\r\n";
    return text + "[General]\r\nProgramName=" + program +
           "\r\nAfterUninstall=\r\nAfterUninstallParamString=\r\n[UninstallKey]\r\nHKEY_LOCAL_MACHINE\\" + kEntry +
           "=*\r\n";
}

// What the uninstaller's entry point does with a data file before the
// removal: read it, find its seal and parse its text.
TUninstaller Load(const std::string& dataFile, TSealState expected) {
    std::string bytes, error;
    bool missing = false;
    EXPECT_TRUE(ReadUninstallDataFile(dataFile, bytes, error, missing)) << error;
    const TSealCheck seal = CheckSeal(ReadUninstallEntries(), {dataFile}, UninstallDataDigest(bytes));
    EXPECT_EQ(seal.State, expected);
    TUninstallData data = ParseUninstallData(UninstallDataText(bytes));
    EXPECT_TRUE(data.Recognized);
    EXPECT_TRUE(data.Malformed.empty());
    TUninstaller u(data, dataFile, SystemProtectedFolders());
    u.Sealed = seal.State == TSealState::Intact;
    u.OwnEntry = seal.Entry;
    u.IndexFile.clear();
    return u;
}

}  // namespace

TEST(Uninstaller, RemovesWhatTheDataFileListsInOrder) {
    TRegistrySandbox sandbox;
    TempDir dir;
    const std::string vendor = dir.File("Vendor");
    const std::string prod = vendor + "\\Product";  // held the data file; existed before, so not listed
    CreateDirectoryA(vendor.c_str(), nullptr);
    for (const char* f : {"", "\\sub", "\\sub\\deeper", "\\Links"}) CreateDirectoryA((prod + f).c_str(), nullptr);
    const std::string other = dir.File("Someone Else");
    CreateDirectoryA(other.c_str(), nullptr);
    Touch(other + "\\theirs.txt");
    for (const char* f : {"\\a.txt", "\\ro.txt", "\\sub\\b.txt", "\\sub\\deeper\\c.txt", "\\Links\\P.lnk"})
        Touch(prod + f);
    SetFileAttributesA((prod + "\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    const std::string dataFile = prod + "\\Product.del";
    Touch(dataFile);

    RegSetString(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Sub\\Deeper", "v", "1");
    RegSetString(HKEY_CURRENT_USER, "Software\\uxTests\\UninstallerShared", "Mine", "1");
    RegSetString(HKEY_CURRENT_USER, "Software\\uxTests\\UninstallerShared", "Theirs", "1");
    RegisterEntry(dataFile);
    const std::string index = dir.File("uxUninst.dat");
    WriteFileBytes(index, "[Uninstall Icons]\r\nuxTests Uninstaller=C:\\p.ico\r\nOther Product=C:\\o.ico\r\n");

    TUninstallData data;
    data.ProgramName = "uxTests Uninstaller";
    data.Files = {prod + "\\a.txt",        prod + "\\ro.txt",
                  prod + "\\sub\\b.txt",   prod + "\\sub\\deeper\\c.txt",
                  prod + "\\Links\\P.lnk", prod + "\\never-installed.txt",
                  dir.File("gone\\x.txt")};
    // Outermost first, as the setup created them; "Someone Else" is not empty.
    data.Folders = {vendor, prod + "\\sub", prod + "\\sub\\deeper", other, prod + "\\Links"};
    data.Registry = {{std::string("HKEY_CURRENT_USER\\") + kProductKey, "", true},
                     {"HKEY_CURRENT_USER\\Software\\uxTests\\UninstallerShared", "Mine", false},
                     {"HKEY_CURRENT_USER\\Software\\uxTests\\NotThere", "", true},
                     {"HKEY_CURRENT_USER\\Software\\uxTests\\NotThere", "Value", false}};
    data.UninstallKeys = {std::string("HKEY_LOCAL_MACHINE\\") + kEntry};

    TUninstaller u = Sealed(data, dataFile);
    u.IndexFile = index;
    std::vector<int> percents;
    u.Execute([&](int percent, const std::string&) { percents.push_back(percent); });

    // Only the folder that is not ours stays, and says so.
    ASSERT_EQ(u.Problems.size(), 1u) << Describe(u.Problems);
    EXPECT_EQ(u.Problems[0].Kind, TProblemKind::NotEmpty);
    EXPECT_EQ(u.Problems[0].Item, other);
    EXPECT_EQ(u.Problems[0].Reason, "theirs.txt");
    // Every recorded item went: the customer's file is no failure.
    EXPECT_EQ(u.ExitCode(), 0);
    EXPECT_TRUE(FileExists(other + "\\theirs.txt"));
    EXPECT_TRUE(u.Notes.empty());
    // Files (the read-only one too), the data file, the folders deepest
    // first and the data file's own folder.
    EXPECT_FALSE(FileExists(prod)) << "the data file's folder";
    EXPECT_FALSE(FileExists(vendor)) << "a listed folder that held the data file's folder";
    EXPECT_TRUE(FileExists(dir.Path()));
    // Keys with their subkeys, one value beside another that stays.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProductKey));
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, "Software\\uxTests\\UninstallerShared", "Mine"), "<missing>");
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, "Software\\uxTests\\UninstallerShared", "Theirs"), "1");
    // The entry in the list of programs and the product's index line.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEntry));
    EXPECT_EQ(ProfileString(index, "Uninstall Icons", "uxTests Uninstaller"), "<missing>");
    EXPECT_EQ(ProfileString(index, "Uninstall Icons", "Other Product"), "C:\\o.ico");
    // Progress only goes forward and ends at 100.
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
}

TEST(Uninstaller, HostileDataFileTouchesNothingOfTheSystem) {
    TRegistrySandbox sandbox;
    TempDir dir;
    char windows[MAX_PATH], system[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string kernel = std::string(system) + "\\kernel32.dll";
    const std::string desktop = SystemFolderPath(CSIDL_DESKTOPDIRECTORY);
    const std::string empty = dir.File("empty but ours");
    CreateDirectoryA(empty.c_str(), nullptr);
    // Shell folders can be empty; this one must survive being empty.
    const std::string templates = SystemFolderPath(CSIDL_TEMPLATES);
    RegSetString(HKEY_CURRENT_USER, std::string(kProductKey), "v", "1");
    // Another product's entry, and a file directly in the drive root.
    RegSetString(HKEY_LOCAL_MACHINE, kOtherEntry, "DisplayName", "Other");
    const std::string rootFile = std::string(windows).substr(0, 3) + "uxtests-root.txt";
    Touch(rootFile);

    TUninstallData data = ParseUninstallData(
        "[Files]\r\n" + kernel + "\r\n" + std::string(system) + "\\..\\win.ini\r\nC:\\\r\nrelative.txt\r\n" +
        std::string(windows) + "\r\n" + rootFile + "\r\n\\\\localhost\\C$\\windows\\win.ini\r\n" + dir.File("NUL") +
        "\r\n[Folders]\r\nC:\\\r\n" + windows + "\r\n" + std::string(windows) + "\\Temp\\..\\Fonts\r\n" + desktop +
        "\r\n" + templates + "\r\n" + empty + "\r\n" +
        "[Registry]\r\nHKEY_CURRENT_USER\\Software=*\r\nHKEY_LOCAL_MACHINE\\Software=*\r\n"
        "HKEY_CURRENT_USER\\Software\\Microsoft=*\r\nHKEY_CURRENT_USER=*\r\n"
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion=ProgramFilesDir\r\n"
        "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes\\exefile=*\r\n"
        "HKEY_CLASSES_ROOT\\txtfile\\shell\\open\\command=\r\n"
        "HKEY_CLASSES_ROOT\\exefile\\shell=*\r\n"
        "HKEY_CLASSES_ROOT\\CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}=*\r\n"
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList=*\r\n"
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts=*\r\n"
        "HKEY_LOCAL_MACHINE\\" +
        kOtherEntry + "=*\r\nHKEY_CURRENT_USER\\" + kProductKey +
        "=*\r\n"
        "[UninstallKey]\r\nHKEY_CURRENT_USER\\Software\\Wine=*\r\nHKEY_LOCAL_MACHINE\\" +
        kOtherEntry + "=*\r\n[General]\r\nProgramName=x\r\nbroken line\r\n");
    TUninstaller u(data, dir.File("nothing.del"), SystemProtectedFolders());
    u.IndexFile = dir.File("uxUninst.dat");
    u.Execute();
    DeleteFileA(rootFile.c_str());

    for (const std::string& kept : {kernel, std::string(windows) + "\\win.ini", std::string(windows),
                                    std::string(windows) + "\\Fonts", desktop, templates})
        EXPECT_TRUE(FileExists(kept)) << kept;
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Microsoft"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion"));
    EXPECT_NE(RegString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
              "<missing>");
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Wine"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "exefile\\shell"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "txtfile\\shell\\open\\command"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kOtherEntry));
    // What is the product's own still goes.
    EXPECT_FALSE(FileExists(empty));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProductKey));
    // Every refusal is reported: 8 files, 5 folders, 12 registry lines, the
    // two uninstall keys; the damaged line under its own heading.
    EXPECT_EQ(Count(u.Problems, TProblemKind::Refused), 27) << Describe(u.Problems);
    EXPECT_EQ(Count(u.Problems, TProblemKind::Damaged), 1) << Describe(u.Problems);
    EXPECT_EQ(u.Problems.size(), 28u) << Describe(u.Problems);
    EXPECT_EQ(u.ExitCode(), 2);
    // Unsealed: said so.
    ASSERT_FALSE(u.Notes.empty());
}

// Another user's profile and the shell folders in it are not this
// product's, whatever the data file says.
TEST(Uninstaller, OtherProfilesAreProtected) {
    TempDir dir;
    const std::string profile = dir.File("Other User");
    CreateDirectoryA(profile.c_str(), nullptr);
    CreateDirectoryA((profile + "\\Favorites").c_str(), nullptr);
    Touch(profile + "\\Favorites\\bank.url");
    const std::string list = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-1-2-3-1099";
    RegSetString(HKEY_LOCAL_MACHINE, list, "ProfileImagePath", profile);
    TUninstallData data;
    data.Files = {profile + "\\Favorites\\bank.url"};
    data.Folders = {profile + "\\Favorites"};
    TUninstaller u(data, "", SystemProtectedFolders());
    RegDeleteAll(HKEY_LOCAL_MACHINE, list);
    u.IndexFile.clear();
    u.Execute();
    EXPECT_TRUE(FileExists(profile + "\\Favorites\\bank.url"));
    EXPECT_EQ(Count(u.Problems, TProblemKind::Refused), 2) << Describe(u.Problems);
}

// A registry link below the product's key is deleted as a link; the key
// it leads to, outside the product, stays.
TEST(Uninstaller, RegistryLinkIsNeverFollowed) {
    TRegistrySandbox sandbox;
    RegSetString(HKEY_LOCAL_MACHINE, std::string(kLinkTarget) + "\\Inner", "Keep", "yes");
    RegSetString(HKEY_CURRENT_USER, kProductKey, "v", "1");
    HKEY link;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kProductKey) + "\\Link").c_str(), 0, nullptr,
                              REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, nullptr),
              ERROR_SUCCESS);
    const std::wstring target = L"\\Registry\\Machine\\Software\\uxTests\\LinkTarget";
    ASSERT_EQ(RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.c_str()),
                             static_cast<DWORD>(target.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(link);
    ASSERT_EQ(RegString(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Link\\Inner", "Keep"), "yes")
        << "the system did not follow the link";

    TUninstallData data;
    // The link's value, a key and a value reached through it, and last the
    // product's key with the link below it.
    const std::string linkKey = std::string("HKEY_CURRENT_USER\\") + kProductKey + "\\Link";
    data.Registry = {{linkKey, "Keep", false},
                     {linkKey + "\\Inner", "Keep", false},
                     {linkKey + "\\Inner", "", true},
                     {std::string("HKEY_CURRENT_USER\\") + kProductKey, "", true}};
    TUninstaller u = Sealed(data, "");
    u.Execute();
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, std::string(kLinkTarget) + "\\Inner", "Keep"), "yes");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProductKey));
    EXPECT_EQ(Count(u.Problems, TProblemKind::Refused), 3) << Describe(u.Problems);
}

// A file type registered by the setup: with a seal its keys directly
// below the classes go; without one they are refused and stay.
TEST(Uninstaller, FileTypeKeysGoOnlyWithASeal) {
    TRegistrySandbox sandbox;
    RegSetString(HKEY_CLASSES_ROOT, ".uxtestsdavo", "", "uxTests.Document");
    RegSetString(HKEY_CLASSES_ROOT, "uxTests.Document\\shell\\open\\command", "", "davo.exe \"%1\"");
    TUninstallData data;
    data.Registry = {{"HKEY_CLASSES_ROOT\\.uxtestsdavo", "", true}, {"HKEY_CLASSES_ROOT\\uxTests.Document", "", true}};
    {
        TUninstaller u(data, "", SystemProtectedFolders());
        u.IndexFile.clear();
        u.Execute();
        EXPECT_EQ(Count(u.Problems, TProblemKind::Refused), 2) << Describe(u.Problems);
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, ".uxtestsdavo"));
    }
    TUninstaller u = Sealed(data, "");
    u.Execute();
    EXPECT_TRUE(u.Problems.empty()) << Describe(u.Problems);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".uxtestsdavo"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "uxTests.Document"));
}

// A file in use is scheduled for the restart with the folders that hold
// it, deepest first, and counts as removed: the entry goes, exit 3010.
TEST(Uninstaller, FileInUseIsScheduledWithItsFolders) {
    TRegistrySandbox sandbox;
    TPendingRenames pending;
    TempDir dir;
    const std::string prod = dir.File("Prod");
    CreateDirectoryA(prod.c_str(), nullptr);
    CreateDirectoryA((prod + "\\bin").c_str(), nullptr);
    const std::string busy = prod + "\\bin\\busy.dll";
    Touch(busy);
    const std::string dataFile = dir.File("Prod.del");
    Touch(dataFile);
    RegisterEntry(dataFile);
    HANDLE h = Hold(busy);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);

    TUninstallData data;
    data.Files = {busy};
    data.Folders = {prod, prod + "\\bin"};
    TUninstaller u = Sealed(data, dataFile);
    u.Execute();
    CloseHandle(h);

    EXPECT_EQ(Count(u.Problems, TProblemKind::InUse), 3) << Describe(u.Problems);
    EXPECT_EQ(u.ExitCode(), 3010);
    const std::string after = PendingRenamesRaw();
    const std::size_t file = after.find(busy), bin = after.find(prod + "\\bin" + std::string(1, '\0'));
    std::size_t top = after.find(prod + std::string(1, '\0'));
    ASSERT_NE(file, std::string::npos);
    ASSERT_NE(bin, std::string::npos);
    ASSERT_NE(top, std::string::npos);
    EXPECT_TRUE(file < bin && bin < top) << "the file, then its folders deepest first";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEntry));
    EXPECT_FALSE(FileExists(dataFile));
}

// A file held open that cannot even be scheduled: it stays, and so do the
// data file and the entry; a second run, once it is free, removes the rest.
TEST(Uninstaller, FailedItemKeepsTheEntryForASecondRun) {
    TRegistrySandbox sandbox;
    TPendingRenames pending;
    TempDir dir;
    const std::string prod = dir.File("Prod");
    CreateDirectoryA(prod.c_str(), nullptr);
    const std::string busy = prod + "\\busy.dll", free = prod + "\\free.txt";
    Touch(busy);
    Touch(free);
    const std::string dataFile = prod + "\\Prod.del";
    Touch(dataFile);
    RegisterEntry(dataFile);
    RegSetString(HKEY_CURRENT_USER, kProductKey, "v", "1");
    // The system's list of pending renames in a form it cannot extend.
    HKEY k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    RegSetValueExA(k, "PendingFileRenameOperations", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
    RegCloseKey(k);
    HANDLE h = Hold(busy);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);

    TUninstallData data;
    data.Files = {busy, free};
    data.Folders = {prod};
    data.Registry = {{std::string("HKEY_CURRENT_USER\\") + kProductKey, "", true}};
    {
        TUninstaller u = Sealed(data, dataFile);
        u.Execute();
        EXPECT_EQ(Count(u.Problems, TProblemKind::Failed), 1) << Describe(u.Problems);
        EXPECT_TRUE(u.EntryKept);
        EXPECT_EQ(u.ExitCode(), 2);
    }
    CloseHandle(h);
    pending.Restore();
    EXPECT_TRUE(FileExists(busy));
    EXPECT_FALSE(FileExists(free));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProductKey));
    EXPECT_TRUE(FileExists(dataFile));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kEntry));

    TUninstaller again = Sealed(data, dataFile);
    again.Execute();
    EXPECT_TRUE(again.Problems.empty()) << Describe(again.Problems);
    EXPECT_FALSE(FileExists(prod));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEntry));
}

// The data file in a folder that was there before and holds more: the
// folder stays, without a word; the removal is complete.
TEST(Uninstaller, DataFileFolderKeptSilentlyWhenNotEmpty) {
    TRegistrySandbox sandbox;
    TempDir dir;
    const std::string tools = dir.File("Tools");
    CreateDirectoryA(tools.c_str(), nullptr);
    Touch(tools + "\\someone-elses.exe");
    Touch(tools + "\\mine.exe");
    const std::string dataFile = tools + "\\Mine.del";
    Touch(dataFile);
    RegisterEntry(dataFile);
    TUninstallData data;
    data.Files = {tools + "\\mine.exe"};
    TUninstaller u = Sealed(data, dataFile);
    u.Execute();
    EXPECT_TRUE(u.Problems.empty()) << Describe(u.Problems);
    EXPECT_EQ(u.ExitCode(), 0);
    EXPECT_FALSE(FileExists(dataFile));
    EXPECT_TRUE(FileExists(tools + "\\someone-elses.exe"));
}

// Shared files go with the last product that counts them; the counts
// change only when the removal succeeded.
TEST(Uninstaller, SharedFilesFollowTheirCount) {
    TempDir dir;
    const std::string once = dir.File("once.dll"), twice = dir.File("twice.dll");
    Touch(once);
    Touch(twice);
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    DWORD one = 1, two = 2;
    RegSetValueExA(k, once.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegSetValueExA(k, twice.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof two);
    TUninstallData data;
    data.Files = {once, twice};
    TUninstaller u = Sealed(data, "");
    u.Execute();
    EXPECT_TRUE(u.Problems.empty()) << Describe(u.Problems);
    EXPECT_FALSE(FileExists(once));
    EXPECT_TRUE(FileExists(twice));
    std::string bytes;
    EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, kSharedDlls, once, &bytes), static_cast<DWORD>(REG_NONE));
    ASSERT_EQ(RegValue(HKEY_LOCAL_MACHINE, kSharedDlls, twice, &bytes), static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(bytes, std::string("\x01\0\0\0", 4));
    RegDeleteValueA(k, twice.c_str());
    RegCloseKey(k);
}

TEST(Uninstaller, UnregistersOnlySealedComServersItRemoves) {
    TempDir dir;
    const std::string server = dir.File("uxcomfix.dll");
    ASSERT_TRUE(CopyFileA(FixturePath("comfixture", "uxcomfix.dll").c_str(), server.c_str(), FALSE));
    const char* mark = "Software\\uxTests\\ComFixture";
    RegSetString(HKEY_CURRENT_USER, mark, "State", "registered");

    // Listed as a COM server but not as a file of the product: someone
    // else's, left registered and in place.
    TUninstallData data;
    data.ActiveX = {server};
    {
        TUninstaller u = Sealed(data, "");
        u.Execute();
        EXPECT_TRUE(u.Problems.empty()) << Describe(u.Problems);
    }
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, mark, "State"), "registered");
    EXPECT_TRUE(FileExists(server));

    // Without a seal no library is loaded and no program started; the
    // notes say so.
    data.Files = {server};
    data.AfterUninstall = "<WindowsDir>\\notepad.exe";
    {
        TUninstaller u(data, "", SystemProtectedFolders());
        u.IndexFile.clear();
        u.Execute();
        EXPECT_EQ(RegString(HKEY_CURRENT_USER, mark, "State"), "registered");
        EXPECT_EQ(u.Notes.size(), 3u) << FinalNoticeText("P", u.Problems, 0, u.Notes);
    }
    ASSERT_TRUE(CopyFileA(FixturePath("comfixture", "uxcomfix.dll").c_str(), server.c_str(), FALSE));
    data.AfterUninstall.clear();
    TUninstaller u = Sealed(data, "");
    u.Execute();
    EXPECT_TRUE(u.Problems.empty()) << Describe(u.Problems);
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, mark, "State"), "unregistered");
    EXPECT_FALSE(FileExists(server));
    RegDeleteAll(HKEY_CURRENT_USER, mark);
}

// Names outside every ANSI code page, in a data file that starts with the
// UTF-8 mark, sealed by an entry whose strings are UTF-16; one file listed
// in other letters than it has on disk. All of it goes, the data file,
// its folders and the entry with it.
TEST(Uninstaller, UnicodeNamesGoCompletely) {
    TRegistrySandbox sandbox;
    TempDir dir;
    const std::string prod = dir.File("Łódź Ωμέγα 测试");
    MakeFolder(prod);
    MakeFolder(prod + "\\Ünter");
    Put(prod + "\\plik.txt");
    Put(prod + "\\Ünter\\žluťoučký kůň.txt");
    const std::string dataFile = prod + "\\Łódź Ωμέγα 测试.del";
    const std::string bytes = "\xEF\xBB\xBF" +
                              DataFileText({prod + "\\plik.txt", dir.File("ŁÓDŹ ΩΜΈΓΑ 测试\\ÜNTER\\ŽLUŤOUČKÝ KŮŇ.TXT")},
                                           {prod, prod + "\\Ünter"}, "Łódź Ωμέγα 测试");
    Put(dataFile, bytes);
    RegisterSealedEntry(dataFile, bytes);

    TUninstaller u = Load(dataFile, TSealState::Intact);
    EXPECT_EQ(u.ProductName(), "Łódź Ωμέγα 测试");
    EXPECT_EQ(u.OwnEntry, "uxTests Uninstaller");
    u.Execute();
    EXPECT_TRUE(u.Problems.empty()) << Describe(u.Problems);
    EXPECT_EQ(u.ExitCode(), 0);
    EXPECT_FALSE(Present(prod));
    EXPECT_TRUE(FileExists(dir.Path()));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEntry));
}

// A data file without the mark was written by an earlier setup in the
// system's code page, and still reads as what that setup meant.
TEST(Uninstaller, DataFileWithoutTheMarkIsInTheSystemCodePage) {
    std::string name, ansiName;
    for (const char* candidate : {"Café Übersicht", "Сервис", "Ωμέγα", "テスト"}) {
        if (ToCodePage(candidate, CP_ACP, ansiName) && ansiName != candidate) {
            name = candidate;
            break;
        }
    }
    if (name.empty()) GTEST_SKIP() << "code page " << GetACP() << " writes these names as UTF-8";
    TRegistrySandbox sandbox;
    TempDir dir;
    const std::string prod = dir.File(name);
    MakeFolder(prod);
    Put(prod + "\\" + name + ".txt");
    std::string bytes;
    ASSERT_TRUE(ToCodePage(DataFileText({prod + "\\" + name + ".txt"}, {prod}, name), CP_ACP, bytes));
    const std::string dataFile = dir.File("old.del");
    Put(dataFile, bytes);
    RegisterSealedEntry(dataFile, bytes);

    TUninstaller u = Load(dataFile, TSealState::Intact);
    EXPECT_EQ(u.ProductName(), name);
    ASSERT_EQ(u.Data.Files.size(), 1u);
    EXPECT_EQ(u.Data.Files[0], prod + "\\" + name + ".txt");
    u.Execute();
    EXPECT_TRUE(u.Problems.empty()) << Describe(u.Problems);
    EXPECT_FALSE(Present(prod));
    EXPECT_FALSE(Present(dataFile));
}

// Paths longer than the old limit of 260 characters, the data file among
// them, are removed whole: nothing is cut.
TEST(Uninstaller, LongPathsAreNotCut) {
    TRegistrySandbox sandbox;
    TempDir dir;
    std::vector<std::string> folders;
    std::string folder = dir.File("Long");
    for (int i = 0; i < 6; ++i) {
        folder += "\\" + std::string(50, static_cast<char>('a' + i)) + " ż";
        folders.push_back(folder);
    }
    MakeFolder(dir.File("Long"));
    for (const std::string& f : folders) MakeFolder(f);
    ASSERT_GT(folder.size(), 300u);
    Put(folder + "\\deep.txt");
    const std::string dataFile = folder + "\\Long.del";
    folders.insert(folders.begin(), dir.File("Long"));
    const std::string bytes = "\xEF\xBB\xBF" + DataFileText({folder + "\\deep.txt"}, folders, "Long");
    Put(dataFile, bytes);
    RegisterSealedEntry(dataFile, bytes);

    TUninstaller u = Load(dataFile, TSealState::Intact);
    u.Execute();
    EXPECT_TRUE(u.Problems.empty()) << Describe(u.Problems);
    EXPECT_FALSE(Present(dir.File("Long")));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEntry));
}

// Letter case is ignored in every alphabet, as the file system ignores it:
// a protected folder cannot be reached by spelling it in other letters.
TEST(Uninstaller, LetterCaseOfEveryAlphabet) {
    TProtectedFolders folders;
    folders.AddTree("C:\\Ωμέγα Windows");
    folders.AddFolder("C:\\Users\\Łukasz");
    const struct {
        const char* path;
        bool refused;
    } cases[] = {
        {"c:\\ΩΜΈΓΑ WINDOWS\\system32\\x.dll", true},
        {"C:\\users\\ŁUKASZ", true},
        {"C:\\Users\\łukasz\\Product\\x.exe", false},
        {"C:\\Users\\Lukasz", false},  // another letter, another folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(!RefuseFile(c.path, folders).empty(), c.refused);
    }
    EXPECT_TRUE(SamePath("C:\\Łódź\\Žluťoučký.txt", "c:\\ŁÓDŹ\\ŽLUŤOUČKÝ.TXT"));
    EXPECT_TRUE(SamePath("C:\\Сервис", "c:\\сЕРВИС"));
    EXPECT_FALSE(SamePath("C:\\Łódź", "C:\\Lodz"));
}

// The silent log keeps the system's code page while it can hold the text,
// and becomes UTF-8 behind a mark, never look-alikes, when it cannot.
TEST(Uninstaller, LogIsInTheCodePageUnlessItCannotHoldTheText) {
    EXPECT_EQ(EventLogBytes("Removed C:\\Tools.", CP_ACP), "Removed C:\\Tools.");
    if (GetACP() == CP_UTF8) GTEST_SKIP() << "the system code page is UTF-8";
    EXPECT_EQ(EventLogBytes("Łódź Ωμέγα 测试 was removed.", CP_ACP), "\xEF\xBB\xBFŁódź Ωμέγα 测试 was removed.");
    if (GetACP() == 1252) {
        EXPECT_EQ(EventLogBytes("Café was removed.", CP_ACP), "Caf\xE9 was removed.");
    }
}

// The program itself: a command line with names outside the code page,
// taken as the system gives it (UTF-16), a silent removal and its log.
TEST(UninstallerProgram, SilentRunOnUnicodePaths) {
    const std::string program = ExeFolder() + "\\..\\src\\uxUninst.exe";
    ASSERT_TRUE(FileExists(program)) << "build the uxUninst target first";
    TRegistrySandbox sandbox;
    TempDir dir;
    const std::string prod = dir.File("Łódź Ωμέγα 测试");
    MakeFolder(prod);
    Put(prod + "\\plik.txt");
    const std::string dataFile = prod + "\\Łódź.del";
    const std::string bytes = "\xEF\xBB\xBF" + DataFileText({prod + "\\plik.txt"}, {prod}, "Łódź Ωμέγα 测试");
    Put(dataFile, bytes);
    RegisterSealedEntry(dataFile, bytes, true);
    const std::string log = "C:\\uxUninst.log";
    const bool hadLog = FileExists(log);
    const std::string earlierLog = hadLog ? ReadFileBytes(log) : std::string();

    TWide command("\"" + program + "\" /silent \"" + dataFile + "\"");
    std::vector<wchar_t> line(command.c_str(), command.c_str() + command.size() + 1);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 1234;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::string written = FileExists(log) ? ReadFileBytes(log) : std::string();
    if (hadLog) WriteFileBytes(log, earlierLog);
    else DeleteFileA(log.c_str());

    EXPECT_EQ(code, 0u) << written;
    EXPECT_FALSE(Present(prod));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEntry));
    EXPECT_EQ(written.compare(0, 3, "\xEF\xBB\xBF"), 0) << written;
    EXPECT_NE(written.find("Łódź Ωμέγα 测试"), std::string::npos) << written;
}
