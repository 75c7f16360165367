#pragma once
// Block cryptors: the abstract TCryptor, the 64-bit-block CBC base and
// Blowfish keyed directly with a password (no hashing).
#include <cstdint>
#include <string>
#include <vector>

namespace ux {

class TCryptor {
public:
    TCryptor() = default;  // the chain is allocated by derived constructors through InitChain
    virtual ~TCryptor() = default;
    TCryptor(const TCryptor&) = delete;
    TCryptor& operator=(const TCryptor&) = delete;

    virtual std::string GetKey() const = 0;
    virtual void SetKey(const std::string& key) = 0;
    virtual std::int32_t BlockSize() const = 0;
    virtual void CryptBlock(std::uint8_t* block, bool encrypt) = 0;
    // Chained mode over whole blocks of the buffer, in place; the chain
    // persists between calls. A tail shorter than a block is left as is.
    virtual void Crypt(void* buffer, std::int32_t length, bool encrypt) = 0;
    // Zeroes the chain, then Crypt.
    virtual void CryptFromStart(void* buffer, std::int32_t length, bool encrypt);

    void Encrypt(void* buffer, std::int32_t length) { Crypt(buffer, length, true); }
    void Decrypt(void* buffer, std::int32_t length) { Crypt(buffer, length, false); }
    void SetChain(const void* bytes);

protected:
    void InitChain();  // allocates BlockSize() zero bytes
    std::vector<std::uint8_t> chain_;
};

// 8-byte blocks, CBC.
class TCryptor64 : public TCryptor {
public:
    std::int32_t BlockSize() const override { return 8; }
    void Crypt(void* buffer, std::int32_t length, bool encrypt) override;

protected:
    TCryptor64();
};

class TBlowfish : public TCryptor64 {
public:
    TBlowfish();
    explicit TBlowfish(const std::string& key);
    std::string GetKey() const override { return key_; }
    // Key bytes cycled into the P-array (only the first 72 count); an empty
    // key leaves the initial tables.
    void SetKey(const std::string& key) override;
    void CryptBlock(std::uint8_t* block, bool encrypt) override;
    // The same CBC as TCryptor64, with the block function inlined: package
    // decoding spends most of its time here.
    void Crypt(void* buffer, std::int32_t length, bool encrypt) override;

    // Raw block function on two halves, as published.
    void EncryptHalves(std::uint32_t& l, std::uint32_t& r) const;
    void DecryptHalves(std::uint32_t& l, std::uint32_t& r) const;

private:
    std::uint32_t F(std::uint32_t x) const;
    std::uint32_t p_[18];
    std::uint32_t s_[4][256];
    std::string key_;
};

// One-call helpers: a fresh Blowfish keyed with key, CBC from a zero chain,
// in place, over whole 8-byte blocks.
void DecryptWithKey(void* buffer, std::int32_t length, const std::string& key);
void EncryptWithKey(void* buffer, std::int32_t length, const std::string& key);

}  // namespace ux
