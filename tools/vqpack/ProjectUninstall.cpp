/*
 * Reads [Uninstall] into name/data pairs in p_.UninstallEntry and writes them as registry lines
 * into the setup INF file. Read must come first. Carry then checks the section against
 * RegisterUninstall and the product name, and adds an EstimatedSize when none was given. It then
 * either extends the existing INF file, starting from content already converted, or adds a
 * generated one in the temporary folder.
 */
#include "ProjectUninstall.h"

#include <filesystem>
#include <map>

#include "CodePage.h"
#include "Paths.h"
#include "base/StringList.h"

namespace ux::vqpack {

namespace fs = std::filesystem;

// Keys match kNames case-insensitively and are stored under the spelling in kNames; Once refuses a
// second use of a key.
void TProjectUninstall::Read(const TSection& s) {
    uninstallSectionLine_ = s.Line;
    std::map<std::string, int> seen;
    for (const TValue& raw : s.Values) {
        const TValue& v = Need(raw, file_);
        static const char* const kNames[] = {"DisplayVersion",  "Publisher",     "DisplayIcon",
                                             "InstallLocation", "EstimatedSize", "NoModify",
                                             "NoRepair",        "URLInfoAbout",  "HelpLink"};
        const char* name = nullptr;
        for (const char* n : kNames)
            if (SameText(v.Key, n)) name = n;
        if (!name) Fail(v.Line, "unknown key \"" + v.Key + "\" in [Uninstall]");
        Once(seen, name, v);
        std::string data;
        // A number in 0..0xFFFFFFFF written as DWORD; giving it stops Carry from computing one.
        if (SameText(v.Key, "EstimatedSize")) {
            data = "DWORD:" + std::to_string(Int(v, 0, 0xFFFFFFFFLL));
            estimatedSizeGiven_ = true;
        } else if (SameText(v.Key, "NoModify") || SameText(v.Key, "NoRepair")) {
            data = Bool(v) ? "DWORD:1" : "DWORD:0";
        } else {
            // An empty string value adds no entry at all.
            if (v.Value.empty()) continue;
            // The INF file would read these as a number or bytes.
            std::string lower = LowerCase(v.Value);
            // The test runs on a lowered copy, so "Dword:" is refused too.
            if (lower.compare(0, 6, "dword:") == 0 || lower.compare(0, 4, "hex:") == 0)
                Fail(v.Line, v.Key + " cannot begin with \"DWORD:\" or \"HEX:\"");
            data = v.Value;
        }
        p_.UninstallEntry.push_back({name, data});
    }
}

void TProjectUninstall::Carry(int setupInfLine) {
    TSetupFields& st = p_.Setup;
    // Without [Uninstall] its line stays 0 and nothing is added.
    if (!uninstallSectionLine_) return;
    if (!(p_.Flags & pfRegisterUninstall)) Fail(uninstallSectionLine_, "[Uninstall] needs RegisterUninstall=yes");
    const std::string& product = p_.Messages[1];
    // Checked in UTF-8: in a double-byte code page a trail byte 0x5C is no
    // backslash.
    std::string utf8;
    // When the product bytes do not convert, the raw bytes are checked instead.
    if (!CodePageToUtf8(product, p_.CodePage, utf8)) utf8 = product;
    std::string why = CheckEntryProductName(utf8);
    if (!why.empty()) Fail(uninstallSectionLine_, "[Uninstall]: the product name \"" + utf8 + "\" " + why);
    // Sums the source sizes, where a file whose size cannot be read adds 0, and rounds up to KiB:
    // 1025 bytes gives (1025 + 1023) / 1024 = 2.
    if (!estimatedSizeGiven_) {
        std::uint64_t bytes = 0;
        for (const TProjectFile& f : p_.Files) {
            std::error_code ec;
            std::uintmax_t n = fs::file_size(FsPath(f.Source), ec);
            if (!ec) bytes += n;
        }
        p_.UninstallEntry.push_back({"EstimatedSize", "DWORD:" + std::to_string((bytes + 1023) / 1024)});
    }
    if (st.InfFileIndex >= 0) {
        TProjectFile& inf = p_.Files[static_cast<std::size_t>(st.InfFileIndex)];
        std::string text = inf.HasContent ? inf.Content : ReadWholeFile(inf.Source);
        // A file starting with FF FE or FE FF is UTF-16 and is refused, since the lines are added
        // as bytes.
        if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0)
            Fail(setupInfLine,
                 "[Uninstall]: the setup INF file is UTF-16; vqpack adds its lines only to a UTF-8 "
                 "or ANSI file");
        inf.Content = AddUninstallEntryLines(text, product, p_.UninstallEntry);
        inf.HasContent = true;
        return;
    }
    // No INF file: a small one in the temporary folder, which the setup
    // deletes at its end.
    if (st.TempFolderIndex < 0) {
        // A temporary folder is added only when the package has none, and pfDeleteTemp makes the
        // setup remove it.
        st.Folders.push_back("<TempDir>");
        st.TempFolderIndex = static_cast<std::int16_t>(st.Folders.size() - 1);
        p_.Flags |= pfDeleteTemp;
    }
    for (const TProjectFile& f : p_.Files)
        if (f.Folder == st.TempFolderIndex && SameText(f.Name, kEntryInfName))
            Fail(f.Line,
                 std::string("[Uninstall] needs the name ") + kEntryInfName + " in the temporary folder for itself");
    // The generated file holds only the entry lines. It takes the package's coding, is compressed
    // unless that coding is Stored, and InfFileIndex then points at it.
    TProjectFile inf{kEntryInfName,
                     "",
                     st.TempFolderIndex,
                     true,
                     uninstallSectionLine_,
                     true,
                     AddUninstallEntryLines("", product, p_.UninstallEntry)};
    inf.Coding = p_.Coding;
    inf.Compress = inf.Coding != TCoding::Stored;
    p_.Files.push_back(inf);
    st.InfFileIndex = static_cast<std::int16_t>(p_.Files.size() - 1);
}

}  // namespace ux::vqpack
