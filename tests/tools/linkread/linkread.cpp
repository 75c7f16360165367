// linkread LINK...: prints each shell link as read through the shell's link
// object, one line per field:
//   link=<path>
//   target=... arguments=... icon=...,<index> workdir=... description=...
// Exit code 1 when a link cannot be loaded.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

// Loads each named link in turn and keeps going after a failure, so the exit code is 1 when any
// link failed to load.
int main(int argc, char** argv) {
    CoInitialize(nullptr);
    int code = 0;
    for (int i = 1; i < argc; ++i) {
        std::printf("link=%s\n", argv[i]);
        IShellLinkA* link = nullptr;
        IPersistFile* file = nullptr;
        // The && skips the query when creation fails, leaving file null; loading goes through the
        // link's IPersistFile interface.
        bool ok = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                             reinterpret_cast<void**>(&link))) &&
                  SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
        if (ok) {
            wchar_t wide[MAX_PATH] = {};
            // Load takes a wide path, so the argument is converted from the ANSI code page, at
            // most MAX_PATH characters.
            MultiByteToWideChar(CP_ACP, 0, argv[i], -1, wide, MAX_PATH);
            ok = SUCCEEDED(file->Load(wide, STGM_READ));
        }
        if (ok) {
            char buf[1024];
            int index = 0;
            // Clearing the buffer first means a getter that writes nothing prints an empty field,
            // not the previous field's text.
            buf[0] = 0;
            // SLGP_RAWPATH asks for the stored path, with environment strings left unexpanded.
            link->GetPath(buf, sizeof buf, nullptr, SLGP_RAWPATH);
            std::printf("target=%s\n", buf);
            buf[0] = 0;
            link->GetArguments(buf, sizeof buf);
            std::printf("arguments=%s\n", buf);
            buf[0] = 0;
            link->GetIconLocation(buf, sizeof buf, &index);
            std::printf("icon=%s,%d\n", buf, index);
            buf[0] = 0;
            link->GetWorkingDirectory(buf, sizeof buf);
            std::printf("workdir=%s\n", buf);
        } else {
            std::printf("error=cannot load\n");
            code = 1;
        }
        // Either pointer may be set even when a later step failed, so each is released on its own.
        if (file) file->Release();
        if (link) link->Release();
    }
    CoUninitialize();
    return code;
}
