// win32-only
// The extractor read in-process: package header and setup fields, file
// paths from the folder list, name rules, and silent extraction of small
// packages built in memory.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/ShortString.h"
#include "driver/uxSetupExtractSL.h"
#include "install/tsUtils.h"
#include "install/vqUtils.h"
#include "storage/PackageHeader.h"

using namespace ux;

namespace {

// One file of a test package. A folder of -1 becomes 0xFFFFFFFF when cast to the record's unsigned
// field, and GetFilePath resolves that to TargetFolder. A decodedSize of -1 keeps the size that
// encoding recorded; any value of 0 or more replaces it.
struct FileSpec {
    std::string name;
    std::string content;
    std::int32_t folder = -1;
    bool compress = true;
    std::int64_t decodedSize = -1;  // a record size that lies, when set
};

// A package stream: header, records, setup fields, message lines, data.
std::string BuildPackage(std::uint16_t flags, const std::vector<FileSpec>& files, const TSetupFields& setup,
                         const std::string& messages, const std::string& password = std::string()) {
    std::vector<TFileInfo> infos;
    std::string data;
    for (const FileSpec& f : files) {
        TReadOnlyMemoryStream in(f.content.data(), static_cast<std::int64_t>(f.content.size()));
        TMemoryStream out;
        TFileInfo info;
        info.Name = f.name;
        info.FolderIndex = static_cast<std::uint32_t>(f.folder);
        // Every file is encoded with the package's one password into its own stream. The data is
        // appended in file order, so the data section follows the order of the records.
        EncodePackageFile(in, out, password, f.compress, info);
        // The record is changed only after encoding. The encoded bytes stay correct while the
        // record disagrees with them, which is how the tests build size mismatches.
        if (f.decodedSize >= 0) info.DecodedSize = static_cast<std::uint32_t>(f.decodedSize);
        data.append(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
        infos.push_back(info);
    }
    TMemoryStream s;
    // Layout: u16 flags at offset 0, then the i16 password block length at offset 2, then the
    // block. With no password the block is empty, so the i16 file count sits at bytes 4 and 5, the
    // bytes that withCount patches.
    WriteU16(s, flags);
    std::string block = MakePackagePasswordBlock(password);
    WriteI16(s, static_cast<std::int16_t>(block.size()));
    if (!block.empty()) s.WriteBuffer(block.data(), static_cast<std::int32_t>(block.size()));
    WriteI16(s, static_cast<std::int16_t>(infos.size()));
    for (const TFileInfo& info : infos) WritePackageFileRecord(s, info);
    // The setup fields, the message lines and the data follow the records in that order. A package
    // cut at any length therefore ends inside one of these parts, as the 258 cases use.
    WriteSetupFields(s, setup);
    WriteShortString(s, messages);
    if (!data.empty()) s.WriteBuffer(data.data(), static_cast<std::int32_t>(data.size()));
    return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.GetSize()));
}

// Gives 22 CRLF-ended lines, the count the extractor requires. Empty entries still count as lines.
// Index 1 is "Test Product" and index 21 is "Setup%d", as ReadsHeaderSetupFieldsAndMessages reads
// them back.
std::string Messages() {
    std::string m;
    const char* lines[22] = {"Test Setup", "Test Product", "Welcome",  ".",        "Extracting", "Folder", "Choose",
                             "",           "Stop?",        "Password", "Enter it", "Wrong",      "Yes",    "No",
                             "Cancel",     "OK",           "",         "",         "",           "",       "",
                             "Setup%d"};
    for (const char* l : lines) m += std::string(l) + "\r\n";
    return m;
}

