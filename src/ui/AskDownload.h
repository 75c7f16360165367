#pragma once
// NEED_DOWNLOAD_DLG: how the missing components are to be obtained.
#include <string>

namespace ux {

enum TDownloadMethod { dmCancel = 0, dmAutomatic = 1, dmManual = 2, dmLocalFiles = 3 };

// The package's words for the dialog; an empty one keeps the template's.
struct TAskDownloadTexts {
    std::string Automatic, Manual, Local, Ok, Cancel;
};

// Shows the question ("\n" escapes become line breaks) with three choices;
// the first is preselected. OK returns the checked choice, a double click
// returns the clicked one at once, Cancel and Escape return 0.
int AskDownloadMethod(const std::string& question, const TAskDownloadTexts& texts = {});

}  // namespace ux
