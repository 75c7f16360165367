#include "TempFiles.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Paths.h"
#include "base/Exceptions.h"

#ifdef _WIN32
#include "base/WideText.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ux::vqpack {

namespace {

std::function<std::string()>& NameSource() {
    static std::function<std::string()> source;
    return source;
}

// Enough tries that names taken by chance never matter, few enough that a
// folder where nothing can be created fails at once.
constexpr int kTries = 64;

// The list a signal handler reads: fixed slots of plain characters (the
// wide form the system's calls take, on Windows), each published by its
// flag after its text is complete.
constexpr int kSlots = 32;
constexpr std::size_t kPathMax = 4096;
#ifdef _WIN32
using TSlotChar = wchar_t;
#else
using TSlotChar = char;
#endif
struct TSlot {
    std::atomic<int> used{0};
    bool folder = false;  // removed after the files, once they are gone
    TSlotChar path[kPathMax];
};
TSlot g_slots[kSlots];
std::atomic<std::intptr_t> g_child{0};

extern "C" void CleanUpOnSignal(int sig) {
    std::intptr_t child = g_child.load();
#ifdef _WIN32
    if (child) TerminateProcess(reinterpret_cast<HANDLE>(child), 1);
    if (child) WaitForSingleObject(reinterpret_cast<HANDLE>(child), 5000);
    for (TSlot& s : g_slots)
        if (s.used.load() == 1 && !s.folder) DeleteFileW(s.path);
    for (TSlot& s : g_slots)
        if (s.used.load() == 1 && s.folder) RemoveDirectoryW(s.path);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
#else
    int savedErrno = errno;
    if (child > 0) {
        ::kill(static_cast<pid_t>(child), SIGKILL);
        while (::waitpid(static_cast<pid_t>(child), nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (TSlot& s : g_slots)
        if (s.used.load() == 1 && !s.folder) ::unlink(s.path);
    for (TSlot& s : g_slots)
        if (s.used.load() == 1 && s.folder) ::rmdir(s.path);
    errno = savedErrno;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
#endif
}

}  // namespace

std::string RandomTempName(const std::string& prefix, const std::string& suffix) {
    if (NameSource()) return prefix + NameSource()() + suffix;
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned char bytes[10];
    if (!os::RandomBytes(bytes, sizeof bytes)) throw EFCreateError("No random source for a temporary name");
    std::string name = prefix;
    for (unsigned char b : bytes) name += kAlphabet[b % 36];
    return name + suffix;
}

void SetTempNameSourceForTests(std::function<std::string()> source) { NameSource() = std::move(source); }

os::FileHandle CreateTempBeneath(const std::string& root, const std::vector<std::string>& folders,
                                 const std::string& prefix, const std::string& suffix, std::string& path) {
    std::string why;
    for (int i = 0; i < kTries; ++i) {
        std::vector<std::string> parts = folders;
        parts.push_back(RandomTempName(prefix, suffix));
        bool taken = false;
        os::FileHandle h = os::FileCreateNewBeneath(root, parts, why, taken);
        if (h != os::kInvalidHandle) {
            path = root;
            for (const std::string& p : parts) {
                if (!path.empty() && path.back() != '/' && path.back() != '\\') path += os::PathSeparator();
                path += p;
            }
            return h;
        }
        if (!taken) break;
    }
    throw EFCreateError(why);
}

os::FileHandle CreateTempIn(const std::string& folder, const std::string& prefix, const std::string& suffix,
                            std::string& path) {
    std::string base = folder.empty() ? std::string(".") : folder;
    if (base.back() != '/' && base.back() != '\\') base += os::PathSeparator();
    for (int i = 0; i < kTries; ++i) {
        std::string candidate = base + RandomTempName(prefix, suffix);
#ifdef _WIN32
        HANDLE h = CreateFileW(TWide(candidate), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            path = candidate;
            return reinterpret_cast<os::FileHandle>(h);
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            throw EFCreateError("Cannot create a temporary file in \"" + folder + "\". " + os::ErrorText(error));
#else
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        if (errno != EEXIST)
            throw EFCreateError("Cannot create a temporary file in \"" + folder + "\". " + os::LastErrorText());
#endif
    }
    throw EFCreateError("Cannot create a temporary file in \"" + folder + "\": every name tried exists");
}

void TTempRegistration::Set(const std::string& path, bool folder) {
    Release();
#ifdef _WIN32
    TWide text(path);
    const std::size_t length = static_cast<std::size_t>(text.size());
#else
    const char* text = path.c_str();
    const std::size_t length = path.size();
#endif
    if (length >= kPathMax) return;  // such a path could not have been created
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        // 2 reserves the slot while its text is written; the handler acts
        // only on 1.
        if (g_slots[i].used.compare_exchange_strong(expected, 2)) {
            std::memcpy(g_slots[i].path, static_cast<const TSlotChar*>(text), (length + 1) * sizeof(TSlotChar));
            g_slots[i].folder = folder;
            g_slots[i].used.store(1);
            slot_ = i;
            return;
        }
    }
}

void TTempRegistration::Release() {
    if (slot_ >= 0) g_slots[slot_].used.store(0);
    slot_ = -1;
}

namespace {

#ifdef _WIN32
// Made with the default DACL of this user's token, marked protected so that
// nothing the parent folder passes on to its children applies: what the
// user's own new objects get (the user, SYSTEM, the administrators). When
// the token has none, the folder takes what its parent gives, as any new
// folder would.
bool MakePrivateFolder(const std::string& path, DWORD& error) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
    SECURITY_DESCRIPTOR sd;
    std::vector<unsigned char> dacl;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenDefaultDacl, nullptr, 0, &size);
        dacl.resize(size);
        if (size && GetTokenInformation(token, TokenDefaultDacl, dacl.data(), size, &size)) {
            PACL acl = reinterpret_cast<TOKEN_DEFAULT_DACL*>(dacl.data())->DefaultDacl;
            if (acl && InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) &&
                SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) &&
                SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
                sa.lpSecurityDescriptor = &sd;
        }
        CloseHandle(token);
    }
    if (CreateDirectoryW(TWidePath(path), &sa)) return true;
    error = GetLastError();
    return false;
}
#endif

}  // namespace

