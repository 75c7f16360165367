#pragma once
// The builder's temporary files: new files with random names, created
// exclusively (a file or link that someone planted at a name is never
// written through; another name is picked), and removed when SIGINT or
// SIGTERM ends the builder, together with a signing tool still running.
#include <cstdint>
#include <functional>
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

// Keeps a path on the list of files that a signal removes, for as long as
// it lives (or until Release).
class TTempRegistration {
public:
    TTempRegistration() = default;
    explicit TTempRegistration(const std::string& path) { Set(path); }
    ~TTempRegistration() { Release(); }
    TTempRegistration(const TTempRegistration&) = delete;
    TTempRegistration& operator=(const TTempRegistration&) = delete;
    void Set(const std::string& path);
    void Release();

private:
    int slot_ = -1;
};

// From here on SIGINT and SIGTERM (Ctrl+C and Ctrl+Break on Windows) end
// the builder after removing the registered files and ending the
// registered child. The default disposition is then taken again, so the
// exit status says which signal it was.
void InstallSignalCleanup();
// The process a signal must end first (0: none): a signing tool could
// still write its output after that file was removed.
void SetRunningChild(std::intptr_t processId);

}  // namespace ux::vqpack
