// Parses arbitrary [Files] rules of a package project: stored names,
// sources with wildcards and "**", folder and compression columns. The rest
// of the project is fixed, so every input is a list of rules. The sources
// resolve against a small tree made once per process (the input itself stays
// in memory). A rule set that loads must give only sound stored names, with
// backslashes, in a declared folder; anything else must be a project error.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "ProjectFile.h"
#include "base/OsApi.h"

namespace fs = std::filesystem;

namespace {

const std::string& Tree() {
    static const std::string root = [] {
        std::string r = ux::os::TempFileName(ux::os::TempFolder(), "fzprj");
        ux::os::DeleteFileAt(r);
        fs::create_directories(fs::path(r) / "sub" / "deep");
        fs::create_directories(fs::path(r) / "empty");
        for (const char* f : {"a.txt", "b.dat", "c,d.txt", "sub/e.txt", "sub/f.bin", "sub/deep/g.txt"})
            std::ofstream(fs::path(r) / f) << f;
        return r;
    }();
    return root;
}

const char kHead[] =
    "[Package]\nOutput=out.exe\n[Messages]\nProductName=Fuzz\n[Folders]\n0=<ProgramFilesDir>\\Fuzz\n"
    "1=<TempDir>\n2=<WindowsDir>\n[Files]\n";

// Sources may name any folder of the machine ("..", "/", "C:\\"); the
// loader would then walk it, which tests the machine, not the rules. Inputs
// with such a source are skipped.
bool LeavesTheTree(const std::string& rules) {
    std::size_t start = 0;
    while (start < rules.size()) {
        std::size_t end = rules.find_first_of("\r\n", start);
        if (end == std::string::npos) end = rules.size();
        std::string line = rules.substr(start, end - start);
        start = end + 1;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.find("..") != std::string::npos || value.find(':') != std::string::npos) return true;
        std::size_t field = 0;
        while (field <= value.size()) {
            std::size_t comma = value.find(',', field);
            if (comma == std::string::npos) comma = value.size();
            std::size_t first = value.find_first_not_of(" \t", field);
            if (first < comma && (value[first] == '/' || value[first] == '\\')) return true;
            field = comma + 1;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string rules(reinterpret_cast<const char*>(data), size);
    if (LeavesTheTree(rules)) return 0;
    std::string text = kHead + rules;
    const std::string& root = Tree();
    try {
        ux::vqpack::TPackageProject p = ux::vqpack::ParseProject(text, root + "/project.ini");
        for (const ux::vqpack::TProjectFile& f : p.Files) {
            if (!ux::vqpack::CheckStoredName(f.Name).empty()) __builtin_trap();
            if (f.Name.find('/') != std::string::npos) __builtin_trap();  // stored with backslashes only
            if (f.Folder < -1 || f.Folder > 2) __builtin_trap();
        }
    } catch (const ux::vqpack::EProjectError& e) {
        if (e.What().empty()) __builtin_trap();
    }
    return 0;
}
