// win32-only
// The client library's hooks through the fixture library uxclient.dll, and
// the write-access test on real folders and registry keys.
#include <gtest/gtest.h>
#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "InstallTestUtil.h"
#include "TestFiles.h"
#include "base/Exceptions.h"
#include "base/WideText.h"
#include "driver/AccessTestUtils.h"
#include "driver/uxSetupClientDll.h"

using namespace ux;
using namespace ux::test;

namespace {

std::string Fixture() { return FixturePath("clientfixture", "uxclient.dll"); }

// Sets the fixture's switches for one test and clears them afterwards.
struct Env {
    explicit Env(std::initializer_list<std::pair<const char*, std::string>> vars) {
        for (auto& v : vars) {
            SetEnvironmentVariableA(v.first, v.second.c_str());
            names.push_back(v.first);
        }
    }
    ~Env() {
        for (const char* n : names) SetEnvironmentVariableA(n, nullptr);
    }
    std::vector<const char*> names;
};

std::string ReadAll(const std::string& path) { return FileExists(path) ? ReadFileBytes(path) : std::string(); }

}  // namespace

TEST(ClientDll, WithoutALibraryEveryHookIsTrue) {
    TClientDll dll;
    EXPECT_FALSE(dll.Load("C:\\no such folder\\uxSetupClient.Dll"));
    EXPECT_FALSE(dll.Loaded);
    EXPECT_TRUE(dll.CallHook(TClientHook::BeforeExecute));
    std::string path = "C:\\a\\b.txt";
    EXPECT_TRUE(dll.GetExtractedFileName(path));
    EXPECT_EQ(path, "C:\\a\\b.txt");
}

TEST(ClientDll, HooksShareTheBufferAndAZeroAnswerAborts) {
    TempDir dir;
    std::string log = dir.File("calls.txt");
    Env env({{"UXCLIENT_LOG", log}, {"UXCLIENT_FOLDER", "C:\\Chosen"}, {"UXCLIENT_FAIL", "AfterExtractFiles"}});
    TClientDll dll;
    ASSERT_TRUE(dll.Load(Fixture()));
    for (int i = 0; i < kClientHookCount; ++i) EXPECT_TRUE(dll.HasHook(static_cast<TClientHook>(i))) << i;
    dll.SetBufferText("C:\\Before");
    EXPECT_TRUE(dll.CallHook(TClientHook::BeforeGetTargetFolder));
    EXPECT_EQ(dll.BufferText(), "C:\\Chosen");
    EXPECT_TRUE(dll.CallHook(TClientHook::AfterGetTargetFolder));
    EXPECT_THROW(dll.CallHook(TClientHook::AfterExtractFiles), ESilentAbort);
    EXPECT_EQ(
        ReadAll(log),
        "BeforeGetTargetFolder|C:\\Before\r\nAfterGetTargetFolder|C:\\Chosen\r\nAfterExtractFiles|C:\\Chosen\r\n");
}

TEST(ClientDll, ExtractedFileNameRenamesSkipsAndNeverSeesACutPath) {
    TempDir dir;
    std::string log = dir.File("calls.txt");
    Env env({{"UXCLIENT_LOG", log}, {"UXCLIENT_SKIP", "skip"}, {"UXCLIENT_RENAME", "old>new"}});
    TClientDll dll;
    ASSERT_TRUE(dll.Load(Fixture()));
    std::string renamed = "C:\\app\\old.txt", skipped = "C:\\app\\skip.txt", plain = "C:\\app\\plain.txt";
    EXPECT_TRUE(dll.GetExtractedFileName(renamed));
    EXPECT_EQ(renamed, "C:\\app\\new.txt");
    EXPECT_FALSE(dll.GetExtractedFileName(skipped));
    EXPECT_TRUE(dll.GetExtractedFileName(plain));
    EXPECT_EQ(plain, "C:\\app\\plain.txt");
    // A path that does not fit the 260-character buffer is not handed over.
    std::string longPath = "C:\\" + std::string(300, 'd') + "\\skip.txt";
    EXPECT_TRUE(dll.GetExtractedFileName(longPath));
    EXPECT_EQ(longPath.size(), 3u + 300u + 9u);
    EXPECT_EQ(ReadAll(log).find(std::string(300, 'd')), std::string::npos);
}

