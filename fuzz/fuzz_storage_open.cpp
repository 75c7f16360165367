// Opens a storage file made of arbitrary bytes and extracts every entry.
// The first input byte picks the password; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/OsApi.h"
#include "storage/tsStgImp.h"
#include "storage/tssMain.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string f = ux::os::TempFileName(ux::os::TempFolder(), "fuzzstg");
        ux::os::DeleteFileAt(f);
        ux::os::CreateDirectoryAt(f);
        return f + ux::os::PathSeparator();
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const char* passwords[] = {"", "pw", "0123456789abcdef"};
    const char* password = passwords[data[0] % 3];
    const std::string path = Folder() + "in.stg";
    const std::string out = Folder() + "out.bin";
    {
        ux::TFileStream f(path, ux::os::fmCreate);
        if (size > 1) f.WriteBuffer(data + 1, static_cast<std::int32_t>(size - 1));
    }
    ux::StgHandle h = nullptr;
    if (ux::StgOpen(path.c_str(), password, &h) == 0) {
        auto* stg = static_cast<ux::TtsFileStg*>(h);
        for (int i = 0; i < stg->EntryCount(); ++i) ux::StgExtract(h, stg->Entry(i).Id(), out.c_str());
        ux::StgEntryInfo info{};
        ux::StgFindFilter filter = ux::MakeStgFindFilter("a", 0x0200);
        ux::StgFindFirst(h, &filter, &info);
        ux::StgFindClose(h, &info);
        ux::StgClose(h);
    }
    ux::os::DeleteFileAt(out);
    return 0;
}
