// win32-only
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "TestFiles.h"
#include "base/ResourceStream.h"
#include "storage/CarriedLibrary.h"
#include "storage/ZLib4.h"

using namespace ux;

namespace {
std::string ExpectedLines() {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "resource line " + std::to_string(i) + "\n";
    return s;
}
}  // namespace

TEST(DecodeResourceToFile, InflatesAnRcdataResourceToAFile) {
    TempDir dir;
    HMODULE self = GetModuleHandleA(nullptr);
    TFileInfo library;  // as the setup extractor passes it: compressed, no sizes
    library.Compressed = 1;
    std::string path = dir.File("ResLib.Dll");
    test::WriteFileBytes(path, std::string(100000, 'x'));  // an older, longer file is truncated
    EXPECT_TRUE(DecodeResourceToFile(self, "ZLIBDATA", path, library, std::string()));
    EXPECT_EQ(test::ReadFileBytes(path), ExpectedLines());

    library.DecodedSize = static_cast<std::uint32_t>(ExpectedLines().size());
    EXPECT_TRUE(DecodeResourceToFile(self, "ZLIBDATA", path, library, std::string()));
    library.DecodedSize += 1;
    EXPECT_THROW(DecodeResourceToFile(self, "ZLIBDATA", path, library, std::string()), EReadError);
}

TEST(DecodeResourceToFile, MissingOrDamagedResourceRaises) {
    TempDir dir;
    HMODULE self = GetModuleHandleA(nullptr);
    TFileInfo library;
    library.Compressed = 1;
    EXPECT_THROW(DecodeResourceToFile(self, "NO_SUCH", dir.File("a.dll"), library, std::string()), EResNotFound);
    // TESTDATA holds plain text, not a zlib stream.
    EXPECT_THROW(DecodeResourceToFile(self, "TESTDATA", dir.File("b.dll"), library, std::string()), ECompressionError);
}

// A library resource has no recorded size: the ceiling for carried
// libraries stops a small resource that inflates to far more, before more
// than that is written.
TEST(DecodeResourceToFile, StopsALibraryAtTheCeiling) {
    TempDir dir;
    TFileInfo library;
    library.Compressed = 1;
    const std::string path = dir.File("bomb.dll");
    EXPECT_THROW(DecodeResourceToFile(GetModuleHandleA(nullptr), "ZLIBBOMB", path, library, std::string()), EReadError);
    EXPECT_LE(static_cast<std::int64_t>(test::ReadFileBytes(path).size()), kMaxCarriedLibrarySize);
}
