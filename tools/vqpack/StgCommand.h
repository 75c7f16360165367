#pragma once
// "vqpack stg": create, list, extract and verify storage files.
#include <iosfwd>
#include <string>
#include <vector>

namespace ux::vqpack {

// args are the words after "stg". Messages go to out and err. Exit codes
// are vqpack's: 0 success, 1 the storage cannot be made, read or extracted,
// 2 bad arguments, 4 password missing or wrong.
int RunStgCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The same on the process's standard streams.
int RunStgCommand(const std::vector<std::string>& args);

// True when an entry name can be written inside a folder as a plain file
// name: CheckNamePart (base/FileNames.h) accepts it.
bool IsSafeEntryName(const std::string& name);

}  // namespace ux::vqpack

namespace ux {
using vqpack::RunStgCommand;
}  // namespace ux
