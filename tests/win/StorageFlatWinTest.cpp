// win32-only
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "TestFiles.h"
#include "storage/tsStgImp.h"
#include "storage/tssWriter.h"

using namespace ux;
using ux::test::ReadFileBytes;

namespace {

// Builds a storage that is packed, scrambled and encrypted with an empty password, holding a
// non-component entry first and the component file second, which is why the file is found as id 2
// below.
std::string MakeComponentStorage(const TempDir& dir) {
    std::string path = dir.File("uxsetup.stg");
    TStgWriterOptions o;
    o.Attributes = saPacked | saScrambled | saEncrypted;
    o.Password = "";
    TStgWriter w(path, o);
    TStgEntryOptions e;
    e.Name = "readme.txt";
    e.Attributes = 0x0001;
    w.AddEntry(e, "not a component file");
    e.Name = "uxSetupReg.inf";
    e.Attributes = eaFile;
    w.AddEntry(e, std::string(40000, 'i') + "[Version]\r\n");
    w.Finish();
    return path;
}

}  // namespace

TEST(StorageFlatWin, ExtractsComponentFileOverReadOnlyTarget) {
    TempDir dir;
    std::string stg = MakeComponentStorage(dir);
    std::string target = dir.File("uxSetupReg.inf");
    // An old read-only copy is replaced: the target gets plain attributes first.
    {
        HANDLE h = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD put;
        WriteFile(h, "old", 3, &put, nullptr);
        CloseHandle(h);
        ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    StgHandle h = nullptr;
    ASSERT_EQ(StgOpen(stg.c_str(), "", &h), 0);
    // The filter name is upper case while the entry was stored in mixed case, so a match shows
    // that names compare without regard to case.
    StgFindFilter f = MakeStgFindFilter("UXSETUPREG.INF", eaFile);
    StgEntryInfo info{};
    ASSERT_EQ(StgFindFirst(h, &f, &info), 0);
    // Unary plus promotes Id to int, so the comparison and its failure message use a number.
    EXPECT_EQ(+info.Id, 2);
    // The search is closed before extraction; info keeps the id found, and it stays usable
    // afterwards.
    EXPECT_EQ(StgFindClose(h, &info), 0);
    EXPECT_EQ(StgExtract(h, info.Id, target.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(target), std::string(40000, 'i') + "[Version]\r\n");
    DWORD attrs = GetFileAttributesA(target.c_str());
    EXPECT_FALSE(attrs & FILE_ATTRIBUTE_READONLY);
    // A folder that does not exist: the extraction fails with 1.
    EXPECT_EQ(StgExtract(h, 2, dir.File("missing\\x.inf").c_str()), 1);
    EXPECT_EQ(StgClose(h), 0);
    // Closing a handle that is already closed is refused with 4 instead of 0.
    EXPECT_EQ(StgClose(h), 4);
}

TEST(StorageFlatWin, StorageHeldWithoutSharingRaisesOpenError) {
    TempDir dir;
    std::string stg = MakeComponentStorage(dir);
    // Share mode 0 keeps every other opener out, StgOpen included.
    HANDLE held = CreateFileA(stg.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    StgHandle h = nullptr;
    // The failure surfaces as an EFOpenError exception rather than a return code, and the handle
    // stays null.
    EXPECT_THROW(StgOpen(stg.c_str(), "", &h), EFOpenError);
    EXPECT_EQ(h, nullptr);
    CloseHandle(held);
    // Once the holding handle is closed, the same storage opens normally.
    ASSERT_EQ(StgOpen(stg.c_str(), "", &h), 0);
    EXPECT_EQ(StgClose(h), 0);
}

TEST(StorageFlatWin, CompactionReplacesTheFileInPlace) {
    TempDir dir;
    std::string path = dir.File("c.stg");
    {
        TStgWriterOptions o;
        // Auto-compaction plus one deleted entry of 30000 bytes gives the storage something to
        // drop from the file.
        o.Attributes = saAutoCompact | saPacked;
        TStgWriter w(path, o);
        TStgEntryOptions e;
        e.Name = "old.dll";
        e.Attributes = eaFile | eaDeleted;
        w.AddEntry(e, std::string(30000, 'o'));
        e.Name = "new.dll";
        e.Attributes = eaFile;
        w.AddEntry(e, "new");
        w.Finish();
    }
    // The size is taken before opening, to compare with the file after StgClose.
    auto size0 = ReadFileBytes(path).size();
    StgHandle h = nullptr;
    ASSERT_EQ(StgOpen(path.c_str(), "", &h), 0);
    std::string out = dir.File("new.dll");
    EXPECT_EQ(StgExtract(h, 2, out.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(out), "new");
    EXPECT_EQ(StgClose(h), 0);
    // After StgClose the file is smaller, so the deleted entry's data has been dropped.
    EXPECT_LT(ReadFileBytes(path).size(), size0);
    // Only the storage and the extracted file remain in the folder.
    WIN32_FIND_DATAA fd;
    HANDLE fh = FindFirstFileA(dir.File("*").c_str(), &fd);
    int files = 0;
    if (fh != INVALID_HANDLE_VALUE) {
        do {
            // Directories, the dot entries among them, are skipped and only plain files count, so
            // any work file left behind by compaction would push the count above 2.
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
        } while (FindNextFileA(fh, &fd));
        FindClose(fh);
    }
    EXPECT_EQ(files, 2);
}
