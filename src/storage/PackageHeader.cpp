#include "storage/PackageHeader.h"

#include <cstring>

#include "base/ShortString.h"

namespace ux {

namespace {

std::int64_t Remaining(TStream& stream) {
    std::int64_t rest = stream.GetSize() - stream.Position();
    return rest < 0 ? 0 : rest;
}

// A count read from the stream is trusted only when that many items of at
// least minItemSize bytes could still follow; a damaged count must not make
// us allocate gigabytes before failing.
void CheckCount(TStream& stream, std::uint64_t count, std::uint64_t minItemSize, const char* what) {
    if (count * minItemSize > static_cast<std::uint64_t>(Remaining(stream)))
        Raise<EReadError>(std::string("Invalid package header: ") + what + " count " + std::to_string(count) +
                          " exceeds the data");
}

std::vector<std::string> ReadTexts(TStream& stream, std::uint64_t count, const char* what) {
    CheckCount(stream, count, 2, what);
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) texts.push_back(ReadShortString(stream));
    return texts;
}

// Runs one reading step; a stream that ends inside it is reported with the
// region being read and where it began, rather than as a bare read error.
template <class Step>
void InRegion(TStream& stream, const std::string& region, Step step) {
    const std::int64_t at = stream.Position();
    try {
        step();
    } catch (const EReadError& e) {
        if (e.Message() != kReadErrorText) throw;
        Raise<EReadError>("Package cut short in " + region + " at offset " + std::to_string(at));
    }
}

void WriteTexts(TStream& stream, const std::vector<std::string>& texts) {
    for (const std::string& t : texts) WriteShortString(stream, t);
}

bool ReadBool(TStream& stream) { return ReadU8(stream) != 0; }

double ReadDouble(TStream& stream) {
    std::uint64_t lo = ReadU32(stream);
    std::uint64_t hi = ReadU32(stream);
    std::uint64_t bits = lo | (hi << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void WriteDouble(TStream& stream, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    WriteU32(stream, static_cast<std::uint32_t>(bits));
    WriteU32(stream, static_cast<std::uint32_t>(bits >> 32));
}

void ResetOptionalGroup(TSetupFields& f) {
    TSetupFields defaults;
    f.StampFileTimes = defaults.StampFileTimes;
    f.FileTime = defaults.FileTime;
    f.CopySetup = defaults.CopySetup;
    f.CopySetupPath.clear();
    f.CopySetupRegKey.clear();
    f.CheckAccess = defaults.CheckAccess;
    f.AskAllUsers = defaults.AskAllUsers;
    f.RunFolderIndex = -1;
    f.DeleteAfterRun = defaults.DeleteAfterRun;
}

}  // namespace

namespace {

// True when the message text and then exactly dataBytes of stored files
// follow at the stream's position, and nothing after them. The position is
// left where it was.
bool RestEndsTheStream(TStream& stream, std::uint64_t dataBytes) {
    std::int64_t at = stream.Position();
    bool fits = false;
    try {
        std::int64_t size = stream.GetSize();
        std::uint16_t messageLength = ReadU16(stream);
        fits = static_cast<std::uint64_t>(size - at) == 2u + messageLength + dataBytes;
    } catch (const EReadError&) {
        fits = false;
    }
    stream.SetPosition(at);
    return fits;
}

}  // namespace

void ReadSetupFields(TStream& stream, TSetupFields& f, std::uint64_t dataBytes) {
    f.TempFolderIndex = ReadI16(stream);
    f.InfFileIndex = ReadI16(stream);
    f.FixedTargetFolder = ReadShortString(stream);
    f.Command = ReadShortString(stream);
    f.CommandParameters = ReadShortString(stream);
    f.Folders = ReadTexts(stream, ReadU32(stream), "folder");
    f.RemoveProducts = ReadTexts(stream, ReadU32(stream), "product");
    f.UninstallFolderMask = ReadU32(stream);
    f.UninstallFolder = ReadShortString(stream);
    f.UninstallIcon = ReadShortString(stream);
    f.AfterUninstallProgram = ReadShortString(stream);
    f.AfterUninstallParameters = ReadShortString(stream);
    f.ComponentNames = ReadTexts(stream, ReadU16(stream), "component");
    f.ManifestLines = ReadTexts(stream, ReadU16(stream), "manifest line");

    // Older packages end the setup fields here and go on with the message
    // text and the data, whose bytes would read as a group of garbage. The
    // data area is exactly the sum of the stored sizes and ends the stream,
    // which tells the two layouts apart: the group is taken when what
    // follows it ends the stream exactly, or when only the group can be
    // read at all. Otherwise the group keeps its defaults and the stream
    // goes back to where it began, so that the message text is read from
    // the right place.
    std::int64_t groupStart = stream.Position();
    bool withoutGroupFits = RestEndsTheStream(stream, dataBytes);
    bool readGroup = false;
    try {
        f.StampFileTimes = ReadBool(stream);
        f.FileTime = ReadDouble(stream);
        f.CopySetup = ReadBool(stream);
        if (f.CopySetup) {
            f.CopySetupPath = ReadShortString(stream);
            f.CopySetupRegKey = ReadShortString(stream);
        } else {
            f.CopySetupPath.clear();
            f.CopySetupRegKey.clear();
        }
        f.CheckAccess = ReadBool(stream);
        f.AskAllUsers = ReadBool(stream);
        f.RunFolderIndex = ReadI32(stream);
        f.DeleteAfterRun = ReadBool(stream);
        readGroup = true;
    } catch (const EReadError&) {
        readGroup = false;
    }
    // A stream that fits neither layout exactly (bytes after the data, say)
    // keeps the group when it could be read, as it always did.
    if (readGroup && withoutGroupFits && !RestEndsTheStream(stream, dataBytes)) readGroup = false;
    f.HasOptionalGroup = readGroup;
    if (!readGroup) {
        ResetOptionalGroup(f);
        stream.SetPosition(groupStart);
    }
}

void WriteSetupFields(TStream& stream, const TSetupFields& f) {
    if (f.Folders.size() > 0xFFFFFFFFu || f.RemoveProducts.size() > 0xFFFFFFFFu)
        Raise<EWriteError>("Too many folders or products for the package header");
    if (f.ComponentNames.size() > 0xFFFF || f.ManifestLines.size() > 0xFFFF)
        Raise<EWriteError>("Too many components or manifest lines for the package header");
    WriteI16(stream, f.TempFolderIndex);
    WriteI16(stream, f.InfFileIndex);
    WriteShortString(stream, f.FixedTargetFolder);
    WriteShortString(stream, f.Command);
    WriteShortString(stream, f.CommandParameters);
    WriteU32(stream, static_cast<std::uint32_t>(f.Folders.size()));
    WriteTexts(stream, f.Folders);
    WriteU32(stream, static_cast<std::uint32_t>(f.RemoveProducts.size()));
    WriteTexts(stream, f.RemoveProducts);
    WriteU32(stream, f.UninstallFolderMask);
    WriteShortString(stream, f.UninstallFolder);
    WriteShortString(stream, f.UninstallIcon);
    WriteShortString(stream, f.AfterUninstallProgram);
    WriteShortString(stream, f.AfterUninstallParameters);
    WriteU16(stream, static_cast<std::uint16_t>(f.ComponentNames.size()));
    WriteTexts(stream, f.ComponentNames);
    WriteU16(stream, static_cast<std::uint16_t>(f.ManifestLines.size()));
    WriteTexts(stream, f.ManifestLines);
    WriteU8(stream, f.StampFileTimes ? 1 : 0);
    WriteDouble(stream, f.FileTime);
    WriteU8(stream, f.CopySetup ? 1 : 0);
    if (f.CopySetup) {
        WriteShortString(stream, f.CopySetupPath);
        WriteShortString(stream, f.CopySetupRegKey);
    }
    WriteU8(stream, f.CheckAccess ? 1 : 0);
    WriteU8(stream, f.AskAllUsers ? 1 : 0);
    WriteI32(stream, f.RunFolderIndex);
    WriteU8(stream, f.DeleteAfterRun ? 1 : 0);
}

void ApplyClassicCoding(std::uint16_t flags, TFileInfo& info) {
    if (!HasAdditions(flags) && info.Compressed != 0) info.Compressed = 1;
}

void ReadPackageHeader(TStream& stream, TPackageHeader& header) {
    std::int16_t fileCount = 0;
    InRegion(stream, "the header", [&] {
        header.Flags = ReadU16(stream);
        std::int16_t blockLen = ReadI16(stream);
        if (blockLen < 0 || blockLen > kMaxPasswordBlock)
            Raise<EReadError>("Invalid package header: password block length " + std::to_string(blockLen));
        header.PasswordBlock.assign(static_cast<std::size_t>(blockLen), '\0');
        if (blockLen > 0) stream.ReadBuffer(header.PasswordBlock.data(), blockLen);
        fileCount = ReadI16(stream);
    });
    header.Files.clear();
    if (fileCount > 0) {
        const std::int64_t need = static_cast<std::int64_t>(fileCount) * kMinFileRecordSize;
        if (need > Remaining(stream))
            Raise<EReadError>("Package cut short in the file records at offset " + std::to_string(stream.Position()) +
                              ": " + std::to_string(fileCount) + " records need at least " + std::to_string(need) +
                              " bytes, " + std::to_string(Remaining(stream)) + " remain");
        header.Files.resize(static_cast<std::size_t>(fileCount));
        for (std::size_t i = 0; i < header.Files.size(); ++i)
            InRegion(stream,
                     "the file records (record " + std::to_string(i + 1) + " of " + std::to_string(fileCount) + ")",
                     [&] {
                         PackageFileRecord(stream, header.Files[i]);
                         ApplyClassicCoding(header.Flags, header.Files[i]);
                     });
    }
    std::uint64_t dataBytes = 0;
    for (const TFileInfo& info : header.Files) dataBytes += info.StoredSize;
    InRegion(stream, "the setup fields", [&] { ReadSetupFields(stream, header.Setup, dataBytes); });
    InRegion(stream, "the message texts", [&] { header.Messages = ReadShortString(stream); });
}

void WritePackageHeader(TStream& stream, const TPackageHeader& header) {
    if (header.PasswordBlock.size() > static_cast<std::size_t>(kMaxPasswordBlock))
        Raise<EWriteError>("Password block longer than 128 bytes");
    if (header.Files.size() > 0x7FFF) Raise<EWriteError>("Too many files for one package (at most 32767)");
    WriteU16(stream, header.Flags);
    WriteI16(stream, static_cast<std::int16_t>(header.PasswordBlock.size()));
    if (!header.PasswordBlock.empty())
        stream.WriteBuffer(header.PasswordBlock.data(), static_cast<std::int32_t>(header.PasswordBlock.size()));
    WriteI16(stream, static_cast<std::int16_t>(header.Files.size()));
    for (const TFileInfo& info : header.Files) WritePackageFileRecord(stream, info);
    WriteSetupFields(stream, header.Setup);
    WriteShortString(stream, header.Messages);
}

}  // namespace ux
