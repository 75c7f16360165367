#pragma once
// The few operating-system services that portable code needs, with one
// implementation on Win32 (kernel32) and one on POSIX. Portable code never
// includes <windows.h>; it calls these instead.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/FileNames.h"

namespace ux::os {

using FileHandle = std::intptr_t;
inline constexpr FileHandle kInvalidHandle = -1;

// Open modes, combinable with one share mode (the values the stream library
// has always used).
enum : std::uint32_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// Each returns kInvalidHandle on failure; LastErrorText() says why.
FileHandle FileCreate(const std::string& path);  // create or truncate, read-write
FileHandle FileOpen(const std::string& path, std::uint32_t mode);
// Creates a new file, read-write, not shared: fails when anything (a file,
// a link) lies at path already.
FileHandle FileCreateNew(const std::string& path);
// Creates (or truncates) the regular file root/parts[0]/.../parts[n-1],
// making the missing folders, without following any link (or reparse
// point) that already lies below root: a link there could send the write
// anywhere. kInvalidHandle on failure with `why` set ("sub is a link...").
FileHandle FileCreateBeneath(const std::string& root, const std::vector<std::string>& parts, std::string& why);
// The same, but the file must be new: when anything lies at the last
// part's name already (a file, a hard link, a link), nothing is opened and
// `taken` is true, so that the caller can try another name.
FileHandle FileCreateNewBeneath(const std::string& root, const std::vector<std::string>& parts, std::string& why,
                                bool& taken);
// Random bytes from the system's source (getrandom / the system's
// cryptographic generator); false when none could be had.
bool RandomBytes(void* buffer, std::size_t count);
// What lies at path, without following a final link.
enum class PathKind { Missing, File, Directory, Link, Other };
PathKind KindOf(const std::string& path);
// Gives a file made private by TempFileName the mode a newly created file
// gets (0666 less the umask on POSIX; nothing to do on Win32).
bool SetCreatedFileMode(const std::string& path);
std::int32_t FileRead(FileHandle h, void* buf, std::int32_t count);         // -1 on error
std::int32_t FileWrite(FileHandle h, const void* buf, std::int32_t count);  // -1 on error
std::int64_t FileSeek(FileHandle h, std::int64_t offset, int origin);       // -1 on error
bool FileTruncate(FileHandle h);                                            // end the file at the current position
void FileClose(FileHandle h);

bool FileExists(const std::string& path);
bool DeleteFileAt(const std::string& path);
bool DirectoryExists(const std::string& path);
bool CreateDirectoryAt(const std::string& path);

// Virtual memory: one read-write block reserved and committed at once.
void* VirtualAllocBlock(std::size_t size);  // nullptr on failure
void VirtualFreeBlock(void* block, std::size_t size);
std::uint32_t PageSize();

// Folder for temporary files, with a trailing separator.
std::string TempFolder();
// Creates a new empty file in `folder` with the prefix and a random part
// (created exclusively) and returns its name; empty on failure.
std::string TempFileName(const std::string& folder, const std::string& prefix);

// Renames (moves) a file; fails when the target exists.
bool RenameFileAt(const std::string& from, const std::string& to);
// Sets the file's modification date to now.
bool TouchFile(const std::string& path);
// Gives an existing file plain attributes (archive only on Win32, owner-writable
// on POSIX), so that it can be overwritten.
bool SetPlainAttributes(const std::string& path);

char PathSeparator();
// Text of the last OS error of the calling thread.
std::string LastErrorText();
#ifdef _WIN32
// The system's text for a Windows error code.
std::string ErrorText(std::uint32_t code);
// What this system says of paths past 259 characters.
TLongPathSupport LongPathSupport();
#endif

}  // namespace ux::os
