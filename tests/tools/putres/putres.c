// Puts a file into an executable as one resource, the way a vendor on Windows
// embeds a package made by its own writer:
//   putres EXE TYPE NAME FILE [LANGUAGE]
// TYPE is a number (10 = RT_RCDATA) or a name; NAME likewise. The resource
// gets the LANGUAGE given (a number: 1033 is English (US), 1031 German), else
// the neutral one; it replaces one of that type, name and language.
// Exit codes: 0 done, 1 cannot read FILE, 3 the update failed, 5 bad arguments.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static LPCSTR resource_id(const char* text) {
    char* end = NULL;
    unsigned long n = strtoul(text, &end, 10);
    if (*text && end && *end == 0 && n > 0 && n < 65536) return MAKEINTRESOURCEA(n);
    return text;
}

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: putres EXE TYPE NAME FILE [LANGUAGE]\n");
        return 5;
    }
    HANDLE in = CreateFileA(argv[4], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (in == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "putres: cannot open %s (error %lu)\n", argv[4], GetLastError());
        return 1;
    }
    DWORD size = GetFileSize(in, NULL);
    void* data = HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
    DWORD got = 0;
    BOOL ok = size != INVALID_FILE_SIZE && data && ReadFile(in, data, size, &got, NULL) && got == size;
    CloseHandle(in);
    if (!ok) {
        fprintf(stderr, "putres: cannot read %s\n", argv[4]);
        return 1;
    }
    HANDLE update = BeginUpdateResourceA(argv[1], FALSE);
    if (!update) {
        fprintf(stderr, "putres: BeginUpdateResource(%s) failed (error %lu)\n", argv[1], GetLastError());
        return 3;
    }
    WORD language = argc == 6 ? (WORD)strtoul(argv[5], NULL, 0) : MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    if (!UpdateResourceA(update, resource_id(argv[2]), resource_id(argv[3]), language, data, size)) {
        fprintf(stderr, "putres: UpdateResource failed (error %lu)\n", GetLastError());
        EndUpdateResourceA(update, TRUE);
        return 3;
    }
    if (!EndUpdateResourceA(update, FALSE)) {
        fprintf(stderr, "putres: EndUpdateResource failed (error %lu)\n", GetLastError());
        return 3;
    }
    printf("putres: %s %s: %lu bytes\n", argv[2], argv[3], (unsigned long)size);
    return 0;
}
