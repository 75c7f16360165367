#pragma once
// Concatenation onto a temporary ("a" + b + "c" makes one at each step).
// The library's operator+ for a temporary is inline and expands, at each of
// the hundreds of places that build a message or a path, into an append and
// a move. Declared in namespace ux, these overloads are found by ordinary
// lookup beside the library's templates and are chosen as non-templates:
// one out-of-line body each instead. The result is the library's, character
// for character.
#include <string>

namespace ux {

__attribute__((noinline)) inline std::string operator+(std::string&& a, const char* b) {
    return std::move(a.append(b));
}
__attribute__((noinline)) inline std::string operator+(std::string&& a, const std::string& b) {
    return std::move(a.append(b));
}
__attribute__((noinline)) inline std::string operator+(std::string&& a, std::string&& b) {
    return std::move(a.append(b));
}

}  // namespace ux
