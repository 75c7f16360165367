// The machine journal against the real file system and registry: a run
// killed with its journal left is taken back whole by the next one, a live
// run is left alone, and a journal folder that others may write steers
// nothing. Runs with administrator rights (as every account under Wine).
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <string>

#include "InstallTestUtil.h"
#include "TestFiles.h"
#include "base/WideText.h"
#include "install/uxFileReplace.h"
#include "install/uxMachineJournal.h"
#include "install/uxSetupUndo.h"
#include "install/vqUtils.h"

using namespace ux;

namespace {

bool Exists(const std::string& path) { return GetFileAttributesW(TWide(path)) != INVALID_FILE_ATTRIBUTES; }

std::string RunsFolder() {
    wchar_t buf[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, buf);
    return Utf8(buf) + "\\uxSetup\\Runs";
}

// The bytes of the journal a live run holds, as a kill would leave them.
std::string LiveJournalBytes() {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(TWide(RunsFolder() + "\\uxrun-*.jnl"), &found);
    std::string bytes;
    if (find == INVALID_HANDLE_VALUE) return bytes;
    do {
        HANDLE h = CreateFileW(TWide(RunsFolder() + "\\" + Utf8(found.cFileName)), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        char buf[65536];
        DWORD n = 0;
        ReadFile(h, buf, sizeof buf, &n, nullptr);
        bytes.assign(buf, n);
        CloseHandle(h);
    } while (bytes.empty() && FindNextFileW(find, &found));
    FindClose(find);
    return bytes;
}

bool SetFolderSecurity(const wchar_t* sddl, SECURITY_INFORMATION what) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    GetSecurityDescriptorOwner(sd, &owner, &defaulted);
    const TWide path(RunsFolder());
    DWORD r = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, what, owner, nullptr, dacl, nullptr);
    LocalFree(sd);
    return r == ERROR_SUCCESS;
}

const wchar_t* kProtected = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

}  // namespace

TEST(MachineJournalWin, AKilledRunIsTakenBackWholeAndALiveOneIsLeft) {
    TempDir dir;
    const std::string key = "Software\\uxMachineJournalTest";
    test::RegDeleteAll(HKEY_CURRENT_USER, key);
    HKEY h;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(h, "Kept", 0, REG_SZ, reinterpret_cast<const BYTE*>("before"), 7);
    RegCloseKey(h);
    const std::string ini = dir.File("settings.ini"), old = dir.File("old.txt"), customer = dir.File("mine.txt");
    WritePrivateProfileStringA("Main", "Colour", "blue", ini.c_str());
    test::WriteFileBytes(old, "version 1");
    test::WriteFileBytes(customer, "the customer's");

    TMachineJournal journal;
    ASSERT_EQ(journal.Open(), "");
    ASSERT_TRUE(journal.IsOpen());
    TSetupUndo undo;
    undo.Machine = &journal;
    // The run: folders, a file, a replaced file, keys, values, an INI entry;
    // each change after its step.
    const std::string deeper = dir.File("new\\deeper");
    undo.BeforeFolders(deeper);
    CreateDirectoryA(dir.File("new").c_str(), nullptr);
    CreateDirectoryA(deeper.c_str(), nullptr);
    undo.BeforeCreate(deeper + "\\a.txt");
    test::WriteFileBytes(deeper + "\\a.txt", "a");
    std::string part = CreateRunFile(dir.Path(), false, nullptr, [&undo](const std::string& p) { undo.BeforeCreate(p); });
    test::WriteFileBytes(part, "version 2");
    std::string backup;
    ASSERT_EQ(static_cast<int>(PlaceNewFile(part, old, backup, nullptr,
                                            [&undo, &old](const std::string& p) { undo.BeforeReplace(old, p); })),
              static_cast<int>(TPlaceResult::Replaced));
    undo.BeforeRegistryWrite(HKEY_CURRENT_USER, "\\" + key + "\\Sub\\Deeper", "V");
    RegCreateKeyExA(HKEY_CURRENT_USER, (key + "\\Sub\\Deeper").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                    nullptr);
    RegCloseKey(h);
    undo.BeforeRegistryWrite(HKEY_CURRENT_USER, "\\" + key, "Kept");
    undo.BeforeRegistryWrite(HKEY_CURRENT_USER, "\\" + key, "Added");
    RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &h);
    RegSetValueExA(h, "Kept", 0, REG_SZ, reinterpret_cast<const BYTE*>("after"), 6);
    RegSetValueExA(h, "Added", 0, REG_SZ, reinterpret_cast<const BYTE*>("new"), 4);
    RegCloseKey(h);
    undo.BeforeIniWrite(ini, "Main", "Colour");
    WritePrivateProfileStringA("Main", "Colour", "red", ini.c_str());

    // Killed: its journal stays as written, the last line torn half-way (a
    // step whose change never came). The run's own handle goes without a
    // rollback.
    const std::string bytes = LiveJournalBytes();
    ASSERT_NE(bytes.find("uxMachineJournalTest"), std::string::npos);
    TUndoStep torn;
    torn.Path = customer;
    const std::string tornLine = FormatUndoStep(torn);
    const std::string dead = RunsFolder() + "\\uxrun-killed-test.jnl";
    test::WriteFileBytes(dead, bytes + tornLine.substr(0, tornLine.size() - 1));
    journal.Close();

    // Another run is alive: its journal is held, and its file stays.
    TMachineJournal alive;
    ASSERT_EQ(alive.Open(), "");
    TSetupUndo aliveUndo;
    aliveUndo.Machine = &alive;
    const std::string aliveFile = dir.File("alive.txt");
    aliveUndo.BeforeCreate(aliveFile);
    test::WriteFileBytes(aliveFile, "alive");

    EXPECT_EQ(TMachineJournal::TakeBackDeadRuns(), 1);
    EXPECT_FALSE(Exists(dir.File("new")));
    EXPECT_EQ(test::ReadFileBytes(old), "version 1");
    EXPECT_FALSE(Exists(backup));
    EXPECT_FALSE(test::KeyExists(HKEY_CURRENT_USER, key + "\\Sub"));
    EXPECT_EQ(test::RegString(HKEY_CURRENT_USER, key, "Kept"), "before");
    EXPECT_EQ(test::RegString(HKEY_CURRENT_USER, key, "Added"), "<missing>");
    char buf[64] = {};
    GetPrivateProfileStringA("Main", "Colour", "", buf, sizeof buf, ini.c_str());
    EXPECT_STREQ(buf, "blue");
    EXPECT_EQ(test::ReadFileBytes(customer), "the customer's");
    EXPECT_FALSE(Exists(dead));
    EXPECT_EQ(test::ReadFileBytes(aliveFile), "alive");
    // Taken back once: nothing is left to take back twice.
    EXPECT_EQ(TMachineJournal::TakeBackDeadRuns(), 0);
    alive.Close();
    EXPECT_EQ(TMachineJournal::TakeBackDeadRuns(), 0);  // a run that ended is never taken back
    EXPECT_TRUE(Exists(aliveFile));
    test::RegDeleteAll(HKEY_CURRENT_USER, key);
}

