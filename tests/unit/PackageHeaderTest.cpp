/*
 * Tests for writing and reading a package header: the file records, the setup fields with their
 * trailing optional group, and the message text, followed by the data area. SampleHeader sets
 * nearly every field to a non-default value, so a field dropped in a round trip shows up.
 * OptionalGroupLength and PackageBytes rebuild the older layout by cutting the optional group out
 * of freshly written bytes. Further cases cover how the reader tells the two layouts apart, cut or
 * malformed input, file counts of zero or below, and how classic packages treat coding bytes and
 * flag bits.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/ShortString.h"
#include "base/Streams.h"
#include "storage/PackageHeader.h"

using namespace ux;

namespace {

// FolderIndex 0xFFFFFFFF on the first file is read back as Folder() -1. The second file's indices
// point at the second folder, and the TempDir, Inf and Run folder fields refer to index 1.
TPackageHeader SampleHeader() {
    TPackageHeader h;
    h.Flags = pfPassword | pfRunCommand | pfSilent;
    h.PasswordBlock = std::string(16, '\x5A');
    TFileInfo a;
    a.Name = "read me.txt";
    a.Compressed = 1;
    a.DecodedSize = 1234;
    a.PlainSize = 600;
    a.StoredSize = 608;
    a.FolderIndex = 0xFFFFFFFFu;
    TFileInfo b;
    b.Name = "setup.inf";
    b.DecodedSize = b.StoredSize = 10;
    b.FolderIndex = 1;
    h.Files = {a, b};
    TSetupFields& f = h.Setup;
    f.TempFolderIndex = 1;
    f.InfFileIndex = 1;
    f.FixedTargetFolder = "<ProgramFilesDir>\\Hello";
    f.Command = "<ProgramFilesDir>\\Hello\\hello.exe";
    f.CommandParameters = "/x";
    f.Folders = {"<ProgramFilesDir>\\Hello", "<TempDir>"};
    f.RemoveProducts = {"<ProductName> 1.0"};
    f.UninstallFolderMask = 0x80000001u;
    f.UninstallFolder = "<ProgramFilesDir>\\Hello";
    f.UninstallIcon = "hello.exe,0";
    f.AfterUninstallProgram = "cleanup.exe";
    f.AfterUninstallParameters = "-q";
    f.ComponentNames = {"MSXML", "VBRUN"};
    f.ManifestLines = {"[MSXML]", "Version=3.0"};
    f.StampFileTimes = true;
    f.FileTime = 45000.5;
    f.CopySetup = true;
    f.CopySetupPath = "<WindowsDir>\\<ProductName>.exe";
    f.CopySetupRegKey = "Software\\<ProductName>";
    f.CheckAccess = true;
    f.AskAllUsers = true;
    f.RunFolderIndex = 1;
    f.DeleteAfterRun = true;
    h.Messages = "Hello Setup\r\nHello\r\nWelcome\r\nText";
    return h;
}

void ExpectSameFields(const TSetupFields& a, const TSetupFields& b) {
    EXPECT_EQ(a.TempFolderIndex, b.TempFolderIndex);
    EXPECT_EQ(a.InfFileIndex, b.InfFileIndex);
    EXPECT_EQ(a.FixedTargetFolder, b.FixedTargetFolder);
    EXPECT_EQ(a.Command, b.Command);
    EXPECT_EQ(a.CommandParameters, b.CommandParameters);
    EXPECT_EQ(a.Folders, b.Folders);
    EXPECT_EQ(a.RemoveProducts, b.RemoveProducts);
    EXPECT_EQ(a.UninstallFolderMask, b.UninstallFolderMask);
    EXPECT_EQ(a.UninstallFolder, b.UninstallFolder);
    EXPECT_EQ(a.UninstallIcon, b.UninstallIcon);
    EXPECT_EQ(a.AfterUninstallProgram, b.AfterUninstallProgram);
    EXPECT_EQ(a.AfterUninstallParameters, b.AfterUninstallParameters);
    EXPECT_EQ(a.ComponentNames, b.ComponentNames);
    EXPECT_EQ(a.ManifestLines, b.ManifestLines);
    EXPECT_EQ(a.StampFileTimes, b.StampFileTimes);
    EXPECT_EQ(a.FileTime, b.FileTime);
    EXPECT_EQ(a.CopySetup, b.CopySetup);
    EXPECT_EQ(a.CopySetupPath, b.CopySetupPath);
    EXPECT_EQ(a.CopySetupRegKey, b.CopySetupRegKey);
    EXPECT_EQ(a.CheckAccess, b.CheckAccess);
    EXPECT_EQ(a.AskAllUsers, b.AskAllUsers);
    EXPECT_EQ(a.RunFolderIndex, b.RunFolderIndex);
    EXPECT_EQ(a.DeleteAfterRun, b.DeleteAfterRun);
}

// Copies the whole stream contents, whatever the current position is.
std::string Bytes(TMemoryStream& m) { return std::string(static_cast<const char*>(m.Memory()), m.GetSize()); }

}  // namespace

TEST(PackageHeader, WriteReadRoundTripLeavesStreamAtDataArea) {
    TPackageHeader h = SampleHeader();
    TMemoryStream m;
    WritePackageHeader(m, h);
    // The position is recorded before "DATA" is appended, so after reading, the stream must sit
    // exactly at the start of the data area.
    std::int64_t headerEnd = m.Position();
    m.WriteBuffer("DATA", 4);
    m.SetPosition(0);

    TPackageHeader r;
    ReadPackageHeader(m, r);
    EXPECT_EQ(m.Position(), headerEnd);
    EXPECT_EQ(r.Flags, h.Flags);
    EXPECT_EQ(r.PasswordBlock, h.PasswordBlock);
    ASSERT_EQ(r.Files.size(), 2u);
    EXPECT_EQ(r.Files[0].Name, "read me.txt");
    EXPECT_EQ(r.Files[0].Compressed, 1);
    EXPECT_EQ(r.Files[0].DecodedSize, 1234u);
    EXPECT_EQ(r.Files[0].PlainSize, 600u);
    EXPECT_EQ(r.Files[0].StoredSize, 608u);
    EXPECT_EQ(r.Files[0].Folder(), -1);
    EXPECT_EQ(r.Files[1].FolderIndex, 1u);
    ExpectSameFields(r.Setup, h.Setup);
    // SampleHeader sets CopySetup and the other group fields, and the group is present when
    // written with nothing after the data.
    EXPECT_TRUE(r.Setup.HasOptionalGroup);
    EXPECT_EQ(r.Messages, h.Messages);
}

TEST(PackageHeader, RecordLayoutIsNineteenBytesPlusName) {
    TFileInfo i;
    i.Name = "ab";
    i.Compressed = 1;
    i.DecodedSize = 0x04030201u;
    i.PlainSize = 5;
    i.StoredSize = 8;
    i.FolderIndex = 0xFFFFFFFFu;
    TMemoryStream m;
    WritePackageFileRecord(m, i);
    // The expected bytes are the two-byte little-endian name length, the name, the coding byte,
    // then DecodedSize, PlainSize, StoredSize and FolderIndex as four-byte little-endian values:
    // 2+2+1+16 = 21.
    EXPECT_EQ(Bytes(m), std::string("\x02\x00"
                                    "ab"
                                    "\x01"
                                    "\x01\x02\x03\x04"
                                    "\x05\x00\x00\x00"
                                    "\x08\x00\x00\x00"
                                    "\xFF\xFF\xFF\xFF",
                                    21));
}

TEST(PackageHeader, SetupFieldsWithoutCopySetupOmitItsTexts) {
    TSetupFields f;
    f.CopySetup = false;
    // Because CopySetup is false the path is not written, so it reads back empty even though it
    // was set.
    f.CopySetupPath = "ignored";
    TMemoryStream m;
    WriteSetupFields(m, f);
    // 14 mandatory fields with empty texts and lists: 2+2+2+2+2+4+4+4+2+2+2+2+2+2,
    // then 1+8+1 (no texts)+1+1+4+1.
    EXPECT_EQ(m.GetSize(), 34 + 17);
    m.SetPosition(0);
    TSetupFields r;
    ReadSetupFields(m, r, 0);
    EXPECT_EQ(r.CopySetupPath, "");
    // With no folder given, RunFolderIndex reads back as -1.
    EXPECT_EQ(r.RunFolderIndex, -1);
}

// Length of the optional group as SampleHeader writes it.
std::size_t OptionalGroupLength(const TSetupFields& f) {
    // The group's 17 fixed bytes plus the two texts, each with a two-byte length prefix, which are
    // written only when CopySetup is set, as it is in SampleHeader.
    return 1 + 8 + 1 + 2 + f.CopySetupPath.size() + 2 + f.CopySetupRegKey.size() + 1 + 1 + 4 + 1;
}

TEST(PackageHeader, OlderPackageWithoutOptionalGroup) {
    TSetupFields f = SampleHeader().Setup;
    TMemoryStream full;
    WriteSetupFields(full, f);
    std::string bytes = Bytes(full);
    std::size_t groupStart = bytes.size() - OptionalGroupLength(f);
    // Cut inside the optional group: the mandatory fields stay, the group
    // reverts to its defaults and the position to where the group began.
    for (std::size_t cut : {0, 1, 9, 12}) {
        TReadOnlyMemoryStream m(bytes.data(), static_cast<std::int64_t>(groupStart + cut));
        TSetupFields r;
        ReadSetupFields(m, r, 0);
        EXPECT_EQ(r.Folders, f.Folders);
        EXPECT_EQ(r.ManifestLines, f.ManifestLines);
        EXPECT_FALSE(r.HasOptionalGroup);
        EXPECT_FALSE(r.StampFileTimes);
        EXPECT_EQ(r.FileTime, 0.0);
        EXPECT_FALSE(r.CopySetup);
        EXPECT_EQ(r.CopySetupPath, "");
        EXPECT_EQ(r.RunFolderIndex, -1);
        // A partial group is discarded and the stream is rewound to where the group began.
        EXPECT_EQ(m.Position(), static_cast<std::int64_t>(groupStart)) << "cut " << cut;
    }
}

// A whole package stream: header, message text and a data area of
// dataBytes, with or without the optional group.
std::string PackageBytes(TPackageHeader h, std::uint32_t dataBytes, bool withGroup) {
    // Only one file is kept, and its StoredSize sets how long the data area after the header must
    // be.
    h.Files.resize(1);
    h.Files[0].StoredSize = dataBytes;
    TMemoryStream m;
    WritePackageHeader(m, h);
    std::string bytes = Bytes(m);
    if (!withGroup) {
        std::size_t groupLength = OptionalGroupLength(h.Setup);
        // The group sits just before the message text and its two-byte prefix at the end of the
        // header, so it is removed from that position.
        bytes.erase(bytes.size() - 2 - h.Messages.size() - groupLength, groupLength);
    }
    std::string data(dataBytes, '\0');
    // The data bytes follow a varying pattern, so they parse as arbitrary field values when read
    // as a group.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 3);
    return bytes + data;
}

TEST(PackageHeader, OlderPackageIsToldApartByWhereTheDataEnds) {
    // The message text and the data of an older package read as a group
    // once there are enough of them; only the exact end of the stream
    // shows which layout it is.
    TPackageHeader h = SampleHeader();
    // A longer message text gives more bytes that a group parse can consume when the group is
    // missing.
    h.Messages = "Hello Setup\r\npp Hello\r\nWelcome to the setup of Hello.\r\nText";
    struct Case {
        std::uint32_t data;
        bool group;
        std::size_t trailing;
        bool expectGroup;
    };
    const Case cases[] = {
        {0, false, 0, false},
        {300 * 1024, false, 0, false},
        {3 * 1024 * 1024, false, 0, false},
        {0, true, 0, true},
        {300 * 1024, true, 0, true},
        {3 * 1024 * 1024, true, 0, true},
        // Bytes after the data fit neither layout: a readable group stays.
        {300 * 1024, true, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.data << " bytes, group " << c.group << ", trailing " << c.trailing);
        std::string bytes = PackageBytes(h, c.data, c.group) + std::string(c.trailing, 'T');
        TReadOnlyMemoryStream m(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        TPackageHeader r;
        ReadPackageHeader(m, r);
        EXPECT_EQ(r.Setup.HasOptionalGroup, c.expectGroup);
        EXPECT_EQ(r.Messages, h.Messages);
        // In every case the reader leaves the stream at the start of the data area, whichever
        // layout it picked.
        EXPECT_EQ(m.Position() + c.data + c.trailing, bytes.size());
        EXPECT_EQ(r.Setup.ManifestLines, h.Setup.ManifestLines);
        if (c.expectGroup) {
            ExpectSameFields(r.Setup, h.Setup);
        } else {
            EXPECT_EQ(r.Setup.RunFolderIndex, -1);
            EXPECT_FALSE(r.Setup.CopySetup);
            EXPECT_EQ(r.Setup.CopySetupPath, "");
        }
    }
}

TEST(PackageHeader, MalformedAndTruncatedHeadersRaiseReadError) {
    TPackageHeader sample = SampleHeader();
    TMemoryStream good;
    WritePackageHeader(good, sample);
    std::string bytes = Bytes(good);
    // Cuts from mandatoryEnd on fall inside the optional group, message text or beyond, where the
    // reader can fall back instead of throwing.
    std::size_t mandatoryEnd = bytes.size() - 2 - sample.Messages.size() - OptionalGroupLength(sample.Setup);

    // Every cut before the optional group fails cleanly.
    for (std::size_t cut = 0; cut < mandatoryEnd; ++cut) {
        TReadOnlyMemoryStream m(bytes.data(), static_cast<std::int64_t>(cut));
        TPackageHeader r;
        EXPECT_THROW(ReadPackageHeader(m, r), EReadError) << "cut at " << cut;
    }

    auto withBytes = [](std::initializer_list<std::uint8_t> head) { return std::string(head.begin(), head.end()); };
    struct Case {
        const char* what;
        std::string bytes;
    };
    Case cases[] = {
        {"negative password block", withBytes({0, 0, 0xFF, 0xFF, 0, 0})},
        {"password block over 128", withBytes({0, 0, 129, 0}) + std::string(129, 'x') + withBytes({0, 0})},
        {"file count beyond the data", withBytes({0, 0, 0, 0, 0xFF, 0x7F}) + std::string(100, '\0')},
        {"folder count beyond the data",
         withBytes({0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) +
             std::string(64, '\0')},
    };
    for (const Case& c : cases) {
        TReadOnlyMemoryStream m(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()));
        TPackageHeader r;
        EXPECT_THROW(ReadPackageHeader(m, r), EReadError) << c.what;
    }
}

TEST(PackageHeader, ZeroOrNegativeFileCountMeansNoFiles) {
    for (std::int16_t count : {std::int16_t(0), std::int16_t(-3)}) {
        TPackageHeader h;
        h.Messages = "x";
        TMemoryStream m;
        WritePackageHeader(m, h);
        // Offset 4 is the file count, after the two flag bytes and the empty password block's
        // two-byte length.
        m.SetPosition(4);
        WriteI16(m, count);
        m.SetPosition(0);
        TPackageHeader r;
        // Files is pre-filled so the test shows the reader clears it rather than leaving old
        // entries.
        r.Files.resize(2);
        ReadPackageHeader(m, r);
        EXPECT_TRUE(r.Files.empty());
        EXPECT_EQ(r.Messages, "x");
    }
}

// A package without the additions bit is read as the classic format says,
// whatever another writer put into the bits and coding bytes it never used:
// any nonzero coding is zlib (an LZMA kind number included), and the bits
// above the classic ones are not acted on.
TEST(PackageHeader, ClassicPackagesReadOnlyTheClassicMeaning) {
    const struct {
        std::uint16_t flags;
        std::uint8_t stored;
        std::uint8_t read;
    } cases[] = {
        {0, 0, 0},
        {0, 1, 1},
        {0, 2, 1},
        {0, 3, 1},
        {0, 7, 1},
        {pfSilent | 0x3000, 2, 1},
        {pfAdditions, 2, 2},
        {pfAdditions, 3, 3},
        {pfAdditions, 7, 7},  // zlib too, for the decoder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + "/" + std::to_string(c.stored));
        TPackageHeader h;
        h.Flags = c.flags;
        TFileInfo f;
        f.Name = "a.txt";
        f.Compressed = c.stored;
        f.DecodedSize = f.StoredSize = 4;
        f.FolderIndex = 0xFFFFFFFFu;
        h.Files = {f};
        h.Messages = "x";
        TMemoryStream m;
        WritePackageHeader(m, h);
        m.WriteBuffer("DATA", 4);
        m.SetPosition(0);
        TPackageHeader r;
        ReadPackageHeader(m, r);
        // The flags come back exactly as stored; only EffectiveFlags removes the bits that are not
        // acted on.
        EXPECT_EQ(r.Flags, c.flags);  // listed as stored
        EXPECT_EQ(r.Files[0].Compressed, c.read);
    }
    // Without pfAdditions, pfFolderPage and pfRemoveSilently are dropped; with pfAdditions,
    // pfFolderPage is kept.
    EXPECT_EQ(EffectiveFlags(pfSilent | pfFolderPage | pfRemoveSilently), pfSilent);
    EXPECT_EQ(EffectiveFlags(pfAdditions | pfFolderPage), pfAdditions | pfFolderPage);
}