TEST(ClientDll, ABufferFilledToTheEndIsReadBackTerminated) {
    Env env({{"UXCLIENT_FILL", "1"}});
    TClientDll dll;
    ASSERT_TRUE(dll.Load(Fixture()));
    EXPECT_TRUE(dll.CallHook(TClientHook::BeforeExecute));
    EXPECT_EQ(dll.BufferText(), std::string(kClientBufferSize - 1, 'x'));
    dll.SetBufferText(std::string(400, 'y'));
    EXPECT_EQ(dll.BufferText().size(), static_cast<std::size_t>(kClientBufferSize - 1));
}

// A hook that faults (an access violation, a non-continuable exception it
// raises) raises EClientCrash naming the hook and the code; the library is
// not called again, and the process, its stack and the next guarded call
// are sound. An exception the library raises and handles itself never
// reaches the guard (the C++ exceptions of this test pass through it).
TEST(ClientDll, AFaultInAHookIsCaughtAndNamed) {
    const struct {
        const char* variable;
        TClientHook hook;
        const char* name;
        unsigned long code;
    } cases[] = {
        {"UXCLIENT_CRASH", TClientHook::BeforeExtractFiles, "BeforeExtractFiles", 0xC0000005ul},
        {"UXCLIENT_RAISE", TClientHook::AfterGetPassword, "AfterGetPassword", 0xE0075E7Aul},
        {"UXCLIENT_CRASH", TClientHook::GetExtractedFileName, "GetExtractedFileName", 0xC0000005ul},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string log = dir.File("calls.txt");
        Env env({{"UXCLIENT_LOG", log}, {c.variable, c.name}});
        TClientDll dll;
        ASSERT_TRUE(dll.Load(Fixture()));
        EXPECT_TRUE(dll.CallHook(TClientHook::BeforeExecute));
        if (c.hook == TClientHook::GetExtractedFileName) {
            std::string path = "C:\\app\\a.txt";
            EXPECT_FALSE(dll.GetExtractedFileName(path));
        } else {
            try {
                dll.CallHook(c.hook);
                ADD_FAILURE() << "no EClientCrash";
            } catch (const EClientCrash& e) {
                EXPECT_EQ(e.Hook, c.name);
                EXPECT_EQ(e.Code, c.code);
                EXPECT_EQ(e.Text().find(std::string("the client library failed in ") + c.name), 0u) << e.Text();
            }
        }
        EXPECT_TRUE(dll.Crashed());
        EXPECT_TRUE(ClientLibraryCrashed);
        // Not called again.
        EXPECT_TRUE(dll.CallHook(TClientHook::AfterExecute));
        std::string path = "C:\\app\\b.txt";
        EXPECT_FALSE(dll.GetExtractedFileName(path));
        EXPECT_EQ(ReadAll(log).find("AfterExecute"), std::string::npos) << ReadAll(log);
        ClientLibraryCrashed = false;
    }
    // A guarded call that returns is told apart from one that faulted.
    unsigned long code = 1;
    int value = 0;
    EXPECT_TRUE(CallGuarded([](void* p) { *static_cast<int*>(p) = 7; }, &value, code));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(code, 0ul);
}

TEST(AccessTest, FolderIsTriedAndTheFoldersItMadeAreRemoved) {
    TempDir dir;
    std::string folder = dir.File("new\\deeper");
    EXPECT_TRUE(CanWriteFolder(folder));
    EXPECT_FALSE(FileExists(dir.File("new")));
    // A folder that cannot be made: a drive that does not exist.
    EXPECT_FALSE(CanWriteFolder("Q:\\uxNoSuchDrive\\folder"));
    EXPECT_TRUE(CanWriteFolder("<TempDir>"));
}