// The setup extractor over an in-memory package, with its run stopped
// before any prompt.
class Extractor : public TVQExtractorSL {
public:
    // bytes_ is declared before stream_, so it is initialized first and stream_ gets a pointer
    // into the extractor's own copy of the package.
    explicit Extractor(const std::string& package)
        : bytes_(package), stream_(bytes_.data(), static_cast<std::int64_t>(bytes_.size())) {}
    bool Read() { return ReadHeader(stream_); }
    void ExtractSilently() { ExtractFiles(nullptr); }
    // Position is how far the extractor has read. Comparing it with PackageSize shows whether all
    // file data was consumed.
    std::int64_t Position() { return stream_.Position(); }
    std::size_t PackageSize() const { return bytes_.size(); }

private:
    std::string bytes_;
    TReadOnlyMemoryStream stream_;
};

class ExtractorTest : public ::testing::Test {
protected:
    // SilentMode, HostWindow and the event log are process-wide, and Read can set SilentMode from
    // the package flags. Each test starts from a cleared state, and TearDown clears SilentMode so
    // that a silent package does not carry over into the next test.
    void SetUp() override {
        ResetEventLog();
        SilentMode = false;
        HostWindow = nullptr;
    }
    void TearDown() override { SilentMode = false; }
    TempDir dir;
};

}  // namespace

TEST_F(ExtractorTest, ReadsHeaderSetupFieldsAndMessages) {
    TSetupFields setup;
    setup.Folders = {"<TempDir>\\uxa", dir.Path()};
    setup.InfFileIndex = 1;
    setup.Command = "run.exe";
    setup.RemoveProducts = {"<ProductName> 1.0"};
    setup.UninstallFolderMask = 3;
    // The flags must come back as pfSilent | pfFixedFolder, and reading them must set the global
    // SilentMode (checked below).
    Extractor x(BuildPackage(0x0800 | 0x0004, {{"a.txt", "alpha", 0}, {"b.txt", "beta", 1}}, setup, Messages()));
    ASSERT_TRUE(x.Read());
    EXPECT_TRUE(SilentMode);
    EXPECT_EQ(x.Header().Flags, pfSilent | pfFixedFolder);
    ASSERT_EQ(x.Header().Files.size(), 2u);
    EXPECT_EQ(x.Header().GetFileInfo(1).Name, "b.txt");
    const TSetupFields& got = x.SetupHeader().Setup;
    EXPECT_EQ(got.InfFileIndex, 1);
    EXPECT_EQ(got.Command, "run.exe");
    ASSERT_EQ(got.Folders.size(), 2u);
    // The folder macros are expanded while the header is read.
    EXPECT_EQ(got.Folders[0], GetTempFolder() + "uxa");
    EXPECT_EQ(got.RemoveProducts[0], "<ProductName> 1.0");
    EXPECT_EQ(x.MessageTexts.Count(), 22);
    EXPECT_EQ(x.GetMessageText(1), "Test Product");
    EXPECT_EQ(x.GetMessageText(21), "Setup%d");
    EXPECT_EQ(EventLogText(), "");
}

