#pragma once
// One setup or uninstaller of a product at a time. A second setup of the same product
// started while the first runs (a double click, a deployment script that
// starts it twice, an upgrade started beside the install) would write the
// same files and entries as the first, and either one's undo would put back
// what the other had just installed. The running setup holds a named
// mutex for its product; a second one finds it and stops before it asks or
// writes anything. Windows releases the mutex when its holder ends, however
// it ends, so a killed setup never blocks the next one. The uninstaller
// takes the same lock: removing a product while its upgrade writes it would
// leave neither version whole.
#include <string>

namespace ux {

// ---- portable ----
// The mutex's name for a product: in the global namespace (setups in other
// sessions count too), the product's name (UTF-8) folded to upper case
// (ASCII) and hashed (FNV-1a, 64 bits), since a name may hold characters
// that a mutex's name cannot.
std::string ProductLockName(const std::string& product);

#ifdef _WIN32
class TProductLock {
public:
    TProductLock() = default;
    ~TProductLock() { Release(); }
    TProductLock(const TProductLock&) = delete;
    TProductLock& operator=(const TProductLock&) = delete;

    // False when another live setup holds the product's lock: one made by
    // this account, the administrators or the system. A mutex of that name
    // that another account made is ignored (anyone can take any name), and
    // a lock that cannot be made at all lets the run go on: it guards
    // against a second run, it must never stop the first.
    bool Acquire(const std::string& product);
    // Lets a later setup of the product run (before the programs the setup
    // starts, which may be one).
    void Release();
    // True when the lock of the product is held by the process that started
    // this one, and that process said so (it names itself to its children
    // while it holds a lock): the uninstaller a setup runs to remove an
    // earlier version of its own product goes on, where any other would
    // wait for that setup to end. A child cannot share its parent's claim.
    static bool HeldByParent();
    // For a process that passes its parent's claim on to a child doing its
    // work (the per-user uninstaller runs from a copy): the child is told
    // that the lock is held by this process.
    static void PassClaimToChild();

private:
    void* handle_ = nullptr;
};

// A lock for the short change of a file that every product shares: held
// from construction to destruction, after waiting up to timeout for the
// one who holds it. A name that an untrusted account took, or a holder that
// keeps it past the timeout, lets the change go on without the lock: the
// file is replaced whole either way, so the worst is a lost line, never a
// torn file or a setup that hangs.
class TSharedFileLock {
public:
    explicit TSharedFileLock(const char* name, unsigned long timeoutMs = 30000);
    ~TSharedFileLock();
    TSharedFileLock(const TSharedFileLock&) = delete;
    TSharedFileLock& operator=(const TSharedFileLock&) = delete;
    bool Held() const { return owned_; }

private:
    void* handle_ = nullptr;
    bool owned_ = false;
};
#endif

}  // namespace ux
