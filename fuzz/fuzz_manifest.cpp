// The component manifest on arbitrary text: every section read as a
// component, every file tested against a pretend machine. Only the clear
// errors of the manifest may come out; nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "compsetup/CompSetup.h"

using namespace ux;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TManifestText manifest(text);
    // Every file "exists", with a version taken from its path's length, so
    // that both branches of the rules run.
    TInstalledFileProbe probe{
        [](const std::string& p) { return p.size() % 3 != 0; },
        [](const std::string& p) {
            return TFileVersion{static_cast<std::uint16_t>(p.size() % 4), 1, 2, static_cast<std::uint16_t>(p.size())};
        }};
    for (const std::string& name : manifest.SectionNames()) {
        try {
            TCompSetupComponent c(manifest, name, [](const std::string& s) { return s; });
            if (c.Files.size() > static_cast<std::size_t>(kMaxManifestFiles)) std::abort();
            if (c.Description.size() > kMaxManifestValue || c.WebAddress.size() > kMaxManifestValue) std::abort();
            for (auto& f : c.Files) {
                if (f->Path.size() + f->Version.size() > kMaxManifestValue) std::abort();
                try {
                    f->IsUpToDate(probe);
                } catch (const EVersionError&) {
                }
            }
            try {
                c.NeedsDownload(probe);
            } catch (const EVersionError&) {
            }
        } catch (const EVersionError&) {
            std::abort();  // the reading itself never parses versions
        } catch (const Exception&) {
            // an impossible FileCount
        }
    }
    try {
        ParseRequiredVersion(text);
    } catch (const EVersionError&) {
    }
    return 0;
}
