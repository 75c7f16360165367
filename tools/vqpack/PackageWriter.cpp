/*
 * Builds a package stream from a project. WritePackageStream first writes a header whose sizes are
 * not yet known. It then streams each file through a counting reader into a size-limited writer,
 * and finally rewrites the header in place once every file record has its sizes. LZMA-coded files
 * go through EncodeLzmaBlock, one per block or, in a solid project, a run of consecutive LZMA
 * files per block. Other files go through EncodePackageFile and are redone as stored bytes when
 * compression did not shrink them. Progress reports read the shared index, done and total counters
 * through the tick closure. PackLibrary and PackBytes wrap EncodeCarriedLibrary over a file or a
 * buffer and return the coded bytes.
 */
#include "PackageWriter.h"

#include <memory>

#include "PackageLimits.h"
#include "storage/CarriedLibraryWriter.h"
#include "storage/LzmaBlockWriter.h"
#include "storage/PackageHeader.h"
#include "storage/PackageStream.h"
#include "storage/ZLib4.h"

namespace ux::vqpack {

namespace {

// Counts what is read through it and reports progress now and then.
class TCountingStream : public TStream {
public:
    // Holds references only, so inner, counter and tick must outlive this stream; in
    // WritePackageStream they are locals of the same call.
    TCountingStream(TStream& inner, std::uint64_t& counter, const std::function<void()>& tick)
        : inner_(inner), counter_(counter), tick_(tick) {}
    std::int32_t Read(void* buffer, std::int32_t count) override {
        std::int32_t n = inner_.Read(buffer, count);
        if (n > 0) {
            counter_ += static_cast<std::uint64_t>(n);
            sinceTick_ += static_cast<std::uint64_t>(n);
            // Calls tick_ at most once per 4 MiB read (4u << 20 = 4,194,304 bytes); with 1 MiB
            // reads it fires on every fourth read. With an empty tick_ the count keeps growing and
            // no call is made.
            if (sinceTick_ >= (4u << 20) && tick_) {
                sinceTick_ = 0;
                tick_();
            }
        }
        return n;
    }
    // Read only: any write through this stream raises EWriteError.
    std::int32_t Write(const void*, std::int32_t) override { throw EWriteError("Stream write error"); }
    // Seeking does not change the counter, so WritePackageStream restores done itself when it
    // rewinds a source.
    std::int64_t Seek(std::int64_t offset, int origin) override { return inner_.Seek(offset, origin); }

private:
    TStream& inner_;
    std::uint64_t& counter_;
    const std::function<void()>& tick_;
    std::uint64_t sinceTick_ = 0;
};

// A file's content stream, counted as it is read.
class TOwnedCounting : public TCountingStream {
public:
    // The base is built from *inner before owned_ takes the pointer; moving a unique_ptr leaves
    // the pointee where it is, so inner_ stays valid for the life of this object.
    TOwnedCounting(std::unique_ptr<TStream> inner, std::uint64_t& counter, const std::function<void()>& tick)
        : TCountingStream(*inner, counter, tick), owned_(std::move(inner)) {}

private:
    std::unique_ptr<TStream> owned_;
};

// Passes writes through until the stream would grow past a limit, and
// raises then, so that an oversized package stops early.
class ELimitReached : public EWriteError {
    using EWriteError::EWriteError;
};
// limit_ is an absolute stream position, not a byte count: WritePackageStream passes start +
// maxBytes.
class TLimitedWriter : public TStream {
public:
    TLimitedWriter(TStream& inner, std::int64_t limitPos) : inner_(inner), limit_(limitPos) {}
    std::int32_t Read(void* buffer, std::int32_t count) override { return inner_.Read(buffer, count); }
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        // Example: with limit 1000 and position 990, a 16-byte write raises ELimitReached before
        // any byte reaches inner_, so the stream never grows past the limit.
        if (inner_.Position() + count > limit_) throw ELimitReached("package too large");
        return inner_.Write(buffer, count);
    }
    std::int64_t Seek(std::int64_t offset, int origin) override { return inner_.Seek(offset, origin); }
    void SetSize(std::int64_t size) override { inner_.SetSize(size); }

private:
    TStream& inner_;
    std::int64_t limit_;
};

}  // namespace

