// win32-only
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "InstallTestUtil.h"
#include "TestFiles.h"
#include "base/Lock.h"
#include "base/WideText.h"
#include "compsetup/CompSetup.h"
#include "install/vqUtils.h"
#include "compsetup/DownloadManager.h"
#include "install/tsUtils.h"
#include "storage/Sha256.h"
#include "storage/tssWriter.h"
#include "ui/vqDialogObj.h"

using namespace ux;
using ux::test::FileExists;
using ux::test::FixturePath;
using ux::test::ReadFileBytes;
using ux::test::WriteFileBytes;

namespace {

std::string Versioned(const std::string& name) { return FixturePath("versioned", name); }

// Answers the "Error" boxes of a component installation in turn with the
// given buttons, keeping the text of each.
class ErrorBoxRobot {
public:
    explicit ErrorBoxRobot(std::vector<int> buttons) : buttons_(std::move(buttons)) {
        thread_ = std::thread([this] {
            for (int i = 0; i < 1000 && answered < buttons_.size() && !stop; ++i) {
                HWND box = FindWindowA("#32770", "Error");
                if (box && IsWindowVisible(box)) {
                    EnumChildWindows(box, &ErrorBoxRobot::ReadStatic, reinterpret_cast<LPARAM>(this));
                    owners.push_back(GetWindow(box, GW_OWNER));
                    int button = buttons_[answered];
                    // Counted before the press: the caller may read the count
                    // as soon as the box closes.
                    ++answered;
                    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
                    // The next box may come at the same handle: wait for this one to go.
                    for (int j = 0; j < 500 && IsWindow(box); ++j) Sleep(10);
                }
                Sleep(20);
            }
        });
    }
    ~ErrorBoxRobot() {
        stop = true;
        if (thread_.joinable()) thread_.join();
    }
    std::atomic<std::size_t> answered{0};
    std::atomic<bool> stop{false};
    std::vector<std::string> texts;
    std::vector<HWND> owners;

private:
    static BOOL CALLBACK ReadStatic(HWND child, LPARAM self) {
        wchar_t cls[32] = {}, buf[1024] = {};
        GetClassNameW(child, cls, 32);
        GetWindowTextW(child, buf, 1024);
        if (lstrcmpiW(cls, L"Static") == 0 && buf[0])
            reinterpret_cast<ErrorBoxRobot*>(self)->texts.push_back(Utf8(buf));
        return TRUE;
    }
    std::vector<int> buttons_;
    std::thread thread_;
};

const char* kRegKey = "Software\\uxTests\\CompSetup";

// A component storage as a vendor would ship it, with the manifest that
// describes it; everything below one temporary folder.
struct ComponentFixture {
    TempDir dir;
    std::string stg = dir.File("uxsetup.stg");
    std::string sys = dir.File("sys");
    std::string manifest = dir.File("manifest.ini");

    ComponentFixture() {
        TStgWriterOptions o;
        o.Attributes = saPacked | saScrambled;
        TStgWriter w(stg, o);
        TStgEntryOptions e;
        e.Name = "shared.exe";
        std::string exe = ReadFileBytes(Versioned("versioned_3_0_0_10.exe"));
        w.AddEntry(e, exe);
        e.Name = "notes.txt";
        w.AddEntry(e, "component notes\r\n");
        e.Name = "Comp.inf";
        w.AddEntry(e, std::string("[HKEY_CURRENT_USER]\r\n") + kRegKey + ":Installed=yes\r\n");
        e.Name = "other.txt";
        e.Attributes = 0x0001;  // not a component file: never found
        w.AddEntry(e, "x");
        w.Finish();
        test::RegDeleteAll(HKEY_CURRENT_USER, kRegKey);
    }
    ~ComponentFixture() { test::RegDeleteAll(HKEY_CURRENT_USER, kRegKey); }

    void WriteManifest(const std::string& files, int count) {
        WriteFileBytes(manifest,
                       "[Shared Files]\r\n"
                       "Description=Files several products share.\r\n"
                       "WebAddress=http://127.0.0.1:9/uxsetup.stg\r\n"
                       "LocalAddress=" +
                           stg +
                           "\r\n"
                           "WebSize=192085\r\n"
                           "OnDone.InfFile=" +
                           sys +
                           "\\Comp.inf\r\n"
                           "OnDone.Command=" +
                           Versioned("versioned_3_0_0_2.exe") +
                           "\r\n"
                           "OnDone.Param=3\r\n"
                           "FileCount=" +
                           std::to_string(count) + "\r\n" + files);
    }
};

}  // namespace