TEST_F(ExtractorTest, UnreadableHeaderOrEmptyMessagesFailSilentlyWithCode258) {
    // The silent bit is the first field: every fault after it is logged and
    // ends the run without a window (a box here would hang the test).
    TSetupFields setup;
    // This package has no password, so bytes 2–3 hold a block length of 0 and bytes 4–5 hold the
    // file count.
    std::string good = BuildPackage(0x0800, {{"a.txt", "alpha", 0}}, setup, Messages());
    auto withCount = [&](std::uint16_t count) {
        std::string p = good;
        // The count is patched little-endian. withCount(300) writes 0x2C then 0x01, which declares
        // 300 records where only one exists, so reading runs off the records.
        p[4] = static_cast<char>(count & 0xFF);
        p[5] = static_cast<char>(count >> 8);
        return p;
    };
    // Only 21 lines, one short of the 22 required.
    std::string fewLines;
    for (int i = 0; i < 21; ++i) fewLines += "line\r\n";
    struct Case {
        const char* what;
        std::string package;
        const char* cause;
    } cases[] = {
        {"no message lines", BuildPackage(0x0800, {}, setup, ""), "has 0 message lines, 22 are needed"},
        {"21 message lines", BuildPackage(0x0800, {}, setup, fewLines), "has 21 message lines, 22 are needed"},
        {"password block of 129 bytes", good.substr(0, 2) + std::string("\x81\x00", 2) + good.substr(4),
         "password block is 129 bytes long"},
        {"password block of -8 bytes", good.substr(0, 2) + std::string("\xF8\xFF", 2) + good.substr(4),
         "password block is -8 bytes long"},
        {"file count past the records", withCount(300), "ends inside the file records"},
        {"cut inside the password block length", good.substr(0, 3), "ends inside the password block"},
        {"cut inside the setup fields", good.substr(0, 40), "ends inside"},
    };
    // SilentMode is cleared before each Read, so the test shows that the package's own first field
    // sets it again before any later fault is reached.
    for (const Case& c : cases) {
        ResetEventLog();
        SilentMode = false;
        Extractor x(c.package);
        EXPECT_THROW(x.Read(), ESilentAbort) << c.what;
        EXPECT_NE(EventLogText().find("Initialization Code 258"), std::string::npos) << c.what;
        EXPECT_NE(EventLogText().find(c.cause), std::string::npos) << c.what << "\n" << EventLogText();
        // Every header fault must log at level 8 under code 258 together with its specific cause.
        EXPECT_EQ(EventLogLevel(), 8) << c.what;
    }
}

TEST_F(ExtractorTest, FailedFilesLeaveNothingUnderTheirNameAndKeepTheOldFile) {
    // Each package fails at its second file, "f.txt", which exists before
    // with older content in a folder whose name holds "\n".
    const std::string folder = dir.File("new folder");
    TSetupFields setup;
    setup.Folders = {folder};
    // 64 << 20 is 67,108,864 zero bytes. The record claims a decoded size of 10, so the file
    // inflates far past its record.
    const std::string bomb(64u << 20, '\0');  // about 64 KiB stored
    struct Case {
        const char* what;
        FileSpec file;
        std::size_t cut;
    } cases[] = {
        {"record size too small", {"f.txt", std::string(5000, 'q'), 0, true, 4999}, 0},
        {"record size too big", {"f.txt", std::string(5000, 'q'), 0, false, 6000}, 0},
        {"stream cut short", {"f.txt", std::string(5000, 'q'), 0, false}, 10},
        {"inflates far past its record", {"f.txt", bomb, 0, true, 10}, 0},
    };
    // Each case recreates the folder and an f.txt holding "old", so every case checks on its own
    // that the earlier file survives a failed replacement.
    for (Case& c : cases) {
        ResetEventLog();
        CreateDirectoryA(folder.c_str(), nullptr);
        test::WriteFileBytes(folder + "\\f.txt", "old");
        std::string package = BuildPackage(0x0800, {{"ok.txt", "fine", 0}, c.file}, setup, Messages());
        package.resize(package.size() - c.cut);
        Extractor x(package);
        ASSERT_TRUE(x.Read()) << c.what;
        DWORD t0 = GetTickCount();
        EXPECT_THROW(x.ExtractSilently(), ESilentAbort) << c.what;
        // The 5-second bound applies to every case, including the one that would inflate to 64
        // MiB.
        EXPECT_LT(GetTickCount() - t0, 5000u) << c.what;
        EXPECT_EQ(test::ReadFileBytes(folder + "\\ok.txt"), "fine") << c.what;
        EXPECT_EQ(test::ReadFileBytes(folder + "\\f.txt"), "old") << c.what;
        WIN32_FIND_DATAA found;
        // No file whose name starts with ~ux may remain in the folder after a failure.
        HANDLE h = FindFirstFileA((folder + "\\~ux*").c_str(), &found);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.what << ": " << found.cFileName;
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
        // The path stands whole in the log, "\n" and all.
        EXPECT_NE(EventLogText().find("Cannot write to file:\r\n\"" + folder + "\\f.txt\""), std::string::npos)
            << EventLogText();
    }
}

