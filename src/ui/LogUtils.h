#pragma once
// Trace log of the Internet component setup: each step writes one line.
// Off unless something sets Enabled and FileName; the stub never does, so a
// call then costs one test.
#include <string>

#include "base/StringList.h"

namespace ux {

class TLogger : public TStringList {
public:
    bool Enabled = false;
    std::string FileName;

    // When enabled: keeps the line and rewrites the whole file from the
    // lines kept so far (each ended by CR LF). A save that fails raises
    // EFCreateError; the line stays kept and is written by the next save.
    void Log(const std::string& line);
};

// The process-wide logger.
TLogger& Logger();

// Logs through the process-wide logger; a log that cannot be written never
// disturbs the setup, so every error is swallowed.
void Log(const std::string& line);

}  // namespace ux
