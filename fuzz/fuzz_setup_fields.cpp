// Reads the setup fields that follow the file records, with the focus on
// the optional group at their end (file time, setup copy, access check,
// all-users question, run folder): byte 0 bit 0 clear puts a sound group of
// the fixed fields in front of the rest of the input, so that every input
// reaches the optional group; set, the input is the whole field block.
// A field block that reads must write back to bytes that read the same
// (followed by the end of a package: an empty message text, no data); a
// cut optional group must leave the stream where the group began.
#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/PackageHeader.h"

namespace {

std::string Serialize(const ux::TSetupFields& f) {
    ux::TMemoryStream m;
    ux::WriteSetupFields(m, f);
    return std::string(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.GetSize()));
}

// Fields 1..14 of a typical package, without the optional group.
const std::string& FixedPart() {
    static const std::string bytes = [] {
        ux::TSetupFields f;
        f.InfFileIndex = 1;
        f.FixedTargetFolder = "<ProgramFilesDir>\\Fuzz";
        f.Folders = {"<ProgramFilesDir>\\Fuzz", "<TempDir>"};
        f.ComponentNames = {"Core"};
        std::string all = Serialize(f);
        // The optional group as written for defaults: 1+8+1+1+1+4+1 bytes.
        return all.substr(0, all.size() - 17);
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool raw = data[0] & 1;
    std::string input = raw ? std::string() : FixedPart();
    const std::int64_t groupStart = static_cast<std::int64_t>(input.size());
    input.append(reinterpret_cast<const char*>(data + 1), size - 1);
    ux::TReadOnlyMemoryStream s(input.data(), static_cast<std::int64_t>(input.size()));
    ux::TSetupFields fields;
    try {
        ux::ReadSetupFields(s, fields, 0);
    } catch (const ux::EReadError&) {
        if (!raw) __builtin_trap();  // the fixed fields are sound: only the group may fail, quietly
        return 0;
    }
    if (s.Position() > static_cast<std::int64_t>(input.size())) __builtin_trap();
    if (!fields.HasOptionalGroup) {
        if (fields.RunFolderIndex != -1 || !fields.CopySetupPath.empty() || fields.StampFileTimes) __builtin_trap();
        if (!raw && s.Position() != groupStart) __builtin_trap();
    }
    std::string once = Serialize(fields);
    // Read back as a package ends: an empty message text and no data, so
    // that the layout with the group is the one that ends the stream.
    std::string package = once + std::string(2, '\0');
    ux::TReadOnlyMemoryStream again(package.data(), static_cast<std::int64_t>(package.size()));
    ux::TSetupFields reread;
    ux::ReadSetupFields(again, reread, 0);  // must not throw
    if (!reread.HasOptionalGroup || again.Position() != static_cast<std::int64_t>(once.size())) __builtin_trap();
    if (Serialize(reread) != once) __builtin_trap();
    return 0;
}
