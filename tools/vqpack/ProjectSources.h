#pragma once
// [Files]: name=source[,folder[,compression]][,flag...] lines, where a source is one
// file, a folder tree, or a wildcard (with ** for every subfolder). Stored
// names are checked and converted here, and the list checked as a whole
// once every section is read.
#include <cstdint>
#include <string>
#include <vector>

#include "ProjectFolders.h"
#include "ProjectSections.h"
#include "ProjectTexts.h"

namespace ux::vqpack {

class TProjectSources : public TSectionReader {
public:
    TProjectSources(const std::string& file, TPackageProject& project, TProjectTexts& texts, TProjectFolders& folders)
        : TSectionReader(file, project), texts_(texts), folders_(folders) {}

    // [Files]: name=source[,folder[,compression]][,flag...], fields taken
    // from the right so that a source may hold commas.
    void Read(const TSection& s);
    // Once every section is read: each file's folder and coding, the
    // list's limits and duplicates, then the table of file flags.
    void Finish(const std::vector<TSection>& sections);
    // SetupInf= names one of the files: it becomes the setup INF file.
    void FindSetupInf(const std::string& name, int line);

private:
    TProjectTexts& texts_;
    TProjectFolders& folders_;
    std::vector<bool> folderGiven_;       // per file: the project named its folder
    std::vector<int> fileCompression_;    // per file: -1 package default, else a TCoding
    std::vector<std::string> utf8Names_;  // per file: its stored name as the stub reads it
    std::uint8_t lineFlags_ = 0;          // the flags of the line being read

    // Message line 29: what the stub needs to honour the flags (for
    // ifnewer, the file's version and time).
    void WriteFileFlags();

    // `found`: the name was found in a source folder, not written in the
    // project.
    void AddOne(const TValue& v, const std::string& name, const std::string& path, std::int32_t folder,
                bool folderGiven, int compression, bool found);
    // No two names of a folder are one file on Windows.
    void CheckNamesApart();
    void AddSources(const TValue& v, const std::string& source, std::int32_t folder, bool folderGiven, int compression);
    // Files whose whole path, in a folder known now, is too long to open.
    void WarnLongPaths();
};

}  // namespace ux::vqpack
