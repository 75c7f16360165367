// Opens an executable the way the stub opens a package module (as a data
// file) and reads its resources through the Windows API:
//   resdump FILE NAME OUT        writes the RCDATA resource NAME to OUT
//   resdump FILE --list          prints "type name" for every resource
//   resdump FILE --version KEY   prints a string of the version block
// Exit codes: 0 done, 2 not found, 3 cannot load FILE, 4 cannot write OUT,
// 5 bad arguments.
#include <stdio.h>
#include <string.h>
#include <windows.h>

static void print_id(LPCSTR id) {
    if (IS_INTRESOURCE(id)) printf("%u", (unsigned)(ULONG_PTR)id);
    else printf("%s", id);
}

static BOOL CALLBACK on_name(HMODULE m, LPCSTR type, LPSTR name, LONG_PTR p) {
    (void)m;
    (void)p;
    print_id(type);
    printf(" ");
    print_id(name);
    printf("\n");
    return TRUE;
}

static BOOL CALLBACK on_type(HMODULE m, LPSTR type, LONG_PTR p) {
    EnumResourceNamesA(m, type, on_name, p);
    return TRUE;
}

static int version_string(const char* file, const char* key) {
    DWORD handle = 0, size = GetFileVersionInfoSizeA(file, &handle);
    if (!size) return 2;
    char* data = (char*)HeapAlloc(GetProcessHeap(), 0, size);
    if (!data || !GetFileVersionInfoA(file, 0, size, data)) return 3;
    char path[256];
    void* value = NULL;
    UINT len = 0;
    if (strcmp(key, "FixedFileVersion") == 0) {
        VS_FIXEDFILEINFO* fi = NULL;
        if (!VerQueryValueA(data, "\\", (void**)&fi, &len) || !fi) return 2;
        printf("%u.%u.%u.%u\n", (unsigned)HIWORD(fi->dwFileVersionMS), (unsigned)LOWORD(fi->dwFileVersionMS),
               (unsigned)HIWORD(fi->dwFileVersionLS), (unsigned)LOWORD(fi->dwFileVersionLS));
        return 0;
    }
    snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", key);
    if (!VerQueryValueA(data, path, &value, &len) || !value) return 2;
    printf("%s\n", (const char*)value);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[2], "--version") == 0) return version_string(argv[1], argv[3]);
    if (argc < 3) return 5;
    HMODULE m = LoadLibraryExA(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) return 3;
    if (strcmp(argv[2], "--list") == 0) {
        EnumResourceTypesA(m, on_type, 0);
        return 0;
    }
    if (argc != 4) return 5;
    HRSRC r = FindResourceA(m, argv[2], MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (!r) return 2;
    DWORD size = SizeofResource(m, r);
    HGLOBAL g = LoadResource(m, r);
    const void* p = g ? LockResource(g) : NULL;
    if (!p && size) return 2;
    FILE* out = fopen(argv[3], "wb");
    if (!out) return 4;
    if (size && fwrite(p, 1, size, out) != size) return 4;
    fclose(out);
    return 0;
}