TEST(CompSetupWin, VersionRulesAgainstRealExecutables) {
    EXPECT_EQ(ReadFileVersion(Versioned("versioned_3_0_0_10.exe")), (TFileVersion{3, 0, 0, 10}));
    EXPECT_EQ(ReadFileVersion(Versioned("unversioned.exe")), TFileVersion{});
    EXPECT_EQ(ReadFileVersion(Versioned("no such file.exe")), TFileVersion{});

    struct Case {
        const char* exe;
        const char* required;
        bool upToDate;
    } cases[] = {
        {"versioned_3_0_0_10.exe", "3.0.0.2", true},
        {"versioned_3_0_0_2.exe", "3.0.0.2", true},
        {"versioned_3_0_0_2.exe", "3.0.0.10", false},
        {"versioned_3_1_0_0.exe", "3.0.0.2", true},  // newer, though its build is lower
        {"versioned_2_0_0_49.exe", "3.0.0.2", false},
        {"unversioned.exe", "9.9.9.9", true},
        {"versioned_3_0_0_2.exe", "0.0.0.0", false},
        {"missing.exe", "", false},
    };
    for (const Case& c : cases) {
        TCompSetupFile f;
        f.Path = Versioned(c.exe);
        f.Version = c.required;
        EXPECT_EQ(f.IsUpToDate(), c.upToDate) << c.exe << " against " << c.required;
    }
}

TEST(CompSetupWin, ProfileFileAndTextReadTheSameManifest) {
    TempDir dir;
    std::string path = dir.File("m.ini");
    std::string text =
        "[A]\r\n Key = spaced value \r\nquoted=\"q v\"\r\nFileCount=0x2\r\n[b]\r\nkey=second section\r\n"
        "key=duplicate\r\n";
    WriteFileBytes(path, text);
    TManifestIniFile file(path);
    TManifestText mem(text);
    for (auto [section, key] : std::vector<std::pair<const char*, const char*>>{
             {"A", "key"}, {"a", "QUOTED"}, {"A", "FileCount"}, {"B", "Key"}, {"A", "missing"}, {"C", "key"}})
        EXPECT_EQ(file.ReadString(section, key, "dflt"), mem.ReadString(section, key, "dflt")) << section << "/" << key;
}

TEST(CompSetupWin, InstallsComponentFromStorageAndRunsItsInfFile) {
    ComponentFixture fx;
    // shared.exe is already there in a recent enough version: skipped.
    CreateDirectoryA(fx.sys.c_str(), nullptr);
    std::string present = fx.sys + "\\shared.exe";
    ASSERT_TRUE(CopyFileA(Versioned("versioned_3_1_0_0.exe").c_str(), present.c_str(), FALSE));
    fx.WriteManifest("File1=" + present +
                         ",3.0.0.2\r\n"
                         "File2=" +
                         fx.sys +
                         "\\docs\\notes.txt\r\n"
                         "File3=" +
                         fx.sys + "\\Comp.inf,1.0.0.0\r\n",
                     3);

    TManifestIniFile manifest(fx.manifest);
    TCompSetupComponent c(manifest, "shared files");
    EXPECT_EQ(c.Description, "Files several products share.");
    EXPECT_EQ(c.WebSize, 192085);
    ASSERT_EQ(c.Files.size(), 3u);
    EXPECT_TRUE(c.NeedsDownload());  // notes.txt is missing

    TStringList installed, sources, targets;
    CompInstalledFiles = &installed;
    bool ok = c.InstallFromFile(c.LocalAddress, &sources, &targets);
    CompInstalledFiles = nullptr;
    ASSERT_TRUE(ok);
    EXPECT_EQ(ReadFileVersion(present), (TFileVersion{3, 1, 0, 0}));  // not downgraded
    EXPECT_EQ(ReadFileBytes(fx.sys + "\\docs\\notes.txt"), "component notes\r\n");
    ASSERT_EQ(installed.Count(), 2);
    EXPECT_EQ(installed[0], fx.sys + "\\docs\\notes.txt");
    EXPECT_EQ(installed[1], fx.sys + "\\Comp.inf");
    EXPECT_EQ(sources.Count(), 0);

    EXPECT_TRUE(c.RunOnDoneInf());
    EXPECT_EQ(test::RegString(HKEY_CURRENT_USER, kRegKey, "Installed"), "yes");
    EXPECT_FALSE(c.RunOnDoneCommand());  // exits with 3
    c.OnDoneParam = "0";
    EXPECT_TRUE(c.RunOnDoneCommand());
    c.OnDoneCommand = fx.dir.File("no such program.exe");
    EXPECT_FALSE(c.RunOnDoneCommand());
}

