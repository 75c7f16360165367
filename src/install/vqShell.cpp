// win32-only
#include "install/vqShell.h"

#include <windows.h>

#include "base/StringList.h"
#include "install/Registry.h"
#include "install/vqUtils.h"

namespace ux {

std::string ShellFolderPath(const std::string& name) {
    // A name such as "Common AppData" is looked up under HKEY_LOCAL_MACHINE, and any other name
    // under the current user's hive.
    bool common = LowerCase(name).find("common") != std::string::npos;
    TRegistryEx reg(common ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
    // Checking for the value first makes an unrecorded folder raise, instead of reading as an
    // empty path.
    if (!reg.OpenKeyReadOnly(kShellFoldersKey) || !reg.ValueExists(name))
        Raise<Exception>(RegistryAccessMessage(std::string(common ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER") + "\\" +
                                               kShellFoldersKey + ":" + name));
    return reg.ReadString(name);
}

}  // namespace ux
