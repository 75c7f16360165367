#include <gtest/gtest.h>

#include <string>

#include "TerminalText.h"

using ux::vqpack::EscapeControls;

TEST(TerminalText, ControlCharactersAreEscapedAndTextIsKept) {
    using namespace std::string_literals;
    const struct {
        std::string in, out;
    } cases[] = {
        {"readme.txt", "readme.txt"},
        {"sub\\file name.txt", "sub\\file name.txt"},
        {"\x1b[2J\x1b]0;pwned\x07", "\\x1b[2J\\x1b]0;pwned\\x07"},
        {"a\0b"s, "a\\x00b"},
        {"line\r\nbreak\x7f", "line\\x0d\\x0abreak\\x7f"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 letters pass
        {"\xC2\x9B"
         "31m",
         "\\xc2\\x9b31m"},  // C1 CSI as UTF-8
        {"\x9b"
         "31m",
         "\\x9b31m"},             // C1 CSI as a byte
        {"caf\xE9", "caf\\xe9"},  // ANSI byte, not UTF-8
        {"\xC3", "\\xc3"},        // cut sequence
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.in), c.out) << testing::PrintToString(c.in);
}