TEST_F(ExtractorTest, AFolderTheListLacksIsNamedByItsRecord) {
    TSetupFields setup;
    setup.Folders = {dir.Path()};
    // Index 7 has no entry in a one-folder list. The log names the file by its record name alone,
    // because no folder path can be built for it.
    Extractor x(BuildPackage(0x0800, {{"ok.txt", "fine", 0}, {"lost.txt", "x", 7}}, setup, Messages()));
    ASSERT_TRUE(x.Read());
    EXPECT_THROW(x.ExtractSilently(), ESilentAbort);
    EXPECT_NE(EventLogText().find("Cannot write to file:\r\n\"lost.txt\""), std::string::npos) << EventLogText();
}

TEST_F(ExtractorTest, FilePathsFollowTheFolderList) {
    TSetupFields setup;
    // Index 0 lacks a trailing backslash and index 1 already has one. The expected paths show that
    // exactly one separator is used in both cases.
    setup.Folders = {"C:\\One", "C:\\Two\\"};
    Extractor x(BuildPackage(0x0800, {{"a", "", 0}, {"b", "", 1}, {"c", "", -1}, {"d", "", 7}}, setup, Messages()));
    ASSERT_TRUE(x.Read());
    x.TargetFolder = "D:\\Target\\";
    EXPECT_EQ(x.GetFilePath(0), "C:\\One\\a");
    EXPECT_EQ(x.GetFilePath(1), "C:\\Two\\b");
    EXPECT_EQ(x.GetFilePath(2), "D:\\Target\\c");
    // A folder number the package does not have is an error, not a guess.
    EXPECT_THROW(x.GetFilePath(3), Exception);

    // With no folder list every file goes to TargetFolder, and a separator is added because
    // "D:\\Target" lacks one.
    Extractor noList(BuildPackage(0x0800, {{"a", "", 0}}, TSetupFields(), Messages()));
    ASSERT_TRUE(noList.Read());
    noList.TargetFolder = "D:\\Target";
    EXPECT_EQ(noList.GetFilePath(0), "D:\\Target\\a");
}

TEST(ExtractorRules, RecordNamesMustStayInsideTheirFolder) {
    // The cases show the rules: a colon anywhere is rejected; any ".." segment, "..." or ".. " is
    // rejected, but "..name" is allowed; reserved device names fail with an extension or inside a
    // subfolder, while "console" and "com10" pass; empty names and names ending in a separator
    // fail.
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"file.txt", true},
        {"sub\\file.txt", true},
        {"a b\\c.d.txt", true},
        {"..name", true},
        {"", false},
        {"\\abs.txt", false},
        {"/abs.txt", false},
        {"C:\\x.txt", false},
        {"C:x.txt", false},
        {"f.txt:stream", false},
        {"..\\x.txt", false},
        {"sub\\..\\..\\x", false},
        {"sub/../x", false},
        {"...\\x", false},
        {".. \\x", false},
        {"sub\\", false},
        {"\\\\server\\s\\x", false},
        {"CON", false},
        {"sub\\nul.txt", false},
        {"com1.log", false},
        {"console.txt", true},
        {"com10.txt", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeRecordName(c.name), c.safe) << c.name;
}

