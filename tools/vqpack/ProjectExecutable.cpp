/*
 * Reads a project's [Version] and [Signing] sections and, once all sections are read, completes
 * the version resource data. Version only validates keys and stores their strings in
 * versionStrings_, setting HasVersion. FinishVersion must come after the messages and output path
 * are known, since it fills missing version numbers and strings from them. Signing fills
 * p_.Signing directly and checks the options when they are enabled.
 */
#include "ProjectExecutable.h"

#include <filesystem>

#include "Paths.h"
#include "base/StringList.h"

namespace ux::vqpack {

namespace fs = std::filesystem;

void TProjectExecutable::Version(const TSection& s) {
    p_.HasVersion = true;
    // Keys match without regard to case, but the spelling stored is the one here, so "fileversion"
    // is stored as FileVersion.
    static const char* const kNames[] = {"CompanyName",    "FileDescription", "FileVersion",      "InternalName",
                                         "LegalCopyright", "LegalTrademarks", "OriginalFilename", "ProductName",
                                         "ProductVersion", "Comments"};
    for (const TValue& raw : s.Values) {
        const TValue& v = Need(raw, file_);
        const char* name = nullptr;
        for (const char* n : kNames)
            if (SameText(v.Key, n)) name = n;
        if (!name) Fail(v.Line, "unknown key \"" + v.Key + "\" in [Version]");
        // The duplicate check uses that stored spelling, so two spellings of one key count as the
        // same key.
        if (versionStrings_.count(name)) Fail(v.Line, "key " + v.Key + " given twice");
        std::uint16_t parts[4];
        // Only the two version keys are parsed, just to check them; parts is discarded and the
        // string is kept as written.
        if (SameText(v.Key, "FileVersion") || SameText(v.Key, "ProductVersion")) {
            if (!ParseVersionNumber(v.Value, parts))
                Fail(v.Line, v.Key + " must be up to four numbers 0..65535 such as 1.2.3.4, not \"" + v.Value + "\"");
        }
        versionStrings_[name] = v.Value;
    }
}

void TProjectExecutable::Signing(const TSection& s) {
    TSigningOptions& o = p_.Signing;
    std::map<std::string, int> seen;
    for (const TValue& raw : s.Values) {
        const TValue& v = Need(raw, file_);
        std::string k = LowerCase(v.Key);
        // Keys are handled in lower case, and each goes through Once with the seen map before its
        // value is used.
        Once(seen, k, v);
        // An empty value clears the path; a non-empty one must name an existing file.
        if (k == "certificate") o.Certificate = v.Value.empty() ? "" : ExistingFile(v, "certificate");
        else if (k == "key") o.Key = v.Value.empty() ? "" : ExistingFile(v, "key");
        else if (k == "pkcs12") o.Pkcs12 = v.Value.empty() ? "" : ExistingFile(v, "PKCS#12 file");
        else if (k == "passwordenv") o.PasswordEnv = v.Value;
        else if (k == "description") o.Description = v.Value;
        else if (k == "url") o.Url = v.Value;
        else if (k == "timestampserver") o.TimestampUrl = v.Value;
        else if (k == "password" || k == "pass")
            Fail(v.Line,
                 "the key's password does not belong in the project: put it in an environment variable "
                 "and name that variable in PasswordEnv=");
        else Fail(v.Line, "unknown key \"" + v.Key + "\" in [Signing]");
    }
    // Combinations of options are checked only when signing is enabled; a failure points at the
    // section's header line.
    if (o.Enabled()) {
        std::string bad = CheckSigningOptions(o);
        if (!bad.empty()) Fail(s.Line, "[Signing]: " + bad);
    }
}

void TProjectExecutable::FinishVersion() {
    // Messages[0] and Messages[1] supply the default FileDescription and ProductName.
    const std::string& product = p_.Messages[1];
    // Nothing is filled in unless a [Version] section was read.
    if (p_.HasVersion) {
        auto get = [&](const char* k) {
            auto it = versionStrings_.find(k);
            return it == versionStrings_.end() ? std::string() : it->second;
        };
        std::string fv = get("FileVersion"), pv = get("ProductVersion");
        if (fv.empty()) fv = pv.empty() ? "1.0.0.0" : pv;
        if (pv.empty()) pv = fv;
        ParseVersionNumber(fv, p_.Version.FileVersion);
        ParseVersionNumber(pv, p_.Version.ProductVersion);
        // OriginalFilename defaults to the output's file name (DefaultOutput of the project path
        // when no output is set). InternalName defaults to that name without its extension, so
        // setup.exe gives setup.
        std::string outName = PathText(
            FsPath(p_.Output.empty() ? DefaultOutput(p_.ProjectPath) : p_.Output).filename());
        std::map<std::string, std::string> defaults = {{"FileDescription", p_.Messages[0]},
                                                       {"FileVersion", fv},
                                                       {"ProductName", product},
                                                       {"ProductVersion", pv},
                                                       {"OriginalFilename", outName},
                                                       {"InternalName", PathText(FsPath(outName).stem())}};
        // Strings are emitted in this fixed order, not the project's. A key whose value is empty
        // takes its default if it has one, and keys still empty are left out.
        for (const char* k : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                              "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"}) {
            std::string val = get(k);
            if (val.empty() && defaults.count(k)) val = defaults[k];
            if (!val.empty()) p_.Version.Strings.push_back({k, val});
        }
    }
}

}  // namespace ux::vqpack
