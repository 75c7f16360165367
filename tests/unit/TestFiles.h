#pragma once
// A temporary folder for one test, removed with everything in it.
#include <cstddef>
#include <string>

namespace ux::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    // Path of a file inside the folder (not created).
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// n bytes that compress to nothing, the same for the same seed.
std::string RandomBytes(std::size_t n, unsigned seed);

}  // namespace ux::test

using ux::test::TempDir;
