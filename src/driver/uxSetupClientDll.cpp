// win32-only
#include "driver/uxSetupClientDll.h"

#include <cstring>

#include "base/Exceptions.h"

namespace ux {

namespace {
const char* const kHookNames[kClientHookCount] = {
    "BeforeExecute",        "AfterExecute",          "BeforeTerminate",      "BeforeGetPassword",
    "AfterGetPassword",     "BeforeAcceptLicense",   "AfterAcceptLicense",   "BeforeGetTargetFolder",
    "AfterGetTargetFolder", "BeforeExtractFiles",    "AfterExtractFiles",    "BeforeExecuteCommand",
    "AfterExecuteCommand",  "BeforeDeleteTempFiles", "AfterDeleteTempFiles", "GetExtractedFileName",
};

// A hook may fill the whole buffer; what is read back always ends inside it.
std::string Terminated(char* buffer) {
    buffer[kClientBufferSize - 1] = '\0';
    return std::string(buffer);
}
}  // namespace

const char* ClientHookName(TClientHook hook) { return kHookNames[static_cast<int>(hook)]; }

TClientDll::TClientDll() = default;

TClientDll::~TClientDll() { Unload(); }

bool TClientDll::Load(const std::string& path) {
    Unload();
    // By its full path: the library itself comes from there, its imports
    // from the system folder.
    Module = LoadLibraryA(path.c_str());
    Loaded = Module != nullptr;
    if (Loaded)
        for (int i = 0; i < kClientHookCount; ++i)
            entries_[i] = reinterpret_cast<TEntry>(reinterpret_cast<void*>(GetProcAddress(Module, kHookNames[i])));
    return Loaded;
}

void TClientDll::Unload() {
    if (Loaded) FreeLibrary(Module);
    Module = nullptr;
    Loaded = false;
    for (TEntry& e : entries_) e = nullptr;
}

bool TClientDll::CallHook(TClientHook hook) {
    TEntry entry = Loaded ? entries_[static_cast<int>(hook)] : nullptr;
    if (!entry) return true;
    unsigned char answer = entry(Buffer);
    Buffer[kClientBufferSize - 1] = '\0';
    if (answer == 0) throw EClientStop();
    return true;
}

bool TClientDll::GetExtractedFileName(std::string& path) {
    TEntry entry = Loaded ? entries_[static_cast<int>(TClientHook::GetExtractedFileName)] : nullptr;
    // A path the buffer cannot hold is never handed over cut short: the
    // hook would answer for another file.
    if (!entry || path.size() >= static_cast<std::size_t>(kClientBufferSize)) return true;
    char buffer[kClientBufferSize] = {};
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    if (entry(buffer) == 0) return false;
    path = Terminated(buffer);
    return true;
}

std::string TClientDll::BufferText() const { return std::string(Buffer, strnlen(Buffer, kClientBufferSize)); }

void TClientDll::SetBufferText(const std::string& text) {
    std::size_t n = text.size() < kClientBufferSize - 1 ? text.size() : kClientBufferSize - 1;
    std::memcpy(Buffer, text.data(), n);
    Buffer[n] = '\0';
}

}  // namespace ux
