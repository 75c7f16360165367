// win32-only
#include "base/ResourceStream.h"

#include <windows.h>

namespace ux {

TResourceStream::TResourceStream(void* module, const std::string& name) {
    HMODULE m = static_cast<HMODULE>(module);
    HRSRC info = FindResourceA(m, name.c_str(), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!info) throw EResNotFound("Resource " + name + " not found");
    HGLOBAL g = LoadResource(m, info);
    void* p = g ? LockResource(g) : nullptr;
    if (!p) throw EResNotFound("Resource " + name + " not found");
    SetPointer(p, SizeofResource(m, info));
}

std::int32_t TResourceStream::Write(const void*, std::int32_t) {
    throw EStreamError("Can't write to a read-only resource stream");
}

bool TResourceStream::Exists(void* module, const std::string& name) {
    return FindResourceA(static_cast<HMODULE>(module), name.c_str(), MAKEINTRESOURCEA(10)) != nullptr;
}

namespace {
BOOL CALLBACK CountLanguage(HMODULE, LPCSTR, LPCSTR, WORD, LONG_PTR counter) {
    ++*reinterpret_cast<int*>(counter);
    return TRUE;
}
}  // namespace

int TResourceStream::Languages(void* module, const std::string& name) {
    int count = 0;
    EnumResourceLanguagesA(static_cast<HMODULE>(module), MAKEINTRESOURCEA(10), name.c_str(), CountLanguage,
                           reinterpret_cast<LONG_PTR>(&count));
    return count;
}

}  // namespace ux
