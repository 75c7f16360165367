/*
 * Checks TSha256 against known digests, against feeding the same bytes in pieces, and against
 * reuse after Finish, and checks the hex text helpers IsSha256Hex and SameSha256. Digest is the
 * one-shot path the other checks compare with: a fresh hasher, one Add of the whole message,
 * Finish, then Hex for text.
 */
#include <gtest/gtest.h>

#include <string>

#include "storage/Sha256.h"

using namespace ux;

namespace {

std::string Digest(const std::string& message) {
    TSha256 sha;
    sha.Add(message.data(), message.size());
    return TSha256::Hex(sha.Finish());
}

}  // namespace

// The published FIPS 180-2 examples, and lengths around the padding edge
// (55 bytes still fit the length in the last block, 56 need another).
TEST(Sha256, PublishedVectors) {
    struct Case {
        std::string Message;
        const char* Hex;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message.size());
        EXPECT_EQ(Digest(c.Message), c.Hex);
    }
}

// Bytes fed in pieces of any size give the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string message;
    // The i * 7 + 3 pattern makes 300 bytes that change from byte to byte, so a piece placed
    // wrongly changes the digest.
    for (int i = 0; i < 300; ++i) message += static_cast<char>(i * 7 + 3);
    const std::string whole = Digest(message);
    // The piece sizes sit around the 64-byte block: smaller, exact, one over, and one short of two
    // blocks. This exercises the carrying of partial blocks between Add calls.
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 127u}) {
        SCOPED_TRACE(piece);
        TSha256 sha;
        for (std::size_t at = 0; at < message.size(); at += piece)
            sha.Add(message.data() + at, std::min(piece, message.size() - at));
        EXPECT_EQ(TSha256::Hex(sha.Finish()), whole);
    }
    // Finish starts over.
    TSha256 sha;
    sha.Add("x", 1);
    sha.Finish();
    // Finish returned the hasher to empty, so the earlier x must not reach this digest.
    sha.Add("abc", 3);
    EXPECT_EQ(TSha256::Hex(sha.Finish()), Digest("abc"));
}

TEST(Sha256, HexTextChecks) {
    const std::string lower = Digest("abc");
    std::string upper = lower;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(IsSha256Hex(lower));
    // The comparison ignores the case of hex letters.
    EXPECT_TRUE(SameSha256(lower, upper));
    EXPECT_FALSE(SameSha256(lower, Digest("abd")));
    // A 63-character string is too short, and 64 characters with a g in them are not hex.
    EXPECT_FALSE(IsSha256Hex(lower.substr(1)));
    EXPECT_FALSE(IsSha256Hex(lower.substr(1) + "g"));
    EXPECT_FALSE(SameSha256("", ""));  // no digest never matches
}
