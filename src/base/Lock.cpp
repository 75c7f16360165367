/*
 * Maps TLock onto a Windows slim reader/writer lock kept in its one pointer-sized field, always
 * taken exclusively.
 */
#include "base/Lock.h"

#ifdef _WIN32
#include <windows.h>

namespace ux {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK is one pointer");

void TLock::lock() { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_)); }
void TLock::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_)); }

}  // namespace ux
#endif
