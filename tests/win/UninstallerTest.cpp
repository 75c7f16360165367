// win32-only
// The removal engine on real files, folders, registry keys, a COM server
// and the shared index, all in places the test owns.
#include <gtest/gtest.h>

#include "InstallTestUtil.h"
#include "TestFiles.h"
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

struct TRegistrySandbox {
    TRegistrySandbox() { Clean(); }
    ~TRegistrySandbox() { Clean(); }
    void Clean() {
        RegDeleteAll(HKEY_CURRENT_USER, kProductKey);
        RegDeleteAll(HKEY_CURRENT_USER, "Software\\uxTests\\UninstallerShared");
        RegDeleteAll(HKEY_LOCAL_MACHINE, kEntry);
    }
};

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
    RegSetString(HKEY_LOCAL_MACHINE, kEntry, "DisplayName", "uxTests Uninstaller");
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

    TUninstaller u(data, dataFile, SystemProtectedFolders());
    u.IndexFile = index;
    std::vector<int> percents;
    u.Execute([&](int percent, const std::string&) { percents.push_back(percent); });

    // Only the folder that is not ours stays, and says so.
    ASSERT_EQ(u.Problems.size(), 1u) << Describe(u.Problems);
    EXPECT_EQ(u.Problems[0].Kind, TProblemKind::NotEmpty);
    EXPECT_EQ(u.Problems[0].Item, other);
    EXPECT_TRUE(FileExists(other + "\\theirs.txt"));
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

    TUninstallData data = ParseUninstallData(
        "[Files]\r\n" + kernel + "\r\n" + std::string(system) + "\\..\\win.ini\r\nC:\\\r\nrelative.txt\r\n" +
        std::string(windows) + "\r\n" + "[Folders]\r\nC:\\\r\n" + windows + "\r\n" + std::string(windows) +
        "\\Temp\\..\\Fonts\r\n" + desktop + "\r\n" + templates + "\r\n" + empty + "\r\n" +
        "[Registry]\r\nHKEY_CURRENT_USER\\Software=*\r\nHKEY_LOCAL_MACHINE\\Software=*\r\n"
        "HKEY_CURRENT_USER\\Software\\Microsoft=*\r\nHKEY_CURRENT_USER=*\r\n"
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion=ProgramFilesDir\r\n"
        "HKEY_CURRENT_USER\\" +
        kProductKey +
        "=*\r\n"
        "[UninstallKey]\r\nHKEY_CURRENT_USER\\Software\\Wine=*\r\n"
        "[General]\r\nProgramName=x\r\nbroken line\r\n");
    TUninstaller u(data, dir.File("nothing.del"), SystemProtectedFolders());
    u.IndexFile = dir.File("uxUninst.dat");
    u.Execute();

    for (const std::string& kept : {kernel, std::string(windows) + "\\win.ini", std::string(windows),
                                    std::string(windows) + "\\Fonts", desktop, templates})
        EXPECT_TRUE(FileExists(kept)) << kept;
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Microsoft"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion"));
    EXPECT_NE(RegString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
              "<missing>");
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Wine"));
    // What is the product's own still goes.
    EXPECT_FALSE(FileExists(empty));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProductKey));
    // Every refusal is reported: 5 files, 5 folders, 5 registry lines, the
    // uninstall key and the damaged line.
    EXPECT_EQ(Count(u.Problems, TProblemKind::Refused), 17) << Describe(u.Problems);
    EXPECT_EQ(u.Problems.size(), 17u) << Describe(u.Problems);
}

TEST(Uninstaller, FileInUseIsScheduledForTheNextStart) {
    TempDir dir;
    const std::string busy = dir.File("busy.dll");
    Touch(busy);
    const std::string before = PendingRenamesRaw();
    HANDLE h = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);

    TUninstallData data;
    data.Files = {busy};
    TUninstaller u(data, "", SystemProtectedFolders());
    u.IndexFile.clear();
    u.Execute();
    CloseHandle(h);

    ASSERT_EQ(u.Problems.size(), 1u) << Describe(u.Problems);
    EXPECT_EQ(u.Problems[0].Kind, TProblemKind::InUse);
    const std::string after = PendingRenamesRaw();
    EXPECT_NE(after.find(busy), std::string::npos);
    // Leave the system's list as it was.
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS) {
        if (before.empty()) RegDeleteValueA(k, "PendingFileRenameOperations");
        else
            RegSetValueExA(k, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(before.data()), static_cast<DWORD>(before.size()));
        RegCloseKey(k);
    }
}

TEST(Uninstaller, UnregistersOnlyComServersItRemoves) {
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
        TUninstaller u(data, "", SystemProtectedFolders());
        u.IndexFile.clear();
        u.Execute();
        EXPECT_TRUE(u.Problems.empty()) << Describe(u.Problems);
    }
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, mark, "State"), "registered");
    EXPECT_TRUE(FileExists(server));

    data.Files = {server};
    TUninstaller u(data, "", SystemProtectedFolders());
    u.IndexFile.clear();
    u.Execute();
    EXPECT_TRUE(u.Problems.empty()) << Describe(u.Problems);
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, mark, "State"), "unregistered");
    EXPECT_FALSE(FileExists(server));
    RegDeleteAll(HKEY_CURRENT_USER, mark);
}
