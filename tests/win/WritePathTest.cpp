// The setup's write path against the real file system and registry: a new
// file takes an old one's place without a moment where neither is there,
// a stopped run is taken back, and the journal of a killed run is cleaned
// up by the next one.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "InstallTestUtil.h"
#include "TestFiles.h"
#include "base/Exceptions.h"
#include "base/WideText.h"
#include "install/Registry.h"
#include "install/ShLinks.h"
#include "install/uxFileReplace.h"
#include "install/uxRunJournal.h"
#include "install/uxSetupUndo.h"
#include "install/vqUtils.h"

using namespace ux;

namespace {

bool Exists(const std::string& path) { return GetFileAttributesW(TWide(path)) != INVALID_FILE_ATTRIBUTES; }

// Files of the folder whose names carry the setup's marker.
std::vector<std::string> RunFiles(const std::string& folder) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(TWide(folder + "\\*"), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        if (IsRunFileName(Utf8(found.cFileName))) out.push_back(Utf8(found.cFileName));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return out;
}

// A new content file beside target, as the extraction writes it.
std::string NewContent(const std::string& target, const std::string& bytes) {
    std::string part = CreateRunFile(ExtractFilePath(target), false, nullptr);
    test::WriteFileBytes(part, bytes);
    return part;
}

// Reads a file that another handle may hold with any sharing.
std::string ReadShared(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<cannot open>";
    char buf[256];
    DWORD n = 0;
    ReadFile(h, buf, sizeof buf, &n, nullptr);
    CloseHandle(h);
    return std::string(buf, n);
}

HANDLE Hold(const std::string& path, DWORD share) {
    return CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

TEST(WritePath, RunFilesAreNewShortAndNeverAPackageName) {
    TempDir dir;
    std::vector<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string p = CreateRunFile(dir.Path(), i % 2 == 1, nullptr);
        EXPECT_TRUE(IsRunFileName(ExtractFileName(p))) << p;
        for (const std::string& s : seen) EXPECT_NE(s, p);
        seen.push_back(p);
    }
    // A name the package installs is skipped even though it is free.
    int asked = 0;
    std::string p = CreateRunFile(dir.Path(), false, [&asked](const std::string&) { return ++asked <= 3; });
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(Exists(p));
    // A folder that takes no file says so before any byte is read.
    EXPECT_THROW(CreateRunFile(dir.File("missing\\deeper"), false, nullptr), EFCreateError);
}

TEST(WritePath, ANewFileTakesTheNameAndTheOldOneWaitsAsItsBackup) {
    TempDir dir;
    const std::string target = dir.File("app.dll");
    struct Case {
        const char* what;
        const char* old;  // null: no old file
        DWORD attributes;
        DWORD share;  // held by another handle with this sharing; ~0u: not held
        TPlaceResult result;
    } cases[] = {
        {"new file", nullptr, 0, ~0u, TPlaceResult::Created},
        {"plain old file", "old", FILE_ATTRIBUTE_NORMAL, ~0u, TPlaceResult::Replaced},
        {"read-only old file", "old", FILE_ATTRIBUTE_READONLY, ~0u, TPlaceResult::Replaced},
        // Held with delete sharing: a delete would only be pending, a rename works.
        {"held with delete sharing", "old", FILE_ATTRIBUTE_NORMAL,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, TPlaceResult::Replaced},
        {"held without sharing", "old", FILE_ATTRIBUTE_NORMAL, 0, TPlaceResult::InUse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.old) {
            test::WriteFileBytes(target, c.old);
            SetFileAttributesA(target.c_str(), c.attributes);
        }
        HANDLE held = c.share == ~0u ? INVALID_HANDLE_VALUE : Hold(target, c.share);
        std::string part = NewContent(target, "new"), backup, noted;
        TPlaceResult r = PlaceNewFile(part, target, backup, nullptr, [&noted](const std::string& b) { noted = b; });
        EXPECT_EQ(static_cast<int>(r), static_cast<int>(c.result));
        if (r == TPlaceResult::InUse) {
            // Nothing moved: the old file and the new content, each under its name.
            EXPECT_TRUE(backup.empty());
            EXPECT_EQ(test::ReadFileBytes(part), "new");
            CloseHandle(held);
            EXPECT_EQ(test::ReadFileBytes(target), "old");
            DeleteRunFile(part);
        } else {
            EXPECT_EQ(ReadShared(target), "new");
            EXPECT_FALSE(Exists(part));
            if (c.old) {
                EXPECT_EQ(backup, noted);  // the journal heard of it before the move
                EXPECT_EQ(ReadShared(backup), "old");
                // A run that stops puts the old file back, byte for byte.
                EXPECT_TRUE(PutBack(backup, target));
                EXPECT_EQ(ReadShared(target), "old");
                EXPECT_EQ(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY,
                          c.attributes & FILE_ATTRIBUTE_READONLY);
            }
            if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        }
        EXPECT_TRUE(RunFiles(dir.Path()).empty());
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(target.c_str());
    }
}

TEST(WritePath, AFailedMoveLeavesTheOldFileUnderItsName) {
    TempDir dir;
    const std::string target = dir.File("b.bin");
    test::WriteFileBytes(target, "old");
    std::string backup;
    // New content that vanished (a scanner took it, say): the move fails.
    EXPECT_THROW(PlaceNewFile(dir.File("~ux00000.tmp"), target, backup, nullptr, nullptr), EFCreateError);
    EXPECT_EQ(test::ReadFileBytes(target), "old");
    EXPECT_TRUE(RunFiles(dir.Path()).empty());
}

TEST(WritePath, RollbackTakesBackFilesFoldersRegistryAndIni) {
    TempDir dir;
    const std::string key = "Software\\uxWritePathTest";
    test::RegDeleteAll(HKEY_CURRENT_USER, key);
    HKEY h;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(h, "Kept", 0, REG_SZ, reinterpret_cast<const BYTE*>("before"), 7);
    RegCloseKey(h);
    const std::string ini = dir.File("settings.ini");
    WritePrivateProfileStringA("Main", "Colour", "blue", ini.c_str());
    const std::string old = dir.File("old.txt");
    test::WriteFileBytes(old, "version 1");

    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        TSetupUndo undo;
        // Files and folders.
        const std::string folder = dir.File("new");
        CreateDirectoryA(folder.c_str(), nullptr);
        undo.FolderCreated(folder);
        test::WriteFileBytes(folder + "\\a.txt", "a");
        undo.FileCreated(folder + "\\a.txt");
        std::string part = NewContent(old, "version 2"), backup;
        ASSERT_EQ(static_cast<int>(PlaceNewFile(part, old, backup, nullptr, nullptr)),
                  static_cast<int>(TPlaceResult::Replaced));
        undo.FileReplaced(old, backup);
        // Registry: a new subkey, a changed value, a new value.
        undo.BeforeRegistryWrite(HKEY_CURRENT_USER, "\\" + key + "\\Sub\\Deeper", "V");
        RegCreateKeyExA(HKEY_CURRENT_USER, (key + "\\Sub\\Deeper").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                        nullptr);
        RegSetValueExA(h, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
        RegCloseKey(h);
        undo.BeforeRegistryWrite(HKEY_CURRENT_USER, "\\" + key, "Kept");
        undo.BeforeRegistryWrite(HKEY_CURRENT_USER, "\\" + key, "Added");
        RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &h);
        RegSetValueExA(h, "Kept", 0, REG_SZ, reinterpret_cast<const BYTE*>("after"), 6);
        RegSetValueExA(h, "Added", 0, REG_SZ, reinterpret_cast<const BYTE*>("new"), 4);
        RegCloseKey(h);
        // INI: a changed entry and a new one.
        undo.BeforeIniWrite(ini, "Main", "Colour");
        undo.BeforeIniWrite(ini, "Main", "Size");
        WritePrivateProfileStringA("Main", "Colour", "red", ini.c_str());
        WritePrivateProfileStringA("Main", "Size", "9", ini.c_str());

        if (!commit) {
            EXPECT_EQ(undo.Rollback(), 0);
            EXPECT_FALSE(Exists(folder));
            EXPECT_EQ(test::ReadFileBytes(old), "version 1");
            EXPECT_FALSE(test::KeyExists(HKEY_CURRENT_USER, key + "\\Sub"));
            EXPECT_EQ(test::RegString(HKEY_CURRENT_USER, key, "Kept"), "before");
            EXPECT_EQ(test::RegString(HKEY_CURRENT_USER, key, "Added"), "<missing>");
            char buf[64] = {};
            GetPrivateProfileStringA("Main", "Colour", "", buf, sizeof buf, ini.c_str());
            EXPECT_STREQ(buf, "blue");
            GetPrivateProfileStringA("Main", "Size", "none", buf, sizeof buf, ini.c_str());
            EXPECT_STREQ(buf, "none");
        } else {
            undo.Commit();
            EXPECT_EQ(test::ReadFileBytes(folder + "\\a.txt"), "a");
            EXPECT_EQ(test::ReadFileBytes(old), "version 2");
            EXPECT_EQ(test::RegString(HKEY_CURRENT_USER, key, "Kept"), "after");
        }
        EXPECT_TRUE(RunFiles(dir.Path()).empty());  // no backup stays either way
    }
    test::RegDeleteAll(HKEY_CURRENT_USER, key);
}

