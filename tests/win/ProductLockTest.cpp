// win32-only
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first
#include <sddl.h>

#include "install/uxProductLock.h"

using namespace ux;

// A setup's lock stops a second setup of the product (of any case) and
// no other; it is free again once released or its holder is gone.
TEST(ProductLock, HeldUntilReleasedAndOnlyForItsProduct) {
    TProductLock first, second, other;
    ASSERT_TRUE(first.Acquire("Lock Test Product"));
    EXPECT_FALSE(second.Acquire("LOCK test product"));
    EXPECT_TRUE(other.Acquire("Lock Test Product 2"));
    first.Release();
    EXPECT_TRUE(second.Acquire("Lock Test Product"));

    // A name outside the code page is a name of its own, not the code
    // page's guess at it ("Lodz ??").
    TProductLock wide, again, guess;
    ASSERT_TRUE(wide.Acquire("Łódź 测试"));
    EXPECT_FALSE(again.Acquire("Łódź 测试"));
    EXPECT_TRUE(guess.Acquire("Lodz ??"));
}

// Anyone can take any name: a mutex of that name made by another account
// (here the local service's) does not stop the setup, or any account could
// block every install of the product.
TEST(ProductLock, ANameSomeoneElseTookDoesNotStopTheSetup) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("O:LSD:(A;;GA;;;WD)", SDDL_REVISION_1,
                                                                     &sa.lpSecurityDescriptor, nullptr));
    HANDLE squatter = CreateMutexA(&sa, FALSE, ProductLockName("Squatted Product").c_str());
    LocalFree(sa.lpSecurityDescriptor);
    ASSERT_NE(squatter, nullptr);
    TProductLock lock;
    EXPECT_TRUE(lock.Acquire("Squatted Product"));
    CloseHandle(squatter);
}
