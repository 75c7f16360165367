#include "install/uxProductLock.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
// windows.h first
#include <aclapi.h>
#include <sddl.h>

#include <tlhelp32.h>

#include "base/WideText.h"
#include "install/vqUtils.h"
#endif

namespace ux {

std::string ProductLockName(const std::string& product) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : product) {
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string name = "Global\\uxsetup-";
    for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xF];
    return name;
}

#ifdef _WIN32
namespace {

// Where a holder names itself to the processes it starts.
constexpr wchar_t kHolderVariable[] = L"UX_PRODUCT_LOCK_HOLDER";

// The process that started this one. A packed setup's engine looks past
// its loader, which only unpacked it: the program that started the loader
// is the one that may hold the lock for it.
DWORD ParentProcessId() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    DWORD process = GetCurrentProcessId();
    for (int steps = SetupSourcePath ? 2 : 1; steps > 0 && process; --steps) {
        DWORD parent = 0;
        PROCESSENTRY32W entry;
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
            if (entry.th32ProcessID == process) {
                parent = entry.th32ParentProcessID;
                break;
            }
        process = parent;
    }
    CloseHandle(snapshot);
    return process;
}

// What a setup's lock lets every account do: wait on it and read who made
// it. A later setup of another account (a second one not elevated, say)
// can then tell a setup's lock from a name someone else took.
constexpr wchar_t kLockSecurity[] = L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;OW)(A;;0x00120000;;;WD)";

// True when the lock's owner is this account, the administrators or the
// system: a name another account took does not stop a setup (anyone can
// take any name, and would block every install of the product).
bool MadeByTrustedAccount(HANDLE lock) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(lock, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
        ERROR_SUCCESS)
        return true;  // cannot tell: the product is taken
    bool trusted = IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid);
    HANDLE token = nullptr;
    if (!trusted && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        // The account itself, or the owner it gives what it makes (its
        // user, or a group of its own when the system says so).
        union {
            TOKEN_USER user;
            TOKEN_OWNER owner;
            BYTE bytes[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
        } info;
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, &info, sizeof info, &size))
            trusted = EqualSid(owner, info.user.User.Sid);
        if (!trusted && GetTokenInformation(token, TokenOwner, &info, sizeof info, &size))
            trusted = EqualSid(owner, info.owner.Owner);
        CloseHandle(token);
    }
    LocalFree(sd);
    return trusted;
}

}  // namespace

bool TProductLock::Acquire(const std::string& product) {
    Release();
    const TWide name(ProductLockName(product));
    if (HANDLE there = OpenMutexW(READ_CONTROL, FALSE, name)) {
        const bool held = MadeByTrustedAccount(there);
        CloseHandle(there);
        return !held;
    }
    // A name no setup's lock has (every account may read ours): taken by
    // someone else, and ignored.
    if (GetLastError() == ERROR_ACCESS_DENIED) return true;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
    ConvertStringSecurityDescriptorToSecurityDescriptorW(kLockSecurity, SDDL_REVISION_1, &sa.lpSecurityDescriptor,
                                                         nullptr);
    HANDLE h = CreateMutexW(sa.lpSecurityDescriptor ? &sa : nullptr, FALSE, name);
    const DWORD error = GetLastError();
    if (sa.lpSecurityDescriptor) LocalFree(sa.lpSecurityDescriptor);
    if (!h) return true;  // no lock to be had: the run goes on without
    if (error == ERROR_ALREADY_EXISTS) {
        // Made between the two calls by another setup.
        CloseHandle(h);
        return false;
    }
    handle_ = h;
    wchar_t id[16];
    wsprintfW(id, L"%lu", GetCurrentProcessId());
    SetEnvironmentVariableW(kHolderVariable, id);
    return true;
}

void TProductLock::Release() {
    if (handle_) {
        CloseHandle(static_cast<HANDLE>(handle_));
        SetEnvironmentVariableW(kHolderVariable, nullptr);
    }
    handle_ = nullptr;
}

TSharedFileLock::TSharedFileLock(const char* name, unsigned long timeoutMs) {
    const TWide wideName(std::string("Global\\") + name);
    HANDLE h = OpenMutexW(SYNCHRONIZE | READ_CONTROL, FALSE, wideName);
    if (!h) {
        if (GetLastError() == ERROR_ACCESS_DENIED) return;  // someone else's name
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
        ConvertStringSecurityDescriptorToSecurityDescriptorW(kLockSecurity, SDDL_REVISION_1,
                                                             &sa.lpSecurityDescriptor, nullptr);
        h = CreateMutexW(sa.lpSecurityDescriptor ? &sa : nullptr, FALSE, wideName);
        if (sa.lpSecurityDescriptor) LocalFree(sa.lpSecurityDescriptor);
        if (!h) return;
    }
    if (!MadeByTrustedAccount(h)) {
        CloseHandle(h);
        return;
    }
    handle_ = h;
    // An abandoned lock (its holder was killed) is ours: the file it
    // changed is whole, old or new.
    const DWORD waited = WaitForSingleObject(h, timeoutMs);
    owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

TSharedFileLock::~TSharedFileLock() {
    if (owned_) ReleaseMutex(static_cast<HANDLE>(handle_));
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

void TProductLock::PassClaimToChild() {
    if (!HeldByParent()) return;
    wchar_t id[16];
    wsprintfW(id, L"%lu", GetCurrentProcessId());
    SetEnvironmentVariableW(kHolderVariable, id);
}

bool TProductLock::HeldByParent() {
    wchar_t id[16] = {};
    const DWORD n = GetEnvironmentVariableW(kHolderVariable, id, 16);
    if (n == 0 || n >= 16) return false;
    DWORD holder = 0;
    for (const wchar_t* p = id; *p; ++p) {
        if (*p < L'0' || *p > L'9') return false;
        holder = holder * 10 + static_cast<DWORD>(*p - L'0');
    }
    return holder != 0 && holder == ParentProcessId();
}
#endif

}  // namespace ux
