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
#include <utility>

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

// A call into the client library ended in a structured exception that the
// library did not handle itself (an access violation, RaiseException). The
// library is not called again; the setup cleans up, says "the client
// library failed in <hook>" and ends with exit code 8. A silent-abort
// error, so that every level lets it pass on its way to the clean-up.
class EClientCrash : public ESilentAbort {
public:
    EClientCrash(std::string hook, unsigned long code, std::string reason = std::string())
        : Hook(std::move(hook)), Code(code), Reason(std::move(reason)) {}
    // "the client library failed in <hook> (exception 0x...)", or the
    // reason the library was not called.
    std::string Text() const;
    std::string Hook;
    unsigned long Code;
    // Set when the setup stopped before a call it could not make (a path
    // the system code page cannot hold): no exception happened.
    std::string Reason;
};

// Set once any call into a client library has crashed: the run fails
// (exit code 8) whatever else it reports.
extern bool ClientLibraryCrashed;

// Calls fn(arg) inside a structured-exception frame of its own, registered
// for this call only (so exceptions the library handles itself stay its
// own): true when fn returned; false when an exception that nothing inside
// handled ended it, its code in `code`, the stack unwound to here.
bool CallGuarded(void (*fn)(void*), void* arg, unsigned long& code);

class TClientDll {
public:
    using TEntry = unsigned char(__stdcall*)(char* buffer);

    TClientDll();
    ~TClientDll();
    TClientDll(const TClientDll&) = delete;
    TClientDll& operator=(const TClientDll&) = delete;

    // Loads the library and looks up its exports; the result is Loaded. A
    // crash in the library's start-up makes it false with Crash set.
    bool Load(const std::string& path);
    // Unloads the library (the destructor does it too), guarded as well.
    void Unload();
    // Calls a hook with Buffer. True without a call when nothing is loaded,
    // the export is missing, or the library crashed before. A zero answer
    // ends the setup at once: EClientStop is raised. A crash raises
    // EClientCrash.
    bool CallHook(TClientHook hook);
    // Asks "GetExtractedFileName" about one destination path, which it may
    // change. False: the file is skipped (also when the library crashed,
    // now or before: the caller asks Crashed). True without a call when
    // nothing is loaded, the export is missing, or the path does not fit
    // the buffer.
    bool GetExtractedFileName(std::string& path);
    // The library crashed in some call; CrashError describes it.
    bool Crashed() const { return crashed_; }
    EClientCrash CrashError() const { return EClientCrash(crashHook_, crashCode_, crashReason_); }

    // The buffer's text, and setting it (cut to 259 characters).
    std::string BufferText() const;
    void SetBufferText(const std::string& text);
    bool HasHook(TClientHook hook) const { return Loaded && entries_[static_cast<int>(hook)] != nullptr; }

    HMODULE Module = nullptr;
    bool Loaded = false;
    char Buffer[kClientBufferSize] = {};

    // The short (8.3) form of an existing path, "" when the volume has
    // none; a test puts a stand-in here for a volume without short names
    // (the system's own gives one everywhere under Wine).
    static std::string (*ShortPathForm)(const std::string& path);

private:
    // Calls an entry under the guard; on a crash records it and answers
    // false.
    bool Guarded(TEntry entry, char* buffer, unsigned char& answer, const char* name);
    void RecordCrash(const char* name, unsigned long code);
    TEntry entries_[kClientHookCount] = {};
    // Stops the library's use before a call whose path it could not be given.
    void RecordRefusal(const char* name, const std::string& path);
    bool crashed_ = false;
    std::string crashHook_;
    std::string crashReason_;
    // The text of SetBufferText when the system code page cannot hold it
    // (the buffer then stays empty); a hook is not called with it.
    std::string unconvertible_;
    unsigned long crashCode_ = 0;
};

}  // namespace ux