TBuildSummary WritePackageStream(const TPackageProject& project, TStream& out, const TProgressFn& progress,
                                 std::uint64_t maxBytes) {
    // Zero means the caller set no limit, so kMaxPackageBytes applies.
    if (maxBytes == 0) maxBytes = kMaxPackageBytes;
    TPackageHeader header;
    header.Flags = project.Flags;
    header.PasswordBlock = MakePackagePasswordBlock(project.Password);
    header.Setup = project.Setup;
    header.Messages = JoinMessages(project.Messages);
    // One record per project file in project order; header.Files[i] matches project.Files[i],
    // which the loop below relies on when it indexes both with one index.
    for (const TProjectFile& f : project.Files) {
        TFileInfo info;
        info.Name = f.Name;
        info.FolderIndex = static_cast<std::uint32_t>(f.Folder);
        info.Compressed = f.Compress ? 1 : 0;
        header.Files.push_back(info);
    }

    TBuildSummary sum;
    sum.Files = static_cast<int>(project.Files.size());
    std::uint64_t total = 0;
    // Total input bytes for progress: in-memory content counts its length, and other files are
    // opened only to read their size.
    for (const TProjectFile& f : project.Files) {
        if (f.HasContent) {
            total += f.Content.size();
            continue;
        }
        TFileStream probe(f.Source, os::fmOpenRead | os::fmShareDenyWrite);
        total += static_cast<std::uint64_t>(probe.GetSize());
    }

    const std::int64_t start = out.Position();
    WritePackageHeader(out, header);  // sizes are filled in below
    // Kept so the rewritten header can be checked to take exactly the same bytes, since the first
    // file's data follows it directly.
    const std::int64_t headerEnd = out.Position();
    std::uint64_t done = 0;
    int index = 0;
    // tick reads index, done and out's position when it is called, so each report names the file
    // being coded. The counting streams hold it by reference, so it must stay alive until they are
    // gone.
    std::function<void()> tick = [&] {
        if (progress)
            progress({index, sum.Files, done, total, &project.Files[static_cast<std::size_t>(index)].Name,
                      static_cast<std::uint64_t>(out.Position() - start)});
    };
    // Each call opens a fresh stream, so one file may be opened several times: for its size, for a
    // look at its first bytes, and for its content.
    auto openSource = [&](const TProjectFile& f) -> std::unique_ptr<TStream> {
        if (f.HasContent)
            return std::make_unique<TReadOnlyMemoryStream>(f.Content.data(),
                                                           static_cast<std::int64_t>(f.Content.size()));
        return std::make_unique<TFileStream>(f.Source, os::fmOpenRead | os::fmShareDenyWrite);
    };
    // Keeps a file within kMaxFileBytes before its size is narrowed into the 32-bit DecodedSize
    // field.
    auto checkSize = [&](const TProjectFile& f, std::int64_t size) {
        if (static_cast<std::uint64_t>(size) > kMaxFileBytes)
            throw EWriteError("\"" + f.Source + "\" is larger than a package file can be (" +
                              std::to_string(kMaxFileBytes) + " bytes)");
    };
    // Encoders write only through limited; out itself is used for positions and for truncating
    // when a compressed file is redone.
    TLimitedWriter limited(out, start + static_cast<std::int64_t>(maxBytes));
    while (index < sum.Files) {
        const TProjectFile& f = project.Files[static_cast<std::size_t>(index)];
        TFileInfo& info = header.Files[static_cast<std::size_t>(index)];
        try {
            if (f.Coding == TCoding::Lzma) {
                // A block: this file and, when solid, every LZMA file after
                // it up to the next file coded otherwise, in project order.
                int last = index;
                // Example: with codings LZMA, LZMA, other, LZMA and index 0, last becomes 1, and
                // the LZMA file at 3 starts its own block. Without Solid, each LZMA file is a
                // block of one.
                if (project.Solid)
                    while (last + 1 < sum.Files &&
                           project.Files[static_cast<std::size_t>(last + 1)].Coding == TCoding::Lzma)
                        ++last;
                std::vector<TFileInfo*> records;
                for (int k = index; k <= last; ++k) {
                    const TProjectFile& bf = project.Files[static_cast<std::size_t>(k)];
                    // Sizes are taken up front from a separate open, so every record in the block
                    // carries DecodedSize before encoding starts.
                    std::int64_t size = bf.HasContent ? static_cast<std::int64_t>(bf.Content.size())
                                                      : openSource(bf)->GetSize();
                    checkSize(bf, size);
                    TFileInfo& r = header.Files[static_cast<std::size_t>(k)];
                    r.DecodedSize = static_cast<std::uint32_t>(size);
                    records.push_back(&r);
                }
                const int first = index;
                // The first callback opens block member k for encoding. It sets index so that tick
                // and a limit error name that member, and it wraps the stream in a counting stream
                // so that done advances.
                EncodeLzmaBlock(
                    records,
                    [&](int k) -> std::unique_ptr<TStream> {
                        index = first + k;
                        tick();
                        return std::make_unique<TOwnedCounting>(
                            openSource(project.Files[static_cast<std::size_t>(index)]), done, tick);
                    },
                    limited, project.Password, project.DictionaryMB << 20,
                    // A look at each file's first bytes, outside the progress count.
                    [&](int k) { return openSource(project.Files[static_cast<std::size_t>(first + k)]); });
                // Sums are taken from whatever EncodeLzmaBlock left in the records, once the whole
                // block is written.
                for (TFileInfo* r : records) {
                    sum.BytesIn += r->DecodedSize;
                    sum.BytesStored += r->StoredSize;
                }
                // Moves past the block; the per-file code below (FolderIndex, sums, ++index) does
                // not run for block members.
                index = last + 1;
                continue;
            }
            // Reports before reading, so progress shows this file at zero bytes read.
            tick();
            std::unique_ptr<TStream> source = openSource(f);
            TStream& in = *source;
            std::int64_t size = in.GetSize();
            checkSize(f, size);
            // at and before record where this file's output starts and how far done had got, so a
            // rejected compressed attempt can be undone.
            std::int64_t at = out.Position();
            std::uint64_t before = done;
            {
                // Scoped so this counting stream is gone before a second attempt wraps the same
                // source again.
                TCountingStream counted(in, done, tick);
                EncodePackageFile(counted, limited, project.Password, f.Compress, info);
            }
            // Judged on StoredSize without a password and on PlainSize with one. Example: a
            // 1000-byte file that comes out at 1000 bytes or more is rewritten stored; at 999 it
            // is kept.
            if (info.Compressed && (project.Password.empty() ? info.StoredSize : info.PlainSize) >= info.DecodedSize) {
                // zlib made it larger: store the bytes as they are.
                out.SetSize(at);
                // Truncating and seeking back drop the compressed bytes; the source is rewound and
                // done restored, so progress counts the file once.
                out.Seek(at, soFromBeginning);
                in.Seek(0, soFromBeginning);
                done = before;
                TCountingStream counted(in, done, tick);
                EncodePackageFile(counted, limited, project.Password, false, info);
            }
            // DecodedSize is what the encoder actually read; a mismatch with the size taken before
            // reading means the file grew or shrank meanwhile.
            if (static_cast<std::int64_t>(info.DecodedSize) != size)
                throw EReadError("\"" + f.Source + "\" changed while it was read");
        } catch (const ELimitReached&) {
            // Names the file at the current index; inside an LZMA block that is the member being
            // read when the limit was hit.
            throw EWriteError("The package exceeds " + std::to_string(maxBytes) +
                              " bytes, the most a 32-bit setup can carry (reached at \"" +
                              project.Files[static_cast<std::size_t>(index)].Name + "\")");
        }
        // Set again after encoding, so the record holds the project's folder whatever
        // EncodePackageFile left in info.
        info.FolderIndex = static_cast<std::uint32_t>(f.Folder);
        sum.BytesIn += info.DecodedSize;
        sum.BytesStored += info.StoredSize;
        ++index;
    }
    // Rewrites the header now that every record has its sizes, then returns to the end so out is
    // left after the package.
    const std::int64_t end = out.Position();
    out.Seek(start, soFromBeginning);
    WritePackageHeader(out, header);
    // A header of another length would either overwrite the first file's bytes or leave a gap
    // before them.
    if (out.Position() != headerEnd) throw EWriteError("Package header changed length while it was rewritten");
    out.Seek(end, soFromBeginning);
    sum.PackageBytes = static_cast<std::uint64_t>(end - start);
    // Final report: index equals the file count and no name is given.
    if (progress) progress({sum.Files, sum.Files, done, total, nullptr, sum.PackageBytes});
    return sum;
}

// open is called here for the size and may be called again by EncodeCarriedLibrary; each call
// opens the file anew.
std::string PackLibrary(const std::string& path, bool lzma, std::uint32_t dictionary) {
    auto open = [&] { return std::make_unique<TFileStream>(path, os::fmOpenRead | os::fmShareDenyWrite); };
    TMemoryStream mem;
    try {
        EncodeCarriedLibrary(open, open()->GetSize(), mem, lzma, dictionary);
    } catch (const EWriteError& e) {
        // Prefixes the path to write errors only; other exceptions pass on unchanged.
        throw EWriteError("\"" + path + "\": " + e.Message());
    }
    return mem.Bytes();
}

std::string PackBytes(const std::string& bytes, bool lzma, std::uint32_t dictionary) {
    // Each call makes a new read-only stream over bytes, which stays alive for the whole call.
    auto open = [&bytes] {
        return std::make_unique<TReadOnlyMemoryStream>(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    };
    TMemoryStream mem;
    // Unlike PackLibrary, there is no path to add, so write errors pass on as they are.
    EncodeCarriedLibrary(open, static_cast<std::int64_t>(bytes.size()), mem, lzma, dictionary);
    return mem.Bytes();
}

}  // namespace ux::vqpack
