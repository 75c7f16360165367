#pragma once
// Creates storage files: the header (version 256 or 257, any attributes,
// banner text, password block), entries written through the pipeline the
// attributes select, and the scrambled directory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Streams.h"
#include "storage/tssMain.h"

namespace ux {

struct TStgWriterOptions {
    std::uint16_t Version = 256;   // 256 or 257
    std::uint16_t Attributes = 0;  // sa* bits; saPassword is set when Password is not empty
    std::string Password;          // only the first 16 characters count
    std::string Banner;            // empty: a description of the format and attributes
    std::uint32_t Reserved188 = 0;
    std::vector<std::uint8_t> Extra;  // version 257's extra header
    std::uint16_t Magic = TStgHeader::kMagic;
};

struct TStgEntryOptions {
    std::string Name;     // 1..64 characters
    std::int32_t Id = 0;  // 0: the next free Id
    std::uint16_t Attributes = eaFile;
    std::int16_t Word81 = 0;
    std::int32_t Value73 = 0;
    std::int32_t Values85[6] = {};
};

class TStgWriter {
public:
    // The largest entry the 32-bit counters of the format can describe.
    static constexpr std::int64_t kMaxEntrySize = 0x7F000000;

    // Creates (or truncates) the file. Bad options raise Exception.
    TStgWriter(const std::string& path, const TStgWriterOptions& options);
    // An unfinished storage is removed.
    ~TStgWriter();
    TStgWriter(const TStgWriter&) = delete;
    TStgWriter& operator=(const TStgWriter&) = delete;

    // Writes count bytes of content as one entry; returns its Id. A name
    // that is empty or longer than 64, an Id already used, or a content or
    // storage too large for the format raises Exception.
    std::int32_t AddEntry(const TStgEntryOptions& entry, TStream& content, std::int64_t count);
    std::int32_t AddEntry(const TStgEntryOptions& entry, const std::string& content);
    // Writes the header and the directory and closes the file.
    void Finish();

    static std::string DefaultBanner(std::uint16_t attributes);

private:
    std::string path_;
    std::unique_ptr<TFileStream> file_;
    TStgHeader header_;
    std::string password_;
    std::vector<std::unique_ptr<TStgEntry>> entries_;
    std::int64_t dataEnd_ = 0;
    std::int32_t nextId_ = 1;
};

}  // namespace ux
