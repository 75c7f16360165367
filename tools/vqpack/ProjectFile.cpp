/*
 * Reads a project file's bytes and turns them into one TPackageProject. A loader owns that record
 * and one reader per kind of section; each reader holds the file name and a reference to the
 * record, and some also hold other readers. Load reads the code page first, converts every
 * section's texts, hands each section to its reader, then runs the final checks in a fixed order
 * and moves the record out.
 */
#include "ProjectFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Paths.h"
#include "ProjectComponents.h"
#include "ProjectExecutable.h"
#include "ProjectFolders.h"
#include "ProjectOptions.h"
#include "ProjectSections.h"
#include "ProjectSources.h"
#include "ProjectTexts.h"
#include "ProjectUninstall.h"
#include "base/StringList.h"
#include "storage/PackageTexts.h"

namespace ux::vqpack {

namespace fs = std::filesystem;

namespace {

// Hands each section to the reader of what it holds; once all are read, the
// readers finish in the order their checks build on one another.
class TProjectLoader {
public:
    // Members are built in declaration order, not this list's order: p_ comes before every reader
    // that keeps a reference to it, and texts_ and folders_ come before the readers given them.
    explicit TProjectLoader(const std::string& path)
        : file_(path),
          texts_(path, p_),
          folders_(path, p_),
          options_(path, p_, folders_),
          sources_(path, p_, texts_, folders_),
          components_(path, p_, texts_),
          uninstall_(path, p_),
          executable_(path, p_) {
        p_.ProjectPath = path;
        p_.Inputs.push_back(path);
        fs::path parent = FsPath(path).parent_path();
        // A bare name such as setup.ini has an empty parent, so the base folder becomes ".".
        p_.BaseDir = parent.empty() ? std::string(".") : PathText(parent);
        // One empty string for each message line below tlTextLineEnd.
        p_.Messages.assign(tlTextLineEnd, std::string());
    }

    TPackageProject Load(const std::string& text) {
        std::vector<TSection> sections = ParseIni(text, file_);
        // The code page first: every text below is written in it.
        for (const TSection& s : sections)
            if (SameText(s.Name, "Package")) texts_.Language(s);
        texts_.SetProjectText(text);
        for (TSection& s : sections) texts_.ConvertTexts(s);
        for (TSection& s : sections) {
            // Names match without regard to case, and a prefixed section needs at least one
            // character after "Messages." or "Component:", so a bare [Messages.] is an unknown
            // section.
            if (SameText(s.Name, "Package")) options_.Read(s);
            else if (SameText(s.Name, "Messages")) texts_.Read(s);
            else if (s.Name.size() > 9 && SameText(s.Name.substr(0, 9), "Messages.")) texts_.ReadLanguage(s);
            else if (SameText(s.Name, "Folders")) folders_.Read(s);
            else if (SameText(s.Name, "Files")) sources_.Read(s);
            else if (SameText(s.Name, "Version")) executable_.Version(s);
            else if (SameText(s.Name, "Signing")) executable_.Signing(s);
            else if (SameText(s.Name, "Uninstall")) uninstall_.Read(s);
            else if (SameText(s.Name, "RemoveProducts")) options_.RemoveProducts(s);
            else if (SameText(s.Name, "Components")) components_.Names(s);
            else if (s.Name.size() > 10 && SameText(s.Name.substr(0, 10), "Component:")) components_.Inline(s);
            else throw EProjectError(file_, s.Line, "unknown section [" + s.Name + "]");
        }
        Finish(sections);
        return std::move(p_);
    }

private:
    std::string file_;
    TPackageProject p_;
    TProjectTexts texts_;
    TProjectFolders folders_;
    TProjectOptions options_;
    TProjectSources sources_;
    TProjectComponents components_;
    TProjectUninstall uninstall_;
    TProjectExecutable executable_;

    // Order matters here. SetOptionBits looks at p_.Files, so it follows the sources, and it gives
    // the scope and folder-name lines before texts_.Finish runs; the version block waits for the
    // final lines.
    void Finish(const std::vector<TSection>& sections) {
        texts_.CheckProductName();
        folders_.CheckRefs();
        sources_.Finish(sections);
        sources_.FindSetupInf(options_.SetupInf(), options_.SetupInfLine());
        options_.SetOptionBits(texts_);
        options_.SetSetupFields();
        components_.Finish(options_.ManifestFile());
        texts_.Finish(options_.LicenseFile(), options_.LicenseLine(), options_.Numbered(), options_.NumberedLine());
        executable_.FinishVersion();
        texts_.ConvertSetupInf();
        uninstall_.Carry(options_.SetupInfLine());
        // Output= absent or empty leaves this empty, so the default comes from the project path.
        if (p_.Output.empty()) p_.Output = DefaultOutput(p_.ProjectPath);
    }
};

}  // namespace

TPackageProject ParseProject(const std::string& text, const std::string& path) {
    return TProjectLoader(path).Load(text);
}

TPackageProject LoadProject(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    if (!in) throw EProjectError(path, 0, "cannot open the project file");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ParseProject(ss.str(), path);
}

}  // namespace ux::vqpack
