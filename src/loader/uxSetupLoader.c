/* win32-only
   The loader of a packed setup: a small program without the C runtime that
   carries the setup engine LZMA-coded (VQ_ENGINE) beside the package
   (VQ_STORAGE). It decodes the engine into a run folder of its own, checks
   the file there against the digest it carries, runs it with the setup's
   command line as it was given, and returns its exit code. The engine finds
   the setup file (the package, the log's name, <ThisDir>) through the
   environment variable UXSETUP_SOURCE.

   The run folder is made new under a random name, with an access list for
   this user, the administrators and the system only, and is checked on its
   handle. The engine's file is checked through a handle that shares no
   writing and is held until the engine has ended: a change made before the
   check fails the run (exit 8, nothing run), and one tried after it is
   refused. A run journal in the temporary folder names the run folder, so
   that a loader that was killed leaves nothing the next setup cannot
   clean. */
#include <windows.h>
#include <sddl.h>

#include "LzmaSmall.h"
#include "storage/BranchX86.h"
#include "storage/PackedEngine.h"

/* ---- the few runtime pieces the compiler may call ---- */

void* memcpy(void* dest, const void* src, size_t n);
void* memset(void* dest, int c, size_t n);
void* memmove(void* dest, const void* src, size_t n);
int memcmp(const void* a, const void* b, size_t n);

void* memcpy(void* dest, const void* src, size_t n) {
    unsigned char* d = (unsigned char*)dest;
    const unsigned char* s = (const unsigned char*)src;
    while (n--) *d++ = *s++;
    return dest;
}
void* memmove(void* dest, const void* src, size_t n) {
    unsigned char* d = (unsigned char*)dest;
    const unsigned char* s = (const unsigned char*)src;
    if (d < s)
        while (n--) *d++ = *s++;
    else
        while (n--) d[n] = s[n];
    return dest;
}
void* memset(void* dest, int c, size_t n) {
    unsigned char* d = (unsigned char*)dest;
    while (n--) *d++ = (unsigned char)c;
    return dest;
}
int memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (; n; --n, ++x, ++y)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}

/* ---- small helpers ---- */

#define kExitFailed 8
#define kPathChars 32768
/* The package header's silent bit (its first 16-bit word). */
#define kPackageSilent 0x0800

static HANDLE g_heap;

static void* Alloc(size_t size) { return HeapAlloc(g_heap, HEAP_ZERO_MEMORY, size); }
static void Free(void* p) {
    if (p) HeapFree(g_heap, 0, p);
}
static size_t Length(const wchar_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}
/* Appends src to dest (kPathChars wide); false when it would not fit. */
static BOOL Append(wchar_t* dest, const wchar_t* src) {
    size_t n = Length(dest), m = Length(src);
    if (n + m + 1 > kPathChars) return FALSE;
    memcpy(dest + n, src, (m + 1) * sizeof(wchar_t));
    return TRUE;
}
static wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? (wchar_t)(c + 32) : c; }

/* ---- what the run holds, undone by Cleanup in any case ---- */

static wchar_t* g_folder;   /* the run folder, with a trailing backslash */
static wchar_t* g_engine;   /* the engine's file in it */
static wchar_t* g_journal;  /* the run journal */
/* INVALID_HANDLE_VALUE until opened (set first thing in LoaderMain: a
   static initialiser would cost the loader a data section). */
static HANDLE g_folderHandle;
static HANDLE g_engineHandle;
static HANDLE g_journalHandle;
static BOOL g_silent;
/* This loader is the uninstaller that a packed setup wrote (it carries the
   uninstaller's mark): its messages name it so. */
static BOOL g_uninstaller;
/* The system's hashing and random numbers (bcrypt.dll), for the run
   folder's random name and the engine's digest; null when there are none. */
typedef LONG(WINAPI* TOpenAlgorithm)(void**, LPCWSTR, LPCWSTR, ULONG);
typedef LONG(WINAPI* TCreateHash)(void*, void**, unsigned char*, ULONG, unsigned char*, ULONG, ULONG);
typedef LONG(WINAPI* THashData)(void*, unsigned char*, ULONG, ULONG);
typedef LONG(WINAPI* TGenRandom)(void*, unsigned char*, ULONG, ULONG);
static TOpenAlgorithm g_openAlgorithm;
static TCreateHash g_createHash;
static THashData g_hashData, g_finishHash; /* BCryptFinishHash has HashData's shape */
static TGenRandom g_genRandom;

