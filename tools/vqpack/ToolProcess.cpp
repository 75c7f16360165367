/*
 * Runs an external tool with input from the null device, its standard output and error collected
 * into one text, and chosen variables left out of its environment. It also passes a secret to such
 * a tool through a pipe that the tool opens by path. On Windows the output goes through a
 * temporary log file, registered for removal on a signal; on POSIX it comes through a pipe read to
 * its end. While the tool runs, its process is published with SetRunningChild so that a signal
 * handler ends it first. A TSecretPipe must be made before the tool starts and kept until the tool
 * ends.
 */
#include "ToolProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TempFiles.h"
#include "base/Exceptions.h"
#include "base/OsApi.h"

#ifdef _WIN32
#include "base/WideText.h"  // <windows.h> first

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sddl.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifndef _WIN32
// Read for the parent's variables and, in the child only, pointed at the filtered list that execvp
// passes on.
extern char** environ;
#endif

namespace ux::vqpack {

namespace {

// The environment without the hidden variables ("NAME=value" entries).
std::vector<std::string> FilteredEnvironment(const std::vector<std::string>& env,
                                             const std::vector<std::string>& hidden) {
    std::vector<std::string> kept;
    for (const std::string& entry : env) {
        // An entry without '=' counts whole as its name: find gives npos and substr keeps
        // everything.
        std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string& h : hidden)
#ifdef _WIN32
            if (_stricmp(h.c_str(), name.c_str()) == 0) drop = true;  // names ignore case there
#else
            if (h == name) drop = true;
#endif
        if (!drop) kept.push_back(entry);
    }
    return kept;
}

}  // namespace

#ifdef _WIN32

namespace {

// The process's environment in UTF-8, read in its wide form (the narrow one
// holds the system's code page), without the per-drive folders ("=C:=C:\dir")
// that the C runtime's own list leaves out too.
std::vector<std::string> ProcessEnvironment() {
    std::vector<std::string> env;
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a run of NUL-ended entries closed by an empty one, so stepping past each
    // entry's NUL stops at the final one.
    for (const wchar_t* e = block; e && *e; e += std::char_traits<wchar_t>::length(e) + 1)
        if (*e != L'=') env.push_back(Utf8(e));
    if (block) FreeEnvironmentStringsW(block);
    return env;
}

// A text in the form the C runtime's wide calls take.
std::wstring Wide(const std::string& utf8) {
    TWide w(utf8);
    return std::wstring(w.c_str(), static_cast<std::size_t>(w.size()));
}

// The C runtime joins the arguments with blanks; each one is quoted so that
// the program's own parser splits them back as given.
std::string Quote(const std::string& a) {
    // A non-empty argument with no blank, tab or quote passes as it is; an empty one becomes "" so
    // that it still counts as an argument.
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string q = "\"";
    std::size_t slashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++slashes;
        } else {
            // Backslashes matter only before a quote: the run already copied plus slashes+1 more
            // doubles the run and escapes the quote, so a"b becomes "a\"b".
            if (c == '"') q.append(slashes + 1, '\\');
            slashes = 0;
        }
        q += c;
    }
    q.append(slashes, '\\');
    return q + "\"";
}

}  // namespace