TEST_F(ExtractorTest, SilentExtractionWritesFilesAndSubfolders) {
    // 300,000 bytes from i*7 + i/251 give content that does not repeat in a short cycle, and it
    // goes into a two-level subfolder of the second folder.
    std::string big(300000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    TSetupFields setup;
    setup.Folders = {dir.Path(), dir.File("second")};
    Extractor x(BuildPackage(0x0800,
                             {{"one.txt", "first file", 0},
                              {"sub\\deep\\two.bin", big, 1},
                              {"plain.txt", "stored as is", 0, false},
                              {"empty.txt", "", 1}},
                             setup, Messages()));
    ASSERT_TRUE(x.Read());
    x.ExtractSilently();
    EXPECT_EQ(test::ReadFileBytes(dir.File("one.txt")), "first file");
    EXPECT_EQ(test::ReadFileBytes(dir.File("second\\sub\\deep\\two.bin")), big);
    EXPECT_EQ(test::ReadFileBytes(dir.File("plain.txt")), "stored as is");
    EXPECT_EQ(test::ReadFileBytes(dir.File("second\\empty.txt")), "");
    // The zero-length empty.txt is still created and counted, which gives 4 extracted files.
    EXPECT_EQ(x.ExtractedFiles.Count(), 4);
    EXPECT_FALSE(ExtractionCancelled);
    EXPECT_EQ(EventLogLevel(), 0);
}

TEST_F(ExtractorTest, LargeFilesAreDecodedStraightFromThePackage) {
    // The limit lowered so that small contents take the large-file path:
    // the bytes written and the package position after each file must be
    // the same whichever way a file goes. A slash in a name is a folder.
    std::string noise(200000, '\0');
    std::uint32_t r = 7;
    // A linear congruential step keeps each result's top byte, giving bytes that barely compress.
    // noise.bin is stored as is, while text.txt is 150,000 identical bytes and compresses well, so
    // both stored and inflated data take the large-file path.
    for (char& c : noise) c = static_cast<char>((r = r * 1103515245u + 12345u) >> 24);
    const std::string text(150000, 't');
    TSetupFields setup;
    setup.Folders = {dir.Path()};
    for (const char* password : {"", "pw"}) {
        SCOPED_TRACE(password);
        // Flag 0x0001 is set only when a password is given, matching the password block that
        // BuildPackage writes.
        Extractor x(BuildPackage(0x0800 | (*password ? 0x0001 : 0),
                                 {{"small.txt", "tiny", 0},
                                  {"noise.bin", noise, 0, false},
                                  {"text.txt", text, 0},
                                  {"fsub/x.txt", "slashed", 0},
                                  {"last.txt", "end", 0}},
                                 setup, Messages(), password));
        // StageLimit and Password are set before Read and extraction. With a limit of 100, every
        // file here but "tiny" and "end" exceeds it.
        x.StageLimit = 100;
        x.Password = password;
        ASSERT_TRUE(x.Read());
        x.ExtractSilently();
        EXPECT_EQ(EventLogLevel(), 0) << EventLogText();
        EXPECT_EQ(test::ReadFileBytes(dir.File("small.txt")), "tiny");
        EXPECT_EQ(test::ReadFileBytes(dir.File("noise.bin")), noise);
        EXPECT_EQ(test::ReadFileBytes(dir.File("text.txt")), text);
        EXPECT_EQ(test::ReadFileBytes(dir.File("fsub\\x.txt")), "slashed");
        EXPECT_EQ(test::ReadFileBytes(dir.File("last.txt")), "end");
        // The stream ends exactly at the package's end, so each file, whichever path it took,
        // consumed exactly its own data.
        EXPECT_EQ(x.Position(), static_cast<std::int64_t>(x.PackageSize()));
    }
}

TEST_F(ExtractorTest, PackageWithoutFilesSucceeds) {
    Extractor x(BuildPackage(0x0800, {}, TSetupFields(), Messages()));
    ASSERT_TRUE(x.Read());
    x.ExtractSilently();
    EXPECT_EQ(EventLogLevel(), 0);
    EXPECT_FALSE(ExtractionCancelled);
}

TEST_F(ExtractorTest, FaultsEndTheSilentRunWithCode261AndKeepEarlierFiles) {
    TSetupFields setup;
    setup.Folders = {dir.Path()};
    struct Case {
        const char* what;
        std::vector<FileSpec> files;
        // The cut is removed from the end, so it falls inside the last file's data.
        std::size_t cut;  // bytes removed from the end of the package
        const char* notWritten;
    } cases[] = {
        {"climbing name",
         {{"ok.txt", "fine", 0}, {"..\\escape.txt", "bad", 0}, {"after.txt", "x", 0}},
         0,
         "..\\escape.txt"},
        {"absolute name", {{"ok.txt", "fine", 0}, {"\\escape.txt", "bad", 0}}, 0, nullptr},
        {"device name with a superscript digit", {{"ok.txt", "fine", 0}, {"COM\xB9.txt", "bad", 0}}, 0, nullptr},
        {"NUL inside the name", {{"ok.txt", "fine", 0}, {std::string("ok.txt\0.exe", 11), "bad", 0}}, 0, nullptr},
        {"truncated data", {{"ok.txt", "fine", 0}, {"short.txt", std::string(5000, 'q'), 0, false}}, 10, nullptr},
    };
    // In every case ok.txt comes first and must be kept. after.txt must never appear, so the run
    // stops at the first faulty record.
    for (Case& c : cases) {
        ResetEventLog();
        std::string package = BuildPackage(0x0800, c.files, setup, Messages());
        package.resize(package.size() - c.cut);
        Extractor x(package);
        ASSERT_TRUE(x.Read()) << c.what;
        EXPECT_THROW(x.ExtractSilently(), ESilentAbort) << c.what;
        EXPECT_NE(EventLogText().find("Setup Extract Files Code 261"), std::string::npos) << c.what;
        EXPECT_NE(EventLogText().find("Cannot write to file"), std::string::npos) << c.what;
        EXPECT_EQ(test::ReadFileBytes(dir.File("ok.txt")), "fine") << c.what;
        if (c.notWritten) {
            EXPECT_EQ(GetFileAttributesA(dir.File(c.notWritten).c_str()), INVALID_FILE_ATTRIBUTES);
        }
        // This checks the parent folder, where "..\\escape.txt" would have landed had the name
        // been followed.
        EXPECT_EQ(GetFileAttributesA((dir.Path() + "\\..\\escape.txt").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetFileAttributesA(dir.File("after.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(ExtractorTest, PasswordProtectedFilesNeedTheAcceptedPassword) {
    TSetupFields setup;
    setup.Folders = {dir.Path()};
    Extractor x(BuildPackage(0x0800 | 0x0001, {{"secret.txt", "classified", 0}}, setup, Messages(), "s3cret"));
    ASSERT_TRUE(x.Read());
    // The check is case-sensitive. A rejected password leaves Password empty, and only the
    // accepted one is stored, for extraction to use.
    EXPECT_FALSE(x.CheckPassword("S3cret"));
    EXPECT_TRUE(x.Password.empty());
    EXPECT_TRUE(x.CheckPassword("s3cret"));
    EXPECT_EQ(x.Password, "s3cret");
    x.ExtractSilently();
    EXPECT_EQ(test::ReadFileBytes(dir.File("secret.txt")), "classified");
}

TEST_F(ExtractorTest, AReplacementThatCannotBeScheduledIsReportedAsNotWritten) {
    Extractor x(BuildPackage(0x0800, {}, TSetupFields(), Messages()));
    ASSERT_TRUE(x.Read());
    // A target the system refuses to schedule, as it refuses a setup
    // without administrator rights.
    const std::string temp = dir.File("tmp~00000.tmp");
    test::WriteFileBytes(temp, "new content");
    // Sources and Targets are parallel lists: entry 0 of each makes one replacement pair, here
    // with an empty target.
    x.Sources.Add(temp);
    x.Targets.Add("");
    // The failure is reported under code 261 as a file not written, at level 8. The temporary
    // source is removed, and no "Locked Files" section is logged.
    EXPECT_FALSE(x.ExecuteCommand());
    EXPECT_EQ(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(EventLogLevel(), 8);
    EXPECT_NE(EventLogText().find("Error (Setup Extract Files Code 261): \r\n\r\nCannot write to file"),
              std::string::npos)
        << EventLogText();
    EXPECT_EQ(EventLogText().find("Locked Files"), std::string::npos) << EventLogText();
}
