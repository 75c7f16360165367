#pragma once
// "vqpack extract": decodes every file of a package into a folder.
#include <string>
#include <vector>

namespace ux::vqpack {

// args are the words after "extract". Returns one of vqpack's exit codes;
// raises TUsageError for a bad command line.
int RunExtractCommand(const std::vector<std::string>& args);

}  // namespace ux::vqpack
