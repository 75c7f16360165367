// win32-only
#include "install/ShLinks.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "install/vqUtils.h"

namespace ux {

namespace {

// The GUIDs are spelled out so that no import library of GUIDs is needed.
const CLSID kClsidShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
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

}  // namespace

bool SpecialFolderPath(std::int32_t specialFolder, std::string& path) {
    path.clear();
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, specialFolder, &pidl)) || !pidl) return false;
    char buf[MAX_PATH + 1] = {};
    BOOL ok = SHGetPathFromIDListA(pidl, buf);
    IMalloc* malloc = nullptr;
    if (SUCCEEDED(CoGetMalloc(1, &malloc)) && malloc) {
        malloc->Free(pidl);
        malloc->Release();
    }
    if (!ok || !buf[0]) return false;
    path = buf;
    return true;
}

bool CreateShellLink(const std::string& linkName, const std::string& folder, std::int32_t specialFolder,
                     TStringList* created, std::string& linkPath, const TShellLinkInfo& info) {
    linkPath.clear();
    TComScope com;

    std::string dir = folder;
    if (dir.empty() && !SpecialFolderPath(specialFolder, dir)) return false;
    std::string path = linkName.empty() ? dir : dir + "\\" + linkName;

    // A folder that cannot be made shows as a failed save below.
    ForceFolders(ExtractFilePath(path), created);

    TComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER, kIidShellLinkA,
                                reinterpret_cast<void**>(&link.p))) ||
        !link.p)
        return false;
    if (FAILED(link.p->SetArguments(info.Arguments.c_str()))) return false;
    if (FAILED(link.p->SetDescription(info.Description.c_str()))) return false;
    if (FAILED(link.p->SetIconLocation(info.IconLocation.c_str(), info.IconIndex))) return false;
    if (FAILED(link.p->SetPath(info.Path.c_str()))) return false;
    if (FAILED(link.p->SetWorkingDirectory(info.WorkingDirectory.c_str()))) return false;
    if (FAILED(link.p->SetHotkey(static_cast<WORD>(info.HotKey & 0xFFFF)))) return false;
    TComPtr<IPersistFile> file;
    if (FAILED(link.p->QueryInterface(kIidPersistFile, reinterpret_cast<void**>(&file.p))) || !file.p) return false;

    linkPath = path;
    wchar_t wide[MAX_PATH + 1] = {};
    int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    if (n <= 0) return false;
    return SUCCEEDED(file.p->Save(wide, TRUE));
}

bool CreateShellLink(const std::string& linkName, const std::string& folder, std::int32_t specialFolder,
                     const TShellLinkInfo& info) {
    std::string path;
    return CreateShellLink(linkName, folder, specialFolder, nullptr, path, info);
}

}  // namespace ux
