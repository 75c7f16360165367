#pragma once
// The package's own client library: loaded from the temporary folder, its
// exported hooks are called around each setup step so that the package
// author can watch, veto or steer the setup.
//
// Every export has the same form:
//     extern "C" unsigned char __stdcall Hook(char* buffer);
// exported under its plain name (no "_Hook@4" decoration). buffer is a
// zero-terminated text of at most 260 characters (terminator included) that
// the hook may read and overwrite; a non-zero result means go on.
#include <windows.h>

#include <string>

#include "base/Exceptions.h"

namespace ux {

// The hooks, in the order their exports are looked up.
enum class TClientHook {
    BeforeExecute,
    AfterExecute,
    BeforeTerminate,
    BeforeGetPassword,
    AfterGetPassword,
    BeforeAcceptLicense,
    AfterAcceptLicense,
    BeforeGetTargetFolder,
    AfterGetTargetFolder,
    BeforeExtractFiles,
    AfterExtractFiles,
    BeforeExecuteCommand,
    AfterExecuteCommand,
    BeforeDeleteTempFiles,
    AfterDeleteTempFiles,
    GetExtractedFileName,
};
inline constexpr int kClientHookCount = 16;
// Export name of a hook.
const char* ClientHookName(TClientHook hook);

// Size of the text buffer shared with the hooks, terminator included.
inline constexpr int kClientBufferSize = MAX_PATH;

// A hook answered 0: the setup ends at once and quietly. A silent-abort
// error, so that every handler lets it pass; the entry point gives it an
// exit code of its own.
class EClientStop : public ESilentAbort {};

class TClientDll {
public:
    using TEntry = unsigned char(__stdcall*)(char* buffer);

    TClientDll();
    ~TClientDll();
    TClientDll(const TClientDll&) = delete;
    TClientDll& operator=(const TClientDll&) = delete;

    // Loads the library and looks up its exports; the result is Loaded.
    bool Load(const std::string& path);
    // Unloads the library (the destructor does it too).
    void Unload();
    // Calls a hook with Buffer. True without a call when nothing is loaded
    // or the export is missing. A zero answer ends the setup at once:
    // EClientStop is raised.
    bool CallHook(TClientHook hook);
    // Asks "GetExtractedFileName" about one destination path, which it may
    // change. False: the file is skipped. True without a call when nothing
    // is loaded, the export is missing, or the path does not fit the buffer.
    bool GetExtractedFileName(std::string& path);

    // The buffer's text, and setting it (cut to 259 characters).
    std::string BufferText() const;
    void SetBufferText(const std::string& text);
    bool HasHook(TClientHook hook) const { return Loaded && entries_[static_cast<int>(hook)] != nullptr; }

    HMODULE Module = nullptr;
    bool Loaded = false;
    char Buffer[kClientBufferSize] = {};

private:
    TEntry entries_[kClientHookCount] = {};
};

}  // namespace ux
