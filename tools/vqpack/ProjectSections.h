#pragma once
// The project file's sections as the loader reads them, and what every
// section's reader shares: the project being loaded, the checks of a value
// (a key given once, yes or no, a number in range) and the files it names.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ProjectFile.h"

namespace ux::vqpack {

struct TValue {
    std::string Key;
    std::string Value;
    int Line;
};

struct TSection {
    std::string Name;
    int Line;
    std::vector<TValue> Values;  // key=value lines
    std::vector<TValue> Raw;     // every line, whole, as a value (Key empty)
};

// The sections of a project text, in order; raises EProjectError for a line
// that is not INI, a NUL byte, a section given twice.
std::vector<TSection> ParseIni(const std::string& text, const std::string& file);

// A path from the project (backslashes allowed) as this system writes it.
std::string LocalPath(std::string p);
// p against the project's folder, unless it is absolute.
std::string Resolve(const std::string& base, const std::string& p);
std::string ReadWholeFile(const std::string& path);
// Compression= and a file's coding: lzma, zlib or none; false otherwise.
bool ParseCoding(const std::string& text, TCoding& coding);

// The setup's path when Output= gives none: the project's, with .exe.
std::string DefaultOutput(const std::string& projectPath);

// Keys that take effect before any folder is chosen refuse <TargetDir>.
bool HasTargetDir(const std::string& text);
extern const std::string kNoFolderYet;

// The base of every section's reader: the project file being read, the
// project being filled, and the checks their values go through.
class TSectionReader {
public:
    TSectionReader(const std::string& file, TPackageProject& project) : file_(file), p_(project) {}

protected:
    std::string file_;
    TPackageProject& p_;

    [[noreturn]] void Fail(int line, const std::string& what) const;
    // A key may stand once in its section; `seen` remembers where it stood.
    void Once(std::map<std::string, int>& seen, const std::string& key, const TValue& v) const;
    // A key=value line (not a bare line, which only raw sections accept).
    static const TValue& Need(const TValue& v, const std::string& file);
    bool Bool(const TValue& v) const;
    std::int64_t Int(const TValue& v, std::int64_t lo, std::int64_t hi) const;
    // "not found" only when nothing is there: a FIFO or a device is named
    // for what it is.
    [[noreturn]] void FailMissing(int line, const std::string& what, const std::string& given,
                                  const std::string& path) const;
    // The regular file a value names, resolved and added to the inputs.
    std::string ExistingFile(const TValue& v, const std::string& what);
    // Something that builds but is probably not what the author meant.
    void Warn(int line, const std::string& what);
};

}  // namespace ux::vqpack
