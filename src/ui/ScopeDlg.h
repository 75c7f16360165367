#pragma once
// win32-only
// DLG_SCOPE: whether the product is installed for the person running the
// setup only or for everyone who uses the computer.
#include <string>

namespace ux {

struct TScopeTexts {
    std::string Caption, Question, UserChoice, MachineChoice, Ok, Cancel;
};

// Shows the page with `user` selected as proposed; true with the choice in
// `user`, false when cancelled.
bool AskScope(const TScopeTexts& texts, bool& user);

}  // namespace ux
