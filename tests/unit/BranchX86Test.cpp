// The packed engine's branch converter: near calls and jumps become
// absolute targets, and converting back restores every byte, also where
// candidates overlap (the case a naive converter gets wrong: converting one
// call rewrites the bytes that decided about the one before it).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "storage/BranchX86.h"

namespace {

std::string Converted(std::string bytes, bool encoding) {
    UxBranchX86(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size(), encoding ? 1 : 0);
    return bytes;
}

TEST(BranchX86, NearBranchesBecomeTargetsAndOthersStay) {
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"call +0 at 0: target 5", std::string("\xE8\0\0\0\0", 5), std::string("\xE8\x05\0\0\0", 5)},
        {"jmp -5 at 3: target 3", std::string("abc\xE9\xFB\xFF\xFF\xFF", 8), std::string("abc\xE9\x03\0\0\0", 8)},
        {"a far displacement stays", std::string("\xE8\x01\x02\x03\x12", 5), std::string("\xE8\x01\x02\x03\x12", 5)},
        {"too short to hold a branch", std::string("\xE8\0\0\0", 4), std::string("\xE8\0\0\0", 4)},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Converted(c.in, true), c.out) << c.what;
        EXPECT_EQ(Converted(c.out, false), c.in) << c.what;
    }
}

TEST(BranchX86, EveryInputComesBackWhole) {
    std::mt19937 rng(11);
    // Mostly the bytes that decide: opcodes E8/E9 and top bytes 00/FF, close
    // together, so that candidates overlap in every way.
    const unsigned char alphabet[] = {0x00, 0xFF, 0xE8, 0xE9, 0x00, 0xFF, 0xE8, 0x12};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(rng() % 600, '\0');
        for (char& ch : bytes)
            ch = static_cast<char>(rng() % 4 == 0 ? rng() : alphabet[rng() % sizeof alphabet]);
        const std::string encoded = Converted(bytes, true);
        ASSERT_EQ(Converted(encoded, false), bytes) << "round " << round;
    }
    // The sequence a naive converter breaks: the call at 1 is converted,
    // which changes the byte that made the one at 0 no candidate.
    const std::string overlap("\x7D\xE8\xE8\x30\xE8\xFD\xFF\xE9\x59\x01", 10);
    EXPECT_EQ(Converted(Converted(overlap, true), false), overlap);
}

}  // namespace
