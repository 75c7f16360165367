#include "ToolProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Exceptions.h"
#include "base/OsApi.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ux::vqpack {

#ifdef _WIN32

namespace {

// The C runtime joins the arguments with blanks; each one is quoted so that
// the program's own parser splits them back as given.
std::string Quote(const std::string& a) {
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string q = "\"";
    std::size_t slashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++slashes;
        } else {
            if (c == '"') q.append(slashes + 1, '\\');
            slashes = 0;
        }
        q += c;
    }
    q.append(slashes, '\\');
    return q + "\"";
}

}  // namespace

TToolResult RunTool(const std::vector<std::string>& args) {
    TToolResult r;
    std::string log = os::TempFileName(os::TempFolder(), "vqt");
    if (log.empty()) return r;
    int out = _open(log.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY);
    int in = _open("NUL", _O_RDONLY);
    int savedIn = _dup(0), savedOut = _dup(1), savedErr = _dup(2);
    std::fflush(stdout);
    std::fflush(stderr);
    _dup2(in, 0);
    _dup2(out, 1);
    _dup2(out, 2);
    std::vector<std::string> quoted;
    for (const std::string& a : args) quoted.push_back(Quote(a));
    std::vector<const char*> argv;
    for (const std::string& a : quoted) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    intptr_t rc = _spawnvp(_P_WAIT, args[0].c_str(), argv.data());
    _dup2(savedIn, 0);
    _dup2(savedOut, 1);
    _dup2(savedErr, 2);
    for (int fd : {savedIn, savedOut, savedErr, in, out}) _close(fd);
    r.Started = rc != -1;
    r.ExitCode = static_cast<int>(rc);
    if (FILE* f = std::fopen(log.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) r.Output.append(buf, n);
        std::fclose(f);
    }
    os::DeleteFileAt(log);
    return r;
}

TPrivateFile::TPrivateFile(const std::string& contents) {
    path_ = os::TempFileName(os::TempFolder(), "vqs");
    if (path_.empty()) throw EFCreateError("Cannot create a temporary file. " + os::LastErrorText());
    _chmod(path_.c_str(), _S_IREAD | _S_IWRITE);
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f || std::fwrite(contents.data(), 1, contents.size(), f) != contents.size()) {
        if (f) std::fclose(f);
        os::DeleteFileAt(path_);
        throw EFCreateError("Cannot write the temporary file \"" + path_ + "\".");
    }
    std::fclose(f);
}

#else

TToolResult RunTool(const std::vector<std::string>& args) {
    TToolResult r;
    int pipeFds[2];
    if (args.empty() || pipe(pipeFds) != 0) return r;
    // A separate pipe tells the parent whether exec worked.
    int execFds[2];
    if (pipe(execFds) != 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return r;
    }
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
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(execFds[0]);
        execvp(argv[0], argv.data());
        int err = errno;
        ssize_t ignored = write(execFds[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    close(pipeFds[1]);
    close(execFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        close(execFds[0]);
        return r;
    }
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        r.Output.append(buf, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int err = 0;
    bool execFailed = read(execFds[0], &err, sizeof err) == static_cast<ssize_t>(sizeof err);
    close(execFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.Started = !execFailed;
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (execFailed) r.Output = std::strerror(err);
    return r;
}

TPrivateFile::TPrivateFile(const std::string& contents) {
    std::string pattern = os::TempFolder();
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += "vqpackXXXXXX";
    int fd = mkstemp(pattern.data());  // mode 0600
    if (fd < 0) throw EFCreateError("Cannot create a temporary file. " + os::LastErrorText());
    path_ = pattern;
    std::size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0) {
            close(fd);
            unlink(path_.c_str());
            throw EFCreateError("Cannot write the temporary file \"" + path_ + "\".");
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

#endif

TPrivateFile::~TPrivateFile() {
    if (!path_.empty()) os::DeleteFileAt(path_);
}

}  // namespace ux::vqpack
