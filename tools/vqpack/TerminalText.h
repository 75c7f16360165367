#pragma once
// Text from a package or a storage file (names, messages, folders) is
// printed on a terminal, where an ESC or a BEL is a command, not a letter.
#include <string>

namespace ux::vqpack {

// The text with every control character (C0, DEL, C1 as UTF-8) and every
// byte that is not part of well-formed UTF-8 written as \xNN, lower-case
// hex. Printable ASCII and well-formed UTF-8 pass unchanged.
std::string EscapeControls(const std::string& text);

}  // namespace ux::vqpack
