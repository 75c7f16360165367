// win32-only
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "install/Registry.h"
#include "install/tsUtils.h"
#include "install/vqShell.h"
#include "install/vqUtils.h"
#include "TestFiles.h"

using namespace ux;

namespace {

// Returns the folder of the running test executable with its trailing backslash, which is why
// names are appended below without a separator.
std::string ModuleFolder() {
    char buf[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, buf, MAX_PATH);
    return ExtractFilePath(buf);
}

// As used below, the helper waits for a time given by its first argument and exits with its
// second; when a third names a file, it writes its command line and current folder there.
std::string SleeperPath() { return ModuleFolder() + "tools\\sleeper\\sleeper.exe"; }

// True for files and folders alike, since any readable attributes count.
bool Exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

const char* const kTestKey = "Software\\uxTests\\SystemUtils";

}  // namespace

TEST(ExpandMacros, RealSystemFolders) {
    // Expects the default location of the program files folder.
    EXPECT_EQ(ExpandMacros("<ProgramFilesDir>\\Hello"), "C:\\Program Files\\Hello");
    char temp[MAX_PATH], win[MAX_PATH], sys[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    GetWindowsDirectoryA(win, MAX_PATH);
    GetSystemDirectoryA(sys, MAX_PATH);
    // GetTempPathA ends with a backslash, so the macro together with the backslash after it yields
    // a single separator; the same holds for <ThisDir> below.
    EXPECT_EQ(ExpandMacros("<TempDir>\\x.log"), std::string(temp) + "x.log");
    EXPECT_EQ(ExpandMacros("<WindowsDir>|<SystemDir>"), std::string(win) + "|" + sys);
    EXPECT_EQ(ExpandMacros("<ThisDir>\\a"), ModuleFolder() + "a");
    EXPECT_FALSE(ExpandMacros("<CommonFilesDir>").empty());
}

TEST(ExpandMacros, ShellFoldersFromTheRegistry) {
    // Values of our own under both roots, removed afterwards.
    {
        TRegistry cu(HKEY_CURRENT_USER), lm(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(cu.OpenKey(kShellFoldersKey, true));
        cu.WriteString("uxTest Folder", "C:\\ux\\user");
        ASSERT_TRUE(lm.OpenKey(kShellFoldersKey, true));
        lm.WriteString("uxTest COMMON Folder", "C:\\ux\\all");
    }
    EXPECT_EQ(ExpandMacros("<sh:uxTest Folder>\\a.lnk"), "C:\\ux\\user\\a.lnk");
    // This value exists only under HKEY_LOCAL_MACHINE, so the expansion shows that the lookup
    // reaches that root too.
    EXPECT_EQ(ExpandMacros("<sh:uxTest COMMON Folder>\\a.lnk"), "C:\\ux\\all\\a.lnk");
    try {
        ExpandMacros("<sh:uxTest Missing>\\a.lnk");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // The message names the key under HKEY_CURRENT_USER, then a colon, the missing value name
        // and a line break.
        EXPECT_NE(std::string(e.what()).find("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
                                             "Explorer\\Shell Folders:uxTest Missing\r\n"),
                  std::string::npos)
            << e.what();
    }
    // Fresh objects reopen the key without creating it, only to delete the two test values.
    TRegistry cu(HKEY_CURRENT_USER), lm(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(cu.OpenKey(kShellFoldersKey, false));
    EXPECT_TRUE(cu.DeleteValue("uxTest Folder"));
    ASSERT_TRUE(lm.OpenKey(kShellFoldersKey, false));
    EXPECT_TRUE(lm.DeleteValue("uxTest COMMON Folder"));
}

TEST(Registry, ValuesPathsAndReadOnlyAccess) {
    TRegistry reg(HKEY_CURRENT_USER);
    // A leading backslash makes the path absolute; this clears anything a previous run left before
    // the key is made again.
    reg.DeleteKey(std::string("\\") + kTestKey);
    ASSERT_TRUE(reg.OpenKey(kTestKey, true));
    reg.WriteString("s", "text");
    reg.WriteExpandString("e", "%TEMP%\\x");
    // 0xDEADBEEF is above INT_MAX, so the value read back is compared as unsigned.
    reg.WriteInteger("d", 0xDEADBEEF);
    const unsigned char bin[] = {1, 0, 2};
    reg.WriteBinary("b", bin, 3);
    EXPECT_EQ(reg.ReadString("s"), "text");
    // The expand-string value comes back with %TEMP% unexpanded.
    EXPECT_EQ(reg.ReadString("e"), "%TEMP%\\x");
    // A missing value reads as an empty string, but ReadInteger on a missing value throws, and so
    // does ReadString on a DWORD value.
    EXPECT_EQ(reg.ReadString("missing"), "");
    EXPECT_EQ(reg.ReadInteger("d"), 0xDEADBEEFu);
    EXPECT_EQ(reg.ReadBinary("b"), (std::vector<std::uint8_t>{1, 0, 2}));
    EXPECT_THROW(reg.ReadInteger("missing"), ERegistryException);
    EXPECT_THROW(reg.ReadString("d"), ERegistryException);
    // Four values were written: s, e, d and b.
    EXPECT_EQ(reg.GetValueNames().size(), 4u);

    // Relative paths go below the open key, absolute ones from the root.
    ASSERT_TRUE(reg.OpenKey("Sub\\Deeper", true));
    // CurrentPath has no leading backslash and joins the relative path onto the key that was open.
    EXPECT_EQ(reg.CurrentPath(), std::string(kTestKey) + "\\Sub\\Deeper");
    EXPECT_TRUE(reg.KeyExists(std::string("\\") + kTestKey + "\\Sub"));
    // With false nothing is created, so opening a missing key fails.
    EXPECT_FALSE(reg.OpenKey("Nope", false));
    EXPECT_EQ(reg.CurrentPath(), std::string(kTestKey) + "\\Sub\\Deeper");  // still open
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kTestKey, false));
    // Only the subkey made above exists directly below the test key.
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Sub"});

    TRegistryEx ro(HKEY_CURRENT_USER);
    ASSERT_TRUE(ro.OpenKeyReadOnly(kTestKey));
    EXPECT_EQ(ro.ReadString("s"), "text");
    try {
        // A write through the read-only key throws ERegistryException, and its message names the
        // value.
        ro.WriteString("w", "x");
        ADD_FAILURE() << "read-only key was written";
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'w'");
    }
    EXPECT_FALSE(ro.OpenKeyReadOnly("\\Software\\uxTests\\NoSuchKey"));

    TRegistry none(HKEY_CURRENT_USER);
    // With no key opened yet, any write throws.
    EXPECT_THROW(none.WriteInteger("x", 1), ERegistryException);

    reg.CloseKey();
    // The key is closed first; DeleteKey then removes the test key together with Sub and Deeper.
    EXPECT_TRUE(reg.DeleteKey(std::string("\\") + kTestKey));  // with its subkeys
    EXPECT_FALSE(reg.KeyExists(std::string("\\") + kTestKey));
    // RegDeleteKeyA does not remove a key that still has subkeys, so the shared parent goes only
    // when it is empty, and the result is ignored.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\uxTests");  // only if nobody else uses it
}

TEST(Folders, ExistsForceAndRemove) {
    TempDir dir;
    const std::string base = dir.Path();
    // A bare letter is not a folder, a drive with or without its backslash is, a trailing
    // backslash is accepted on any folder, and a file never counts.
    EXPECT_FALSE(FolderExists(""));
    EXPECT_FALSE(FolderExists("C"));
    EXPECT_TRUE(FolderExists("C:"));
    EXPECT_TRUE(FolderExists("C:\\"));
    EXPECT_TRUE(FolderExists(base + "\\"));
    test::WriteFileBytes(dir.File("file"), "x");
    EXPECT_FALSE(FolderExists(dir.File("file")));

    // Only the first of three folders exists: the other two are created and
    // listed outermost first.
    ASSERT_TRUE(CreateDirectoryA((base + "\\a").c_str(), nullptr));
    TStringList created;
    // The reported names carry no trailing backslash even though the path passed in has one.
    EXPECT_TRUE(ForceFolders(base + "\\a\\b\\c\\", &created));
    EXPECT_EQ(created.Strings(), (std::vector<std::string>{base + "\\a\\b", base + "\\a\\b\\c"}));
    created.Clear();
    // The same chain again, without the trailing backslash: everything exists, nothing is listed,
    // and the call still succeeds.
    EXPECT_TRUE(ForceFolders(base + "\\a\\b\\c", &created));
    EXPECT_EQ(created.Count(), 0);
    EXPECT_FALSE(ForceFolders("", &created));
    EXPECT_FALSE(ForceFolders(dir.File("file") + "\\sub", &created));  // a file is in the way

    // ForceFolder builds the whole chain without reporting it, and it refuses an empty or relative
    // path.
    EXPECT_TRUE(ForceFolder(base + "\\x\\y\\z\\"));
    EXPECT_TRUE(FolderExists(base + "\\x\\y\\z"));
    EXPECT_FALSE(ForceFolder(""));
    EXPECT_FALSE(ForceFolder("relative\\only"));

    // The read-only attribute does not stop RemoveFolder from deleting the empty folder.
    SetFileAttributesA((base + "\\x\\y\\z").c_str(), FILE_ATTRIBUTE_READONLY);
    RemoveFolder(base + "\\x\\y\\z");
    EXPECT_FALSE(FolderExists(base + "\\x\\y\\z"));
    RemoveFolder(base + "\\x");  // not empty: stays, no error
    EXPECT_TRUE(FolderExists(base + "\\x"));
}

TEST(TempNames, SkipTakenNamesAndRefuseTinyFolders) {
    TempDir dir;
    // A name is tmp~ plus a five-digit counter from 00000 and .tmp by default; it is only chosen,
    // not created, which is why the file is written next.
    EXPECT_EQ(MakeTempFileName(dir.Path()), dir.Path() + "\\tmp~00000.tmp");
    test::WriteFileBytes(dir.File("tmp~00000.tmp"), "");
    // The counter moves past a name an existing file holds, and a trailing backslash on the folder
    // gives the same result.
    EXPECT_EQ(MakeTempFileName(dir.Path() + "\\", ".tmp"), dir.Path() + "\\tmp~00001.tmp");
    CreateDirectoryA(dir.File("tmp~00001.tmp").c_str(), nullptr);
    // With another extension 00000 is free again, because only the exact name is checked.
    EXPECT_EQ(MakeTempFileName(dir.Path(), ".dll"), dir.Path() + "\\tmp~00000.dll");
    // A folder holding the name counts as taken too, so 00001 is skipped.
    EXPECT_EQ(MakeTempFileName(dir.Path()), dir.Path() + "\\tmp~00002.tmp");
    // An empty folder means the system temp folder, which GetTempFolder returns with its trailing
    // backslash.
    EXPECT_EQ(ExtractFilePath(MakeTempFileName("")), GetTempFolder());
    // A bare drive or a single letter is refused with ESilentAbort instead of yielding a name.
    EXPECT_THROW(MakeTempFileName("C:"), ESilentAbort);
    EXPECT_THROW(MakeTempFileName("C"), ESilentAbort);

    std::string t = GetTempFolder();
    EXPECT_EQ(t.back(), '\\');
}

TEST(FileReplacement, FileInUseGetsATempNameBesideIt) {
    TempDir dir;
    std::string target = dir.File("locked.dll");
    test::WriteFileBytes(target, "old");
    // Share mode 0 keeps the file in use, so it cannot be deleted while h is open.
    HANDLE h = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_FALSE(DeleteFileA(target.c_str()));
    EXPECT_EQ(GetLastError(), 32u);

    TStringList sources, targets;
    std::string path = target;
    // For a target in use with lists given, path becomes a fresh temp name in the same folder, and
    // the pair is recorded at matching indexes (target in targets, temp name in sources), ready
    // for ScheduleReplaceAtReboot.
    PrepareFileReplacement(path, &sources, &targets);
    EXPECT_EQ(path, dir.File("tmp~00000.tmp"));
    EXPECT_EQ(targets.Strings(), std::vector<std::string>{target});
    EXPECT_EQ(sources.Strings(), std::vector<std::string>{path});

    std::string again = target;  // without lists the path stays
    PrepareFileReplacement(again, nullptr, nullptr);
    EXPECT_EQ(again, target);
    CloseHandle(h);

    // A read-only file that is not in use is simply deleted.
    std::string ro = dir.File("ro.txt");
    test::WriteFileBytes(ro, "x");
    SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    std::string p = ro;
    // The lists still hold the locked file's pair, so a count of 1 shows nothing was added for a
    // file that could simply be deleted; its hidden and read-only attributes did not stop that.
    PrepareFileReplacement(p, &sources, &targets);
    EXPECT_EQ(p, ro);
    EXPECT_FALSE(Exists(ro));
    EXPECT_EQ(targets.Count(), 1);
}

namespace {

const char* const kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";

// Reads the pending-rename multi-string from the Session Manager key and returns its strings, or
// an empty list when the key or the value is missing.
std::vector<std::string> PendingRenames() {
    std::vector<std::string> out;
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
    DWORD type = 0, size = 0;
    // The first query has no buffer and only fetches the size; the second fills the buffer and may
    // report a smaller size, which the resize applies.
    if (RegQueryValueExA(k, "PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        size > 0) {
        std::string data(size, '\0');
        RegQueryValueExA(k, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        data.resize(size);
        // Pairs of strings; a pair's second string may be empty.
        std::size_t pos = 0;
        // Trace: the bytes a, NUL, b, NUL, NUL give a, b and one last empty string; the odd count
        // then drops that one, leaving the pair a, b.
        while (pos < data.size()) {
            std::size_t end = data.find('\0', pos);
            if (end == std::string::npos) end = data.size();
            out.push_back(data.substr(pos, end - pos));
            pos = end + 1;
        }
        while (out.size() % 2) out.pop_back();  // the closing empty string
    }
    RegCloseKey(k);
    return out;
}

// Writes the list back as a multi-string, or deletes the value when the list is empty; the ASSERT
// here returns only from this helper, not from the calling test.
void WritePendingRenames(const std::vector<std::string>& list) {
    HKEY k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    if (list.empty()) {
        RegDeleteValueA(k, "PendingFileRenameOperations");
    } else {
        std::string data;
        // Each string ends with a NUL and one more NUL closes the multi-string, so the empty
        // second string of a pair keeps its place.
        for (const std::string& s : list) data += s + '\0';
        data += '\0';
        RegSetValueExA(k, "PendingFileRenameOperations", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size()));
    }
    RegCloseKey(k);
}

// The suffix is compared without regard to case, because stored entries carry text before the
// path, such as the leading ! checked below.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && lstrcmpiA(s.c_str() + s.size() - tail.size(), tail.c_str()) == 0;
}

}  // namespace

TEST(ReplaceAtReboot, NtRegistersMovesInListOrder) {
    TempDir dir;
    TStringList sources, targets;
    for (const char* n : {"one", "two"}) {
        sources.Add(dir.File(std::string("tmp~") + n + ".tmp"));
        targets.Add(dir.File(std::string(n) + ".dll"));
        test::WriteFileBytes(sources[sources.Count() - 1], n);
    }
    const std::vector<std::string> before = PendingRenames();
    // Both calls return an empty list of failed indexes; the second, without targets, queues each
    // source for deletion.
    EXPECT_TRUE(ScheduleReplaceAtReboot(sources, &targets, true).empty());
    EXPECT_TRUE(ScheduleReplaceAtReboot(sources, nullptr, true).empty());  // deletion at the next start
    std::vector<std::string> after = PendingRenames();
    // Two calls times two pairs times two strings gives 8 new strings, appended after whatever was
    // already pending.
    ASSERT_EQ(after.size(), before.size() + 8);
    std::vector<std::string> ours(after.begin() + static_cast<long>(before.size()), after.end());
    EXPECT_TRUE(EndsWith(ours[0], sources[0]));
    EXPECT_EQ(ours[1].substr(0, 1), "!");  // replace existing
    EXPECT_TRUE(EndsWith(ours[1], targets[0]));
    EXPECT_TRUE(EndsWith(ours[2], sources[1]));
    EXPECT_TRUE(EndsWith(ours[3], targets[1]));
    EXPECT_TRUE(EndsWith(ours[4], sources[0]));
    // A deletion is the source followed by an empty string.
    EXPECT_EQ(ours[5], "");
    EXPECT_TRUE(EndsWith(ours[6], sources[1]));
    EXPECT_EQ(ours[7], "");
    WritePendingRenames(before);  // nothing of ours may run at the next start
    EXPECT_EQ(PendingRenames(), before);
}

TEST(ReplaceAtReboot, ReportsWhatCouldNotBeScheduled) {
    TempDir dir;
    TStringList sources, targets;
    sources.Add(dir.File("tmp~ok.tmp"));
    targets.Add(dir.File("ok.dll"));
    test::WriteFileBytes(sources[0], "ok");
    sources.Add("");  // no path: refused like a move without the rights
    targets.Add(dir.File("gone.dll"));
    const std::vector<std::string> before = PendingRenames();
    // The result holds the indexes of pairs that could not be queued; the pending list is restored
    // at once, before any check, so the first pair's queued move does not stay behind.
    std::vector<int> failed = ScheduleReplaceAtReboot(sources, &targets, true);
    WritePendingRenames(before);
    EXPECT_EQ(failed, std::vector<int>{1});
}

TEST(ReplaceAtReboot, WininitLinesBelowAnExistingHeader) {
    char win[MAX_PATH];
    GetWindowsDirectoryA(win, MAX_PATH);
    const std::string ini = std::string(win) + "\\WININIT.INI";
    const bool had = Exists(ini);
    // Any existing WININIT.INI is saved here and put back after the call; when there was none, the
    // file is deleted instead.
    const std::string saved = had ? test::ReadFileBytes(ini) : std::string();

    TempDir dir;
    TStringList sources, targets;
    for (const char* n : {"first", "second"}) {
        sources.Add(dir.File(std::string("tmp~") + n + "-long-name.tmp"));
        targets.Add(dir.File(std::string(n) + "-long-name.dll"));
        test::WriteFileBytes(sources[sources.Count() - 1], n);
        // The targets are created too, because GetShortPath returns a missing file's path
        // unchanged, and the lines hold the 8.3 forms.
        test::WriteFileBytes(targets[targets.Count() - 1], n);
    }
    // A [Rename] header with one older line is already there, so the new lines must go below it.
    test::WriteFileBytes(ini, "[Rename]\r\nNUL=C:\\OLD.TMP\r\n");
    // false picks the WININIT.INI route rather than the registry one used above.
    ScheduleReplaceAtReboot(sources, &targets, false);
    std::string text = test::ReadFileBytes(ini);
    // Remove it at once: Wine would carry the renames out at its next start.
    if (had) test::WriteFileBytes(ini, saved);
    else DeleteFileA(ini.c_str());

    // Each line is target=source in short form; the second pair ends up above the first, and both
    // sit between the header and the older line.
    EXPECT_EQ(text, "[Rename]\r\n" + GetShortPath(targets[1]) + "=" + GetShortPath(sources[1]) + "\r\n" +
                        GetShortPath(targets[0]) + "=" + GetShortPath(sources[0]) + "\r\nNUL=C:\\OLD.TMP\r\n");
    EXPECT_NE(GetShortPath(targets[0]), targets[0]);  // really the 8.3 form
}

TEST(Files, SetFileTimesWriteTextFileAndShortPaths) {
    TempDir dir;
    std::string f = dir.File("times.txt");
    // The text is written byte for byte with no line-ending change, and an empty text truncates
    // the file.
    WriteTextFile("a\r\nb", f);
    EXPECT_EQ(test::ReadFileBytes(f), "a\r\nb");
    WriteTextFile("", f);
    EXPECT_EQ(test::ReadFileBytes(f), "");
    EXPECT_THROW(WriteTextFile("x", dir.File("no\\such\\folder.txt")), EStreamError);

    // 17 May 2020 13:45:30 local time: 43968 days after 30 Dec 1899.
    const double when = 43968.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0;
    // The fraction is 13*3600+45*60+30 = 49530 seconds over 86400. The first call sets only the
    // access time, one day earlier; the second sets only the write time, and its 0 for access
    // keeps the earlier value.
    ASSERT_TRUE(SetFileTimes(f, 0, when - 1, 0));
    ASSERT_TRUE(SetFileTimes(f, 0, 0, when));
    FILETIME a1, w1, local;
    HANDLE h = CreateFileA(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    GetFileTime(h, nullptr, &a1, &w1);
    CloseHandle(h);
    SYSTEMTIME st;
    // Times are converted to local time because SetFileTimes took the value as local.
    FileTimeToLocalFileTime(&a1, &local);
    FileTimeToSystemTime(&local, &st);
    EXPECT_EQ(st.wDay, 16);  // 0 left the access time as it was
    EXPECT_EQ(st.wMinute, 45);
    FileTimeToLocalFileTime(&w1, &local);
    FileTimeToSystemTime(&local, &st);
    EXPECT_EQ(st.wYear, 2020);
    EXPECT_EQ(st.wMonth, 5);
    EXPECT_EQ(st.wDay, 17);
    EXPECT_EQ(st.wHour, 13);
    EXPECT_EQ(st.wMinute, 45);
    EXPECT_EQ(st.wSecond, 30);
    // A missing file makes the call fail.
    EXPECT_FALSE(SetFileTimes(dir.File("missing.txt"), when, when, when));

    // DOS date 2001-02-03 04:05:06.
    const std::uint32_t dos = ((21u << 9 | 2u << 5 | 3u) << 16) | (4u << 11 | 5u << 5 | 3u);
    ASSERT_TRUE(SetFileDate(f, dos));
    h = CreateFileA(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    GetFileTime(h, nullptr, nullptr, &w1);
    CloseHandle(h);
    FileTimeToLocalFileTime(&w1, &local);
    FileTimeToSystemTime(&local, &st);
    EXPECT_EQ(st.wYear, 2001);
    EXPECT_EQ(st.wHour, 4);
    EXPECT_EQ(st.wSecond, 6);

    std::string longName = dir.File("a rather long file name.text");
    test::WriteFileBytes(longName, "x");
    std::string shortName = GetShortPath(longName);
    // The short form holds no blank and shows the ~ of an 8.3 alias.
    EXPECT_EQ(ExtractFileName(shortName).find(' '), std::string::npos);
    EXPECT_NE(shortName.find('~'), std::string::npos);
    // For a file that does not exist the path comes back unchanged.
    EXPECT_EQ(GetShortPath(dir.File("missing file.txt")), dir.File("missing file.txt"));
    EXPECT_TRUE(IsWindowsNT());
}

TEST(Programs, WorkingFolderDecision) {
    TempDir dir;
    char cur[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cur);
    std::string wd, cmd;
    // A given working folder is used as is, even though the program's folder does not exist; the
    // command is the program, a space, then the parameters, so the space stays when there are
    // none.
    BuildCommandLine("C:\\nowhere\\a.exe", "", dir.Path(), wd, cmd);
    EXPECT_EQ(wd, dir.Path());
    EXPECT_EQ(cmd, "C:\\nowhere\\a.exe ");
    // Without a working folder the program's own folder is taken, and a program path with a blank
    // is quoted.
    BuildCommandLine(dir.File("a b.exe"), "/q", "", wd, cmd);
    EXPECT_EQ(wd, dir.Path());
    EXPECT_EQ(cmd, "\"" + dir.File("a b.exe") + "\" /q");
    // With no program, the folder comes from the program named at the start of the parameters.
    BuildCommandLine("", dir.File("setup.exe") + " /x", "", wd, cmd);
    EXPECT_EQ(wd, dir.Path());
    // The program's folder does not exist, so the current directory is used instead.
    BuildCommandLine("C:\\nowhere\\a.exe", "", "", wd, cmd);
    EXPECT_EQ(wd, cur);
}

TEST(Programs, StartProgramInAFolderWithBlanks) {
    TempDir dir;
    std::string folder = dir.File("with blank");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    std::string exe = folder + "\\sleeper.exe";
    ASSERT_TRUE(CopyFileA(SleeperPath().c_str(), exe.c_str(), FALSE)) << SleeperPath();
    std::string record = dir.File("record.txt");

    TProcessInfo info;
    // The caller receives the process and thread handles in info and must close both.
    ASSERT_TRUE(StartProgram(exe, "0 3 " + record, "", &info, 0, SW_HIDE));
    ASSERT_NE(info.Process, nullptr);
    EXPECT_NE(info.ProcessId, 0u);
    EXPECT_EQ(WaitForSingleObject(info.Process, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(info.Process, &code);
    CloseHandle(info.Process);
    CloseHandle(info.Thread);
    EXPECT_EQ(code, 3u);
    std::string rec = test::ReadFileBytes(record);
    // The record shows the program path quoted because of its blank, then the arguments, and the
    // working folder as the program's own folder without a trailing backslash.
    EXPECT_EQ(rec, "\"" + exe + "\" 0 3 " + record + "\n" + folder + "\n");

    // A program that does not exist makes the call return false.
    EXPECT_FALSE(StartProgram(dir.File("missing.exe"), "", ""));
    EXPECT_TRUE(StartProgram(exe, "0 0", ""));  // handles closed at once
}

TEST(Programs, RunAndWaitReturnsExitCodeOrCancels) {
    const std::string sleeper = SleeperPath();
    // The call returns the helper's exit code once it ends.
    EXPECT_EQ(RunAndWait(sleeper, "100 7", SW_HIDE, false, nullptr), 7);
    EXPECT_EQ(RunAndWait(sleeper, "0 259", SW_HIDE, true, nullptr), 259);  // not mistaken for "still active"

    int calls = 0;
    auto t0 = std::chrono::steady_clock::now();
    // The callback runs while the helper is waited on; returning true cancels the wait, and the
    // call returns 0 long before the 20000 run would end.
    EXPECT_EQ(RunAndWait(sleeper, "20000 5", SW_HIDE, false,
                         [&] {
                             ++calls;
                             return true;
                         }),
              0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(ms, 5000);
    EXPECT_GE(calls, 1);

    int polls = 0;
    // Returning false keeps waiting until the helper exits with 1, and a run of 300 is still
    // polled at least three times.
    EXPECT_EQ(RunAndWait(sleeper, "300 1", SW_HIDE, false,
                         [&] {
                             ++polls;
                             return false;
                         }),
              1);
    EXPECT_GE(polls, 3);
    // A program that cannot be started gives -1.
    EXPECT_EQ(RunAndWait("C:\\no\\such\\program.exe", "", SW_HIDE, false, nullptr), -1);
}

TEST(PrivateFolder, NewEachTimeAndAdminsOnlyWhenAsked) {
    TempDir dir;
    // Each call makes a new folder under the parent and returns it with a trailing backslash; true
    // asks for the restricted access checked below.
    const std::string a = CreatePrivateFolder(dir.Path(), false);
    const std::string b = CreatePrivateFolder(dir.Path(), true);
    EXPECT_NE(a, b);
    for (const std::string& f : {a, b}) {
        EXPECT_EQ(f.back(), '\\');
        EXPECT_EQ(f.rfind(dir.Path(), 0), 0u) << f;
        EXPECT_TRUE(FolderExists(f)) << f;
    }
    // Only Administrators and SYSTEM, nothing inherited from the parent.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // GetNamedSecurityInfoA points dacl into sd, so only sd is freed with LocalFree, after the
    // count has been read.
    ASSERT_EQ(GetNamedSecurityInfoA(b.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    // Exactly two entries; only b, the folder made with true, is checked.
    EXPECT_EQ(dacl->AceCount, 2);
    LocalFree(sd);
    RemoveDirectoryA(a.c_str());
    RemoveDirectoryA(b.c_str());
}

// The log is in the package's code page when that holds all of it, else
// UTF-8 after its mark; a UTF-8 package's log is UTF-8 always. The file's
// own name may be of any script.
TEST(EventLog, SavedInTheCodePageOrElseInUtf8) {
    TempDir dir;
    const std::string log = dir.File("Łódź 测试.log");
    // Each case pairs the UTF-8 text given to the log with the bytes expected in the file and
    // whether the file must start with the UTF-8 mark.
    const struct {
        const char* text;
        unsigned codePage;
        const char* written;  // the text as it stands in the file
        bool mark;
    } cases[] = {
        {"Café", 1252, "Caf\xE9", false},
        {"Café Łódź", 1252, "Café Łódź", true},
        {"Café", CP_UTF8, "Café", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.codePage));
        // The log is emptied first, so each file holds only this case's event.
        ResetEventLog();
        LogPlainEvent(0, "Test Code 1", c.text);
        SaveEventLogFile(log, c.codePage);
        const std::string bytes = test::ReadFileBytes(log);
        EXPECT_EQ(bytes.compare(0, 3, "\xEF\xBB\xBF") == 0, c.mark);
        // The event text is looked for right after the separator that ends the event's header
        // lines.
        EXPECT_NE(bytes.find(std::string("): \r\n\r\n") + c.written), std::string::npos) << bytes;
    }
    // Emptied again so no event carries over into other tests.
    ResetEventLog();
}