static void Cleanup(void) {
    int tries;
    if (g_engineHandle != INVALID_HANDLE_VALUE) CloseHandle(g_engineHandle);
    g_engineHandle = INVALID_HANDLE_VALUE;
    /* The system may hold the ended engine's image a moment longer. */
    if (g_engine && g_engine[0])
        for (tries = 0; tries < 50 && !DeleteFileW(g_engine) && GetLastError() != ERROR_FILE_NOT_FOUND; ++tries)
            Sleep(20);
    if (g_folderHandle != INVALID_HANDLE_VALUE) CloseHandle(g_folderHandle);
    g_folderHandle = INVALID_HANDLE_VALUE;
    if (g_folder && g_folder[0]) RemoveDirectoryW(g_folder);
    /* The journal goes last: until the folder is gone it must stay. */
    if (g_journalHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(g_journalHandle);
        g_journalHandle = INVALID_HANDLE_VALUE;
        DeleteFileW(g_journal);
    }
}

/* A library of the system, from the system folder only (`name` with its
   backslash: at most 11 characters); null when it cannot be loaded. */
static HMODULE SystemLibrary(const wchar_t* name) {
    wchar_t path[MAX_PATH + 16];
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return NULL;
    memcpy(path + n, name, (Length(name) + 1) * sizeof(wchar_t));
    return LoadLibraryW(path);
}

/* A message box. The user library is loaded only for it: a run that
   succeeds never needs it (and starts sooner). */
static void ShowMessage(const wchar_t* text) {
    typedef int(WINAPI * TMessageBoxW)(HWND, LPCWSTR, LPCWSTR, UINT);
    HMODULE user = SystemLibrary(L"\\user32.dll");
    TMessageBoxW box = user ? (TMessageBoxW)(void (*)(void))GetProcAddress(user, "MessageBoxW") : NULL;
    if (box) box(NULL, text, g_uninstaller ? L"Uninstall" : L"Setup", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

/* Says why the setup cannot start (no window in a silent run), cleans up
   and ends with exit code 8. `what` is ASCII, `detail` a path or "",
   `error` a system error code or 0. */
static void Fail(const char* what, const wchar_t* detail, DWORD error) {
    if (!g_silent) {
        wchar_t* text = (wchar_t*)Alloc(3 * kPathChars * sizeof(wchar_t));
        if (text) {
            /* The messages are ASCII, kept as such: half the bytes. The
               uninstaller says the same of itself, without the advice to
               download it again. */
            wchar_t* end = text;
            if (g_uninstaller) {
                const char* rest = what;
                if (memcmp(rest, "This setup", 10) == 0) rest += 10;
                else if (memcmp(rest, "Setup", 5) == 0) rest += 5;
                if (rest != what) {
                    static const wchar_t kName[] = L"The uninstaller";
                    Append(text, kName);
                    end += sizeof kName / sizeof kName[0] - 1;
                    what = rest;
                }
            }
            while (*what && !(g_uninstaller && memcmp(what, " Please", 7) == 0))
                *end++ = (wchar_t)(unsigned char)*what++;
            if (detail && detail[0]) {
                Append(text, L"\r\n\r\n");
                Append(text, detail);
            }
            if (error) {
                wchar_t* reason = NULL;
                Append(text, L"\r\n\r\n");
                if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   NULL, error, 0, (wchar_t*)&reason, 0, NULL) &&
                    reason) {
                    Append(text, reason);
                    LocalFree(reason);
                } else {
                    Append(text, L"System error.");
                }
            }
            ShowMessage(text);
        }
    }
    Cleanup();
    ExitProcess(kExitFailed);
}

/* Whether the run is silent: the package's silent bit, or /S before the
   package path or /D= (the engine reads the line the same way), or the
   uninstaller's /silent. */
