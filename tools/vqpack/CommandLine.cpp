/*
 * Holds what every vqpack command shares: TArgs splits a command's words into positional words and
 * named options, checked against the sets it is given; the formatters turn counts, ratios and
 * folder indexes into listing text; Error and Esc pass package text through EscapeControls before
 * it is printed; and CheckPasswordArg settles the password string a command later decodes with.
 */
#include "CommandLine.h"

#include <cstdio>

#include "CodePage.h"
#include "Commands.h"
#include "PackageReader.h"
#include "TerminalText.h"
#include "storage/PackageHeader.h"

namespace ux::vqpack {

TArgs::TArgs(const std::vector<std::string>& args, std::size_t from, const std::set<std::string>& withValue,
             const std::set<std::string>& flags) {
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is only one character long, so it counts as a positional word.
        if (a.size() > 1 && a[0] == '-') {
            std::string name = a, value;
            bool hasValue = false;
            std::size_t eq = a.find('=');
            // Only a word starting with "--" splits at "=": "--dir=out" gives "--dir" and "out",
            // while "-d=out" stays whole and is refused as unknown.
            if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                hasValue = true;
            }
            if (withValue.count(name)) {
                if (!hasValue) {
                    if (i + 1 >= args.size()) throw TUsageError{name + " needs a value"};
                    // The next word is taken whatever it looks like, so "-d --help" makes the
                    // folder "--help"; a repeated option keeps its last value.
                    value = args[++i];
                }
                values_[name] = value;
            } else if (flags.count(name) && !hasValue) {
                values_[name] = "1";
            } else {
                throw TUsageError{"unknown option " + a};
            }
        } else {
            positional_.push_back(a);
        }
    }
}

std::string Thousands(std::uint64_t n) {
    std::string s = std::to_string(n);
    // Commas go in from the right and never before the first digit: "1234567" gets them at index
    // 4, then index 1.
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), ",");
    return s;
}

std::string Percent(std::uint64_t part, std::uint64_t whole) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f%%",
                  whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 100.0);
    return b;
}

std::string FolderText(std::uint32_t folder) {
    return folder == 0xFFFFFFFFu ? std::string("target") : std::to_string(folder);
}

void Error(const std::string& what) { std::fprintf(stderr, "vqpack: error: %s\n", EscapeControls(what).c_str()); }

std::string Esc(const std::string& text) { return EscapeControls(text); }

int CheckPasswordArg(const TPackageFile& pkg, const TArgs& a, std::string& password) {
    password = a.Get("--password", "-p");
    bool needs = (pkg.Header().Flags & pfPassword) != 0;
    if (!needs) {
        password.clear();  // files of a package without a password are not encrypted
        return exOk;
    }
    // Only presence is checked, so an empty --password= is still tried as an empty password.
    if (!a.HasEither("--password", "-p")) {
        Error("the package has a password; give it with --password");
        return exPassword;
    }
    if (pkg.CheckPassword(password)) return exOk;
    // A classic package holds its password in its code page; the command
    // line gives UTF-8.
    try {
        const std::string converted = ValueToCodePage(password, pkg.TextCodePage());
        if (converted != password && pkg.CheckPassword(converted)) {
            password = converted;
            return exOk;
        }
    } catch (const ECodePageError&) {
        // A character the code page lacks: no password of this package.
    }
    Error("wrong password");
    return exPassword;
}

}  // namespace ux::vqpack