#ifndef _WIN32
namespace {

// The first folder from `folder` up to the root that any user may write to
// without the sticky bit: such a user can rename a folder of the build's
// away and put a link in its place, and what a signing tool writes by path
// would follow it. "" when there is none.
std::string FolderAnyoneCanSwap(const std::string& folder) {
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return "";  // the folder's creation reports the problem
    std::string path = real;
    std::free(real);
    for (;;) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) return path;
        if (path == "/") return "";
        const std::size_t slash = path.find_last_of('/');
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
}

}  // namespace
#endif

TPrivateFolder::TPrivateFolder(const std::string& parent) {
    std::string base = parent.empty() ? std::string(".") : parent;
    if (base.back() != '/' && base.back() != '\\') base += os::PathSeparator();
#ifndef _WIN32
    const std::string open = FolderAnyoneCanSwap(base);
    if (!open.empty())
        throw EFCreateError("Cannot build in \"" + parent + "\": any user may rename what is in \"" + open +
                            "\" (it is writable by all, without the sticky bit), so the setup could be sent "
                            "elsewhere; build into a folder that only you, or the sticky bit, protect");
#endif
    for (int i = 0; i < kTries; ++i) {
        std::string candidate = base + RandomTempName(".vqpack-", "");
        // Like mkdtemp: the folder must be new, so a name someone took (a
        // link to a folder of theirs above all) is passed over.
#ifdef _WIN32
        DWORD error = 0;
        if (MakePrivateFolder(candidate, error)) {
            path_ = candidate;
            break;
        }
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            throw EFCreateError("Cannot create a folder in \"" + parent + "\". " + os::ErrorText(error));
#else
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            path_ = candidate;
            break;
        }
        if (errno != EEXIST)
            throw EFCreateError("Cannot create a folder in \"" + parent + "\". " + os::LastErrorText());
#endif
    }
    if (path_.empty()) throw EFCreateError("Cannot create a folder in \"" + parent + "\": every name tried exists");
    folder_.Set(path_, true);
}

TPrivateFolder::~TPrivateFolder() {
    // Everything in it is this build's (or its signing tool's): nobody else
    // can reach it. remove_all removes links as links.
    std::error_code ec;
    std::filesystem::remove_all(FsPath(path_), ec);
}

std::string TPrivateFolder::Reserve(const std::string& name) {
    std::string path = path_ + os::PathSeparator() + name;
    files_.push_back(std::make_unique<TTempRegistration>(path));
    return path;
}

os::FileHandle TPrivateFolder::Create(const std::string& name, std::string& path) {
    path = Reserve(name);
    os::FileHandle h = os::FileCreateNew(path);  // exclusive, never through a link
    if (h == os::kInvalidHandle) throw EFCreateError("Cannot create file \"" + path + "\". " + os::LastErrorText());
    return h;
}

void ReplaceFileAt(const std::string& from, const std::string& to) {
#ifdef _WIN32
    // No MOVEFILE_COPY_ALLOWED: a copy would show a part of the file.
    const bool done = MoveFileExW(TWidePath(from), TWidePath(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
    const bool done = ::rename(from.c_str(), to.c_str()) == 0;
#endif
    if (!done) throw EFCreateError("Cannot create file \"" + to + "\". " + os::LastErrorText());
}

void InstallSignalCleanup() {
#ifdef _WIN32
    std::signal(SIGINT, CleanUpOnSignal);
    std::signal(SIGTERM, CleanUpOnSignal);
    std::signal(SIGBREAK, CleanUpOnSignal);
#else
    struct sigaction sa {};
    sa.sa_handler = CleanUpOnSignal;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
#endif
}

void SetRunningChild(std::intptr_t processId) { g_child.store(processId); }

}  // namespace ux::vqpack
