#pragma once
// The whole header of a package stream as data: option bits, password block,
// file records, setup fields and message texts. The stub's header classes
// read the same layout field by field; the builder writes it and the
// lister reads it through these functions.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Streams.h"
#include "storage/PackageStream.h"

namespace ux {

// Header option bits.
enum : std::uint16_t {
    pfPassword = 0x0001,
    pfRunCommand = 0x0002,
    pfFixedFolder = 0x0004,
    pfNumberedSubfolder = 0x0008,
    pfAskFolder = 0x0010,
    pfDeleteTemp = 0x0020,
    pfWaitCommand = 0x0040,
    pfDialogsLib = 0x0080,
    pfClientLib = 0x0100,
    pfRegisterUninstall = 0x0200,
    pfNoFinalMessage = 0x0400,
    pfSilent = 0x0800,
    // The stub's own folder page (an edit field with the proposed folder
    // and a Browse button) in place of the bare folder browser.
    pfFolderPage = 0x1000,
    // A silent run removes the products of the remove list with their own
    // silent uninstall command instead of failing at the question.
    pfRemoveSilently = 0x2000,
    // The package was written with the additions (vqpack sets it on every
    // package). Without it a package means only what the classic format
    // says: bits 0x1000 and 0x2000, message lines past 21, LZMA codings
    // and every other addition are not read, since another writer may have
    // put anything there.
    pfAdditions = 0x4000,
};

// The option bits a package without pfAdditions may use.
inline constexpr std::uint16_t kClassicFlags = 0x0FFF;

inline bool HasAdditions(std::uint16_t flags) { return (flags & pfAdditions) != 0; }
// The bits a reader acts on: all of them with pfAdditions, the classic
// ones without.
inline std::uint16_t EffectiveFlags(std::uint16_t flags) {
    return HasAdditions(flags) ? flags : static_cast<std::uint16_t>(flags & kClassicFlags);
}
// A record as a package's flags say to read it: in the classic format any
// nonzero coding byte is zlib (another writer may have put 2 or 7 there).
void ApplyClassicCoding(std::uint16_t flags, TFileInfo& info);

// The setup fields that follow the file records, in stream order.
struct TSetupFields {
    std::int16_t TempFolderIndex = -1;
    std::int16_t InfFileIndex = -1;
    std::string FixedTargetFolder;
    std::string Command;
    std::string CommandParameters;
    std::vector<std::string> Folders;         // u32 count + texts
    std::vector<std::string> RemoveProducts;  // u32 count + texts
    std::uint32_t UninstallFolderMask = 0;
    std::string UninstallFolder;
    std::string UninstallIcon;
    std::string AfterUninstallProgram;
    std::string AfterUninstallParameters;
    std::vector<std::string> ComponentNames;  // u16 count + texts
    std::vector<std::string> ManifestLines;   // u16 count + texts
    // Optional group (fields 15..23): older packages end before it.
    bool StampFileTimes = false;
    double FileTime = 0.0;  // days since 30 Dec 1899, local time; 0 = none
    bool CopySetup = false;
    std::string CopySetupPath;    // only when CopySetup
    std::string CopySetupRegKey;  // only when CopySetup
    bool CheckAccess = false;
    bool AskAllUsers = false;
    std::int32_t RunFolderIndex = -1;
    bool DeleteAfterRun = false;
    bool HasOptionalGroup = true;  // set by ReadSetupFields
};

// Reads the setup fields. Fields 1..14 must be present (EReadError
// otherwise); counts larger than the stream could hold raise EReadError
// rather than allocating. Fields 15..23 are an optional group: an older
// package goes on with its message text and its data area (dataBytes, the
// sum of the stored sizes) right after field 14. The group is left at its
// defaults (RunFolderIndex -1, HasOptionalGroup false, the stream back at
// its start) when it cannot be read, or when only the layout without it
// ends exactly at the end of the stream.
void ReadSetupFields(TStream& stream, TSetupFields& fields, std::uint64_t dataBytes);
void WriteSetupFields(TStream& stream, const TSetupFields& fields);

struct TPackageHeader {
    std::uint16_t Flags = 0;
    std::string PasswordBlock;  // 0..128 bytes
    std::vector<TFileInfo> Files;
    TSetupFields Setup;
    std::string Messages;  // all message lines in one text
};

// Reads everything up to the data area; the stream is left at its start.
// Raises EReadError on a malformed header.
void ReadPackageHeader(TStream& stream, TPackageHeader& header);
void WritePackageHeader(TStream& stream, const TPackageHeader& header);

}  // namespace ux
