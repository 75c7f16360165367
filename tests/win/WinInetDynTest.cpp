// win32-only
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "HttpTestServer.h"
#include "TestFiles.h"
#include "base/WideText.h"
#include "compsetup/WinInetDyn.h"
#include "install/vqUtils.h"

using namespace ux;
using namespace ux::test;

namespace {

// Outcome of one request: error is taken right after the open call, and status and body stay at
// their defaults when no handle was opened.
struct Fetched {
    bool opened = false;
    DWORD error = 0;
    std::uint32_t status = 0;
    std::string body;
};

// Calls go through the shared TWinetLib::Fn pointers, so a loaded TWinetLib must be alive while
// this runs; the URL handle is closed before the session that owns it.
Fetched Fetch(const std::string& url) {
    Fetched r;
    auto& fn = TWinetLib::Fn;
    HINTERNET session = fn.InternetOpenW(L"Internet Setup", 0, nullptr, nullptr, 0);
    EXPECT_NE(session, nullptr);
    HINTERNET h = fn.InternetOpenUrlW(session, TWide(url), L"Accept: */*", 11, 0, 0);
    // Read at once, before later calls can overwrite it; the value is kept even when the open
    // succeeds.
    r.error = GetLastError();
    r.opened = h != nullptr;
    if (h) {
        r.status = HttpStatusOf(h);
        char buf[4097];
        DWORD got = 0;
        while (fn.InternetReadFile(h, buf, sizeof buf, &got) && got > 0) r.body.append(buf, got);
        fn.InternetCloseHandle(h);
    }
    fn.InternetCloseHandle(session);
    return r;
}

}  // namespace

// LoadedCount counts live instances sharing one Fn table; the table is checked as cleared only
// when no other instance was alive beforehand.
TEST(WinetLib, LoadsSystemLibraryAndCountsInstances) {
    int before = TWinetLib::LoadedCount;
    {
        TWinetLib a, b;
        ASSERT_TRUE(a.Loaded);
        ASSERT_TRUE(b.Loaded);
        EXPECT_EQ(TWinetLib::LoadedCount, before + 2);
        EXPECT_NE(TWinetLib::Fn.InternetOpenUrlW, nullptr);
        EXPECT_NE(TWinetLib::Fn.HttpQueryInfoW, nullptr);
    }
    EXPECT_EQ(TWinetLib::LoadedCount, before);
    if (before == 0) {
        EXPECT_EQ(TWinetLib::Fn.InternetReadFile, nullptr);
    }
}

TEST(WinetLib, MissingOrIncompleteLibraryIsNotLoaded) {
    // Not fatal here: the fatal form ends the process (checked end to end).
    int before = TWinetLib::LoadedCount;
    TWinetLib missing(false, "uxNoSuchInternet.dll");
    EXPECT_FALSE(missing.Loaded);
    EXPECT_EQ(missing.Library, nullptr);
    TWinetLib incomplete(false, "version.dll");  // loads, but has none of the functions
    EXPECT_FALSE(incomplete.Loaded);
    EXPECT_EQ(incomplete.Library, nullptr);
    // Failed loads must not change the instance count.
    EXPECT_EQ(TWinetLib::LoadedCount, before);
}

TEST(WinetLib, FetchesFromLoopbackServer) {
    UX_REQUIRE_HTTP_SERVER();
    TWinetLib lib;
    ASSERT_TRUE(lib.Loaded);
    std::string data;
    // The data totals 31890 bytes, well over the 4097-byte read buffer, so Fetch has to loop over
    // several reads.
    for (int i = 0; i < 3000; ++i) data += "block " + std::to_string(i) + "\n";
    WriteFileBytes(JoinPath(HttpRoot(), "inet-test.bin"), data);

    Fetched ok = Fetch(HttpUrl("inet-test.bin"));
    EXPECT_TRUE(ok.opened);
    EXPECT_EQ(ok.status, 200u);
    EXPECT_EQ(ok.body, data);

    // A missing file: a valid handle with the error page as its data.
    Fetched missing = Fetch(HttpUrl("no-such-file.bin"));
    EXPECT_TRUE(missing.opened);
    EXPECT_EQ(missing.status, 404u);

    // Nothing listens: no handle, and the library says why.
    Fetched refused = Fetch(RefusedUrl("x.bin"));
    EXPECT_FALSE(refused.opened);
    EXPECT_EQ(refused.error, 12029u);  // ERROR_INTERNET_CANNOT_CONNECT
    // Runs only if the ASSERT above passed; failed EXPECTs do not stop the test first.
    DeleteFileA(JoinPath(HttpRoot(), "inet-test.bin").c_str());
}
