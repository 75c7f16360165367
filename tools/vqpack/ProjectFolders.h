#pragma once
// [Folders] and every key that names a folder by its number: the numbers
// run from 0 without gaps, and each reference must name a folder that
// exists once the whole project is read.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ProjectSections.h"

namespace ux::vqpack {

class TProjectFolders : public TSectionReader {
public:
    using TSectionReader::TSectionReader;

    // [Folders]: number=folder lines, into the setup fields' folder list.
    void Read(const TSection& s);
    // A key whose value is a folder number (-1 to 32767); one from 0 up
    // must name a folder of [Folders] by the end.
    std::int32_t Ref(const TValue& v);
    // A folder number found elsewhere (in a list, in a file's line).
    void AddRef(std::int64_t index, int line, const std::string& key);
    // Once every section is read: each reference names an existing folder.
    void CheckRefs() const;

private:
    struct TFolderRef {
        std::int64_t Index;
        int Line;
        std::string Key;
    };
    std::vector<TFolderRef> refs_;
    std::map<std::int64_t, std::pair<std::string, int>> folders_;
};

}  // namespace ux::vqpack
