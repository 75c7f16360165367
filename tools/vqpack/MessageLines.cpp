#include "MessageLines.h"

#include <stdexcept>

#include "base/StringList.h"
#include "storage/PackageTexts.h"

namespace ux::vqpack {

namespace {

const TMessageLine kLines[kMessageLineCount] = {
    {"SetupName", "<ProductName> Setup", "setup name: caption of the progress dialog and of questions"},
    {"ProductName", "", "product name: replaces <ProductName>; uninstall display name"},
    {"WelcomeCaption", "<SetupName>", "caption of the welcome question"},
    {"WelcomeText", "This will install <ProductName> on your computer.\\nDo you want to continue?",
     "welcome text; empty = no welcome"},
    {"ProgressText", "Installing <ProductName>, please wait...", "text of the extraction progress dialog"},
    {"BrowseCaption", "Select Folder", "caption of the folder browser"},
    {"BrowseTitle", "Choose the folder where <ProductName> will be installed:", "title of the folder browser"},
    {"Reserved7", "", "not used"},
    {"CancelFolderQuestion", "No folder was chosen.\\nDo you want to quit the setup?",
     "asked when the folder browser was cancelled (Yes ends the setup)"},
    {"PasswordCaption", "Password", "caption of the password dialog"},
    {"PasswordPrompt", "Enter the password to install <ProductName>:", "prompt of the password dialog"},
    {"PasswordError", "The password is not correct. Please try again.", "shown after a wrong password"},
    {"YesButton", "&Yes", "caption of the Yes buttons"},
    {"NoButton", "&No", "caption of the No buttons"},
    {"CancelButton", "Cancel", "caption of the Cancel buttons"},
    {"OkButton", "OK", "caption of the OK buttons"},
    {"Reserved16", "", "not used"},
    {"Reserved17", "", "not used"},
    {"Reserved18", "", "not used"},
    {"Reserved19", "", "not used"},
    {"LicenseText", "", "licence agreement; empty = none"},
    {"SubfolderFormat", "Setup%d", "name of a numbered subfolder, with one %d"},
};

}  // namespace

const TMessageLine& MessageLine(int n) {
    if (n < 0 || n >= kMessageLineCount) throw std::out_of_range("message line");
    return kLines[n];
}

int FindMessageLine(const std::string& name) {
    for (int i = 0; i < kMessageLineCount; ++i)
        if (SameText(name, kLines[i].Name)) return i;
    for (const TTextLineInfo& line : TextLines())
        if (SameText(name, line.Name)) return line.Index;
    if (name.size() > 4 && SameText(name.substr(0, 4), "Line")) {
        std::string digits = name.substr(4);
        if (digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
        int n = std::stoi(digits);
        return n < kMessageLineCount || FindTextLine(n) ? n : -1;
    }
    return -1;
}

std::string MessageLineName(int n) {
    if (n >= 0 && n < kMessageLineCount) return kLines[n].Name;
    const TTextLineInfo* line = FindTextLine(n);
    return line ? line->Name : "";
}

bool StubExpandsPlaceholders(int n) { return n == 2 || n == 3; }

bool CheckSubfolderFormat(const std::string& text, std::string& why) {
    int conversions = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
        } else if (i + 1 < text.size() && text[i + 1] == 'd') {
            ++conversions;
            ++i;
        } else {
            why = "holds a % that is neither %d nor %%";
            return false;
        }
    }
    if (conversions != 1) {
        why = "must hold exactly one %d";
        return false;
    }
    return true;
}

}  // namespace ux::vqpack