TEST(WritePath, TheNextRunCleansUpAfterAKilledOne) {
    TempDir dir;
    const std::string temp = GetTempFolder();
    // What a run killed half-way leaves: a new content file, a backup whose
    // target is gone (killed between the two moves), a backup whose target
    // is there, and a private folder with a library.
    const std::string part = dir.File("~ux00a01.tmp"), lost = dir.File("~ux00a02.bak"),
                      stale = dir.File("~ux00a03.bak"), decoy = dir.File("notmine.txt");
    test::WriteFileBytes(part, "half");
    test::WriteFileBytes(lost, "the old app");
    test::WriteFileBytes(stale, "older");
    test::WriteFileBytes(dir.File("kept.dll"), "newer");
    test::WriteFileBytes(decoy, "a customer's file");
    const std::string other = dir.File("~ux00a04.bak");
    test::WriteFileBytes(other, "another run's backup");
    // Names are noted before their files are made: one whose creation
    // failed (it was another run's) is withdrawn, one never made is absent.
    const std::string otherPart = dir.File("~ux00a05.tmp"), unmade = dir.File("~ux00a06.tmp");
    test::WriteFileBytes(otherPart, "another run's new content");
    const std::string priv = temp + "ux00112233aabbccdd\\";
    CreateDirectoryA(priv.c_str(), nullptr);
    test::WriteFileBytes(priv + "uxSetupClient.Dll", "MZ");
    std::string text = FormatJournalEntry({TJournalEntry::Temporary, part, ""}) +
                       FormatJournalEntry({TJournalEntry::Backup, lost, dir.File("app.exe")}) +
                       FormatJournalEntry({TJournalEntry::Backup, stale, dir.File("kept.dll")}) +
                       // An edited journal: a name without the marker is never touched.
                       FormatJournalEntry({TJournalEntry::Temporary, decoy, ""}) +
                       FormatJournalEntry({TJournalEntry::PrivateFolder, priv, ""}) +
                       // A backup name whose move did not happen is someone else's file.
                       FormatJournalEntry({TJournalEntry::Backup, other, dir.File("x.txt")}) +
                       FormatJournalEntry({TJournalEntry::Withdrawn, other, ""}) +
                       FormatJournalEntry({TJournalEntry::Temporary, otherPart, ""}) +
                       FormatJournalEntry({TJournalEntry::Withdrawn, otherPart, ""}) +
                       FormatJournalEntry({TJournalEntry::Temporary, unmade, ""}) + "B\tC:\\torn";
    const std::string journal = temp + "uxrun-killed-test.jnl";
    test::WriteFileBytes(journal, text);

    // A run that is alive keeps its files: its journal is open.
    TRunJournal live;
    live.Open();
    const std::string livePart = CreateRunFile(dir.Path(), false, nullptr, [&live](const std::string& p) {
        live.Note({TJournalEntry::Temporary, p, ""});
    });

    EXPECT_EQ(TRunJournal::CleanStale(), 4);
    EXPECT_FALSE(Exists(part));
    EXPECT_FALSE(Exists(lost));
    EXPECT_EQ(test::ReadFileBytes(dir.File("app.exe")), "the old app");  // put back, never deleted
    EXPECT_FALSE(Exists(stale));
    EXPECT_EQ(test::ReadFileBytes(dir.File("kept.dll")), "newer");
    EXPECT_EQ(test::ReadFileBytes(decoy), "a customer's file");
    EXPECT_EQ(test::ReadFileBytes(other), "another run's backup");
    EXPECT_EQ(test::ReadFileBytes(otherPart), "another run's new content");
    EXPECT_FALSE(Exists(unmade));
    EXPECT_FALSE(Exists(priv));
    EXPECT_FALSE(Exists(journal));
    EXPECT_TRUE(Exists(livePart));
    live.Close();
    DeleteFileA(livePart.c_str());
}

