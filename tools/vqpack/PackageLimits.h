#pragma once
// Sizes a package can hold, and why.
#include <cstddef>
#include <cstdint>

namespace ux::vqpack {

// The whole package stream (header and stored bytes). The stub is a 32-bit
// program: Windows maps its whole image, the package included, into a user
// address space of 2 GiB, where the stub also stages each file's stored
// bytes before decoding them. 1 GiB leaves room for both.
inline constexpr std::uint64_t kMaxPackageBytes = 1ull << 30;

// One file before coding: the records hold 32-bit sizes.
inline constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFull;

// Records are counted in a signed 16-bit field.
inline constexpr int kMaxFiles = 32767;

// Every text of the header (names, folders, message text) has a 16-bit length.
inline constexpr std::uint32_t kMaxText = 0xFFFF;

// The longest path the setup's ANSI file calls open (MAX_PATH less the NUL).
inline constexpr std::size_t kMaxWindowsPath = 259;

// The password block holds at most 128 bytes: the password, a NUL, padding.
inline constexpr std::uint32_t kMaxPassword = 127;

}  // namespace ux::vqpack
