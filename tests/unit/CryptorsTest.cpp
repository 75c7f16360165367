/*
 * Checks the Blowfish cryptor against known single-block vectors and a chained example, then its
 * handling of partial blocks, keys and errors raised inside the block loop. Single blocks go
 * straight through CryptBlock. Longer buffers go through Encrypt and Decrypt, whose chain value
 * lives in the cryptor between calls until SetChain or CryptFromStart resets it. Keys and data are
 * written in hex and turned into bytes by the local helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage/Cryptors.h"

using namespace ux;

namespace {

std::string FromHex(const std::string& hex) {
    std::string out;
    // Each pair of hex digits becomes one byte. A lone trailing digit is dropped, because the loop
    // needs i + 1 to be in range.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        // Writes the high nibble first, in upper case, so a byte of 171 prints as "AB".
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Takes the block by value, so the caller's string is untouched and the encrypted copy is
// returned. The block must hold 8 bytes.
std::string EncryptBlock(TBlowfish& bf, std::string block) {
    bf.CryptBlock(reinterpret_cast<std::uint8_t*>(block.data()), true);
    return block;
}

}  // namespace

// The published ECB vectors (key, plain, cipher).
TEST(Blowfish, PublishedEcbVectors) {
    const char* vectors[][3] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
        {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
        {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
        {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
        {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
        {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
        {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
        {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
        {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
        {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
        {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
        {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
        {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
        {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
        {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
        {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
    };
    for (auto& v : vectors) {
        TBlowfish bf(FromHex(v[0]));
        // Each vector is checked both ways: encrypting the plain block must give the cipher, and
        // decrypting that result in place must restore the plain block.
        std::string cipher = EncryptBlock(bf, FromHex(v[1]));
        EXPECT_EQ(ToHex(cipher), v[2]) << "key " << v[0];
        bf.CryptBlock(reinterpret_cast<std::uint8_t*>(cipher.data()), false);
        EXPECT_EQ(ToHex(cipher), v[1]) << "key " << v[0];
    }
}

// The published CBC example: 16-byte key, chain FEDCBA9876543210, the text
// "7654321 Now is the time for " with its NUL, zero-padded to 32 bytes.
TEST(Blowfish, PublishedCbcVectorAndPersistentChain) {
    const std::string key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
    const std::string iv = FromHex("FEDCBA9876543210");
    std::string data = std::string("7654321 Now is the time for ") + std::string(4, '\0');
    const std::string expected = "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC";

    TBlowfish whole(key);
    // SetChain loads the 8-byte starting chain. Without it a cryptor starts from a zero chain,
    // which the CryptFromStart check below relies on.
    whole.SetChain(iv.data());
    std::string a = data;
    whole.Encrypt(a.data(), 32);
    EXPECT_EQ(ToHex(a), expected);

    // The chain carries over between calls: pieces give the same stream.
    TBlowfish pieces(key);
    pieces.SetChain(iv.data());
    std::string b = data;
    // The splits of 8, 16 and 8 bytes fall on block boundaries and must match the single 32-byte
    // call, because each call continues from the chain the previous call left.
    pieces.Encrypt(b.data(), 8);
    pieces.Encrypt(b.data() + 8, 16);
    pieces.Encrypt(b.data() + 24, 8);
    EXPECT_EQ(ToHex(b), expected);

    TBlowfish back(key);
    back.SetChain(iv.data());
    // Decryption is split differently (8 then 24) and still matches, since the chain follows only
    // the ciphertext blocks already processed.
    back.Decrypt(b.data(), 8);
    back.Decrypt(b.data() + 8, 24);
    EXPECT_EQ(b, data);

    // CryptFromStart forgets the chain: same as a fresh cryptor (zero chain).
    TBlowfish fresh(key);
    std::string c = data, d = data;
    fresh.Encrypt(c.data(), 32);
    // The cryptor named whole has already run 32 bytes and holds a chain; CryptFromStart must
    // ignore that chain and start from zero.
    whole.CryptFromStart(d.data(), 32, true);
    EXPECT_EQ(c, d);
}

TEST(Blowfish, OnlyWholeBlocksAreTouched) {
    const std::string plain = "0123456789abc";  // 13 bytes
    std::string buf = plain;
    // 13 bytes are one whole block plus 5 tail bytes, and the tail is left as it is.
    EncryptWithKey(buf.data(), 13, "key");
    EXPECT_NE(buf.substr(0, 8), plain.substr(0, 8));
    EXPECT_EQ(buf.substr(8), plain.substr(8));
    DecryptWithKey(buf.data(), 13, "key");
    EXPECT_EQ(buf, plain);

    std::string small = "1234567";
    // Under 8 bytes there is no whole block, so nothing changes.
    EncryptWithKey(small.data(), 7, "key");
    EXPECT_EQ(small, "1234567");
}

TEST(Blowfish, KeySchedule) {
    // An empty key leaves the initial tables: no key schedule runs, so it
    // differs from a one-byte zero key, which XORs nothing but does run it.
    TBlowfish unkeyed;
    TBlowfish empty("");
    TBlowfish zero(std::string(1, '\0'));
    const std::string block(8, '\x42');
    EXPECT_EQ(EncryptBlock(empty, block), EncryptBlock(unkeyed, block));
    EXPECT_NE(EncryptBlock(zero, block), EncryptBlock(unkeyed, block));
    EXPECT_EQ(empty.GetKey(), "");

    // Only the first 72 key bytes count.
    std::string longKey;
    for (int i = 0; i < 100; ++i) longKey.push_back(static_cast<char>(i * 7 + 1));
    TBlowfish k100(longKey), k72(longKey.substr(0, 72)), k71(longKey.substr(0, 71));
    // Bytes from position 72 on are ignored, yet the 71-byte key gives a different result, so the
    // 72nd byte is the last one that counts.
    EXPECT_EQ(EncryptBlock(k100, block), EncryptBlock(k72, block));
    EXPECT_NE(EncryptBlock(k71, block), EncryptBlock(k72, block));
    // GetKey returns all 100 bytes even though the schedule uses only 72.
    EXPECT_EQ(k100.GetKey(), longKey);

    // Re-keying starts again from the initial tables.
    TBlowfish rekeyed("first");
    rekeyed.SetKey("second");
    TBlowfish direct("second");
    // If SetKey mixed the new key into the tables left by the old one, these two results would
    // differ.
    EXPECT_EQ(EncryptBlock(rekeyed, block), EncryptBlock(direct, block));
}

namespace {
// A cryptor whose block function fails on its second block.
class TFailingCryptor : public TCryptor64 {
public:
    std::string GetKey() const override { return {}; }
    void SetKey(const std::string&) override {}
    void CryptBlock(std::uint8_t* block, bool) override {
        // Every call is counted, so the test can see how many blocks the loop reached.
        if (++calls == 2) throw std::runtime_error("block failed");
        block[0] ^= 0xFF;
    }
    int calls = 0;
};
}  // namespace

TEST(Blowfish, FailureInsideTheBlockLoopIsSwallowed) {
    TFailingCryptor c;
    std::string buf(24, '\0');
    // 24 bytes make three blocks. The second one throws, and Encrypt must catch it rather than
    // pass it to the caller.
    EXPECT_NO_THROW(c.Encrypt(buf.data(), 24));
    // Two calls, not three: the loop stops at the failed block instead of going on to the third.
    EXPECT_EQ(c.calls, 2);
    // The first block was changed before the failure and stays changed.
    EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0xFF);
}
