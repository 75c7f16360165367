// Opens a storage file made of arbitrary bytes, held in memory, and
// extracts every entry. The first input byte picks the password; the rest is
// the file. Entries are decoded into a counting sink: nothing touches the
// disk and nothing grows with what an entry claims.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Streams.h"
#include "storage/tsStgImp.h"
#include "storage/tssMain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const char* passwords[] = {"", "pw", "0123456789abcdef"};
    const char* password = passwords[data[0] % 3];
    ux::TtsFileStg stg;
    auto file = std::make_unique<ux::TReadOnlyMemoryStream>(data + 1, static_cast<std::int64_t>(size - 1));
    if (stg.OpenReadOnly(std::move(file), password) != 0) return 0;
    for (int i = 0; i < stg.EntryCount(); ++i) {
        ux::TNullStream sink;
        stg.EntryContentSize(stg.Entry(i).Id());
        // Every listed entry is known: the result is success or failure.
        std::int16_t r = stg.ExtractEntryTo(stg.Entry(i).Id(), sink);
        if (r != ux::stgOk && r != ux::stgExtractFailed) __builtin_trap();
    }
    ux::StgEntryInfo info{};
    ux::StgFindFilter filter = ux::MakeStgFindFilter("a", 0x0200);
    stg.FindFirst(&filter, &info);
    stg.FindClose(&info);
    stg.Close();
    return 0;
}