TToolResult RunTool(const std::vector<std::string>& args, const std::vector<std::string>& hidden) {
    TToolResult r;
    // With no program the default result comes back and nothing is started.
    if (args.empty()) return r;
    std::string log;
    int out = -1;
    try {
        // The descriptor takes over the log's handle; if the log cannot be made, the default
        // result comes back.
        out = _open_osfhandle(static_cast<intptr_t>(CreateTempIn(os::TempFolder(), "vqpack-", ".log", log)), 0);
    } catch (const std::exception&) {
        return r;
    }
    // A signal during the run removes the log; the registration ends when the function returns.
    TTempRegistration registration(log);
    int in = _open("NUL", _O_RDONLY);
    // The child inherits descriptors 0, 1 and 2, so they point at NUL and the log only around the
    // spawn and are then restored from these copies; the flushes keep our buffered output out of
    // the log.
    int savedIn = _dup(0), savedOut = _dup(1), savedErr = _dup(2);
    std::fflush(stdout);
    std::fflush(stderr);
    _dup2(in, 0);
    _dup2(out, 1);
    _dup2(out, 2);
    // Wide throughout: names and paths outside the system's code page reach
    // the tool as they are.
    std::vector<std::wstring> quoted;
    for (const std::string& a : args) quoted.push_back(Wide(Quote(a)));
    std::vector<const wchar_t*> argv;
    for (const std::wstring& a : quoted) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::vector<std::wstring> env;
    for (const std::string& e : FilteredEnvironment(ProcessEnvironment(), hidden)) env.push_back(Wide(e));
    std::vector<const wchar_t*> envp;
    for (const std::wstring& e : env) envp.push_back(e.c_str());
    envp.push_back(nullptr);
    const std::wstring program = Wide(args[0]);
    // _P_NOWAIT returns the process handle at once, so it can be published for the signal handler
    // before the wait.
    intptr_t process = _wspawnvpe(_P_NOWAIT, program.c_str(), argv.data(), envp.data());
    _dup2(savedIn, 0);
    _dup2(savedOut, 1);
    _dup2(savedErr, 2);
    for (int fd : {savedIn, savedOut, savedErr, in, out}) _close(fd);
    r.Started = process != -1;
    if (r.Started) {
        SetRunningChild(process);
        int status = -1;
        _cwait(&status, process, 0);
        SetRunningChild(0);
        CloseHandle(reinterpret_cast<HANDLE>(process));
        r.ExitCode = status;
    }
    // The log is read back by path only after the tool has ended, then deleted; a log that cannot
    // be opened leaves Output empty.
    os::FileHandle f = os::FileOpen(log, os::fmOpenRead | os::fmShareDenyNone);
    if (f != os::kInvalidHandle) {
        char buf[4096];
        for (std::int32_t n; (n = os::FileRead(f, buf, sizeof buf)) > 0;) r.Output.append(buf, n);
        os::FileClose(f);
    }
    os::DeleteFileAt(log);
    return r;
}

TSecretPipe::TSecretPipe(const std::string& secret) : secret_(secret) {
    // Only this user may open it, and only one client: the tool.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
    PSECURITY_DESCRIPTOR sd = nullptr;
    // A protected DACL with one entry, all access for the owner, so nothing the system passes on
    // applies.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;GA;;;OW)", SDDL_REVISION_1, &sd, nullptr))
        throw EFCreateError("Cannot make a pipe for the password. " + os::LastErrorText());
    sa.lpSecurityDescriptor = sd;
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail when the name already exists, so a pipe
    // someone else made under that name is never joined; 16 random names are tried.
    for (int i = 0; i < 16 && !pipe_; ++i) {
        std::string name = RandomTempName("\\\\.\\pipe\\vqpack-", "");
        HANDLE h = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                    PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                    static_cast<DWORD>(secret.size() + 1), 0, 0, &sa);
        if (h != INVALID_HANDLE_VALUE) {
            pipe_ = h;
            path_ = name;
        }
    }
    LocalFree(sd);
    if (!pipe_) throw EFCreateError("Cannot make a pipe for the password. " + os::LastErrorText());
    thread_ = CreateThread(nullptr, 0, &TSecretPipe::Serve, this, 0, nullptr);
    if (!thread_) {
        CloseHandle(pipe_);
        throw EFCreateError("Cannot serve the password pipe. " + os::LastErrorText());
    }
}

