#include "install/uxProductLock.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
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
bool TProductLock::Acquire(const std::string& product) {
    Release();
    HANDLE h = CreateMutexA(nullptr, FALSE, ProductLockName(product).c_str());
    // Denied: the mutex is there, made by a setup of another account (an
    // elevated one, say), which holds it.
    if (!h) return GetLastError() != ERROR_ACCESS_DENIED;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return false;
    }
    handle_ = h;
    return true;
}

void TProductLock::Release() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}
#endif

}  // namespace ux
