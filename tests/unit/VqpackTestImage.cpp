/*
 * Builds, byte by byte in a zero-filled string, the smallest 32-bit PE image the builder's tests
 * need: DOS and PE headers, a section table, a tiny code section and, for two of the three kinds,
 * a resource section holding one RCDATA entry. Put16 and Put32 write little-endian values at fixed
 * offsets, and Section fills one 40-byte section header. Every byte not written stays zero, so
 * fields left alone read as zero. MakePackedStubs writes two such images into the folder a packed
 * build reads its stubs from.
 */
#include "VqpackTestImage.h"

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "TestFiles.h"

namespace ux::test {

namespace {

// Stores v low byte first. The caller must size b so that at+1 is in range, because operator[]
// does no check.
void Put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

void Section(std::string& b, std::size_t at, const char* name, std::uint32_t va, std::uint32_t vsize, std::uint32_t raw,
             std::uint32_t rawSize, std::uint32_t flags) {
    // The name is copied without its terminator and the zero-filled buffer ends it, so it must be
    // at most 8 characters.
    std::memcpy(&b[at], name, std::strlen(name));
    Put32(b, at + 8, vsize);
    Put32(b, at + 12, va);
    Put32(b, at + 16, rawSize);
    Put32(b, at + 20, raw);
    Put32(b, at + 36, flags);
}

}  // namespace

std::string MakeTestImage(TTestImageKind kind) {
    const int sections = kind == TTestImageKind::NoResources ? 1 : kind == TTestImageKind::ResourcesLast ? 2 : 3;
    // 0x200 bytes of headers plus 0x200 raw bytes per section, matching the file alignment set
    // below. Three sections make 0x800 bytes.
    std::string b(0x200 + 0x200 * static_cast<std::size_t>(sections), '\0');
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, 0x40);
    std::memcpy(&b[0x40], "PE\0\0", 4);
    Put16(b, 0x44, 0x14C);  // i386
    Put16(b, 0x46, static_cast<std::uint16_t>(sections));
    Put32(b, 0x48, 0x12345678);  // time stamp
    Put16(b, 0x54, 224);         // optional header size
    Put16(b, 0x56, 0x0102);      // executable, 32-bit
    const std::size_t opt = 0x58;
    Put16(b, opt, 0x10B);
    Put32(b, opt + 16, 0x1000);                                             // entry point
    Put32(b, opt + 28, 0x400000);                                           // image base
    Put32(b, opt + 32, 0x1000);                                             // section alignment
    Put32(b, opt + 36, 0x200);                                              // file alignment
    Put16(b, opt + 40, 4);                                                  // OS version
    Put16(b, opt + 48, 4);                                                  // subsystem version
    // One 0x1000 page for the headers plus one per section at the section alignment: 0x3000 for
    // two sections, 0x4000 for three.
    Put32(b, opt + 56, 0x1000 * static_cast<std::uint32_t>(sections + 1));  // size of image
    Put32(b, opt + 60, 0x200);                                              // size of headers
    Put16(b, opt + 68, 2);                                                  // GUI
    Put32(b, opt + 92, 16);                                                 // data directories
    // The section table follows the 224-byte optional header declared above, at 0x138. Each header
    // is 40 bytes, hence table+40 and table+80.
    const std::size_t table = opt + 224;
    Section(b, table, ".text", 0x1000, 0x10, 0x200, 0x200, 0x60000020);
    std::memcpy(&b[0x200],
                "\xC3"
                "code",
                5);
    if (kind == TTestImageKind::NoResources) return b;

    // Resource tree at 0x400 (RVA 0x2000): RCDATA / "OLD" / 1033 -> "old-data".
    Section(b, table + 40, ".rsrc", 0x2000, 0x68, 0x400, 0x200, 0x40000040);
    // Data directory 2 (8 bytes each, from opt+96) gives the resource tree's RVA and size.
    Put32(b, opt + 96 + 2 * 8, 0x2000);
    Put32(b, opt + 96 + 2 * 8 + 4, 0x68);
    const std::size_t r = 0x400;
    // Tree offsets count from the section's start. The high bit 0x80000000 marks an entry pointing
    // to a subdirectory or, in a name field, to a length-prefixed UTF-16 string.
    Put16(b, r + 14, 1);  // root: one ID entry
    Put32(b, r + 16, 10);
    Put32(b, r + 20, 0x80000018u);
    Put16(b, r + 0x18 + 12, 1);  // type dir: one named entry
    Put32(b, r + 0x18 + 16, 0x80000048u);
    Put32(b, r + 0x18 + 20, 0x80000030u);
    Put16(b, r + 0x30 + 14, 1);  // name dir: one language
    Put32(b, r + 0x30 + 16, 1033);
    // Without the high bit, 0x50 points to a data entry, not a directory.
    Put32(b, r + 0x30 + 20, 0x50);
    Put16(b, r + 0x48, 3);  // "OLD" in UTF-16
    Put16(b, r + 0x4A, 'O');
    Put16(b, r + 0x4C, 'L');
    Put16(b, r + 0x4E, 'D');
    // An RVA: section RVA 0x2000 plus the data's offset 0x60. The 8 bytes end at 0x68, the
    // section's virtual size.
    Put32(b, r + 0x50, 0x2060);  // data entry
    Put32(b, r + 0x54, 8);
    std::memcpy(&b[r + 0x60], "old-data", 8);
    if (kind == TTestImageKind::ResourcesInside)
        Section(b, table + 80, ".reloc", 0x3000, 0x10, 0x600, 0x200, 0x42000040);
    return b;
}

std::string MakePackedStubs(const std::string& folder) {
    std::filesystem::create_directories(folder);
    // The loader keeps its resources in its last section; the engine has a section after them.
    WriteFileBytes(folder + "/uxSetupLoader.exe", MakeTestImage(TTestImageKind::ResourcesLast));
    WriteFileBytes(folder + "/uxSetupEngineLite.exe", MakeTestImage(TTestImageKind::ResourcesInside));
    return folder;
}

}  // namespace ux::test