static BOOL IsSilentRun(HMODULE self) {
    const wchar_t* p = GetCommandLineW();
    HRSRC res = FindResourceW(self, L"VQ_STORAGE", MAKEINTRESOURCEW(10));
    if (res && SizeofResource(self, res) >= 2) {
        const unsigned char* data = (const unsigned char*)LockResource(LoadResource(self, res));
        if (data && ((data[0] | data[1] << 8) & kPackageSilent)) return TRUE;
    }
    /* Past the program's name. */
    if (*p == L'"') {
        for (++p; *p && *p != L'"'; ++p) {
        }
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    for (;;) {
        const wchar_t* start;
        while (*p == L' ' || *p == L'\t') ++p;
        if (!*p || *p != L'/') return FALSE;
        start = p;
        while (*p && *p != L' ' && *p != L'\t') ++p;
        if (p - start == 2 && Lower(start[1]) == L's') return TRUE;
        if (p - start == 7 && Lower(start[1]) == L's' && Lower(start[2]) == L'i' && Lower(start[3]) == L'l' &&
            Lower(start[4]) == L'e' && Lower(start[5]) == L'n' && Lower(start[6]) == L't')
            return TRUE;
        if (p - start >= 3 && Lower(start[1]) == L'd' && start[2] == L'=') return FALSE;
    }
}

static void HexDigits(wchar_t* out, const unsigned char* bytes, int count) {
    static const wchar_t kHex[] = L"0123456789abcdef";
    int i;
    for (i = 0; i < count; ++i) {
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 15];
    }
    out[2 * count] = 0;
}

/* bcrypt.dll's functions, not CryptoAPI's provider: that loads the user
   interface libraries too, some 15 ms of every start under Wine. */
static void LoadHashing(void) {
    HMODULE bcrypt = SystemLibrary(L"\\bcrypt.dll");
    if (!bcrypt) return;
    g_openAlgorithm = (TOpenAlgorithm)(void (*)(void))GetProcAddress(bcrypt, "BCryptOpenAlgorithmProvider");
    g_createHash = (TCreateHash)(void (*)(void))GetProcAddress(bcrypt, "BCryptCreateHash");
    g_hashData = (THashData)(void (*)(void))GetProcAddress(bcrypt, "BCryptHashData");
    g_finishHash = (THashData)(void (*)(void))GetProcAddress(bcrypt, "BCryptFinishHash");
    g_genRandom = (TGenRandom)(void (*)(void))GetProcAddress(bcrypt, "BCryptGenRandom");
}

static void RandomBytes(unsigned char* out, int count) {
    /* BCRYPT_USE_SYSTEM_PREFERRED_RNG: no algorithm handle. */
    if (!g_genRandom || g_genRandom(NULL, out, (ULONG)count, 2) != 0) {
        /* No provider: a name nobody can count on in advance anyway;
           creating it new decides. */
        LARGE_INTEGER counter;
        unsigned long long x;
        int i;
        QueryPerformanceCounter(&counter);
        x = (unsigned long long)counter.QuadPart ^ ((unsigned long long)GetCurrentProcessId() << 32) ^ GetTickCount();
        for (i = 0; i < count; ++i) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            out[i] = (unsigned char)(x >> 56);
        }
    }
}

/* The access list of the run folder: this user, the administrators and
   the system, nothing inherited from the temporary folder. */
static PSECURITY_DESCRIPTOR RunFolderSecurity(void) {
    HANDLE token;
    unsigned char buffer[256];
    DWORD size = 0;
    wchar_t* user = NULL;
    wchar_t sddl[400] = L"D:P(A;OICI;FA;;;";
    PSECURITY_DESCRIPTOR descriptor = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return NULL;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
        ConvertSidToStringSidW(((TOKEN_USER*)buffer)->User.Sid, &user)) {
        if (Length(user) < 200) {
            wchar_t* end = sddl + Length(sddl);
            memcpy(end, user, (Length(user) + 1) * sizeof(wchar_t));
            end += Length(end);
            memcpy(end, L")(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", 35 * sizeof(wchar_t));
            if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, NULL))
                descriptor = NULL;
        }
        LocalFree(user);
    }
    CloseHandle(token);
    return descriptor;
}

/* Notes a line of UTF-8 in the run journal. */
static void NoteInJournal(wchar_t kind, const wchar_t* path) {
    int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, NULL, 0, NULL, NULL);
    char* line = n > 0 ? (char*)Alloc((size_t)n + 4) : NULL;
    DWORD written;
    if (!line) return;
    line[0] = (char)kind;
    line[1] = '\t';
    WideCharToMultiByte(CP_UTF8, 0, path, -1, line + 2, n, NULL, NULL);
    line[n + 1] = '\r';
    line[n + 2] = '\n';
    WriteFile(g_journalHandle, line, (DWORD)n + 3, &written, NULL);
    Free(line);
}

/* The run journal, as the engine keeps its own: "uxrun-" and the process,
   time and attempt, shared for reading only while this loader lives. A
   journal that cannot be made leaves the run without one. */
