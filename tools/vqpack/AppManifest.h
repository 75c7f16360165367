#pragma once
// The application manifest of a setup executable (RT_MANIFEST, ID 1):
// common controls version 6, DPI awareness, long paths and the execution
// level.
#include <string>

namespace ux::vqpack {

enum class TElevation { Admin, Highest, User };

// "admin", "highest" or "user" (any case); false for anything else.
bool ParseElevation(const std::string& text, TElevation& out);
const char* ElevationName(TElevation e);

// `commonControls`: the common controls' version 6, for a program with
// dialogs (a packed setup's loader shows none and starts faster without).
std::string BuildAppManifest(TElevation elevation, bool dpiAware, bool commonControls = true);

// For whom a setup installs ([Package] Scope=).
enum class TScope { Machine, User, Ask };
bool ParseScope(const std::string& text, TScope& out);

// A program's manifest with its execution level made asInvoker: the
// uninstaller that a per-user setup puts into the product's folder runs
// with the rights of the user who installed it. Raises std::runtime_error
// when the manifest names no execution level.
std::string AsInvokerManifest(const std::string& manifest);

}  // namespace ux::vqpack
