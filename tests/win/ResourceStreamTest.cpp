// win32-only
#include <gtest/gtest.h>
#include <windows.h>

#include "base/ResourceStream.h"

using namespace ux;

// TESTDATA is a five-byte RCDATA resource in the test executable. A read of 8 returns only the 5
// bytes there, and the zeroed buffer ends the string. The stream refuses Write, and a missing name
// throws from the constructor.
TEST(ResourceStream, ReadsOwnRcdataAndRefusesWrites) {
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_TRUE(TResourceStream::Exists(self, "TESTDATA"));
    TResourceStream r(self, "TESTDATA");
    EXPECT_EQ(r.GetSize(), 5);
    char buf[8] = {};
    EXPECT_EQ(r.Read(buf, 8), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_THROW(r.Write("x", 1), EStreamError);
    EXPECT_FALSE(TResourceStream::Exists(self, "NOPE"));
    EXPECT_THROW(TResourceStream(self, "NOPE"), EResNotFound);
}

// A handle opened with share mode 0 makes the stream's open fail with EFOpenError. Once that
// handle is closed, the same open succeeds.
TEST(FileStream, FileHeldWithoutSharingCannotBeOpened) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    std::string path = std::string(tmp) + "uxshare.tmp";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_THROW(TFileStream(path, os::fmOpenReadWrite), EFOpenError);
    CloseHandle(h);
    { TFileStream ok(path, os::fmOpenReadWrite); }
    DeleteFileA(path.c_str());
}