// Names that the system's code page cannot hold go through every unit of
// the write path as they are: folders made, a file written and replaced,
// a registry value, a shell link.
TEST(WritePath, NamesOutsideTheCodePage) {
    TempDir dir;
    const std::string name = "Łódź Ωμέγα 测试";
    const std::string folder = dir.File(name), deeper = folder + "\\" + name;
    TStringList created;
    ASSERT_TRUE(ForceFolders(deeper, &created));
    EXPECT_EQ(created.Strings(), (std::vector<std::string>{folder, deeper}));
    EXPECT_TRUE(FolderExists(deeper));
    EXPECT_NE(GetFileAttributesW(TWide(deeper)), INVALID_FILE_ATTRIBUTES);

    const std::string target = deeper + "\\" + name + ".txt";
    std::string backup;
    ASSERT_EQ(static_cast<int>(PlaceNewFile(NewContent(target, "one"), target, backup, nullptr, nullptr)),
              static_cast<int>(TPlaceResult::Created));
    ASSERT_EQ(static_cast<int>(PlaceNewFile(NewContent(target, "two"), target, backup, nullptr, nullptr)),
              static_cast<int>(TPlaceResult::Replaced));
    EXPECT_EQ(test::ReadFileBytes(target), "two");
    EXPECT_TRUE(PutBack(backup, target));
    EXPECT_EQ(test::ReadFileBytes(target), "one");
    ReplaceFileWith(target, "three");
    EXPECT_EQ(test::ReadFileBytes(target), "three");
    EXPECT_TRUE(RunFiles(deeper).empty());

    // The registry holds the names in UTF-16, not a guess in the code page.
    const std::string key = "Software\\uxWritePathTest\\" + name;
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString(name, target);
        EXPECT_EQ(reg.ReadString(name), target);
        EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{name});
        ASSERT_TRUE(reg.OpenKey("\\Software\\uxWritePathTest", false));
        EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{name});
    }
    EXPECT_EQ(test::RegString(HKEY_CURRENT_USER, key, name), target);

    // A link in that folder to that file, read back through the shell.
    TShellLinkInfo info;
    info.Path = target;
    info.WorkingDirectory = deeper;
    info.Description = name;
    std::string linkPath;
    ASSERT_TRUE(CreateShellLink(name + ".lnk", deeper, 0, nullptr, linkPath, info));
    test::TLinkRead link = test::ReadLink(linkPath);
    ASSERT_TRUE(link.ok) << linkPath;
    EXPECT_EQ(link.itemTarget, target);
    EXPECT_EQ(link.workDir, deeper);
    EXPECT_EQ(link.description, name);

    // Longer than a link holds: refused before anything is made.
    info.Path = deeper + "\\" + std::string(260, 'x') + ".exe";
    EXPECT_THROW(CreateShellLink("Sub\\long.lnk", deeper, 0, nullptr, linkPath, info), EShellLinkError);
    info.Path = target;
    EXPECT_THROW(CreateShellLink(std::string(250, 'y') + ".lnk", deeper, 0, nullptr, linkPath, info), EShellLinkError);
    EXPECT_FALSE(FolderExists(deeper + "\\Sub"));
    test::RegDeleteAll(HKEY_CURRENT_USER, "Software\\uxWritePathTest");
}

// A journal that an earlier setup wrote in the system's code page still
// leads the cleaner to its files.
TEST(WritePath, AnEarlierSetupsJournalInTheCodePage) {
    std::string cafe;
    if (!ToCodePage("Café", CP_ACP, cafe)) GTEST_SKIP() << "the code page has no é";
    TempDir dir;
    const std::string folder = dir.File("Café");
    ASSERT_TRUE(ForceFolders(folder));
    test::WriteFileBytes(folder + "\\~ux00b01.bak", "the old app");
    const std::string journal = GetTempFolder() + "uxrun-codepage-test.jnl";
    const std::string old = dir.Path() + "\\" + cafe;
    test::WriteFileBytes(journal, "B\t" + old + "\\~ux00b01.bak\t" + old + "\\app.exe\r\n");
    EXPECT_EQ(TRunJournal::CleanStale(), 1);
    EXPECT_EQ(test::ReadFileBytes(folder + "\\app.exe"), "the old app");
    EXPECT_FALSE(Exists(journal));
}
