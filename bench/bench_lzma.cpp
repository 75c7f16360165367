// Decoder speed of a solid LZMA block beside liblzma's decoder on the very
// same bytes, natively. The block is the first one of a setup built by
// vqpack (no password): its plain bytes carry a classic .lzma header, which
// liblzma's lzma_alone_decoder reads as it is. Both decode from memory and
// throw the output away; the block reader also checks each file's Adler-32,
// as the stub does. Best of RUNS; the ratio is time (ours / liblzma).
//   bench_lzma SETUP [RUNS]
#include <lzma.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "PackageReader.h"
#include "storage/LzmaBlock.h"

using namespace ux;

namespace {

// Runs the callable once and returns its wall time in seconds on the steady clock; the loop below
// keeps the smallest of these, so one slow run does not count.
double Seconds(const std::function<void()>& run) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    return d.count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_lzma SETUP [RUNS]\n");
        return 2;
    }
    // std::atoi gives 0 for text that is not a number, and then the timing loop below does not run
    // at all.
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    vqpack::TPackageFile pkg(argv[1]);
    const auto& files = pkg.Header().Files;
    // Picks the lowest-indexed record that starts an LZMA block; the loop condition stops the
    // search at the first match.
    int first = -1;
    for (std::size_t i = 0; i < files.size() && first < 0; ++i)
        if (files[i].Compressed == kCodingLzmaFirst) first = static_cast<int>(i);
    // liblzma is handed the stored bytes just as they are, so the comparison only holds when they
    // are the plain .lzma stream, which rules out a package with a password block.
    if (first < 0 || !pkg.Header().PasswordBlock.empty()) {
        std::fprintf(stderr, "bench_lzma: %s has no LZMA block without a password\n", argv[1]);
        return 2;
    }
    auto get = [&](int i) -> const TFileInfo& { return files[static_cast<std::size_t>(i)]; };
    // FindLzmaBlock returns the range of records First..Last that share this block, together with
    // StreamSize, the block's decoded length.
    TBlockSpan span = FindLzmaBlock(static_cast<int>(files.size()), get, first);
    // The block's place in the file is the package start plus the data start plus the stored sizes
    // of every earlier record. For example, with earlier sizes of 100 and 250 bytes, the offset
    // grows by 350.
    std::int64_t at = pkg.PackageOffset() + pkg.DataStart();
    for (int i = 0; i < first; ++i) at += files[static_cast<std::size_t>(i)].StoredSize;
    // The whole block's stored bytes are counted on its first record, so that one size covers all
    // of it.
    std::string block(files[static_cast<std::size_t>(first)].StoredSize, '\0');
    {
        // The file stream closes at the end of this scope, so neither timed run touches the disk.
        TFileStream f(argv[1], os::fmOpenRead);
        f.Seek(at, soFromBeginning);
        f.ReadBuffer(block.data(), static_cast<std::int32_t>(block.size()));
    }

    double ours = 1e9, theirs = 1e9;
    std::uint64_t theirsOut = 0;
    for (int r = 0; r < runs; ++r) {
        ours = std::min(ours, Seconds([&] {
                            TReadOnlyMemoryStream in(block.data(), static_cast<std::int64_t>(block.size()));
                            // The cursor starts at offset 0 of the in-memory block with an empty
                            // password; ReadFile is called for the block's files strictly in
                            // order, one sink each.
                            TLzmaBlockCursor cursor(in, 0, span, get(first), "");
                            for (int i = span.First; i <= span.Last; ++i) {
                                TNullStream sink;
                                cursor.ReadFile(&sink, get(i));
                            }
                        }));
        theirs = std::min(theirs, Seconds([&] {
                              lzma_stream s = LZMA_STREAM_INIT;
                              // A memory limit of UINT64_MAX lets liblzma use whatever the
                              // header's dictionary needs.
                              if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK) std::abort();
                              std::vector<std::uint8_t> out(1 << 20);
                              s.next_in = reinterpret_cast<const std::uint8_t*>(block.data());
                              s.avail_in = block.size();
                              // Reset on each run, so the size check below sees the count of the
                              // last run only.
                              theirsOut = 0;
                              for (;;) {
                                  s.next_out = out.data();
                                  s.avail_out = out.size();
                                  // LZMA_FINISH is right because all input is given at once; each
                                  // pass drains at most 1 MiB into the reused buffer.
                                  lzma_ret ret = lzma_code(&s, LZMA_FINISH);
                                  theirsOut += out.size() - s.avail_out;
                                  if (ret == LZMA_STREAM_END) break;
                                  if (ret != LZMA_OK) {
                                      std::fprintf(stderr, "liblzma: error %d\n", static_cast<int>(ret));
                                      std::exit(1);
                                  }
                              }
                              lzma_end(&s);
                          }));
    }
    // Unless liblzma produced exactly the block's decoded length, the two timings would not
    // measure the same work.
    if (theirsOut != span.StreamSize) {
        std::fprintf(stderr, "liblzma decoded %llu bytes, the block holds %llu\n",
                     static_cast<unsigned long long>(theirsOut), static_cast<unsigned long long>(span.StreamSize));
        return 1;
    }
    // Throughput here counts MB as 10^6 bytes.
    const double mb = static_cast<double>(span.StreamSize) / 1e6;
    std::printf("block: %d files, %llu bytes stored, %llu decoded; best of %d runs\n", span.Last - span.First + 1,
                static_cast<unsigned long long>(block.size()), static_cast<unsigned long long>(span.StreamSize), runs);
    std::printf("block reader (LzmaDec + checks): %7.3f s  %7.1f MB/s\n", ours, mb / ours);
    std::printf("liblzma lzma_alone_decoder:      %7.3f s  %7.1f MB/s\n", theirs, mb / theirs);
    std::printf("time ratio ours/liblzma: %.2f  (aim: at most 1.15)\n", ours / theirs);
    return 0;
}
