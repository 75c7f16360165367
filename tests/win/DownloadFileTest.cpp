// win32-only
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "TestFiles.h"
#include "base/WideText.h"
#include "compsetup/DownloadManager.h"
#include "compsetup/WinInetDyn.h"
#include "install/vqUtils.h"

using namespace ux;
using namespace ux::test;

TEST(DownloadFile, FetchesOnlyWhatTheServerHas) {
    UX_REQUIRE_HTTP_SERVER();
    TWinetLib lib;
    ASSERT_TRUE(lib.Loaded);
    std::string data(10000, 'x');
    for (std::size_t i = 0; i < data.size(); i += 7) data[i] = static_cast<char>('a' + i % 26);
    WriteFileBytes(JoinPath(HttpRoot(), "download-test.stg"), data);
    WriteFileBytes(JoinPath(HttpRoot(), "Łódź Ωμέγα 测试.stg"), data);
    TempDir dir;
    // A customer's folder whose name no ANSI code page holds.
    const std::string folder = dir.File("Łódź Ωμέγα 测试");
    ASSERT_TRUE(CreateDirectoryW(TWide(folder), nullptr));

    TCompSetupManager manager;
    std::vector<std::string> created;
    manager.OnFileCreated = [&](const std::string& path) { created.push_back(path); };
    manager.Session = TWinetLib::Fn.InternetOpenW(L"Internet Setup", 0, nullptr, nullptr, 0);
    ASSERT_NE(manager.Session, nullptr);

    struct Case {
        std::string url;
        std::int32_t size;
        std::int32_t expected;  // bytes written
    } cases[] = {
        {HttpUrl("download-test.stg"), 10000, 10000},
        // An address that names the file in characters outside ASCII.
        {HttpUrl("Łódź Ωμέγα 测试.stg"), 10000, 10000},
        // The server sends more than the manifest says: all of it is kept.
        {HttpUrl("download-test.stg"), 4000, 10000},
        // Nothing to fetch without a size.
        {HttpUrl("download-test.stg"), 0, 0},
        // An error page is not the component.
        {HttpUrl("no-such-component.stg"), 100, 0},
        {RefusedUrl("download-test.stg"), 100, 0},
    };
    for (const Case& c : cases) {
        created.clear();
        std::string local = folder + "\\fetched.stg";
        DeleteFileW(TWide(local));
        manager.Status = 0;
        EXPECT_EQ(manager.DownloadFile(c.url, local, c.size, "Downloading test ..."), c.expected) << c.url;
        EXPECT_EQ(manager.Status, 0) << c.url;
        if (c.expected > 0) {
            EXPECT_EQ(ReadFileBytes(local), data) << c.url;
            EXPECT_EQ(created, std::vector<std::string>{local}) << c.url;
        } else {
            EXPECT_EQ(GetFileAttributesW(TWide(local)), INVALID_FILE_ATTRIBUTES) << c.url;
            EXPECT_TRUE(created.empty()) << c.url;
        }
    }
    TWinetLib::Fn.InternetCloseHandle(manager.Session);
    manager.Session = nullptr;
    DeleteFileA(JoinPath(HttpRoot(), "download-test.stg").c_str());
    DeleteFileW(TWide(JoinPath(HttpRoot(), "Łódź Ωμέγα 测试.stg")));
}

TEST(DownloadFile, AfterAConfirmedAbortADownloadThatEndsLeavesNothing) {
    // The read returns after the user confirmed Abort: the status stays
    // "cancelled" and the file is not handed to the setup, whose temporary
    // files may already be gone, but removed.
    UX_REQUIRE_HTTP_SERVER();
    TWinetLib lib;
    ASSERT_TRUE(lib.Loaded);
    WriteFileBytes(JoinPath(HttpRoot(), "late-test.stg"), std::string(5000, 'l'));
    TempDir dir;
    TCompSetupManager manager;
    std::vector<std::string> created;
    manager.OnFileCreated = [&](const std::string& path) { created.push_back(path); };
    manager.Session = TWinetLib::Fn.InternetOpenW(L"Internet Setup", 0, nullptr, nullptr, 0);
    ASSERT_NE(manager.Session, nullptr);
    manager.UserAborted = true;
    manager.Status = csCancelled;
    std::string local = dir.File("late.stg");
    EXPECT_EQ(manager.DownloadFile(HttpUrl("late-test.stg"), local, 5000, "Downloading test ..."), 5000);
    EXPECT_EQ(manager.Status, csCancelled);
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(GetFileAttributesA(local.c_str()), INVALID_FILE_ATTRIBUTES);
    TWinetLib::Fn.InternetCloseHandle(manager.Session);
    manager.Session = nullptr;
    DeleteFileA(JoinPath(HttpRoot(), "late-test.stg").c_str());
}
