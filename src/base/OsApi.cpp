/*
 * Implements the ux::os services twice, once over kernel32 and once over POSIX calls, behind one
 * FileHandle integer: a cast HANDLE on Win32, the descriptor itself on POSIX, with -1 as
 * kInvalidHandle on both. The creators differ mostly in how they refuse links: CreateBeneath walks
 * each folder below a root and checks it before the final file is opened, and the exclusive
 * variant reports an occupied name so the caller can retry. RandomBytes supplies the random part
 * of TempFileName on Win32, while POSIX uses mkstemp. Failures come back as kInvalidHandle, -1 or
 * false, and LastErrorText then reads the calling thread's last OS error.
 */
#ifdef _WIN32
#define _CRT_RAND_S  // rand_s: the system's cryptographic generator (before any C header)
#endif
#include "base/OsApi.h"

#ifdef _WIN32
#include <stdlib.h>
#include <windows.h>

#include "base/WideText.h"
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ux::os {

#ifdef _WIN32

// Turns the integer back into the HANDLE that the creators below cast into it.
static HANDLE H(FileHandle h) { return reinterpret_cast<HANDLE>(h); }

// CREATE_ALWAYS with no sharing: an existing file is emptied, a missing one is made, and other
// opens of it fail while this handle lives.
FileHandle FileCreate(const std::string& path) {
    HANDLE h = CreateFileAt(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    return h == INVALID_HANDLE_VALUE ? kInvalidHandle : reinterpret_cast<FileHandle>(h);
}

// CREATE_NEW fails with ERROR_FILE_EXISTS when anything lies at the path, so nothing already there
// is reused.
FileHandle FileCreateNew(const std::string& path) {
    HANDLE h = CreateFileAt(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    return h == INVALID_HANDLE_VALUE ? kInvalidHandle : reinterpret_cast<FileHandle>(h);
}

FileHandle FileOpen(const std::string& path, std::uint32_t mode) {
    // The low two bits of mode index access and bits 4 to 7 index share, so fmShareCompat (0x00)
    // and fmShareExclusive (0x10) both give no sharing and fmShareDenyWrite (0x20) gives
    // FILE_SHARE_READ.
    static const DWORD access[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    static const DWORD share[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    // A low-bit value of 3, or a share field above 4 such as 0x50, is refused before either table
    // is indexed; bits above 7 are not looked at.
    if ((mode & 3) > 2 || ((mode & 0xF0) >> 4) > 4) return kInvalidHandle;
    HANDLE h = CreateFileAt(path, access[mode & 3], share[(mode & 0xF0) >> 4], OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    return h == INVALID_HANDLE_VALUE ? kInvalidHandle : reinterpret_cast<FileHandle>(h);
}

// Shared by both Beneath creators: exclusive selects CREATE_NEW, and taken, when given, reports an
// occupied final name. Each folder part is checked by its attributes before the walk descends, and
// the final file is opened without following a reparse point, then checked again through its
// handle.
static FileHandle CreateBeneath(const std::string& root, const std::vector<std::string>& parts, std::string& why,
                                bool exclusive, bool* taken) {
    // Cleared first, so every failure other than an occupied final name leaves it false.
    if (taken) *taken = false;
    if (parts.empty()) {
        why = "no file name";
        return kInvalidHandle;
    }
    std::string path = root;
    // Adds one separator unless root already ends in one; an empty root leaves the parts relative
    // to the current folder.
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    // Every part but the last names a folder; with a single part the loop is skipped and the file
    // goes straight under root.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        path += parts[i];
        DWORD a = FileAttributesAt(path);
        // A missing folder is made; ERROR_ALREADY_EXISTS covers one made by someone else between
        // the check and the create, and the attributes are then read again.
        if (a == INVALID_FILE_ATTRIBUTES) {
            if (!CreateDirectoryW(TWidePath(path), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                why = "cannot create the folder " + path + ": " + LastErrorText();
                return kInvalidHandle;
            }
            a = FileAttributesAt(path);
        }
        // A reparse point such as a symbolic link or junction is refused even when it leads to a
        // folder.
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
            why = path + " is a link; refusing to write through it";
            return kInvalidHandle;
        }
        // Also reached when the attributes still cannot be read after the folder was made.
        if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
            why = path + " is not a folder";
            return kInvalidHandle;
        }
        path += '\\';
    }
    path += parts.back();
    // The reparse point itself is opened, never what it points to.
    HANDLE h = CreateFileAt(path, GENERIC_READ | GENERIC_WRITE, 0, exclusive ? CREATE_NEW : OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    // OPEN_ALWAYS makes a missing file or opens an existing one; CREATE_NEW fails on any existing
    // name, which is what sets taken.
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // Only these two codes mean the name was occupied, so only they let the caller retry with
        // another name.
        if (taken) *taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        why = "cannot create " + path + ": " + ErrorText(error);
        return kInvalidHandle;
    }
    BY_HANDLE_FILE_INFORMATION info;
    // Checked on the open handle rather than the path: a link, folder, device or pipe at the final
    // name is closed and refused.
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        why = path + " is a link or not a regular file; refusing to write through it";
        return kInvalidHandle;
    }
    // OPEN_ALWAYS keeps an existing file's bytes; ending the file at the fresh handle's position,
    // offset 0, empties it as FileCreateBeneath promises.
    SetEndOfFile(h);
    return reinterpret_cast<FileHandle>(h);
}

FileHandle FileCreateBeneath(const std::string& root, const std::vector<std::string>& parts, std::string& why) {
    return CreateBeneath(root, parts, why, false, nullptr);
}

FileHandle FileCreateNewBeneath(const std::string& root, const std::vector<std::string>& parts, std::string& why,
                                bool& taken) {
    return CreateBeneath(root, parts, why, true, &taken);
}

// Each rand_s call yields one 32-bit value whose bytes go out low byte first; a tail shorter than
// four uses only the low bytes, so a count of 6 takes two calls and drops two bytes of the second.
bool RandomBytes(void* buffer, std::size_t count) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        unsigned int v = 0;
        if (rand_s(&v) != 0) return false;
        for (int i = 0; i < 4 && count > 0; ++i, --count) *p++ = static_cast<unsigned char>(v >> (8 * i));
    }
    return true;
}

// The reparse test comes first, so a link to a folder reports Link; anything marked as a device is
// Other.
PathKind KindOf(const std::string& path) {
    DWORD a = FileAttributesAt(path);
    if (a == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
    if (a & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    return PathKind::File;
}

// Win32 has no umask to apply, so there is nothing to change.
bool SetCreatedFileMode(const std::string&) { return true; }

std::int32_t FileRead(FileHandle h, void* buf, std::int32_t count) {
    DWORD got = 0;
    // A zero or negative count returns 0 without a system call; otherwise got may be below count,
    // and 0 means end of file.
    if (count <= 0) return 0;
    if (!ReadFile(H(h), buf, static_cast<DWORD>(count), &got, nullptr)) return -1;
    return static_cast<std::int32_t>(got);
}

// A single WriteFile call: put may be less than count, and the caller sees that short count.
std::int32_t FileWrite(FileHandle h, const void* buf, std::int32_t count) {
    DWORD put = 0;
    if (count <= 0) return 0;
    if (!WriteFile(H(h), buf, static_cast<DWORD>(count), &put, nullptr)) return -1;
    return static_cast<std::int32_t>(put);
}

// origin is passed straight through as the move method, so 0, 1 and 2 mean FILE_BEGIN,
// FILE_CURRENT and FILE_END.
std::int64_t FileSeek(FileHandle h, std::int64_t offset, int origin) {
    LARGE_INTEGER dist, out;
    dist.QuadPart = offset;
    if (!SetFilePointerEx(H(h), dist, &out, static_cast<DWORD>(origin))) return -1;
    return out.QuadPart;
}

// Ends the file at the handle's current position.
bool FileTruncate(FileHandle h) { return SetEndOfFile(H(h)) != 0; }

void FileClose(FileHandle h) {
    if (h != kInvalidHandle) CloseHandle(H(h));
}

// Anything that exists and is not a folder counts, devices included.
bool FileExists(const std::string& path) {
    DWORD a = FileAttributesAt(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Forwards to the ux-level helper of the same name.
bool DeleteFileAt(const std::string& path) { return ux::DeleteFileAt(path); }

bool DirectoryExists(const std::string& path) {
    DWORD a = FileAttributesAt(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDirectoryAt(const std::string& path) { return CreateDirectoryW(TWidePath(path), nullptr) != 0; }

// Reserves and commits in one call; committed pages start zeroed.
void* VirtualAllocBlock(std::size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// MEM_RELEASE needs size 0 and the base that VirtualAlloc returned, so the size argument goes
// unused here.
void VirtualFreeBlock(void* block, std::size_t) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

std::uint32_t PageSize() {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwPageSize;
}

std::string TempFolder() {
    // The wide form: the ANSI one spells a profile folder that the code
    // page cannot hold with "?" or a best-fit guess, a folder that does not
    // exist.
    std::string s = TempPath();
    // With no temporary path the current folder serves.
    if (s.empty()) return ".\\";
    if (s.back() != '\\') s += '\\';
    return s;
}

std::string TempFileName(const std::string& folder, const std::string& prefix) {
    // A random name, created new: a name someone could guess (a counter, the
    // clock) lets them put a file or a link there first.
    std::string base = folder;
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    static const char kHex[] = "0123456789abcdef";
    // Up to 64 random names are tried; only a name collision tries again, and any other error
    // gives up at once.
    for (int attempt = 0; attempt < 64; ++attempt) {
        unsigned char r[4];
        // Without randomness there is no name: an empty result rather than a guessable one.
        if (!RandomBytes(r, sizeof r)) return std::string();
        // Four random bytes become eight lowercase hex digits: bytes 3A 07 FF 10 with prefix "ux"
        // give "ux3a07ff10.tmp".
        std::string name = base + prefix;
        for (unsigned char b : r) {
            name += kHex[b >> 4];
            name += kHex[b & 15];
        }
        name += ".tmp";
        // The file is only created and closed; the caller reopens it by name.
        HANDLE h = CreateFileAt(name, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return name;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return std::string();
    }
    return std::string();
}

// MoveFileW without flags fails when the target exists, which is the rule the header states.
bool RenameFileAt(const std::string& from, const std::string& to) { return MoveFileW(TWide(from), TWide(to)) != 0; }

bool TouchFile(const std::string& path) {
    // Only FILE_WRITE_ATTRIBUTES with full sharing is asked for, so a file others hold open can
    // still be touched.
    HANDLE h = CreateFileAt(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // Only the last-write time is set; the creation and access times are passed as null and stay
    // as they are.
    bool ok = SetFileTime(h, nullptr, nullptr, &ft) != 0;
    CloseHandle(h);
    return ok;
}

bool SetPlainAttributes(const std::string& path) {
    // Replaces every attribute, read-only, hidden and system included, with archive alone.
    return SetFileAttributesW(TWidePath(path), FILE_ATTRIBUTE_ARCHIVE) != 0;
}

char PathSeparator() { return '\\'; }

std::string LastErrorText() { return ErrorText(GetLastError()); }

TLongPathSupport LongPathSupport() {
    TLongPathSupport support;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Without ntdll the support value goes back exactly as constructed.
    if (!ntdll) return support;
    using TQuery = BOOLEAN(WINAPI*)();
    // Windows 10 1607 and later answer with the LongPathsEnabled setting;
    // earlier systems have no such call and no such paths.
    if (auto query = reinterpret_cast<TQuery>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlAreLongPathsEnabled")))) {
        support.Queried = true;
        support.Enabled = query() != 0;
    }
    // Wine's ntdll exports wine_get_version, so finding it marks the system as Wine.
    support.Wine = GetProcAddress(ntdll, "wine_get_version") != nullptr;
    return support;
}

// FormatMessageW allocates the text itself, which LocalFree releases below; a code with no message
// becomes "System error N".
std::string ErrorText(std::uint32_t code) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string s = n && text ? Utf8(text, static_cast<int>(n)) : "System error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

#else  // POSIX

// On POSIX the handle is the descriptor itself.
static int Fd(FileHandle h) { return static_cast<int>(h); }

FileHandle FileCreate(const std::string& path) {
    // The umask narrows 0644 further.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd < 0 ? kInvalidHandle : fd;
}

FileHandle FileCreateNew(const std::string& path) {
    // O_CREAT with O_EXCL fails on any existing name, and O_NOFOLLOW also refuses a link at the
    // final name.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd < 0 ? kInvalidHandle : fd;
}

FileHandle FileOpen(const std::string& path, std::uint32_t mode) {
    // POSIX has no share modes, so only the two access bits of mode are read.
    static const int access[3] = {O_RDONLY, O_WRONLY, O_RDWR};
    if ((mode & 3) > 2) return kInvalidHandle;
    int fd = ::open(path.c_str(), access[mode & 3] | O_CLOEXEC);
    if (fd < 0) return kInvalidHandle;
    struct stat st;
    // open() succeeds on a folder with O_RDONLY, so the descriptor is closed and errno is set to
    // EISDIR for LastErrorText to explain.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return kInvalidHandle;
    }
    return fd;
}

// Walks by descriptor: mkdirat then openat with O_NOFOLLOW for each part, each step relative to a
// folder already opened instead of a path resolved again from root.
static FileHandle CreateBeneath(const std::string& root, const std::vector<std::string>& parts, std::string& why,
                                bool exclusive, bool* taken) {
    if (taken) *taken = false;
    if (parts.empty()) {
        why = "no file name";
        return kInvalidHandle;
    }
    // Each folder is opened relative to the one before it with O_NOFOLLOW,
    // so a link swapped in after a check cannot redirect the write either.
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // root itself is opened without O_NOFOLLOW; only the parts below it are guarded.
    if (dir < 0) {
        why = "cannot open the folder " + root + ": " + LastErrorText();
        return kInvalidHandle;
    }
    // shown only builds the text for messages; the walk uses descriptors.
    std::string shown = root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        shown += "/" + parts[i];
        // 0777 leaves the mode to the umask; EEXIST means something already lies there, which
        // openat then checks.
        if (::mkdirat(dir, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
            why = "cannot create the folder " + shown + ": " + LastErrorText();
            ::close(dir);
            return kInvalidHandle;
        }
        // Fails on a link (ELOOP) or on anything that is not a folder (ENOTDIR).
        int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            struct stat st;
            // Looks at the name without following it, only to word the message.
            bool link = ::fstatat(dir, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            why = shown + (link ? " is a link; refusing to write through it" : " is not a folder");
            ::close(dir);
            return kInvalidHandle;
        }
        ::close(dir);
        // The parent is closed once the child is open, so dir always holds exactly one open
        // folder.
        dir = next;
    }
    shown += "/" + parts.back();
    // O_NONBLOCK: a FIFO planted at the name must not stall the write.
    // O_EXCL: whatever already lies at the name (a file, a hard link to
    // someone else's file, a link) makes the call fail instead of being
    // written; the caller then picks another name.
    int fd = ::openat(dir, parts.back().c_str(),
                      O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (exclusive ? O_EXCL : 0), 0666);
    // errno is saved before close can change it.
    int err = errno;
    ::close(dir);
    if (fd < 0 && exclusive && err == EEXIST) {
        if (taken) *taken = true;
        why = shown + " exists already";
        return kInvalidHandle;
    }
    if (fd < 0) {
        // ELOOP is what O_NOFOLLOW gives for a link at the final name.
        why = err == ELOOP ? shown + " is a link; refusing to write through it"
                           : "cannot create " + shown + ": " + std::strerror(err);
        return kInvalidHandle;
    }
    struct stat st;
    // A device, socket or FIFO opened thanks to O_NONBLOCK is refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = shown + " is not a regular file";
        return kInvalidHandle;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Truncation comes after the checks, so a refused file keeps its contents; O_NONBLOCK has been
    // cleared just above so later writes block as usual.
    if (::ftruncate(fd, 0) != 0) {
        why = "cannot truncate " + shown + ": " + LastErrorText();
        ::close(fd);
        return kInvalidHandle;
    }
    return fd;
}

FileHandle FileCreateBeneath(const std::string& root, const std::vector<std::string>& parts, std::string& why) {
    return CreateBeneath(root, parts, why, false, nullptr);
}

FileHandle FileCreateNewBeneath(const std::string& root, const std::vector<std::string>& parts, std::string& why,
                                bool& taken) {
    return CreateBeneath(root, parts, why, true, &taken);
}

// getrandom may return fewer bytes than asked; the loop goes on from where it stopped and retries
// after a signal.
bool RandomBytes(void* buffer, std::size_t count) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        ssize_t n = ::getrandom(p, count, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

PathKind KindOf(const std::string& path) {
    struct stat st;
    // lstat, so a final symbolic link reports Link rather than what it leads to.
    if (::lstat(path.c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISLNK(st.st_mode)) return PathKind::Link;
    if (S_ISDIR(st.st_mode)) return PathKind::Directory;
    if (S_ISREG(st.st_mode)) return PathKind::File;
    return PathKind::Other;
}

bool SetCreatedFileMode(const std::string& path) {
    // The umask can only be read by setting it; this runs in the builder's
    // single thread, between writing the output and renaming it.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // With umask 022 the file becomes 0644.
    return ::chmod(path.c_str(), 0666 & ~mask) == 0;
}

std::int32_t FileRead(FileHandle h, void* buf, std::int32_t count) {
    if (count <= 0) return 0;
    // A signal before any byte arrives retries the read; other errors return -1 and end of file
    // returns 0.
    for (;;) {
        ssize_t n = ::read(Fd(h), buf, static_cast<size_t>(count));
        if (n < 0 && errno == EINTR) continue;
        return static_cast<std::int32_t>(n);
    }
}

std::int32_t FileWrite(FileHandle h, const void* buf, std::int32_t count) {
    if (count <= 0) return 0;
    const char* p = static_cast<const char*>(buf);
    std::int32_t done = 0;
    // Keeps writing until count bytes are out; a later failure reports the bytes already written,
    // and only a failure before any byte gives -1.
    while (done < count) {
        ssize_t n = ::write(Fd(h), p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done ? done : -1;
        done += static_cast<std::int32_t>(n);
    }
    return done;
}

std::int64_t FileSeek(FileHandle h, std::int64_t offset, int origin) {
    // Origins 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END; any other value fails without a
    // call.
    static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) return -1;
    off_t r = ::lseek(Fd(h), static_cast<off_t>(offset), whence[origin]);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

bool FileTruncate(FileHandle h) {
    // Ends the file at the current offset, as SetEndOfFile does on Win32.
    off_t pos = ::lseek(Fd(h), 0, SEEK_CUR);
    return pos >= 0 && ::ftruncate(Fd(h), pos) == 0;
}

void FileClose(FileHandle h) {
    if (h != kInvalidHandle) ::close(Fd(h));
}

bool FileExists(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a file counts and a link to a folder does not.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFileAt(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 0755 less the umask.
bool CreateDirectoryAt(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

void* VirtualAllocBlock(std::size_t size) {
    // Anonymous pages start zeroed; MAP_FAILED becomes nullptr to match the Win32 result.
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void VirtualFreeBlock(void* block, std::size_t size) {
    // munmap needs the length, which is why VirtualFreeBlock takes a size.
    if (block) ::munmap(block, size);
}

std::uint32_t PageSize() { return static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE)); }

std::string TempFolder() {
    const char* t = ::getenv("TMPDIR");
    // An unset or empty TMPDIR gives /tmp, so s is never empty when its last character is read.
    std::string s = t && *t ? t : "/tmp";
    if (s.back() != '/') s += '/';
    return s;
}

std::string TempFileName(const std::string& folder, const std::string& prefix) {
    std::string tmpl = folder;
    if (!tmpl.empty() && tmpl.back() != '/') tmpl += '/';
    tmpl += prefix + "XXXXXX";
    // mkstemp replaces the six X's in place and creates the file exclusively with owner-only
    // permissions, which SetCreatedFileMode exists to widen.
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return std::string();
    ::close(fd);
    return tmpl;
}

bool RenameFileAt(const std::string& from, const std::string& to) {
    struct stat st;
    // rename() would replace an existing target, so the target is checked first to keep the
    // fail-when-exists rule.
    if (::stat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// A null times array sets both the access and the modification time to now.
bool TouchFile(const std::string& path) { return ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0; }

bool SetPlainAttributes(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // Keeps the permission bits, including setuid, setgid and sticky, and adds owner write.
    return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

char PathSeparator() { return '/'; }

std::string LastErrorText() { return std::strerror(errno); }

#endif

}  // namespace ux::os
