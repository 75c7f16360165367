// Parses arbitrary text as a package project file. Anything wrong must come
// out as a project error (file, line, what) and nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ux::vqpack::TPackageProject p = ux::vqpack::ParseProject(text, "/nonexistent-fuzz-folder/project.ini");
        if (p.Messages.size() != 22) __builtin_trap();
    } catch (const ux::vqpack::EProjectError& e) {
        if (e.What().empty()) __builtin_trap();
    }
    return 0;
}
