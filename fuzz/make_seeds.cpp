// Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/:
// valid package files in every coding, headers, short strings, carried
// libraries.
//   make_fuzz_seeds <fuzz/corpus>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/ShortString.h"
#include "storage/CarriedLibraryWriter.h"
#include "storage/LzmaBlockWriter.h"
#include "storage/PackageHeader.h"
#include "storage/PackageStream.h"

using namespace ux;

namespace {

// Writes bytes to path in binary mode. A file that cannot be opened is reported on stderr and
// skipped, so the other seeds are still written. The folder must already exist.
void Save(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Copies all of the stream's bytes, from its start up to its size, into a string.
std::string Bytes(TMemoryStream& m) { return std::string(static_cast<const char*>(m.Memory()), m.GetSize()); }

std::string PackageFileSeed(const std::string& content, bool compress, bool password) {
    TReadOnlyMemoryStream in(content.data(), static_cast<std::int64_t>(content.size()));
    TMemoryStream stored;
    TFileInfo info;
    EncodePackageFile(in, stored, password ? "fuzz" : "", compress, info);
    TMemoryStream seed;
    // Seed layout: one flag byte (bit 0 compressed, bit 1 password), then the decoded and plain
    // sizes as 32-bit integers, then the encoded bytes. Compressed with a password gives 3.
    WriteU8(seed, static_cast<std::uint8_t>((compress ? 1 : 0) | (password ? 2 : 0)));
    WriteU32(seed, info.DecodedSize);
    WriteU32(seed, info.PlainSize);
    return Bytes(seed) + Bytes(stored);
}

// An LZMA block of the given files as the LZMA target reads it: the file
// count, their sizes, the stored bytes.
std::string LzmaSeed(const std::vector<std::string>& files) {
    std::vector<TFileInfo> records(files.size());
    std::vector<TFileInfo*> ptrs;
    for (std::size_t k = 0; k < files.size(); ++k) {
        records[k].DecodedSize = static_cast<std::uint32_t>(files[k].size());
        ptrs.push_back(&records[k]);
    }
    TMemoryStream stored;
    EncodeLzmaBlock(
        ptrs,
        [&](int k) -> std::unique_ptr<TStream> {
            const std::string& f = files[static_cast<std::size_t>(k)];
            return std::make_unique<TReadOnlyMemoryStream>(f.data(), static_cast<std::int64_t>(f.size()));
        },
        stored, "", 1 << 16);
    TMemoryStream seed;
    // The count is stored less one: three files give 2, and a single file gives 0.
    WriteU8(seed, static_cast<std::uint8_t>(files.size() - 1));
    for (const std::string& f : files) WriteU32(seed, static_cast<std::uint32_t>(f.size()));
    return Bytes(seed) + Bytes(stored);
}

// A carried library in the given coding, as a setup's resource holds it.
std::string CarriedSeed(const std::string& content, bool lzma) {
    TMemoryStream out;
    EncodeCarriedLibrary(
        [&] {
            return std::make_unique<TReadOnlyMemoryStream>(content.data(), static_cast<std::int64_t>(content.size()));
        },
        static_cast<std::int64_t>(content.size()), out, lzma, 1 << 16);
    return Bytes(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    std::string text;
    // Forty numbered lines make a text with many repeats; odd is its first 13 bytes.
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + " of a small text file\n";
    const std::string odd = text.substr(0, 13);
    for (int c = 0; c < 2; ++c) {
        for (int p = 0; p < 2; ++p) {
            // Eight package-file seeds: stored or zlib, with or without a password, each for the
            // full text and for the 13-byte cut.
            std::string tag = std::string(c ? "zlib" : "stored") + (p ? "-pw" : "");
            Save(root + "/fuzz_package_file/" + tag, PackageFileSeed(text, c, p));
            Save(root + "/fuzz_package_file/" + tag + "-13", PackageFileSeed(odd, c, p));
        }
    }

    Save(root + "/fuzz_package_lzma/three-files", LzmaSeed({text, "", odd}));
    Save(root + "/fuzz_package_lzma/one-empty-file", LzmaSeed({""}));
    // Three copies of the text plus its first 200 bytes, so the block holds long repeats both
    // within and across files.
    Save(root + "/fuzz_package_lzma/repeats", LzmaSeed({text + text + text, text.substr(0, 200)}));

    // The lzma flag picks the coding; false is saved under the name zlib.
    Save(root + "/fuzz_carried_library/zlib", CarriedSeed(text, false));
    Save(root + "/fuzz_carried_library/lzma", CarriedSeed(text, true));
    Save(root + "/fuzz_carried_library/lzma-empty", CarriedSeed("", true));

    TPackageHeader h;
    // This header sets the password and run-command flags. It has a password block for the same
    // password, fuzz, that the package-file seeds use, two equal file records and CRLF-separated
    // messages.
    h.Flags = pfPassword | pfRunCommand;
    h.PasswordBlock = MakePackagePasswordBlock("fuzz");
    TFileInfo f;
    f.Name = "hello.exe";
    f.Compressed = 1;
    f.DecodedSize = 100;
    f.StoredSize = 60;
    f.PlainSize = 55;
    h.Files = {f, f};
    h.Setup.Folders = {"<ProgramFilesDir>\\Hello", "<TempDir>"};
    h.Setup.ComponentNames = {"comp"};
    h.Setup.CopySetup = true;
    h.Setup.CopySetupPath = "<WindowsDir>\\x.exe";
    h.Messages = "Setup\r\nHello\r\nWelcome";
    TMemoryStream full;
    WritePackageHeader(full, h);
    Save(root + "/fuzz_package_header/full", Bytes(full));
    TPackageHeader minimal;
    // The minimal header sets only a message text.
    minimal.Messages = "x";
    TMemoryStream small;
    WritePackageHeader(small, minimal);
    Save(root + "/fuzz_package_header/minimal", Bytes(small));

    TMemoryStream strings;
    // Values in the order the short-string target reads them: string, byte, 16-bit, 32-bit, then a
    // string again. "hello" takes 2+5 bytes, as the target's check expects.
    WriteShortString(strings, "hello");
    WriteU8(strings, 1);
    WriteU16(strings, 2);
    WriteU32(strings, 3);
    WriteShortString(strings, "");
    Save(root + "/fuzz_short_string/mixed", Bytes(strings));
    return 0;
}
