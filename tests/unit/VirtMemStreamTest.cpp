/*
 * Checks how TVirtualMemoryStream grows: its step is rounded to whole pages and its capacity to
 * whole steps. Also covers the truncate-on-write mode chosen by the second constructor argument,
 * and how the stream behaves when growth is refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/OsApi.h"
#include "storage/VirtMemStream.h"

using namespace ux;

TEST(VirtualMemoryStream, StepRoundedToPagesAndCapacityToSteps) {
    const std::uint32_t page = os::PageSize();
    TVirtualMemoryStream odd(page + 1, false);
    // A step of one page plus one byte rounds up to two pages.
    EXPECT_EQ(odd.GrowthStep(), 2 * page);

    TVirtualMemoryStream s(0x400000, false);
    EXPECT_EQ(s.GrowthStep(), 0x400000u);
    s.WriteBuffer("x", 1);
    // Capacity grows in whole steps: one byte takes a full step, and 0x400000 + 10 bytes need two.
    EXPECT_EQ(s.Capacity(), 0x400000);
    EXPECT_EQ(s.GetSize(), 1);

    // Growing past a step keeps the contents.
    std::string big(0x400000 + 10, 'b');
    big[0] = 'x';
    s.SetPosition(0);
    s.WriteBuffer(big.data(), static_cast<std::int32_t>(big.size()));
    EXPECT_EQ(s.Capacity(), 0x800000);
    EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), big.size()), big);

    s.SetSize(0);
    // Setting the size to zero releases the block, leaving no memory and no capacity.
    EXPECT_EQ(s.Memory(), nullptr);
    EXPECT_EQ(s.Capacity(), 0);
}

TEST(VirtualMemoryStream, TruncateOnWrite) {
    TVirtualMemoryStream t(4096, true);
    t.WriteBuffer("0123456789", 10);
    t.SetPosition(0);
    t.WriteBuffer("abc", 3);
    // With truncation on, a write sets the size to where it ends, 3 here; the stream below,
    // without truncation, keeps 10.
    EXPECT_EQ(t.GetSize(), 3);
    t.SetPosition(0);
    char buf[16] = {};
    EXPECT_EQ(t.Read(buf, 16), 3);
    EXPECT_STREQ(buf, "abc");

    TVirtualMemoryStream keep(4096, false);
    keep.WriteBuffer("0123456789", 10);
    keep.SetPosition(0);
    keep.WriteBuffer("abc", 3);
    EXPECT_EQ(keep.GetSize(), 10);
}

TEST(VirtualMemoryStream, RefusedGrowthRaisesAndKeepsTheOldBlock) {
    TVirtualMemoryStream s(4096, false);
    s.WriteBuffer("keep me", 7);
    void* before = s.Memory();
    try {
        // A request for 2^62 bytes is refused: the stream raises EStreamError and keeps its old
        // block, size and contents.
        s.SetSize(std::int64_t(1) << 62);
        FAIL();
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), "Out of memory while expanding virtual memory stream");
    }
    EXPECT_EQ(s.Memory(), before);
    EXPECT_EQ(s.GetSize(), 7);
    EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), 7), "keep me");
}
