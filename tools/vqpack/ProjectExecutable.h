#pragma once
// What the setup executable carries besides the package: its version block
// ([Version]) and its signature ([Signing]).
#include <map>
#include <string>

#include "ProjectSections.h"

namespace ux::vqpack {

class TProjectExecutable : public TSectionReader {
public:
    using TSectionReader::TSectionReader;

    // [Version]: the version resource's strings.
    void Version(const TSection& s);
    // The key's password is never written here: a project file is kept in
    // version control, the password in the build machine's environment.
    void Signing(const TSection& s);
    // Once the message lines are final: the version block, with defaults
    // from the setup's name, product and output file.
    void FinishVersion();

private:
    std::map<std::string, std::string> versionStrings_;
};

}  // namespace ux::vqpack
