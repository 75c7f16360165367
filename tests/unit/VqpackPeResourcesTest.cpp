/*
 * Tests TPeImage and TPeChecksum against hand-built 32-bit PE images from MakeTestImage: refused
 * inputs, adding and replacing RCDATA resources, replacing the main icon group, and the checksum.
 * Each test writes bytes into a TempDir, opens them with TPeImage, edits them and writes a new
 * file. It then either reopens that file or reads its headers directly through the local helpers
 * Parse, SectionName and SectionBytes, which decode the fields at their standard PE offsets
 * without the code under test. ReferenceChecksum recomputes the image checksum in one pass, so the
 * streaming TPeChecksum and the written header field can both be compared with it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "PeResources.h"
#include "TestFiles.h"
#include "VqpackTestImage.h"

using namespace ux;
using namespace ux::vqpack;
using ux::test::MakeTestImage;
using ux::test::TTestImageKind;

namespace {

// Little-endian reads from a byte string with no bounds check, so offsets must lie inside b. Each
// byte goes through uint8_t first, so a negative char does not sign-extend into the upper bits.
std::uint32_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8);
}
std::uint32_t U32(const std::string& b, std::size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }

// The textbook checksum: 16-bit words added with end-around carry, the
// checksum field skipped, then the file length added.
std::uint32_t ReferenceChecksum(const std::string& b) {
    // The CheckSum field sits 64 bytes into the optional header, which starts 24 bytes after the
    // PE signature whose file offset is stored at 0x3C.
    std::uint32_t field = U32(b, 0x3C) + 24 + 64;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < b.size(); i += 2) {
        // Both 16-bit halves of the checksum field are skipped, which gives the same sum as a
        // zeroed field.
        if (i == field || i == field + 2) continue;
        std::uint32_t w = static_cast<std::uint8_t>(b[i]);
        // An odd final byte counts as a word whose high byte is zero.
        if (i + 1 < b.size()) w |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[i + 1])) << 8;
        sum += w;
        // Folding after every add keeps sum below 0x20000: 0xFFFF plus 0x0002 gives 0x10001, which
        // folds to 0x0002.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    // The folded 16-bit sum plus the file's byte length is the value the header must hold.
    return (sum & 0xFFFF) + static_cast<std::uint32_t>(b.size());
}

// The header fields the tests check; the last* fields come from the final entry of the section
// table.
struct Headers {
    std::uint32_t sections, sizeOfImage, checksum, rsrcRva, rsrcSize, secAlign, fileAlign;
    std::uint32_t lastVa, lastVsize, lastRaw, lastRawSize;
    std::string lastName;
};

Headers Parse(const std::string& b) {
    Headers h{};
    // The optional header begins 24 bytes past the signature: 4 bytes of signature, then the
    // 20-byte file header.
    std::size_t pe = U32(b, 0x3C), opt = pe + 24;
    h.sections = U16(b, pe + 6);
    h.secAlign = U32(b, opt + 32);
    h.fileAlign = U32(b, opt + 36);
    h.sizeOfImage = U32(b, opt + 56);
    h.checksum = U32(b, opt + 64);
    // The data directories start 96 bytes into the optional header, with 8 bytes each (RVA, then
    // size); entry 2 describes the resources.
    h.rsrcRva = U32(b, opt + 96 + 16);
    h.rsrcSize = U32(b, opt + 96 + 20);
    // The section table follows the optional header, whose size is the 16-bit value at pe + 20;
    // each table entry is 40 bytes.
    std::size_t last = opt + U16(b, pe + 20) + (h.sections - 1) * 40;
    // Five bytes are enough to compare with ".rsrc".
    h.lastName = std::string(b.data() + last, 5);
    h.lastVsize = U32(b, last + 8);
    h.lastVa = U32(b, last + 12);
    h.lastRawSize = U32(b, last + 16);
    h.lastRaw = U32(b, last + 20);
    return h;
}

// The name of section i (up to eight bytes).
std::string SectionName(const std::string& b, std::size_t i) {
    std::size_t pe = U32(b, 0x3C), at = pe + 24 + U16(b, pe + 20) + i * 40;
    std::string name = b.substr(at, 8);
    return name.substr(0, name.find('\0'));
}

// The file bytes of section i (empty when it has none).
std::string SectionBytes(const std::string& b, std::size_t i) {
    std::size_t pe = U32(b, 0x3C), at = pe + 24 + U16(b, pe + 20) + i * 40;
    // Takes SizeOfRawData bytes from PointerToRawData; a zero size gives an empty string.
    return b.substr(U32(b, at + 20), U32(b, at + 16));
}

std::string DataOf(const TPeImage& img, const TResId& type, const TResId& name) {
    const TResource* r = img.Find(type, name);
    // A marker string, so a missing resource shows up in the failure message instead of a null
    // dereference.
    return r ? r->Bytes() : std::string("<missing>");
}

// A one-image .ico with a recognisable payload.
std::string TinyIco(char fill, std::size_t size) {
    // ICONDIR: reserved 0, type 1 for icons, one image.
    std::string ico("\0\0\1\0\1\0", 6);
    std::string e(16, '\0');
    // The 16-byte ICONDIRENTRY: 16 by 16 pixels, one plane, 32 bits per pixel, and the payload
    // size in the low two bytes of its size field, so size must stay below 65536. The image offset
    // is 22 = 6 + 16, just after this entry.
    e[0] = 16;
    e[1] = 16;
    e[4] = 1;
    e[6] = 32;
    e[8] = static_cast<char>(size & 0xFF);
    e[9] = static_cast<char>(size >> 8);
    e[12] = 22;
    return ico + e + std::string(size, fill);
}

}  // namespace

TEST(VqpackPe, RefusesWhatIsNotA32BitImage) {
    TempDir dir;
    // Each broken image starts from a valid one and changes only the bytes needed to trip one
    // check, so the expected phrase shows which check fired.
    std::string pe64 = MakeTestImage(TTestImageKind::ResourcesLast);
    // In the test image the optional header starts at 0x58, and its first two bytes are the magic.
    pe64[0x58] = 0x0B;
    pe64[0x59] = 0x02;  // PE32+ magic
    std::string noSig = MakeTestImage(TTestImageKind::ResourcesLast);
    // Overwrites the first byte of the PE signature, which this image keeps at 0x40.
    noSig[0x40] = 'X';
    // This image's resource directory is at file offset 0x400. Its first entry follows the 16-byte
    // directory header, so bytes 20 and 21 are the low half of that entry's offset.
    std::string badTree = MakeTestImage(TTestImageKind::ResourcesLast);
    badTree[0x400 + 20] = 0x70;  // type entry points far outside the section
    badTree[0x400 + 21] = 0x70;
    std::string rawInHeaders = MakeTestImage(TTestImageKind::ResourcesLast);
    rawInHeaders[0x58 + 60] = 0x20;  // SizeOfHeaders 0x220: .text's bytes at 0x200 lie inside
    rawInHeaders[0x58 + 61] = 0x02;
    std::string vaZero = MakeTestImage(TTestImageKind::ResourcesLast);
    vaZero[0x58 + 224 + 12 + 1] = 0;  // .text at RVA 0: inside the headers
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"vazero", vaZero, "overlaps the headers"},
        {"rawinheaders", rawInHeaders, "overlaps the headers"},
        {"text", "just some text, long enough to have a header ... ... ... ... ... ...", "not a 32-bit PE"},
        {"short", "MZ", "not a 32-bit PE"},
        {"pe64", pe64, "64-bit"},
        {"nosig", noSig, "no PE signature"},
        {"badtree", badTree, "out of range"},
    };
    // Every case must throw an EPeError whose text holds the expected phrase; an accepted image is
    // recorded as a failure and the loop goes on.
    for (const auto& c : cases) {
        std::string path = dir.File(c.name);
        test::WriteFileBytes(path, c.bytes);
        try {
            TPeImage img(path);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const EPeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(VqpackPe, AddsRcDataKeepsResourcesAndFixesHeaders) {
    // For ResourcesLast the section count must stay the same, and for the other two kinds one
    // section is added; all three must end with the resources in the last section.
    for (TTestImageKind kind :
         {TTestImageKind::ResourcesLast, TTestImageKind::ResourcesInside, TTestImageKind::NoResources}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TempDir dir;
        std::string in = dir.File("in.exe"), out = dir.File("out.exe");
        std::string original = MakeTestImage(kind);
        test::WriteFileBytes(in, original);
        TPeImage img(in);
        std::string payload(100000, '\0');
        // A varying pattern rather than zeros, so a copy taken from the wrong offset would not
        // compare equal.
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
        test::WriteFileBytes(dir.File("payload"), payload);
        img.PutRcDataFromFile("VQ_STORAGE", dir.File("payload"), 0, static_cast<std::uint32_t>(payload.size()));
        img.PutRcData("dialogs", "zzz");
        img.Write(out);

        std::string b = test::ReadFileBytes(out);
        Headers h = Parse(b);
        Headers o = Parse(original);
        EXPECT_EQ(h.lastName, ".rsrc");
        // The resource data directory must point at the last section.
        EXPECT_EQ(h.rsrcRva, h.lastVa);
        EXPECT_EQ(h.lastVa % h.secAlign, 0u);
        EXPECT_EQ(h.lastRaw % h.fileAlign, 0u);
        EXPECT_EQ(h.lastRawSize % h.fileAlign, 0u);
        // No bytes may follow the last section's raw data.
        EXPECT_EQ(b.size(), std::size_t{h.lastRaw} + h.lastRawSize);
        // SizeOfImage is the end of the last section rounded up to the section alignment: with
        // alignment 0x1000, VA 0x3000 and virtual size 0x1801 it is 0x5000.
        EXPECT_EQ(h.sizeOfImage, (h.lastVa + h.lastVsize + h.secAlign - 1) / h.secAlign * h.secAlign);
        EXPECT_EQ(h.sections, o.sections + (kind == TTestImageKind::ResourcesLast ? 0u : 1u));
        EXPECT_EQ(h.checksum, ReferenceChecksum(b));
        // The header field is checked against both the independent sum and the file-based helper.
        EXPECT_EQ(h.checksum, TPeImage::ComputeChecksum(out));
        EXPECT_EQ(b.substr(0x200, 5),
                  "\xC3"
                  "code");  // the code is where it was
        if (kind == TTestImageKind::ResourcesInside) {
            // The old resource bytes are left out: the section keeps its
            // addresses with no file bytes, the relocations move up intact,
            // and the file is no larger than the new section needs.
            EXPECT_EQ(SectionBytes(b, 1), "");
            EXPECT_EQ(SectionBytes(b, 2), SectionBytes(original, 2));
            // Only the new section is called .rsrc: tools that find the
            // resources by that name must not take the emptied one.
            EXPECT_EQ(SectionName(b, 1), ".oldrsrc");
            // The file shrinks by exactly the old resource bytes and grows by the new section's
            // raw size.
            EXPECT_EQ(b.size(), original.size() - SectionBytes(original, 1).size() + h.lastRawSize);
        }

        // Reopening parses the written resource tree, so the lookups below test the writer and the
        // reader together.
        TPeImage back(out);
        const TResId rc = TResId::Number(rtRcData);
        EXPECT_EQ(DataOf(back, rc, TResId::Named("VQ_STORAGE")), payload);
        // The name was given in lower case and is found in upper case, so names are stored in
        // upper case.
        EXPECT_EQ(DataOf(back, rc, TResId::Named("DIALOGS")), "zzz");
        if (kind != TTestImageKind::NoResources) {
            EXPECT_EQ(DataOf(back, rc, TResId::Named("OLD")), "old-data");
            // An existing resource keeps its language id as well as its data.
            EXPECT_EQ(back.Find(rc, TResId::Named("OLD"))->Lang, 1033);
        }
        // Names are written in the loader's search order.
        for (std::size_t i = 1; i < back.Resources().size(); ++i)
            EXPECT_FALSE(ResIdLess(back.Resources()[i].Name, back.Resources()[i - 1].Name));
        EXPECT_EQ(back.TimeDateStamp(), 0x12345678u);
    }
}

TEST(VqpackPe, ReplacingKeepsOneEntryAndReusesTheLastSection) {
    TempDir dir;
    test::WriteFileBytes(dir.File("a.exe"), MakeTestImage(TTestImageKind::ResourcesInside));
    TPeImage a(dir.File("a.exe"));
    // A large payload first, so the later small one makes the file shrink only if the last section
    // is rewritten rather than added to.
    a.PutRcData("VQ_STORAGE", std::string(5000, 'x'));
    a.Write(dir.File("b.exe"));
    TPeImage b(dir.File("b.exe"));
    b.PutRcData("vq_storage", "short");  // names match without regard to case
    b.Write(dir.File("c.exe"));
    TPeImage c(dir.File("c.exe"));
    int count = 0;
    // Counts entries of any type whose name equals the upper-case name.
    for (const TResource& r : c.Resources()) count += r.Name == TResId::Named("VQ_STORAGE");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(DataOf(c, TResId::Number(rtRcData), TResId::Named("VQ_STORAGE")), "short");
    // The replacement reuses the last section and adds none.
    EXPECT_EQ(Parse(test::ReadFileBytes(dir.File("c.exe"))).sections,
              Parse(test::ReadFileBytes(dir.File("b.exe"))).sections);
    EXPECT_LT(test::ReadFileBytes(dir.File("c.exe")).size(), test::ReadFileBytes(dir.File("b.exe")).size());
}

TEST(VqpackPe, ReplacesTheMainIconGroup) {
    TempDir dir;
    test::WriteFileBytes(dir.File("a.exe"), MakeTestImage(TTestImageKind::ResourcesLast));
    TPeImage a(dir.File("a.exe"));
    // Two replacements in a row: the second must drop the icon image that the first group brought.
    a.ReplaceMainIcon(TinyIco('A', 40));
    a.Write(dir.File("b.exe"));
    TPeImage b(dir.File("b.exe"));
    b.ReplaceMainIcon(TinyIco('B', 60));
    b.Write(dir.File("c.exe"));
    TPeImage c(dir.File("c.exe"));
    int icons = 0, groups = 0;
    for (const TResource& r : c.Resources()) {
        icons += r.Type == TResId::Number(rtIcon);
        groups += r.Type == TResId::Number(rtGroupIcon);
    }
    EXPECT_EQ(icons, 1);  // the old group's image went with it
    EXPECT_EQ(groups, 1);
    std::string group = DataOf(c, TResId::Number(rtGroupIcon), TResId::Number(1));
    // A 6-byte GRPICONDIR header plus one 14-byte entry.
    ASSERT_EQ(group.size(), 6u + 14u);
    // The group's image count.
    EXPECT_EQ(U16(group, 4), 1u);
    EXPECT_EQ(U32(group, 6 + 8), 60u);  // bytes in resource
    // The entry's last two bytes are the RT_ICON id of its image.
    std::uint16_t id = static_cast<std::uint16_t>(U16(group, 6 + 12));
    EXPECT_EQ(DataOf(c, TResId::Number(rtIcon), TResId::Number(id)), std::string(60, 'B'));

    std::string bad = TinyIco('C', 10);
    // Cutting 5 bytes off the payload makes the declared size run past the end of the data.
    bad.resize(bad.size() - 5);
    EXPECT_THROW(c.ReplaceMainIcon(bad), EPeError);
    EXPECT_THROW(c.ReplaceMainIcon("not an icon"), EPeError);
}

TEST(VqpackPe, ChecksumDoesNotDependOnChunking) {
    std::string b = MakeTestImage(TTestImageKind::ResourcesLast);
    // An odd length exercises the trailing single byte.
    b.push_back('\x7F');  // odd length
    TPeChecksum whole, pieces;
    whole.Add(b.data(), b.size());
    for (std::size_t i = 0; i < b.size();) {
        // Chunks of 1 to 5 bytes, so many chunk boundaries fall between the two bytes of a word.
        std::size_t n = std::min<std::size_t>(1 + i % 5, b.size() - i);
        pieces.Add(b.data() + i, n);
        i += n;
    }
    EXPECT_EQ(whole.Finish(b.size()), pieces.Finish(b.size()));
    // Fed with the field as zeros, the streaming sum matches the textbook one.
    std::string z = b;
    // Zeroes the checksum field at 0x58 + 64, which the reference skips.
    for (int k = 0; k < 4; ++k) z[0x58 + 64 + k] = 0;
    TPeChecksum zs;
    zs.Add(z.data(), z.size());
    EXPECT_EQ(zs.Finish(z.size()), ReferenceChecksum(b));
}

TEST(VqpackPe, WriteRefusesImagesWithNoRoomBehindTheirSections) {
    // A section table that ends past the end of the file (a cut image), and
    // one whose last section reaches the top of the address space (found by
    // fuzzing: the new section wrapped onto .text and read back its bytes).
    std::string cut = MakeTestImage(TTestImageKind::ResourcesInside);
    // The header of the third section, the relocations, in the ResourcesInside image.
    const std::size_t lastSection = 0x58 + 224 + 2 * 40;
    // Ends the file where that section's raw data would begin.
    cut.resize(U32(cut, lastSection + 20));  // .reloc's bytes are gone
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"cut", cut, "cut short"},
        {"wraps", test::ReadFileBytes(std::string(UX_TEST_DATA) + "/pe-section-wraps.exe"), "no room"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.File(c.name), out = dir.File(std::string(c.name) + ".out");
        test::WriteFileBytes(in, c.bytes);
        // Opening must succeed; only Write, after PutRcData, has to refuse.
        TPeImage img(in);
        img.PutRcData("VQ_STORAGE", "payload");
        try {
            img.Write(out);
            ADD_FAILURE() << "written";
        } catch (const EPeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}
