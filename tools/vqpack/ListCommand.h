#pragma once
// "vqpack list": the option bits, carried libraries, folders, files, message
// lines and setup fields of a setup executable or a bare package stream.
#include <string>
#include <vector>

namespace ux::vqpack {

// args are the words after "list". Returns one of vqpack's exit codes;
// raises TUsageError for a bad command line.
int RunListCommand(const std::vector<std::string>& args);

}  // namespace ux::vqpack