static void OpenJournal(const wchar_t* temp) {
    int attempt;
    g_journal = (wchar_t*)Alloc(kPathChars * sizeof(wchar_t));
    if (!g_journal) return;
    for (attempt = 0; attempt < 16; ++attempt) {
        /* uxrun-PPPPPPPP-TTTTTTTT-A.jnl */
        wchar_t name[40] = L"uxrun-";
        unsigned char id[8];
        DWORD pid = GetCurrentProcessId(), ticks = GetTickCount();
        int i;
        for (i = 0; i < 4; ++i) {
            id[i] = (unsigned char)(pid >> (24 - 8 * i));
            id[4 + i] = (unsigned char)(ticks >> (24 - 8 * i));
        }
        HexDigits(name + 6, id, 4);
        name[14] = L'-';
        HexDigits(name + 15, id + 4, 4);
        name[23] = L'-';
        name[24] = (wchar_t)(L'a' + attempt);
        memcpy(name + 25, L".jnl", 5 * sizeof(wchar_t));
        g_journal[0] = 0;
        if (!Append(g_journal, temp) || !Append(g_journal, name)) return;
        g_journalHandle = CreateFileW(g_journal, GENERIC_WRITE | DELETE, FILE_SHARE_READ, NULL, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, NULL);
        if (g_journalHandle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return;
    }
}

/* Makes the run folder: "ux" and 16 hexadecimal digits in the temporary
   folder, made new (never a folder, file or link that is there already)
   and held open without delete sharing, so that it cannot be swapped while
   the run lasts. */
static void MakeRunFolder(const wchar_t* temp) {
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, NULL, FALSE};
    BY_HANDLE_FILE_INFORMATION info;
    DWORD error = 0;
    int attempt;
    attributes.lpSecurityDescriptor = RunFolderSecurity();
    if (!attributes.lpSecurityDescriptor) Fail("Setup cannot protect its working folder.", temp, GetLastError());
    g_folder = (wchar_t*)Alloc(kPathChars * sizeof(wchar_t));
    if (!g_folder) Fail("Setup is out of memory.", L"", 0);
    for (attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        wchar_t name[20] = L"ux";
        RandomBytes(random, 8);
        HexDigits(name + 2, random, 8);
        g_folder[0] = 0;
        if (!Append(g_folder, temp) || !Append(g_folder, name)) {
            g_folder[0] = 0;
            Fail("The temporary folder's path is too long for setup.", temp, 0);
        }
        if (CreateDirectoryW(g_folder, &attributes)) {
            error = 0;
            break;
        }
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) break;
    }
    LocalFree(attributes.lpSecurityDescriptor);
    if (error) {
        wchar_t* where = (wchar_t*)Alloc(kPathChars * sizeof(wchar_t));
        if (where) Append(where, g_folder);
        g_folder[0] = 0;
        Fail("Setup cannot create its working folder in the temporary folder.", where ? where : temp, error);
    }
    if (g_journalHandle != INVALID_HANDLE_VALUE) NoteInJournal(L'L', g_folder);
    g_folderHandle = CreateFileW(g_folder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (g_folderHandle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(g_folderHandle, &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        Fail("Setup's working folder is not the folder it made.", g_folder, GetLastError());
    Append(g_folder, L"\\");
}

/* The engine's name in the run folder: the setup's own, so that the task
   list shows the name the person started (setup.exe for a name without
   ".exe", which CreateProcess would not run). */
static void EngineName(const wchar_t* setupPath) {
    const wchar_t* leaf = setupPath;
    const wchar_t* p;
    size_t n;
    for (p = setupPath; *p; ++p)
        if (*p == L'\\' || *p == L'/') leaf = p + 1;
    n = Length(leaf);
    g_engine = (wchar_t*)Alloc(kPathChars * sizeof(wchar_t));
    if (!g_engine) Fail("Setup is out of memory.", L"", 0);
    Append(g_engine, g_folder);
    if (n > 4 && leaf[n - 4] == L'.' && Lower(leaf[n - 3]) == L'e' && Lower(leaf[n - 2]) == L'x' &&
        Lower(leaf[n - 1]) == L'e' && n < 200)
        Append(g_engine, leaf);
    else
        Append(g_engine, L"setup.exe");
}

/* Writes the decoded engine into its file, made new. */
static void WriteEngine(const unsigned char* program, DWORD size) {
    DWORD done = 0;
    HANDLE h = CreateFileW(g_engine, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) Fail("Setup cannot write its program into the temporary folder.", g_engine, GetLastError());
    while (done < size) {
        DWORD chunk = size - done > (1u << 20) ? (1u << 20) : size - done, written = 0;
        if (!WriteFile(h, program + done, chunk, &written, NULL) || written == 0) {
            DWORD error = GetLastError();
            CloseHandle(h);
            Fail("Setup cannot write its program into the temporary folder.", g_engine, error ? error : ERROR_DISK_FULL);
        }
        done += written;
    }
    if (!CloseHandle(h)) Fail("Setup cannot write its program into the temporary folder.", g_engine, GetLastError());
}

#ifdef UX_LOADER_TEST_HOOKS
/* Test builds only: the loader stops at its two points of interest until a
   test program (the tamperer) lets it go on. UXLOADER_TEST_EVENTS names
   the events: NAME-decoded, NAME-checked (set by the loader) and NAME-go
   (set by the test). */
static void TestPoint(const wchar_t* stage) {
    wchar_t name[300], *end;
    HANDLE reached, go;
    DWORD n = GetEnvironmentVariableW(L"UXLOADER_TEST_EVENTS", name, 200);
    if (n == 0 || n >= 200) return;
    end = name + n;
    memcpy(end, stage, (Length(stage) + 1) * sizeof(wchar_t));
    reached = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
    memcpy(end, L"-go", 4 * sizeof(wchar_t));
    go = OpenEventW(SYNCHRONIZE, FALSE, name);
    if (reached && go) {
        SetEvent(reached);
        WaitForSingleObject(go, 60000);
    }
    if (reached) CloseHandle(reached);
    if (go) CloseHandle(go);
}
#else
#define TestPoint(stage) ((void)0)
#endif

/* Opens the engine's file sharing reading only, and checks its bytes
   through that handle against the size and digest the loader carries. The
   digest is the system's SHA-256 (the AES provider's): no provider, no
   run, since an unchecked engine is never started. */
static void CheckEngine(const unsigned char* header, unsigned char* buffer, DWORD size) {
    void* algorithm = NULL;
    void* hash = NULL;
    unsigned char digest[32];
    DWORD done = 0;
    LARGE_INTEGER fileSize;
    g_engineHandle = CreateFileW(g_engine, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (g_engineHandle == INVALID_HANDLE_VALUE)
        Fail("Setup's program was changed after it was unpacked; it was not run.", g_engine, GetLastError());
    if (!GetFileSizeEx(g_engineHandle, &fileSize) || fileSize.QuadPart != size)
        Fail("Setup's program was changed after it was unpacked; it was not run.", g_engine, 0);
    if (!g_openAlgorithm || !g_createHash || !g_hashData || !g_finishHash ||
        g_openAlgorithm(&algorithm, L"SHA256", NULL, 0) != 0 || g_createHash(algorithm, &hash, NULL, 0, NULL, 0, 0) != 0)
        Fail("Setup cannot check its program: the system offers no SHA-256.", g_engine, 0);
    while (done < size) {
        DWORD chunk = size - done > (1u << 20) ? (1u << 20) : size - done, got = 0;
        if (!ReadFile(g_engineHandle, buffer, chunk, &got, NULL) || got == 0)
            Fail("Setup cannot read back its program.", g_engine, GetLastError());
        if (g_hashData(hash, buffer, got, 0) != 0)
            Fail("Setup cannot check its program: the system offers no SHA-256.", g_engine, 0);
        done += got;
    }
    if (g_finishHash(hash, digest, sizeof digest, 0) != 0)
        Fail("Setup cannot check its program: the system offers no SHA-256.", g_engine, 0);
    if (memcmp(digest, header + 8, 32) != 0)
        Fail("Setup's program was changed after it was unpacked; it was not run.", g_engine, 0);
}

void __stdcall LoaderMain(void) {
    HMODULE self = GetModuleHandleW(NULL);
    wchar_t *setupPath, *temp, *commandLine;
    const unsigned char* header;
    unsigned char* program;
    HRSRC res;
    DWORD resSize, programSize, n, exitCode = kExitFailed;
    void* lzmaState;
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    HANDLE job;

    g_folderHandle = g_engineHandle = g_journalHandle = INVALID_HANDLE_VALUE;
    g_heap = GetProcessHeap();
    /* No error boxes of the system for a missing floppy and the like. */
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    g_silent = IsSilentRun(self);
    g_uninstaller = FindResourceW(self, L"" UX_UNINSTALLER_MARK, MAKEINTRESOURCEW(10)) != NULL;

    setupPath = (wchar_t*)Alloc(kPathChars * sizeof(wchar_t));
    temp = (wchar_t*)Alloc(kPathChars * sizeof(wchar_t));
    if (!setupPath || !temp) Fail("Setup is out of memory.", L"", 0);
    n = GetModuleFileNameW(NULL, setupPath, kPathChars);
    if (n == 0 || n >= kPathChars) Fail("Setup cannot find its own file.", L"", GetLastError());

    res = FindResourceW(self, L"" UX_ENGINE_RESOURCE, MAKEINTRESOURCEW(10));
    resSize = res ? SizeofResource(self, res) : 0;
    header = res ? (const unsigned char*)LockResource(LoadResource(self, res)) : NULL;
    if (!header || resSize <= UX_ENGINE_HEADER_SIZE || memcmp(header, UX_ENGINE_MAGIC_STEM, 3) != 0 ||
        (header[3] != '1' && header[3] != '2'))
        Fail("This setup is damaged: its program is missing. Please download it again.", setupPath, 0);
    programSize = header[4] | header[5] << 8 | header[6] << 16 | (DWORD)header[7] << 24;
    if (programSize == 0 || programSize > UX_ENGINE_MAX_SIZE)
        Fail("This setup is damaged: its program is missing. Please download it again.", setupPath, 0);

    /* Decoded in memory first: a damaged setup writes nothing. */
    program = (unsigned char*)VirtualAlloc(NULL, programSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!program) Fail("Setup is out of memory.", L"", GetLastError());
    lzmaState = Alloc(LzmaSmallStateSize(header + 40));
    if (!lzmaState) Fail("Setup is out of memory.", L"", 0);
    if (!LzmaSmallDecode(program, programSize, header + UX_ENGINE_HEADER_SIZE, resSize - UX_ENGINE_HEADER_SIZE,
                         header + 40, lzmaState))
        Fail("This setup is damaged: its program cannot be unpacked. Please download it again.", setupPath, 0);
    Free(lzmaState);
    if (header[3] == '2') UxBranchX86(program, programSize, 0);

    LoadHashing();
    n = GetTempPathW(kPathChars, temp);
    if (n == 0 || n >= kPathChars) Fail("Setup finds no temporary folder.", L"", GetLastError());
    OpenJournal(temp);
    MakeRunFolder(temp);
    EngineName(setupPath);
    WriteEngine(program, programSize);
    TestPoint(L"-decoded");
    CheckEngine(header, program, programSize);
    VirtualFree(program, 0, MEM_RELEASE);
    TestPoint(L"-checked");

    /* The engine's way to the package; the command line stays as it was
       given (/D= takes the rest of the line: nothing may be added). */
    if (!SetEnvironmentVariableW(L"" UX_SOURCE_VARIABLE, setupPath))
        Fail("Setup cannot start its program.", setupPath, GetLastError());
    n = (DWORD)Length(GetCommandLineW());
    commandLine = (wchar_t*)Alloc((n + 1) * sizeof(wchar_t));
    if (!commandLine) Fail("Setup is out of memory.", L"", 0);
    memcpy(commandLine, GetCommandLineW(), (n + 1) * sizeof(wchar_t));
    GetStartupInfoW(&startup);
    startup.cb = sizeof startup;
    startup.lpReserved = NULL;
    startup.cbReserved2 = 0;
    startup.lpReserved2 = NULL;
    /* The engine ends with the loader: a loader that is killed leaves no
       engine running from the run folder (the next setup could not remove
       it). Only the engine: what it starts (the package's command, an
       uninstaller) leaves the job. Where jobs cannot nest, it runs without. */
    job = CreateJobObjectW(NULL, NULL);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
        memset(&limits, 0, sizeof limits);
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
        if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(job);
            job = NULL;
        }
    }
    /* The engine gets the system's error mode, as a plain setup has it, not
       the loader's quiet one. It inherits what the loader was given to pass
       on (a per-user uninstaller hands its copy a pipe and its process);
       the loader's own handles are not inheritable. */
    if (!CreateProcessW(g_engine, commandLine, NULL, NULL, TRUE, CREATE_SUSPENDED | CREATE_DEFAULT_ERROR_MODE, NULL,
                        NULL, &startup, &process))
        Fail("Setup cannot start its program.", g_engine, GetLastError());
    if (job && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = NULL;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    if (!GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = kExitFailed;
    CloseHandle(process.hProcess);
    if (job) CloseHandle(job);
    Cleanup();
    ExitProcess(exitCode);
}