TEST(CompSetupWin, FileInUseIsWrittenBesideForTheNextStart) {
    ComponentFixture fx;
    CreateDirectoryA(fx.sys.c_str(), nullptr);
    std::string target = fx.sys + "\\notes.txt";
    WriteFileBytes(target, "old");
    fx.WriteManifest("File1=" + target + ",0.0.0.0\r\n", 1);
    TManifestIniFile manifest(fx.manifest);
    TCompSetupComponent c(manifest, "Shared Files");
    HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    TStringList sources, targets;
    bool ok = c.InstallFromFile(fx.stg, &sources, &targets);
    CloseHandle(held);
    ASSERT_TRUE(ok);
    ASSERT_EQ(sources.Count(), 1);
    EXPECT_EQ(targets[0], target);
    // The new content waits beside the target under the setup's own name;
    // what the product records (and its uninstaller removes) is the target.
    EXPECT_EQ(c.Files[0]->Path, target);
    EXPECT_EQ(ExtractFileName(sources[0]).rfind("~ux", 0), 0u) << sources[0];
    EXPECT_EQ(ReadFileBytes(sources[0]), "component notes\r\n");
    EXPECT_EQ(ReadFileBytes(target), "old");
}

TEST(CompSetupWin, StorageThatCannotBeOpenedFailsQuietly) {
    ComponentFixture fx;
    fx.WriteManifest("File1=" + fx.sys + "\\notes.txt\r\n", 1);
    TManifestIniFile manifest(fx.manifest);
    TCompSetupComponent c(manifest, "Shared Files");
    EXPECT_FALSE(c.InstallFromFile(fx.dir.File("missing.stg"), nullptr, nullptr));
    std::string junk = fx.dir.File("junk.stg");
    WriteFileBytes(junk, std::string(300, 'j'));
    EXPECT_FALSE(c.InstallFromFile(junk, nullptr, nullptr));
    EXPECT_FALSE(FileExists(fx.sys + "\\notes.txt"));
}

TEST(CompSetupWin, MissingEntryIsReportedWithRetryIgnoreAndAbort) {
    ComponentFixture fx;
    std::string lost = fx.sys + "\\other.txt";
    fx.WriteManifest("File1=" + lost + ",0.0.0.0\r\nFile2=" + fx.sys + "\\notes.txt,0.0.0.0\r\n", 2);
    TManifestIniFile manifest(fx.manifest);
    TStringList installed;
    CompInstalledFiles = &installed;
    {
        // Retry asks again about the same file; Ignore goes on without it.
        TCompSetupComponent c(manifest, "Shared Files");
        ErrorBoxRobot robot({IDRETRY, IDIGNORE});
        EXPECT_TRUE(c.InstallFromFile(fx.stg, nullptr, nullptr));
        ASSERT_EQ(robot.answered, 2u);
        ASSERT_FALSE(robot.texts.empty());
        EXPECT_NE(robot.texts[0].find("Cannot write to file:\r\n\"" + lost + "\""), std::string::npos)
            << robot.texts[0];
        ASSERT_EQ(installed.Count(), 1);
        EXPECT_EQ(installed[0], fx.sys + "\\notes.txt");
    }
    installed.Clear();
    DeleteFileA((fx.sys + "\\notes.txt").c_str());
    {
        TCompSetupComponent c(manifest, "Shared Files");
        ErrorBoxRobot robot({IDABORT});
        EXPECT_FALSE(c.InstallFromFile(fx.stg, nullptr, nullptr));
        EXPECT_EQ(installed.Count(), 0);
        EXPECT_FALSE(FileExists(fx.sys + "\\notes.txt"));
    }
    {
        // Silent: an event-log entry that ends the run; the storage is
        // closed all the same, so it can be opened again.
        TCompSetupComponent c(manifest, "Shared Files");
        ResetEventLog();
        SilentMode = true;
        EXPECT_THROW(c.InstallFromFile(fx.stg, nullptr, nullptr), ESilentAbort);
        SilentMode = false;
        EXPECT_EQ(EventLogLevel(), 8);
        EXPECT_NE(EventLogText().find("Component Setup Extract Files Code 256"), std::string::npos);
        ResetEventLog();
        TCompSetupComponent again(manifest, "Shared Files");
        ErrorBoxRobot robot({IDIGNORE});
        EXPECT_TRUE(again.InstallFromFile(fx.stg, nullptr, nullptr));
    }
    CompInstalledFiles = nullptr;
}

