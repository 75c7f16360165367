/*
 * Collects a setup's component names and manifest lines from [Components], inline [Component:Name]
 * sections and an optional manifest file, then checks them. Names and Inline run while sections
 * are read: Names appends straight to the setup's name list, while Inline only fills inlineNames_
 * and inlineManifest_. Finish must run last. It appends the file's lines before the inline ones,
 * falls back to the inline names when no [Components] section was seen, limits the counts and
 * checks digests.
 */
#include "ProjectComponents.h"

#include <map>
#include <utility>

#include "base/StringList.h"
#include "storage/Sha256.h"

namespace ux::vqpack {

void TProjectComponents::Names(const TSection& s) {
    componentsGiven_ = true;
    // Each raw value of the section becomes a name unchanged; even an empty [Components] sets
    // componentsGiven_, so Finish will not use the inline names.
    for (const TValue& v : s.Raw) p_.Setup.ComponentNames.push_back(v.Value);
}

void TProjectComponents::Inline(const TSection& s) {
    // substr(10) drops the ten characters of "Component:" from the section name; the rest is
    // trimmed and passed through texts_.ProjectValue.
    std::string name = texts_.ProjectValue(Trim(s.Name.substr(10)), s.Line);
    if (name.empty()) Fail(s.Line, "component section without a name");
    inlineNames_.push_back(name);
    inlineManifest_.push_back("[" + name + "]");
    std::string storage, given;
    int storageLine = 0, givenLine = 0;
    for (const TValue& raw : s.Values) {
        const TValue& v = Need(raw, file_);
        // Storage= never reaches the manifest (continue skips the push below); only the digest of
        // the file it names goes in.
        if (SameText(v.Key, "Storage")) {
            storage = ExistingFile(v, "storage file");
            storageLine = v.Line;
            continue;
        }
        // A given SHA256= stays in the manifest as written and is compared with the storage file's
        // digest further down.
        if (SameText(v.Key, "SHA256")) {
            if (!IsSha256Hex(v.Value)) Fail(v.Line, "SHA256 must be 64 hex digits, not \"" + v.Value + "\"");
            given = v.Value;
            givenLine = v.Line;
        }
        inlineManifest_.push_back(v.Key + "=" + v.Value);
    }
    // Without Storage= the section's lines are kept as given, and no digest is computed or
    // checked.
    if (storage.empty()) return;
    std::string digest;
    try {
        digest = Sha256OfFile(storage);
    } catch (const Exception& e) {
        Fail(storageLine, "storage file: " + e.Message());
    }
    // A given digest must match the computed one; when none was given, the computed one is
    // appended after the section's other lines.
    if (!given.empty() && !SameSha256(given, digest))
        Fail(givenLine, "SHA256 differs from the digest of the storage file named in Storage= (" + digest + ")");
    if (given.empty()) inlineManifest_.push_back("SHA256=" + digest);
}

void TProjectComponents::CheckComponentDigests() {
    const TSetupFields& st = p_.Setup;
    std::string section;
    std::map<std::string, std::pair<bool, bool>> keys;  // upper-case name -> (web, digest)
    for (const std::string& raw : st.ManifestLines) {
        std::string l = Trim(raw);
        // size() > 1 keeps a lone "[" from being a header; "[]" yields an empty section, whose
        // lines are skipped like those before any header.
        if (l.size() > 1 && l[0] == '[' && l.back() == ']') {
            section = UpperCase(Trim(l.substr(1, l.size() - 2)));
            continue;
        }
        std::size_t eq = l.find('=');
        if (section.empty() || eq == std::string::npos) continue;
        std::string key = Trim(l.substr(0, eq)), value = Trim(l.substr(eq + 1));
        if (SameText(key, "WebAddress") && !value.empty()) keys[section].first = true;
        if (SameText(key, "SHA256")) {
            if (!IsSha256Hex(value))
                Fail(0, "component [" + section + "]: SHA256 must be 64 hex digits, not \"" + value + "\"");
            keys[section].second = true;
        }
    }
    // Only listed names are checked, trimmed and upper-cased, so the name " tools " matches
    // section [TOOLS].
    for (const std::string& name : st.ComponentNames) {
        auto it = keys.find(UpperCase(Trim(name)));
        if (it != keys.end() && it->second.first && !it->second.second)
            p_.Warnings.push_back(file_ + ": component \"" + name +
                                  "\" is downloaded (WebAddress) but has no SHA256: "
                                  "its storage file is installed unchecked");
    }
}

void TProjectComponents::Finish(const std::string& manifestFile) {
    TSetupFields& st = p_.Setup;
    if (!manifestFile.empty()) {
        // Its descriptions are texts the setup shows: in the package's
        // code page, like the licence.
        TStringList l;
        // The file's lines come first; the inline sections' lines are appended after them.
        l.SetText(texts_.Convert(ReadWholeFile(manifestFile), 1, manifestFile));
        for (int i = 0; i < l.Count(); ++i) st.ManifestLines.push_back(l[i]);
    }
    st.ManifestLines.insert(st.ManifestLines.end(), inlineManifest_.begin(), inlineManifest_.end());
    // The inline names are used only when no [Components] section was read.
    if (!componentsGiven_) st.ComponentNames = inlineNames_;
    if (!st.ComponentNames.empty() && st.ManifestLines.empty())
        Fail(0,
             "[Components] names components but there is no manifest (ComponentManifest= or [Component:Name] "
             "sections)");
    if (st.ComponentNames.size() > 0xFFFF || st.ManifestLines.size() > 0xFFFF)
        Fail(0, "too many component names or manifest lines (at most 65535 each)");
    // Runs last so it sees both the file's lines and the inline ones.
    CheckComponentDigests();
}

}  // namespace ux::vqpack
