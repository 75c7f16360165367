#include <gtest/gtest.h>

#include <string>

#include "base/FunctionRef.h"

using namespace ux;

namespace {

int Twice(int n) { return 2 * n; }

// Calls through the reference the way the file and dialog helpers do.
int Apply(FunctionRef<int(int)> f, int n) { return f ? f(n) : -1; }

}  // namespace

TEST(FunctionRef, CallsWhatItWasGivenWithoutCopyingIt) {
    int calls = 0;
    auto counting = [&calls](int n) { return n + ++calls; };
    EXPECT_EQ(Apply(counting, 10), 11);
    EXPECT_EQ(Apply(counting, 10), 12);  // the caller's own lambda, not a copy, holds the state
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Apply(Twice, 21), 42);   // a plain function
    EXPECT_EQ(Apply(&Twice, 4), 8);    // and its address
    EXPECT_EQ(Apply(nullptr, 1), -1);  // empty: false, as an empty std::function is
    EXPECT_EQ(Apply([](int n) { return n - 1; }, 1), 0);  // a temporary lives through the call

    // A reference to a reference calls the original, not the wrapper's copy.
    FunctionRef<int(int)> inner = counting;
    FunctionRef<int(int)> outer = inner;
    EXPECT_EQ(outer(0), 3);
}
