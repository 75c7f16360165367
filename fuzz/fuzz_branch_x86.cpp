// The packed engine's branch converter on arbitrary bytes: converting back
// gives every byte again, whatever runs of calls, jumps and top bytes the
// data holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storage/BranchX86.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    UxBranchX86(bytes.data(), bytes.size(), 1);
    UxBranchX86(bytes.data(), bytes.size(), 0);
    if (size != 0 && std::memcmp(bytes.data(), data, size) != 0) std::abort();
    return 0;
}
