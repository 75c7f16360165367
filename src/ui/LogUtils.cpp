/*
 * Keeps trace lines in one process-wide logger, created on first use, and rewrites its file after
 * each line while it is enabled.
 */
#include "ui/LogUtils.h"

namespace ux {

void TLogger::Log(const std::string& line) {
    if (!Enabled) return;
    Add(line);
    SaveToFile(FileName);
}

TLogger& Logger() {
    static TLogger logger;
    return logger;
}

void Log(const std::string& line) {
    try {
        Logger().Log(line);
    } catch (...) {
    }
}

}  // namespace ux
