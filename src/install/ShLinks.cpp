// win32-only
#include "install/ShLinks.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "base/OsApi.h"
#include "base/WideText.h"
#include "install/vqUtils.h"

namespace ux {

namespace {

// The GUIDs are spelled out so that no import library of GUIDs is needed.
const CLSID kClsidShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// COM for the calling thread, for the length of one call.
struct TComScope {
    TComScope() : ok(SUCCEEDED(CoInitialize(nullptr))) {}
    ~TComScope() {
        if (ok) CoUninitialize();
    }
    bool ok;
};

template <class T>
struct TComPtr {
    T* p = nullptr;
    ~TComPtr() {
        if (p) p->Release();
    }
};

// The longest path a link keeps (its fields are MAX_PATH buffers, the
// terminator included); the shell cuts or refuses a longer one.
constexpr int kMaxLinkPath = MAX_PATH - 1;

void CheckLength(const std::string& path, const char* what) {
    if (TWide(path).size() > kMaxLinkPath)
        Raise<EShellLinkError>("The shell link cannot be made: its " + std::string(what) + " is longer than " +
                               std::to_string(kMaxLinkPath) +
                               " characters, which Windows cannot use in a link: " + path);
}

}  // namespace

bool SpecialFolderPath(std::int32_t specialFolder, std::string& path) {
    path.clear();
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, specialFolder, &pidl)) || !pidl) return false;
    wchar_t buf[MAX_PATH + 1] = {};
    BOOL ok = SHGetPathFromIDListW(pidl, buf);
    IMalloc* malloc = nullptr;
    if (SUCCEEDED(CoGetMalloc(1, &malloc)) && malloc) {
        malloc->Free(pidl);
        malloc->Release();
    }
    if (!ok || !buf[0]) return false;
    path = Utf8(buf);
    return true;
}

bool CreateShellLink(const std::string& linkName, const std::string& folder, std::int32_t specialFolder,
                     TStringList* created, std::string& linkPath, const TShellLinkInfo& info, std::string* why) {
    linkPath.clear();
    // Every failure says why: a link that silently does not appear is a
    // support call with nothing in the log.
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    TComScope com;

    std::string dir = folder;
    if (dir.empty() && !SpecialFolderPath(specialFolder, dir))
        return fail("the shell folder " + std::to_string(specialFolder) + " for it cannot be found");
    std::string path = linkName.empty() ? dir : dir + "\\" + linkName;
    CheckLength(path, "file's path");
    CheckLength(info.Path, "target");
    CheckLength(info.WorkingDirectory, "start-in folder");
    CheckLength(info.IconLocation, "icon file");

    // A folder that cannot be made shows as a failed save below.
    ForceFolders(ExtractFilePath(path), created);

    TComPtr<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER, kIidShellLinkW,
                                  reinterpret_cast<void**>(&link.p));
    if (FAILED(hr) || !link.p) return fail("the shell's link object is missing: " + os::ErrorText(hr));
    if (FAILED(hr = link.p->SetArguments(TWide(info.Arguments))) ||
        FAILED(hr = link.p->SetDescription(TWide(info.Description))) ||
        FAILED(hr = link.p->SetIconLocation(TWide(info.IconLocation), info.IconIndex)) ||
        FAILED(hr = link.p->SetPath(TWide(info.Path))) ||
        FAILED(hr = link.p->SetWorkingDirectory(TWide(info.WorkingDirectory))) ||
        FAILED(hr = link.p->SetHotkey(static_cast<WORD>(info.HotKey & 0xFFFF))))
        return fail("the shell refused its fields: " + os::ErrorText(hr));
    TComPtr<IPersistFile> file;
    if (FAILED(hr = link.p->QueryInterface(kIidPersistFile, reinterpret_cast<void**>(&file.p))) || !file.p)
        return fail("the shell's link object cannot be saved: " + os::ErrorText(hr));

    linkPath = path;
    if (FAILED(hr = file.p->Save(TWide(path), TRUE))) return fail("it cannot be saved: " + os::ErrorText(hr));
    return true;
}

bool CreateShellLink(const std::string& linkName, const std::string& folder, std::int32_t specialFolder,
                     const TShellLinkInfo& info) {
    std::string path;
    return CreateShellLink(linkName, folder, specialFolder, nullptr, path, info);
}

}  // namespace ux
