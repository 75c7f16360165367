#pragma once
// A plain lock for the little state that more than one thread may touch
// (the event log). Usable with std::lock_guard. On Windows it is a slim
// reader/writer lock: one pointer, free when zero, nothing to set up or
// release, and it keeps the C++ runtime's threading layer out of the stub.
#ifndef _WIN32
#include <mutex>
#endif

namespace ux {

class TLock {
public:
    constexpr TLock() = default;
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;
#ifdef _WIN32
    void lock();
    void unlock();

private:
    void* srw_ = nullptr;  // the SRWLOCK
#else
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }

private:
    std::mutex m_;
#endif
};

}  // namespace ux
