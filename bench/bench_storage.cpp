// Extraction throughput of a 64 MiB storage entry, packed and packed +
// encrypted, beside raw zlib inflate of the same content.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Streams.h"
#include "storage/tssFile.h"

using namespace ux;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kSize = 64u << 20;

// Text-like content that compresses about as well as program files do.
std::string MakeContent() {
    std::string s;
    s.reserve(kSize);
    std::uint32_t x = 12345;
    const char* words[] = {"setup ", "component ", "storage ", "entry ", "filter ", "\r\n", "0x7777 ", "archive "};
    while (s.size() < kSize) {
        x = x * 1664525u + 1013904223u;
        if ((x >> 29) == 7) s += static_cast<char>(x >> 8);
        else s += words[(x >> 16) % 8];
    }
    s.resize(kSize);
    return s;
}

template <class F>
double Time(F f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void WriteEntry(TMemoryStream& m, std::uint8_t flags, const std::string& content) {
    TPipedFile f(nullptr, "bench-password", false, flags, &m);
    std::uint8_t base[2] = {flags, 0};
    m.WriteBuffer(base, 2);
    f.OpenForWrite();
    TReadOnlyMemoryStream src(content.data(), static_cast<std::int64_t>(content.size()));
    f.Pipeline().CopyFrom(src, static_cast<std::int64_t>(content.size()));
    f.Close();
}

double Extract(TMemoryStream& m, std::uint8_t flags) {
    return Time([&] {
        TPipedFile f(nullptr, "bench-password", false, flags, &m);
        f.OpenForRead();
        TNullStream sink;
        f.ExtractTo(sink);
        if (sink.Written() != static_cast<std::int64_t>(kSize)) std::fprintf(stderr, "short extraction\n");
    });
}

}  // namespace

int main() {
    const std::string content = MakeContent();
    TMemoryStream packed, packedEnc;
    WriteEntry(packed, pfZip, content);
    WriteEntry(packedEnc, pfZip | pfBlowfish, content);

    // Raw inflate of the very zlib stream the packed entry holds.
    const auto* z = static_cast<const Bytef*>(packed.Memory()) + 18;
    const uLong zlen = static_cast<uLong>(packed.GetSize() - 18);
    // Streaming, into a reused 64 KiB buffer, as the pipeline does.
    std::vector<Bytef> out(65536);
    auto rawInflate = [&] {
        z_stream zs{};
        inflateInit(&zs);
        zs.next_in = const_cast<Bytef*>(z);
        zs.avail_in = static_cast<uInt>(zlen);
        std::size_t total = 0;
        int r = Z_OK;
        while (r == Z_OK) {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            r = inflate(&zs, Z_NO_FLUSH);
            total += out.size() - zs.avail_out;
        }
        inflateEnd(&zs);
        if (r != Z_STREAM_END || total != kSize) std::fprintf(stderr, "inflate failed\n");
    };
    // The cases take turns and the best of 5 rounds counts, so that a busy
    // machine slows all of them alike.
    double raw = 1e9, tp = 1e9, tpe = 1e9;
    for (int round = 0; round < 5; ++round) {
        raw = std::min(raw, Time(rawInflate));
        tp = std::min(tp, Extract(packed, pfZip));
        tpe = std::min(tpe, Extract(packedEnc, pfZip | pfBlowfish));
    }
    const double mib = static_cast<double>(kSize) / (1 << 20);
    std::printf("storage entry extraction, 64 MiB content, compressed to %.1f MiB\n", zlen / 1048576.0);
    std::printf("  raw inflate            %8.1f MiB/s\n", mib / raw);
    std::printf("  packed entry           %8.1f MiB/s   ratio to raw inflate %.2f\n", mib / tp, tp / raw);
    std::printf("  packed+encrypted entry %8.1f MiB/s   ratio to raw inflate %.2f\n", mib / tpe, tpe / raw);
    return 0;
}
