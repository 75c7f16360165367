// The setup INF line grammars on arbitrary text: registry lines and their
// data, link lines, entries of INI target sections. Nothing may crash, and
// the parts found must come from the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "install/utsINFFiles.h"

using namespace ux;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    TRegistryLine r;
    if (ParseRegistryLine(text, r)) {
        if (r.KeyPath.empty() || r.KeyPath.size() > text.size() || r.Data.size() > text.size()) std::abort();
        try {
            if (r.Kind == TRegDataKind::Binary && ParseHexData(r.Data).size() > r.Data.size()) std::abort();
            if (r.Kind == TRegDataKind::DWord) StrToInt(r.Data);
        } catch (const EConvertError&) {
        }
    }
    std::string fixed = FixCommandLineQuoting(text);
    if (fixed != text && fixed.size() != text.size() + 2) std::abort();

    TLinkLine l = ParseLinkLine(text);
    if (l.Target.size() + l.Arguments.size() + l.IconFile.size() > text.size()) std::abort();
    if (l.IconFile.size() > 1024) std::abort();
    LinkFileName(text);

    TIniEntry e = ParseIniEntry(text);
    if (e.Action != TIniAction::Ignore && e.Section.empty()) std::abort();
    IniBool(text, true);
    return 0;
}