TEST(AccessTest, RegistryKeyIsTriedAndLeftAsItWas) {
    const std::string base = "Software\\uxTests\\AccessTest";
    RegDeleteAll(HKEY_CURRENT_USER, base);
    // A key that does not exist is made for the test and removed again.
    EXPECT_TRUE(CanWriteRegistryKey(HKEY_CURRENT_USER, base + "\\New"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base + "\\New"));
    // An existing key keeps its values and loses the test value.
    RegSetString(HKEY_CURRENT_USER, base, "Kept", "yes");
    EXPECT_TRUE(CanWriteRegistryKey(HKEY_CURRENT_USER, base));
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, base, "Kept"), "yes");
    EXPECT_EQ(RegValue(HKEY_CURRENT_USER, base, "CheckWriteKey.TestValue", nullptr), static_cast<DWORD>(REG_NONE));
    RegDeleteAll(HKEY_CURRENT_USER, base);
    // Under Wine this account may write everywhere.
    EXPECT_TRUE(CheckWriteAccess());
}

// The library's contract is ANSI: a path the system code page cannot hold
// reaches it in its short form, or the library is not called at all (the
// run then stops as after a crash, naming the path). Never a guessed path.
TEST(ClientDll, PathsOutsideTheCodePageAreShortOrNotGivenAtAll) {
    TempDir dir;
    std::string log = dir.File("calls.txt");
    Env env({{"UXCLIENT_LOG", log}});
    const std::string folder = dir.File("\xC5\x81\xC3\xB3\x64\xC5\xBA \xCE\xA9");  // "Łódź Ω"
    ASSERT_TRUE(CreateDirectoryW(TWide(folder), nullptr));
    const std::string inFolder = folder + "\\plik.txt";
    {
        TClientDll dll;
        ASSERT_TRUE(dll.Load(Fixture()));
        // In the code page: given as it is, and an unchanged answer keeps it.
        std::string plain = dir.File("caf\xC3\xA9.txt");
        EXPECT_TRUE(dll.GetExtractedFileName(plain));
        EXPECT_EQ(plain, dir.File("caf\xC3\xA9.txt"));
        // Outside it: the existing folder's short form, the name as it is.
        std::string path = inFolder;
        EXPECT_TRUE(dll.GetExtractedFileName(path));
        EXPECT_EQ(path, inFolder);
        EXPECT_FALSE(dll.Crashed());
        const std::string calls = ReadAll(log);
        EXPECT_NE(calls.find("caf\xE9.txt"), std::string::npos) << calls;
        EXPECT_NE(calls.find("~"), std::string::npos) << calls;
        EXPECT_EQ(calls.find('?'), std::string::npos) << calls;
    }
    DeleteFileA(log.c_str());
    // A volume without short names.
    auto saved = TClientDll::ShortPathForm;
    TClientDll::ShortPathForm = [](const std::string&) { return std::string(); };
    {
        TClientDll dll;
        ASSERT_TRUE(dll.Load(Fixture()));
        std::string path = inFolder;
        EXPECT_FALSE(dll.GetExtractedFileName(path));
        EXPECT_TRUE(dll.Crashed());
        EXPECT_NE(dll.CrashError().Text().find(inFolder), std::string::npos) << dll.CrashError().Text();
    }
    {
        TClientDll dll;
        ASSERT_TRUE(dll.Load(Fixture()));
        dll.SetBufferText(folder);
        try {
            dll.CallHook(TClientHook::BeforeGetTargetFolder);
            ADD_FAILURE() << "the hook was called with a path it cannot be given";
        } catch (const EClientCrash& e) {
            EXPECT_NE(e.Text().find(folder), std::string::npos) << e.Text();
        }
    }
    TClientDll::ShortPathForm = saved;
    EXPECT_EQ(ReadAll(log), "") << "the library was called";
}
