#pragma once
// Read-only stream over an RCDATA resource of a loaded module (Windows only).
#include <memory>
#include <string>

#include "base/Streams.h"

namespace ux {

class TResourceStream : public TCustomMemoryStream {
public:
    // module is an HMODULE; raises EResNotFound 'Resource %s not found' when
    // the module has no RCDATA resource of that name.
    TResourceStream(void* module, const std::string& name);
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // True when the module holds an RCDATA resource of that name.
    static bool Exists(void* module, const std::string& name);
    // How many languages the module holds an RCDATA resource of that name in.
    static int Languages(void* module, const std::string& name);
};

// The bytes of `resource` (of `module`, loaded from `moduleFile` as an
// image or as a data file) read from the file with ReadFile instead of
// through the module's mapping. A page of a mapped file that cannot be read
// (removable media gone, a network drop, a file cut short) is a crash; a
// read that fails is an error the caller handles. Null when the file
// cannot be opened or does not hold the same bytes where the headers say:
// the mapping then serves.
std::unique_ptr<TStream> OpenResourceInFile(void* module, const std::string& moduleFile, TResourceStream& resource);

class EResNotFound : public Exception {
    using Exception::Exception;
};

}  // namespace ux