TEST(MachineJournalWin, AFolderOthersMayWriteSteersNothing) {
    {
        TMachineJournal made;  // the folder as a setup makes it
        ASSERT_EQ(made.Open(), "");
    }
    TempDir dir;
    const std::string victim = dir.File("victim.txt");
    TUndoStep step;
    step.Path = victim;
    const std::string planted = RunsFolder() + "\\uxrun-planted-test.jnl";
    // Wine keeps neither an owner nor entries for groups on a file (its
    // Unix mode stands for them): those cases are Windows' alone.
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    struct TCase {
        const char* what;
        const wchar_t* sddl;
        SECURITY_INFORMATION part;
        bool underWine;
    } cases[] = {
        {"everyone may write", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;WD)",
         DACL_SECURITY_INFORMATION, true},
        {"everyone may add files", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a9;;;WD)(A;CI;0x2;;;WD)",
         DACL_SECURITY_INFORMATION, true},
        {"users may add files", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x2;;;BU)", DACL_SECURITY_INFORMATION,
         false},
        {"owned by an account", L"O:WD", OWNER_SECURITY_INFORMATION, false},
    };
    for (const TCase& c : cases) {
        if (wine && !c.underWine) continue;
        SCOPED_TRACE(c.what);
        test::WriteFileBytes(victim, "kept");
        test::WriteFileBytes(planted, FormatUndoStep(step));
        ASSERT_TRUE(SetFolderSecurity(c.sddl, c.part));
        EXPECT_EQ(TMachineJournal::TakeBackDeadRuns(), 0);
        EXPECT_TRUE(Exists(victim));
        TMachineJournal refused;
        EXPECT_NE(refused.Open(), "");
        EXPECT_FALSE(refused.IsOpen());
        // Made safe again, the same journal is taken back: the folder's
        // security alone stopped it.
        ASSERT_TRUE(SetFolderSecurity(kProtected, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                      PROTECTED_DACL_SECURITY_INFORMATION));
        EXPECT_EQ(TMachineJournal::TakeBackDeadRuns(), 1);
        EXPECT_FALSE(Exists(victim));
        EXPECT_FALSE(Exists(planted));
    }
}
