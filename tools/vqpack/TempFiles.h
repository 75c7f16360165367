#pragma once
// The builder's temporary files: new files with random names, created
// exclusively (a file or link that someone planted at a name is never
// written through; another name is picked), and removed when SIGINT or
// SIGTERM ends the builder, together with a signing tool still running.
// A build works in a private folder of its own beside the output.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/OsApi.h"

namespace ux::vqpack {

// prefix + 10 random characters from [0-9a-z] + suffix.
std::string RandomTempName(const std::string& prefix, const std::string& suffix);
// Tests fix the random part of the names (a function returning the 10
// characters); an empty function restores the system's generator.
void SetTempNameSourceForTests(std::function<std::string()> source);

// A new file below root: folders = the folder parts below root (opened
// without following links, made when missing), the file's name random with
// prefix and suffix. Raises EFCreateError with the reason. `path` receives
// the file's path.
os::FileHandle CreateTempBeneath(const std::string& root, const std::vector<std::string>& folders,
                                 const std::string& prefix, const std::string& suffix, std::string& path);
// A new file readable by this user only in `folder`; the same rules.
os::FileHandle CreateTempIn(const std::string& folder, const std::string& prefix, const std::string& suffix,
                            std::string& path);

// Keeps a path on the list of files (or empty folders, removed after the
// files) that a signal removes, for as long as it lives (or until Release).
class TTempRegistration {
public:
    TTempRegistration() = default;
    explicit TTempRegistration(const std::string& path, bool folder = false) { Set(path, folder); }
    ~TTempRegistration() { Release(); }
    TTempRegistration(const TTempRegistration&) = delete;
    TTempRegistration& operator=(const TTempRegistration&) = delete;
    void Set(const std::string& path, bool folder = false);
    void Release();

private:
    int slot_ = -1;
};

// A new folder that only this user can reach (mode 0700 on POSIX; on
// Windows the DACL of the user's token, not the one the parent passes on),
// named ".vqpack-" + 10 random characters inside `parent`, so that what is
// made in it can be renamed beside it on the same file system. Another
// user who can write into `parent` can neither plant nor swap anything
// inside it, so the files in it may be handed by path to another program.
// A name already taken (by a file, a folder or a link) is never used. The
// folder and everything in it go when it is destroyed, and when a signal
// ends the builder (the files it made itself; an interrupted build leaves
// at most the folder). Raises EFCreateError.
class TPrivateFolder {
public:
    explicit TPrivateFolder(const std::string& parent);
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;
    const std::string& Path() const { return path_; }
    // The path of `name` inside, for a file that another program creates.
    std::string Reserve(const std::string& name);
    // A new file `name` inside, created exclusively without following a
    // link, open for reading and writing. Raises EFCreateError.
    os::FileHandle Create(const std::string& name, std::string& path);

private:
    std::string path_;
    TTempRegistration folder_;
    std::vector<std::unique_ptr<TTempRegistration>> files_;
};

// Renames `from` to `to` in one step, replacing a file there (never
// deleting it first): `to` holds the old file or the new one, never a part
// or nothing. Both must lie on one file system. Raises EFCreateError.
void ReplaceFileAt(const std::string& from, const std::string& to);

// From here on SIGINT and SIGTERM (Ctrl+C and Ctrl+Break on Windows) end
// the builder after removing the registered files and ending the
// registered child. The default disposition is then taken again, so the
// exit status says which signal it was.
void InstallSignalCleanup();
// The process a signal must end first (0: none): a signing tool could
// still write its output after that file was removed.
void SetRunningChild(std::intptr_t processId);

}  // namespace ux::vqpack
