#pragma once
// The package stream: file records, the password block, and the coding of
// one file's stored bytes (zlib, then Blowfish-CBC when there is a password).
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/StringList.h"
#include "base/Streams.h"
#include "storage/Cryptors.h"

namespace ux {

// One file record of the package (read from a PackageFileRecord).
class TFileInfo : public TObject {
public:
    std::string Name;
    std::uint8_t Compressed = 0;
    std::uint32_t DecodedSize = 0;
    std::uint32_t PlainSize = 0;
    std::uint32_t StoredSize = 0;
    std::uint32_t FolderIndex = 0;  // 0xFFFFFFFF (-1 as signed) = no folder of its own
    std::int32_t Folder() const { return static_cast<std::int32_t>(FolderIndex); }
};

// Raises EReadError when the stream ends inside the record.
// Decodes from input to output and returns the number of bytes written.
// plainSize limits the decrypted stream. For compressed data the zlib
// stream must have reached its end (so its checksum was verified): data cut
// short is an error even when the caller has no size to compare with.
// With a limit (>= 0), decoding stops after limit + 1 bytes: one byte more
// than the record allows is enough to know the data is wrong, and a small
// stream that inflates to gigabytes is never decoded in full (limit + 1 is
// returned; the bytes up to the limit were written).
std::int64_t DecodeStream(TStream& input, TStream& output, const std::string& password, bool compressed,
                          std::int64_t plainSize, std::int64_t limit);
void PackageFileRecord(TStream& stream, TFileInfo& info);
void WritePackageFileRecord(TStream& stream, const TFileInfo& info);

// Copy chunk of package files.
inline constexpr std::int32_t kPackageCopyChunk = 61440;
// A record is 19 bytes plus its name.
inline constexpr std::int32_t kMinFileRecordSize = 19;
// Largest a library or program that a setup carries as a resource
// (DIALOGS, CLIENT_DLL, the uninstaller; storage/CarriedLibrary.h) may
// decode to when no record gives its size: the builder refuses larger ones, and readers stop there, so a
// small resource that would inflate to gigabytes costs nothing.
inline constexpr std::int64_t kMaxCarriedLibrarySize = 16 << 20;
// Longest password block the header may carry.
inline constexpr std::int16_t kMaxPasswordBlock = 128;

// Encrypts what is written into it in whole 8-byte blocks (Blowfish-CBC
// from a zero chain) and passes them on; Finish pads the last block with
// zeros. Position reports the plain bytes accepted, which is what the
// deflating stream above it expects to see.
class TEncryptSink : public TStream {
public:
    TEncryptSink(TStream& out, const std::string& key) : out_(out), cryptor_(key), buf_(kBuf + 8) {}
    std::int32_t Read(void*, std::int32_t) override { Raise<EStreamError>("Cannot read from an encrypting stream"); }
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        const std::uint8_t* p = static_cast<const std::uint8_t*>(buffer);
        std::int32_t left = count;
        while (left > 0) {
            std::int32_t take = std::min(left, kBuf - held_);
            std::memcpy(buf_.data() + held_, p, static_cast<std::size_t>(take));
            held_ += take;
            p += take;
            left -= take;
            if (held_ == kBuf) Flush(kBuf);
        }
        plain_ += count;
        return count;
    }
    std::int64_t Seek(std::int64_t offset, int origin) override {
        if (offset == 0 && origin == soFromCurrent) return plain_;
        Raise<EStreamError>("Cannot seek an encrypting stream");
    }
    void Finish() {
        std::int32_t padded = (held_ + 7) / 8 * 8;
        std::memset(buf_.data() + held_, 0, static_cast<std::size_t>(padded - held_));
        held_ = padded;
        Flush(padded);
    }
    std::int64_t Plain() const { return plain_; }
    std::int64_t Stored() const { return stored_; }

private:
    static constexpr std::int32_t kBuf = 0x10000;  // a multiple of the block size
    void Flush(std::int32_t n) {
        if (n <= 0) return;
        cryptor_.Encrypt(buf_.data(), n);
        out_.WriteBuffer(buf_.data(), n);
        stored_ += n;
        held_ -= n;
    }
    TStream& out_;
    TBlowfish cryptor_;
    std::vector<std::uint8_t> buf_;
    std::int32_t held_ = 0;
    std::int64_t plain_ = 0;
    std::int64_t stored_ = 0;
};

// Counts what passes through to the output.
class TCountingSink : public TStream {
public:
    explicit TCountingSink(TStream& out) : out_(out) {}
    std::int32_t Read(void*, std::int32_t) override { Raise<EStreamError>("Cannot read from an output stream"); }
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        out_.WriteBuffer(buffer, count);
        written_ += count;
        return count;
    }
    std::int64_t Seek(std::int64_t offset, int origin) override {
        if (offset == 0 && origin == soFromCurrent) return written_;
        Raise<EStreamError>("Cannot seek an output stream");
    }
    std::int64_t Written() const { return written_; }

private:
    TStream& out_;
    std::int64_t written_ = 0;
};

// Where a record's stored bytes go: counted, and encrypted first when the
// package has a password. Finish() ends the cipher's last block; then
// Stored() and Plain() are the record's StoredSize and PlainSize.
class TStoredSink {
public:
    TStoredSink(TStream& output, const std::string& password) : counted_(output) {
        if (!password.empty()) encrypt_ = std::make_unique<TEncryptSink>(counted_, password);
    }
    TStream& Sink() { return encrypt_ ? static_cast<TStream&>(*encrypt_) : counted_; }
    void Finish() {
        if (encrypt_) encrypt_->Finish();
    }
    std::int64_t Stored() const { return counted_.Written(); }
    std::uint32_t Plain() const { return encrypt_ ? static_cast<std::uint32_t>(encrypt_->Plain()) : 0; }

private:
    TCountingSink counted_;
    std::unique_ptr<TEncryptSink> encrypt_;
};

// Decodes one file: input positioned at its stored bytes, output receives
// the content. Failures raise (EReadError, EDecompressionError, ...). A
// result whose length differs from info.DecodedSize raises EReadError:
// damaged data must not pass as success. Returns true.
bool DecodePackageFile(TStream& input, TStream& output, const std::string& password, const TFileInfo& info);

// Encodes one file for the package: reads `input` to its end and writes the
// stored bytes to `output`; fills Compressed (from `compress`), DecodedSize,
// PlainSize and StoredSize of info. Zlib at the default level; with a
// password, zero padding to whole 8-byte blocks and Blowfish-CBC from a zero
// chain. Streams: memory does not grow with the file's size.
void EncodePackageFile(TStream& input, TStream& output, const std::string& password, bool compress, TFileInfo& info);

// The password block: the password and a NUL, zero-padded to whole 8-byte
// blocks, encrypted with itself (CBC, zero chain). Empty for no password.
// Raises EWriteError when it would exceed 128 bytes.
std::string MakePackagePasswordBlock(const std::string& password);
// The package password check: decrypts a copy of the block with the
// candidate and compares up to the first NUL, case-sensitive.
bool CheckPackagePassword(const std::string& block, const std::string& candidate);

}  // namespace ux
