#pragma once
// A minimal 32-bit PE image built byte by byte, for the builder's tests: a
// code section and a resource section holding RCDATA "OLD" = "old-data".
#include <string>

namespace ux::test {

enum class TTestImageKind {
    ResourcesLast,    // .text, .rsrc
    ResourcesInside,  // .text, .rsrc, .reloc: the resource section is not last
    NoResources,      // .text only
};

std::string MakeTestImage(TTestImageKind kind);

// A stubs folder for packed builds, made at `folder`: a loader and the lite
// engine, both test images. Returns the folder.
std::string MakePackedStubs(const std::string& folder);

}  // namespace ux::test
