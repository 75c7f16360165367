#pragma once
// Read-only stream over an RCDATA resource of a loaded module (Windows only).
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

class EResNotFound : public Exception {
    using Exception::Exception;
};

}  // namespace ux
