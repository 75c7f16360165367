/*
 * Helpers for tests that touch the disk. TempDir creates a uniquely named folder under the system
 * temporary folder and deletes it, contents included, when destroyed. The byte helpers read, write
 * and generate whole files as strings.
 */
#include "TestFiles.h"

#include <filesystem>
#include <random>

#include "base/OsApi.h"
#include "base/Streams.h"

namespace ux::test {

TempDir::TempDir() {
    std::random_device rd;
    // Up to 100 random names are tried; a name whose creation fails is skipped, and if all fail
    // the constructor throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string p = os::TempFolder() + "uxtest" + std::to_string(rd() % 1000000);
        if (os::CreateDirectoryAt(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(std::filesystem::u8path(path_), ec);
}

std::string TempDir::File(const std::string& name) const {
    std::string n = name;
    for (char& c : n)
        if (c == '/' || c == '\\') c = os::PathSeparator();
    return path_ + os::PathSeparator() + n;
}

std::string ReadFileBytes(const std::string& path) {
    TFileStream f(path, os::fmOpenRead);
    std::string s(static_cast<std::size_t>(f.GetSize()), '\0');
    // An empty file needs no read.
    if (!s.empty()) f.ReadBuffer(s.data(), static_cast<std::int32_t>(s.size()));
    return s;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    TFileStream f(path, os::fmCreate);
    if (!bytes.empty()) f.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    // Each byte is the low 8 bits of one Mersenne Twister draw, so the same seed gives the same
    // bytes.
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

}  // namespace ux::test