TEST(CompSetupWin, StoppedInstallationWritesNothingMoreAndAsksItsOwner) {
    // A worker's installation after the setup was aborted: no file is
    // written, no box asked; a box already open belongs to the setup's
    // window, and its answer (even Retry) ends the installation.
    ComponentFixture fx;
    std::string lost = fx.sys + "\\other.txt";
    std::string notes = fx.sys + "\\notes.txt";
    fx.WriteManifest("File1=" + lost + ",0.0.0.0\r\nFile2=" + notes + ",0.0.0.0\r\n", 2);
    TManifestIniFile manifest(fx.manifest);
    TStringList installed;
    CompInstalledFiles = &installed;
    TLock lock;
    {
        TCompSetupComponent c(manifest, "Shared Files");
        TInstallControl control;
        control.Lock = &lock;
        control.Stopped = [] { return true; };
        EXPECT_FALSE(c.InstallFromFile(fx.stg, nullptr, nullptr, control));
        EXPECT_FALSE(c.RunOnDoneInf(control));
    }
    {
        HWND owner = CreateWindowExA(0, "Static", "setup window", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(owner, nullptr);
        TCompSetupComponent c(manifest, "Shared Files");
        ErrorBoxRobot robot({IDRETRY, IDIGNORE});
        TInstallControl control;
        control.Lock = &lock;
        control.Owner = owner;
        control.Stopped = [&] { return robot.answered > 0; };  // aborted while the box was open
        EXPECT_FALSE(c.InstallFromFile(fx.stg, nullptr, nullptr, control));
        EXPECT_EQ(robot.answered, 1u);
        ASSERT_EQ(robot.owners.size(), 1u);
        EXPECT_EQ(robot.owners[0], owner);
        DestroyWindow(owner);
    }
    EXPECT_EQ(installed.Count(), 0);
    EXPECT_FALSE(FileExists(notes));
    CompInstalledFiles = nullptr;
}

namespace {

// A storage with the fixture's notes.txt but other bytes: what someone
// would swap in for the checked one.
std::string WriteEvilStorage(const std::string& path) {
    TStgWriterOptions o;
    o.Attributes = saPacked | saScrambled;
    TStgWriter w(path, o);
    TStgEntryOptions e;
    e.Name = "notes.txt";
    w.AddEntry(e, "evil notes\r\n");
    w.Finish();
    return path;
}

}  // namespace

// Once the storage has been checked, nobody can put other bytes in its
// place until the setup is done with it: renaming another storage over it,
// writing it and deleting it all fail while the entries are read (the
// installation asks its control before each file, which is where this
// test acts), and what is installed is the vendor's. After the
// installation the file is free again.
TEST(CompSetupWin, ComponentSwappedAfterItsCheckIsRefused) {
    ComponentFixture fx;
    const std::string notes = fx.sys + "\\notes.txt";
    const std::string copy = WriteEvilStorage(fx.dir.File("evil.stg"));
    fx.WriteManifest("File1=" + notes + ",0.0.0.0\r\nSHA256=" + Sha256OfFile(fx.stg) + "\r\n", 1);
    TManifestIniFile manifest(fx.manifest);
    TCompSetupComponent c(manifest, "Shared Files");
    struct {
        bool renamed = false, written = false, deleted = false, asked = false;
    } during;
    TInstallControl control;
    control.Stopped = [&] {
        during.asked = true;
        during.renamed = MoveFileExA(copy.c_str(), fx.stg.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        HANDLE h = CreateFileA(fx.stg.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        during.written = h != INVALID_HANDLE_VALUE;
        if (during.written) CloseHandle(h);
        during.deleted = DeleteFileA(fx.stg.c_str()) != 0;
        return false;
    };
    EXPECT_TRUE(c.InstallFromFile(fx.stg, nullptr, nullptr, control));
    ASSERT_TRUE(during.asked);
    EXPECT_FALSE(during.renamed);
    EXPECT_FALSE(during.written);
    EXPECT_FALSE(during.deleted);
    EXPECT_EQ(ReadFileBytes(notes), "component notes\r\n");
    EXPECT_TRUE(MoveFileExA(copy.c_str(), fx.stg.c_str(), MOVEFILE_REPLACE_EXISTING));
}

// A copy at LocalAddress whose digest is not the manifest's is refused with
// the corrupted-component message, and stays on disk as it is: the
// customer put it there, not the setup.
TEST(CompSetupWin, CustomersLocalCopyWithTheWrongDigestStays) {
    ComponentFixture fx;
    const std::string bytes = ReadFileBytes(fx.stg);
    fx.WriteManifest("File1=" + fx.sys + "\\notes.txt,0.0.0.0\r\nSHA256=" + std::string(64, '0') + "\r\n", 1);
    TCompSetupManager manager;
    ASSERT_TRUE(manager.LoadComponentsFromText(ReadFileBytes(fx.manifest), {"Shared Files"}));
    ResetEventLog();
    SilentMode = true;
    manager.ResolveLocalSetup("", false);
    SilentMode = false;
    EXPECT_EQ(manager.Status, csCorruptedLocal);
    EXPECT_NE(EventLogText().find("is corrupted"), std::string::npos) << EventLogText();
    ResetEventLog();
    EXPECT_EQ(ReadFileBytes(fx.stg), bytes);
    EXPECT_FALSE(FileExists(fx.sys + "\\notes.txt"));
}

// The names inside a storage file are bytes in the package's code page; the
// manifest names the same files in UTF-8, and they land in a folder whose
// name no ANSI code page holds.
TEST(CompSetupWin, EntryNamesAreReadInThePackagesCodePage) {
    struct Case {
        const char* name;
        unsigned codePage;
        std::string entry;  // as the storage holds it
        std::string file;   // as the manifest names it
        bool installed;
    } cases[] = {
        {"1252", 1252, "Gr\366\337e.txt", "Größe.txt", true},
        {"UTF-8 package", CP_UTF8, "Ωμέγα 测试.txt", "Ωμέγα 测试.txt", true},
        {"932", 932, "\x83\x66\x83\x82.txt", "デモ.txt", true},
        {"upper-case letters in the manifest", 1252, "Gr\366\337e.txt", "GRößE.TXT", true},
        // Never a best fit: "Łódź" is no "Lodz" in 1252.
        {"name the code page cannot hold", 1252, "Lodz.txt", "Łódź.txt", false},
        // 0x83 0x41 is "ア", 0x83 0x61 is "ヂ": equal bytes but for the case
        // of a trail byte that reads as a letter.
        {"932 trail byte", 932, "\x83\x41.txt", "ヂ.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string stg = dir.File("names.stg");
        {
            TStgWriter w(stg, TStgWriterOptions{});
            TStgEntryOptions e;
            e.Name = c.entry;
            w.AddEntry(e, "content of " + c.file);
            w.Finish();
        }
        const std::string target = dir.File("Łódź Ωμέγα 测试\\" + c.file);
        TManifestText manifest("[Named]\r\nFileCount=1\r\nFile1=" + target + ",0.0.0.0\r\n");
        TCompSetupComponent component(manifest, "Named");
        CompCodePage = c.codePage;
        bool ok;
        {
            ErrorBoxRobot robot({IDABORT});  // the entry that is not found
            ok = component.InstallFromFile(stg, nullptr, nullptr);
        }
        CompCodePage = 0;
        EXPECT_EQ(ok, c.installed);
        if (c.installed) EXPECT_EQ(ReadFileBytes(target), "content of " + c.file);
        else EXPECT_EQ(GetFileAttributesW(TWide(target)), INVALID_FILE_ATTRIBUTES);
    }
}
