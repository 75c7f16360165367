// Throughput of DecodePackageFile on 64 MiB of compressible text (zlib) and
// 64 MiB of random bytes (stored), with and without a password, beside a
// plain read of the same 64 MiB through a memory stream in the same chunks
// and beside a raw zlib inflate of the same zlib stream. MB/s are of
// decoded bytes; ratios are times (decoder / other).
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "storage/Cryptors.h"
#include "storage/PackageStream.h"

using namespace ux;

namespace {

constexpr std::size_t kSize = 64u << 20;
constexpr int kRepeats = 5;

double Seconds(const std::function<void()>& run) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    return d.count();
}

std::string MakeText() {
    static const char* words[] = {"install", "package",  "folder",    "registry", "setup", "component",
                                  "file",    "version",  "the",       "a",        "of",    "to",
                                  "and",     "shortcut", "uninstall", "product"};
    std::mt19937 rng(42);
    std::string s;
    s.reserve(kSize);
    while (s.size() < kSize) {
        s += words[rng() % 16];
        s += (rng() % 12 == 0) ? "\r\n" : " ";
    }
    s.resize(kSize);
    return s;
}

std::string MakeRandom() {
    std::mt19937_64 rng(7);
    std::string s(kSize, '\0');
    for (std::size_t i = 0; i + 8 <= kSize; i += 8) {
        std::uint64_t v = rng();
        std::memcpy(&s[i], &v, 8);
    }
    return s;
}

// Reading the decoded bytes as they are: the floor any decoder is held to.
double PlainRead(const std::string& bytes) {
    return Seconds([&] {
        TReadOnlyMemoryStream in(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        TNullStream out;
        std::vector<char> chunk(kPackageCopyChunk);
        std::int32_t n;
        while ((n = in.Read(chunk.data(), kPackageCopyChunk)) > 0) out.WriteBuffer(chunk.data(), n);
    });
}

double RawInflate(const std::string& zstream) {
    return Seconds([&] {
        z_stream z{};
        inflateInit(&z);
        std::vector<unsigned char> out(kPackageCopyChunk);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zstream.data()));
        z.avail_in = static_cast<uInt>(zstream.size());
        int r;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            r = inflate(&z, Z_NO_FLUSH);
        } while (r == Z_OK);
        inflateEnd(&z);
        if (r != Z_STREAM_END) std::fprintf(stderr, "raw inflate failed\n");
    });
}

void Case(const char* label, const std::string& content, bool compress, const std::string& password) {
    TReadOnlyMemoryStream src(content.data(), static_cast<std::int64_t>(content.size()));
    TMemoryStream storedStream;
    TFileInfo info;
    EncodePackageFile(src, storedStream, password, compress, info);
    std::string stored(static_cast<const char*>(storedStream.Memory()),
                       static_cast<std::size_t>(storedStream.GetSize()));

    std::string zstream;
    if (compress) {
        zstream = stored;
        if (!password.empty()) {
            DecryptWithKey(zstream.data(), static_cast<std::int32_t>(zstream.size()), password);
            zstream.resize(info.PlainSize);
        }
    }
    // The three runs alternate, so that a busy moment of the machine does
    // not fall on one of them only; the best of each counts.
    double decode = 1e9, plain = 1e9, raw = 1e9;
    for (int i = 0; i < kRepeats; ++i) {
        decode = std::min(decode, Seconds([&] {
                              TReadOnlyMemoryStream in(stored.data(), static_cast<std::int64_t>(stored.size()));
                              TNullStream out;
                              DecodePackageFile(in, out, password, info);
                          }));
        plain = std::min(plain, PlainRead(content));
        if (compress) raw = std::min(raw, RawInflate(zstream));
    }
    double mb = static_cast<double>(content.size()) / (1 << 20);
    std::printf("%-26s stored %5.1f MiB  decode %7.1f MB/s  plain read %7.1f MB/s  decode/plain %6.2f", label,
                static_cast<double>(stored.size()) / (1 << 20), mb / decode, mb / plain, decode / plain);
    if (compress) std::printf("  raw inflate %6.1f MB/s  decode/inflate %5.2f", mb / raw, decode / raw);
    std::printf("\n");
}

}  // namespace

int main() {
    std::printf("DecodePackageFile, 64 MiB each, best of %d (zlib %s)\n", kRepeats, zlibVersion());
    const std::string text = MakeText();
    Case("text, zlib", text, true, "");
    Case("text, zlib, password", text, true, "bench password");
    const std::string random = MakeRandom();
    Case("random, stored", random, false, "");
    Case("random, stored, password", random, false, "bench password");
    return 0;
}