unsigned long __stdcall TSecretPipe::Serve(void* self) {
    auto* p = static_cast<TSecretPipe*>(self);
    HANDLE h = p->pipe_;
    // A client that opened the pipe before ConnectNamedPipe ran is reported as
    // ERROR_PIPE_CONNECTED and served the same way.
    if (ConnectNamedPipe(h, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
        DWORD written = 0;
        WriteFile(h, p->secret_.data(), static_cast<DWORD>(p->secret_.size()), &written, nullptr);
        // Waits until the client has read what was written, so disconnecting does not drop unread
        // bytes.
        FlushFileBuffers(h);
        DisconnectNamedPipe(h);
    }
    return 0;
}

TSecretPipe::~TSecretPipe() {
    if (thread_) {
        // A tool that never opened the pipe leaves the server waiting: a
        // client of our own lets it end.
        if (WaitForSingleObject(thread_, 0) != WAIT_OBJECT_0) {
            HANDLE c = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (c != INVALID_HANDLE_VALUE) {
                char buf[256];
                DWORD got = 0;
                // Reading to the end lets the server's write and disconnect finish; the wait after
                // it is capped at five seconds.
                while (ReadFile(c, buf, sizeof buf, &got, nullptr) && got > 0) {
                }
                CloseHandle(c);
            }
            WaitForSingleObject(thread_, 5000);
        }
        CloseHandle(thread_);
    }
    if (pipe_) CloseHandle(pipe_);
    // Wipes the copy of the secret before the string frees its memory.
    SecureZeroMemory(secret_.data(), secret_.size());
}

#else

TToolResult RunTool(const std::vector<std::string>& args, const std::vector<std::string>& hidden) {
    TToolResult r;
    std::vector<std::string> all;
    // The environment is copied and filtered before fork, so the child only swaps the environ
    // pointer before exec.
    for (char** e = environ; e && *e; ++e) all.push_back(*e);
    std::vector<std::string> env = FilteredEnvironment(all, hidden);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipeFds[2];
    if (args.empty() || pipe(pipeFds) != 0) return r;
    // A separate pipe tells the parent whether exec worked.
    int execFds[2];
    if (pipe(execFds) != 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return r;
    }
    // A successful exec closes this write end, so the parent's read gets end of file; a failed
    // exec writes its errno into it instead.
    fcntl(execFds[1], F_SETFD, FD_CLOEXEC);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: nothing can prompt on it
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        // Output and error share one pipe, so Output holds both in the order the tool wrote them.
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(execFds[0]);
        environ = envp.data();
        execvp(argv[0], argv.data());
        int err = errno;
        ssize_t ignored = write(execFds[1], &err, sizeof err);
        (void)ignored;
        // Exit code 127 as a shell gives for a command it cannot run; the parent reports the errno
        // instead.
        _exit(127);
    }
    // The parent closes its write ends at once, or its reads would never see end of file.
    close(pipeFds[1]);
    close(execFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        close(execFds[0]);
        return r;
    }
    SetRunningChild(pid);
    char buf[4096];
    // Read to end of file, which comes once every holder of the write end has closed it; EINTR
    // retries, any other error stops reading.
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        r.Output.append(buf, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int err = 0;
    // A full errno means exec failed; zero bytes mean a successful exec closed the write end.
    bool execFailed = read(execFds[0], &err, sizeof err) == static_cast<ssize_t>(sizeof err);
    close(execFds[0]);
    int status = 0;
    // Retried on EINTR so that a signal during the wait does not leave the child unreaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    SetRunningChild(0);
    r.Started = !execFailed;
    // A tool ended by a signal gives 128 plus its number: SIGKILL (9) gives 137.
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // Output then holds the reason exec failed, not the tool's text.
    if (execFailed) r.Output = std::strerror(err);
    return r;
}

TSecretPipe::TSecretPipe(const std::string& secret) {
    int fds[2];
    if (pipe(fds) != 0) throw EFCreateError("Cannot make a pipe for the password. " + os::LastErrorText());
    // The tool inherits the reading end and opens it as /dev/fd/N; the
    // writing end is ours alone and is closed before the tool starts, so
    // that the tool sees the end of the secret.
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    // Nobody reads yet, so a secret larger than the pipe's buffer fails here instead of blocking
    // forever.
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    std::size_t done = 0;
    while (done < secret.size()) {
        ssize_t n = write(fds[1], secret.data() + done, secret.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // With the write end closed the tool reads the secret and then end of file.
    close(fds[1]);
    if (done < secret.size()) {
        close(fds[0]);
        throw EFCreateError("The password does not fit in a pipe");
    }
    fd_ = fds[0];
    // The read end stays open, and inheritable, until the destructor, so a tool started meanwhile
    // can open it by this path.
    path_ = "/dev/fd/" + std::to_string(fd_);
}

TSecretPipe::~TSecretPipe() {
    if (fd_ >= 0) close(fd_);
}

#endif

}  // namespace ux::vqpack
