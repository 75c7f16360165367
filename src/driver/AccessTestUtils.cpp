// win32-only
#include "driver/AccessTestUtils.h"

#include "base/WideText.h"

#include "base/StringList.h"
#include "install/Registry.h"
#include "install/vqUtils.h"

namespace ux {

bool CheckWriteAccess() {
    return CanWriteFolder("<ProgramFilesDir>") && CanWriteFolder("<WindowsDir>") && CanWriteFolder("<SystemDir>") &&
           CanWriteRegistryKey(HKEY_CURRENT_USER, "Software") && CanWriteRegistryKey(HKEY_LOCAL_MACHINE, "Software") &&
           CanWriteRegistryKey(HKEY_CLASSES_ROOT, "Classes");
}

bool CanWriteFolder(const std::string& macroFolder) {
    TStringList created;
    bool result = false;
    try {
        std::string folder = ExpandMacros(macroFolder);
        // ForceFolders records in `created` each folder it had to make.
        if (ForceFolders(folder, &created) && FolderExists(folder)) {
            std::string name = MakeTempFileName(folder);
            // CREATE_NEW fails on an existing file instead of opening it. DELETE_ON_CLOSE removes
            // the file at CloseHandle, even without the DeleteFileAt after it.
            HANDLE file = CreateFileAt(name, GENERIC_WRITE, 0, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE);
            result = file != INVALID_HANDLE_VALUE;
            if (result) {
                CloseHandle(file);
                DeleteFileAt(name);
            }
        }
    } catch (...) {
        // A macro that cannot be resolved, a folder name too short for a
        // file name: no folder to write to.
        result = false;
    }
    // This also runs after an exception. It removes the made folders last first, so each parent is
    // empty when its turn comes: "A\B" before "A".
    for (int i = created.Count() - 1; i >= 0; --i) RemoveFolder(created[i]);
    return result;
}

bool CanWriteRegistryKey(HKEY root, const std::string& keyPath) {
    static const char* const kTestValue = "CheckWriteKey.TestValue";
    TRegistry reg(root);
    // Only a key that this call created is deleted again.
    bool createdKey = false;
    bool result = false;
    try {
        if (!reg.KeyExists(keyPath)) {
            // A key that cannot be created means no write access. Nothing was made, so there is
            // nothing to clean up.
            if (!reg.OpenKey(keyPath, true)) return false;
            createdKey = true;
            reg.CloseKey();
        }
        if (reg.OpenKey(keyPath, false)) {
            reg.WriteString(kTestValue, kTestValue);
            // The result comes from DeleteValue, so a value that is written but cannot be removed
            // counts as no access.
            result = reg.DeleteValue(kTestValue);
            reg.CloseKey();
        }
    } catch (const std::exception&) {
        result = false;
    }
    if (createdKey) {
        // Clean-up errors are swallowed and never change the result.
        try {
            reg.CloseKey();
            reg.DeleteKey(keyPath);
        } catch (const std::exception&) {
        }
    }
    return result;
}

}  // namespace ux
