// Reads arbitrary bytes as a 32-bit PE image and rewrites it with a new
// RCDATA entry and icon, as the builder does with a stub. Every failure must
// be one of the engine's exceptions, and an image that was written must read
// back with the new entry.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "PeResources.h"
#include "base/OsApi.h"
#include "base/Streams.h"

namespace {

const std::string& Folder() {
    // Never destroyed: the exit handler below still needs it.
    static const std::string* dir = [] {
        std::string d = ux::os::TempFolder() + "fuzzpe" + std::to_string(::getpid());
        ux::os::CreateDirectoryAt(d);
        std::atexit([] {  // leave no files behind
            ux::os::DeleteFileAt(Folder() + "in.exe");
            ux::os::DeleteFileAt(Folder() + "out.exe");
            ::rmdir(Folder().c_str());
        });
        return new std::string(d + "/");
    }();
    return *dir;
}

std::string Icon() {
    std::string ico("\0\0\1\0\1\0", 6);
    std::string e(16, '\0');
    e[0] = e[1] = 16;
    e[4] = 1;
    e[6] = 32;
    e[8] = 8;
    e[12] = 22;
    return ico + e + "iconbits";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ux::vqpack;
    const std::string in = Folder() + "in.exe", out = Folder() + "out.exe";
    {
        ux::TFileStream f(in, ux::os::fmCreate);
        if (size) f.WriteBuffer(data, static_cast<std::int32_t>(size));
    }
    try {
        TPeImage img(in);
        for (const TResource& r : img.Resources())
            if (r.Size() < (1u << 20)) (void)r.Bytes();
        img.PutRcData("VQ_STORAGE", "payload");
        img.ReplaceMainIcon(Icon());
        img.Write(out);
        TPeImage back(out);
        const TResource* r = back.Find(TResId::Number(rtRcData), TResId::Named("VQ_STORAGE"));
        if (!r || r->Bytes() != "payload") __builtin_trap();
    } catch (const ux::Exception&) {
    }
    return 0;
}
