#pragma once
// Where the builder's texts meet the file system. Inside, every path is
// UTF-8 in a std::string; whatever is handed to std::filesystem or a
// stream is made by FsPath, and whatever comes back (a folder listing, a
// parent folder, a file name) is read by PathText. A path built from a
// narrow string directly would be read in the C runtime's code page on
// Windows, and a UTF-8 name would name another file there. On POSIX the
// bytes pass as they are, UTF-8 or not.
#include <filesystem>
#include <string>

namespace ux::vqpack {

// The path a UTF-8 text names. On Windows, bytes that are no UTF-8 are
// taken one by one as code page 1252 would (as every other call of the
// programs does), never refused.
std::filesystem::path FsPath(const std::string& utf8);
// A path as UTF-8 text, with its separators as they are.
std::string PathText(const std::filesystem::path& p);
// The same with '/' between its parts (on Windows too).
std::string GenericPathText(const std::filesystem::path& p);
// The value of an environment variable (a path, a program) as UTF-8;
// empty when it is not set.
std::string EnvironmentText(const char* name);

}  // namespace ux::vqpack
