#pragma once
// What vqpack's commands share: the option parser, usage errors, the error
// line, number formatting and the password check of commands that decode.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ux::vqpack {

class TPackageFile;

// A bad command line: RunVqpack prints it with a pointer to --help.
struct TUsageError {
    std::string What;
};

// Minimal option parser: positional arguments and options with values.
class TArgs {
public:
    // Reads args from index `from` on; raises TUsageError for an option
    // that is not in withValue or flags, or lacks its value.
    TArgs(const std::vector<std::string>& args, std::size_t from, const std::set<std::string>& withValue,
          const std::set<std::string>& flags);
    bool Has(const std::string& n) const { return values_.count(n) > 0; }
    std::string Get(const std::string& a, const std::string& b = "") const {
        if (values_.count(a)) return values_.at(a);
        if (!b.empty() && values_.count(b)) return values_.at(b);
        return "";
    }
    bool HasEither(const std::string& a, const std::string& b) const { return Has(a) || Has(b); }
    const std::vector<std::string>& Positional() const { return positional_; }

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
};

// 1234567 as "1,234,567".
std::string Thousands(std::uint64_t n);
// part of whole as "12.3%" (100.0% of nothing).
std::string Percent(std::uint64_t part, std::uint64_t whole);
// The folder a file goes to: its number, or "target".
std::string FolderText(std::uint32_t folder);

// "vqpack: error: WHAT" on stderr. Error texts carry names from packages:
// escaped, like everything printed from a package.
void Error(const std::string& what);
// Text from a package, safe to print on a terminal.
std::string Esc(const std::string& text);

// Takes --password (-p) for a package that needs one. Returns exOk when no
// password is needed (password is then empty) or the given one is right;
// else prints why and returns exPassword.
int CheckPasswordArg(const TPackageFile& pkg, const TArgs& a, std::string& password);

}  // namespace ux::vqpack
