/*
 * Reads the numbered [Folders] lines into the setup's folder list and collects every folder number
 * that other keys name. Those numbers are checked only once all sections are read, because
 * [Folders] may come later in the file. RiskyFolder judges a folder text by its leading macro or
 * by having the shape of a drive root.
 */
#include "ProjectFolders.h"

#include <cstring>

#include "base/StringList.h"

namespace ux::vqpack {

std::string RiskyFolder(const std::string& folder) {
    std::string f = LowerCase(Trim(folder));
    while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
    // A prefix match, so "<TempDir>\Sub" counts too, while the two shared folders below are
    // flagged only when given exactly, not their subfolders.
    auto starts = [&f](const char* macro) { return f.compare(0, std::strlen(macro), macro) == 0; };
    if (starts("<tempdir>")) return "the temporary folder";
    if (starts("<windowsdir>") || starts("<systemdir>")) return "the Windows folder";
    if (f == "<programfilesdir>" || f == "<commonfilesdir>") return "the shared folder " + Trim(folder) + " itself";
    // After trailing slashes are stripped, "C:\" becomes "c:" and "\" becomes empty; an empty
    // input also ends here.
    if (f.empty() || (f.size() == 2 && f[1] == ':')) return "a drive root";
    return "";
}

void TProjectFolders::Read(const TSection& s) {
    for (const TValue& raw : s.Values) {
        const TValue& v = Need(raw, file_);
        TValue num{"folder number", v.Key, v.Line};
        std::int64_t n = Int(num, 0, 32767);
        if (folders_.count(n))
            Fail(v.Line, "folder " + v.Key + " given twice (first at line " + std::to_string(folders_[n].second) + ")");
        if (v.Value.empty()) Fail(v.Line, "folder " + v.Key + " is empty");
        folders_[n] = {v.Value, v.Line};
    }
    std::int64_t expect = 0;
    // The map runs in ascending order, so with 0, 1 and 3 the third entry fails with folder 2
    // missing, and list positions equal folder numbers.
    for (const auto& [n, f] : folders_) {
        if (n != expect)
            Fail(f.second,
                 "folder numbers must run from 0 without gaps; folder " + std::to_string(expect) + " is missing");
        p_.Setup.Folders.push_back(f.first);
        ++expect;
    }
}

std::int32_t TProjectFolders::Ref(const TValue& v) {
    // -1 is accepted but not recorded, since it names no [Folders] entry.
    std::int64_t n = Int(v, -1, 32767);
    if (n >= 0) refs_.push_back({n, v.Line, v.Key});
    return static_cast<std::int32_t>(n);
}

void TProjectFolders::AddRef(std::int64_t index, int line, const std::string& key) {
    refs_.push_back({index, line, key});
}

void TProjectFolders::CheckRefs() const {
    const std::int64_t folderCount = static_cast<std::int64_t>(p_.Setup.Folders.size());
    // Only the upper bound is tested; with three folders, a reference to 3 reports "[Folders] has
    // 0 to 2".
    for (const TFolderRef& r : refs_)
        if (r.Index >= folderCount)
            Fail(r.Line, r.Key + ": folder " + std::to_string(r.Index) + " is out of range (" +
                             (folderCount ? "[Folders] has 0 to " + std::to_string(folderCount - 1)
                                          : std::string("[Folders] is empty")) +
                             ")");
}

}  // namespace ux::vqpack
