/*
 * Creates a storage file in three stages. The constructor checks the options, builds the header
 * and writes it once to reserve its room. Each AddEntry appends one entry at dataEnd_, piping its
 * content through the filters the attributes select, and keeps a directory record for it. Finish
 * rewrites the header with the final data size, appends the scrambled directory and releases the
 * file. A null file_ marks a finished storage: later calls raise, and the destructor deletes only
 * a file that Finish never released.
 */
#include "storage/tssWriter.h"

#include <algorithm>

#include "base/Exceptions.h"
#include "base/OsApi.h"
#include "storage/tssClass.h"

namespace ux {

// Each attribute bit becomes Yes or No; for example, attributes holding only saPacked give
// "Packed: Yes" and No for the other three lines.
std::string TStgWriter::DefaultBanner(std::uint16_t a) {
    auto yn = [a](std::uint16_t bit) { return (a & bit) ? "Yes" : "No"; };
    return std::string("uxsetup storage file, format version 1.1\r\n") + "Packed: " + yn(saPacked) +
           "\r\nScrambled: " + yn(saScrambled) + "\r\nEncrypted: " + yn(saEncrypted) +
           "\r\nAutoCompact: " + yn(saAutoCompact) + "\r\n";
}

TStgWriter::TStgWriter(const std::string& path, const TStgWriterOptions& o) : path_(path) {
    if (o.Version != 256 && o.Version != 257) Raise<Exception>("Storage version must be 256 or 257");
    if (o.Version == 256 && !o.Extra.empty()) Raise<Exception>("Only version 257 has an extra header");
    if (o.Extra.size() > 0x100000) Raise<Exception>("Extra header too large");
    header_.Magic = o.Magic;
    header_.Version = o.Version;
    header_.Attributes = o.Attributes;
    // Any characters past the sixteenth are dropped before the password sets saPassword.
    password_ = o.Password.substr(0, 16);
    if (!password_.empty()) header_.Attributes |= saPassword;
    // The block is also built when saPassword comes from Attributes alone, in which case it is
    // made from an empty password.
    if (header_.Attributes & saPassword) MakeStgPasswordBlock(password_, header_.PasswordBlock);
    header_.SetBannerText(o.Banner.empty() ? DefaultBanner(header_.Attributes) : o.Banner);
    header_.Reserved188 = o.Reserved188;
    header_.Extra = o.Extra;
    // Every entry passes through the same pipeline flags, so one entry header size serves the
    // whole file.
    header_.EntryHeaderSize = EntryHeaderSizeFor(header_.PipelineFlags());
    file_ = std::make_unique<TFileStream>(path, os::fmCreate);
    WriteStgHeader(*file_, header_);  // reserves the room; rewritten by Finish
    dataEnd_ = header_.DataStart();
}

TStgWriter::~TStgWriter() {
    // A file still held means Finish never ran; closing it first allows it to be deleted.
    if (file_) {
        file_.reset();
        os::DeleteFileAt(path_);
    }
}

std::int32_t TStgWriter::AddEntry(const TStgEntryOptions& o, TStream& content, std::int64_t count) {
    if (!file_) Raise<Exception>("The storage is finished");
    if (o.Name.empty() || o.Name.size() > static_cast<std::size_t>(TStgEntry::kMaxName))
        Raise<Exception>("Entry name must have 1 to 64 characters: \"" + o.Name + "\"");
    if (count < 0 || count > kMaxEntrySize) Raise<Exception>("Entry \"" + o.Name + "\" is too large for a storage");
    // nextId_ is one past the largest Id used so far; after an explicit Id 10, the next automatic
    // Id is 11.
    std::int32_t id = o.Id != 0 ? o.Id : nextId_;
    for (const auto& e : entries_)
        if (e->Id() == id) Raise<Exception>("Entry Id " + std::to_string(id) + " is used twice");

    const std::int64_t offset = dataEnd_;
    const std::uint8_t flags = header_.PipelineFlags();
    std::int32_t stored = 0;
    {
        // The window starts at this entry's offset, so the pipeline writes relative to the entry's
        // start.
        auto* window = new TConnectedStream(*file_, static_cast<std::int32_t>(offset));
        TPipedFile entry(nullptr, password_, true, flags, window);
        // The base header: the pipeline flags, for a human reading a dump.
        std::uint8_t base[2] = {flags, 0};
        // The base header is written before the pipeline opens, so the filter headers follow these
        // 2 bytes.
        window->WriteBuffer(base, 2);
        entry.OpenForWrite();
        entry.Pipeline().CopyFrom(content, count);
        entry.Close();
        // The source filter's OutCount is the number of bytes actually stored after the entry
        // headers.
        stored = entry.Pipeline().Source()->OutCount();
    }
    // For example, offset 1000, an entry header size of 18 and 500 stored bytes put the next entry
    // at 1518.
    const std::int64_t end = offset + header_.EntryHeaderSize + stored;
    // dataEnd_ is advanced only after this check, so a rejected entry adds no directory record.
    if (end - header_.DataStart() > 0x7FFFFFFF - 0x10000) Raise<Exception>("The storage is too large");
    dataEnd_ = end;

    auto rec = std::make_unique<TStgEntry>();
    rec->SetName(o.Name);
    rec->SetId(id);
    rec->SetOffset(static_cast<std::int32_t>(offset));
    rec->SetValue73(o.Value73);
    rec->SetSize(stored);
    rec->SetWord81(o.Word81);
    rec->SetAttributes(o.Attributes);
    for (int i = 0; i < 6; ++i) rec->SetValue(i, o.Values85[i]);
    entries_.push_back(std::move(rec));
    nextId_ = std::max(nextId_, id + 1);
    return id;
}

std::int32_t TStgWriter::AddEntry(const TStgEntryOptions& entry, const std::string& content) {
    TReadOnlyMemoryStream m(content.data(), static_cast<std::int64_t>(content.size()));
    return AddEntry(entry, m, static_cast<std::int64_t>(content.size()));
}

void TStgWriter::Finish() {
    if (!file_) Raise<Exception>("The storage is finished");
    // DataSize counts from the data start to the end of the last entry.
    header_.DataSize = static_cast<std::int32_t>(dataEnd_ - header_.DataStart());
    WriteStgHeader(*file_, header_);
    // The directory follows the data, starting with the entry count as 4 little-endian bytes.
    file_->Seek(dataEnd_, soFromBeginning);
    TXORScrambler scrambler;
    std::uint8_t n[4];
    std::uint32_t count = static_cast<std::uint32_t>(entries_.size());
    for (int i = 0; i < 4; ++i) n[i] = static_cast<std::uint8_t>(count >> (8 * i));
    // The same scrambler object processes the count and then each record, in that order.
    scrambler.Scramble(n, 4);
    file_->WriteBuffer(n, 4);
    for (const auto& e : entries_) {
        std::uint8_t rec[TStgEntry::kSize];
        std::copy(e->Raw, e->Raw + TStgEntry::kSize, rec);
        scrambler.Scramble(rec, TStgEntry::kSize);
        file_->WriteBuffer(rec, TStgEntry::kSize);
    }
    // Drops any bytes beyond the directory.
    file_->SetSize(file_->Position());
    // Releasing the file keeps the destructor from deleting it and makes later calls raise.
    file_.reset();
}

}  // namespace ux
