#pragma once
// "vqpack verify": decodes every file and checks the records, the message
// lines, the carried libraries, the recorded digest and the signature.
#include <string>
#include <vector>

namespace ux::vqpack {

// args are the words after "verify". Returns one of vqpack's exit codes;
// raises TUsageError for a bad command line.
int RunVerifyCommand(const std::vector<std::string>& args);

}  // namespace ux::vqpack
