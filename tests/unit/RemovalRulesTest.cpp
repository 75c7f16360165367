#include <gtest/gtest.h>

#include "uninstall/RemovalRules.h"

using namespace ux;

TEST(RemovalRules, NormalizePath) {
    const struct {
        const char* in;
        const char* out;  // "" = not a plain absolute path
    } cases[] = {
        {"C:\\Program Files\\X\\a.txt", "C:\\Program Files\\X\\a.txt"},
        {"c:/Program Files//X/", "C:\\Program Files\\X"},
        {"C:\\", "C:\\"},
        {"C:", ""},
        {"C:foo", ""},
        {"\\foo\\bar", ""},
        {"relative\\a.txt", ""},
        {"C:\\X\\..\\Windows", "C:\\Windows"},
        {"C:\\X\\.\\Y\\.\\", "C:\\X\\Y"},
        {"C:\\..", ""},
        {"C:\\X\\..\\..\\Windows", ""},
        // the file system drops trailing dots and blanks of a name
        {"C:\\Windows.", "C:\\Windows"},
        {"C:\\Windows . .\\system32 ", "C:\\Windows\\system32"},
        {"C:\\X\\...", ""},
        {"C:\\X\\.. \\Windows", "C:\\Windows"},
        {"\\\\server\\share\\dir\\f.txt", "\\\\server\\share\\dir\\f.txt"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server", ""},
        {"\\\\?\\C:\\Windows", ""},
        {"\\\\.\\PhysicalDrive0", ""},
        {"C:\\Windows\\a.txt:stream", ""},
        {"C:\\X\\*.dll", ""},
        {"C:\\X\\a\"b", ""},
        {"C:\\X\\a\tb", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(NormalizePath(c.in), c.out);
    }
}

TEST(RemovalRules, RefusesSystemPlacesAndAllowsProductFiles) {
    TProtectedFolders folders;
    folders.AddTree("C:\\Windows");
    folders.AddFolder("C:\\Program Files");
    folders.AddFolder("C:\\Program Files\\Common Files");
    folders.AddFolder("C:\\Users");
    folders.AddFolder("C:\\Users\\me");
    folders.AddFolder("C:\\Users\\me\\Desktop");
    folders.AddFolder("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
    folders.AddFolder("");  // a folder the system does not have
    folders.AddTree("C:\\Users\\other", "in another user's profile");
    const struct {
        const char* path;
        bool allowed;
    } cases[] = {
        {"C:\\Program Files\\Product\\app.exe", true},
        {"C:\\Program Files\\Product", true},
        {"c:/program files/product/sub/", true},
        {"C:\\Program Files\\Common Files\\Product\\lib.dll", true},
        {"C:\\Users\\me\\Desktop\\Product.lnk", true},
        {"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Product", true},
        {"D:\\Tools\\Product", true},
        // other places under names the folder rules do not see
        {"\\\\server\\share\\Product\\a.txt", false},
        {"\\\\localhost\\C$\\Windows\\win.ini", false},
        {"C:\\Program Files\\Product\\NUL", false},
        {"C:\\Program Files\\Product\\com1.txt", false},
        {"C:\\Program Files\\Product\\aux \\a.txt", false},
        {"C:\\Program Files\\Product\\nullable.txt", true},
        // another user's profile, and all it holds
        {"C:\\Users\\other\\Documents\\report.doc", false},
        {"C:\\Users\\other", false},
        // not absolute, roots
        {"Product\\app.exe", false},
        {"C:\\", false},
        {"c:", false},
        {"\\\\server\\share", false},
        {"\\\\server\\share\\", false},
        // the Windows folder and everything inside it, however written
        {"C:\\Windows", false},
        {"C:\\Windows\\system32\\kernel32.dll", false},
        {"c:\\WINDOWS\\System32\\", false},
        {"C:\\Program Files\\..\\Windows\\win.ini", false},
        {"C:\\Windows.\\notepad.exe", false},
        {"C:\\Windows \\notepad.exe", false},
        {"C:/Windows/notepad.exe", false},
        // protected folders themselves and what holds them
        {"C:\\Program Files", false},
        {"C:\\Program Files\\", false},
        {"C:\\Program Files\\Common Files", false},
        {"C:\\Users", false},
        {"C:\\Users\\me", false},
        {"C:\\Users\\me\\Desktop", false},
        {"C:\\ProgramData\\Microsoft\\Windows", false},
        {"C:\\Program Files\\Product\\..", false},
        // a name that only starts like a protected one is another name
        {"C:\\Windows2\\a.txt", true},
        {"C:\\Program Files2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason = RefusePath(c.path, folders);
        EXPECT_EQ(reason.empty(), c.allowed) << reason;
    }
}

TEST(RemovalRules, FilesNeverInADriveRoot) {
    TProtectedFolders folders;
    EXPECT_NE(RefuseFile("C:\\boot.ini", folders), "");
    EXPECT_NE(RefuseFile("d:/autoexec.bat", folders), "");
    EXPECT_EQ(RefuseFile("C:\\Tools\\tool.exe", folders), "");
    // a folder of its own in the root may go, when empty
    EXPECT_EQ(RefusePath("C:\\Tools", folders), "");
}

TEST(RemovalRules, RegistryKeysAndValues) {
    const struct {
        const char* path;
        const char* value;  // nullptr: the whole key
        bool allowed;
        const char* root;  // when allowed
        const char* key;
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software\\Vendor\\Product", nullptr, true, "HKEY_CURRENT_USER",
         "Software\\Vendor\\Product"},
        {"HKEY_CURRENT_USER\\Software\\Vendor", nullptr, true, "HKEY_CURRENT_USER", "Software\\Vendor"},
        {"hkcu\\Software\\\\Vendor\\", nullptr, true, "HKEY_CURRENT_USER", "Software\\Vendor"},
        {"HKEY_LOCAL_MACHINE\\Software\\Vendor\\Product", nullptr, true, "HKEY_LOCAL_MACHINE",
         "Software\\Vendor\\Product"},
        // the classes only from a sealed data file (below)
        {"HKEY_CLASSES_ROOT\\CLSID\\{01234567-89AB-CDEF-0123-456789ABCDEF}", nullptr, false, "", ""},
        {"HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Addins\\Product", nullptr, true, "HKEY_CURRENT_USER",
         "Software\\Microsoft\\Office\\Addins\\Product"},
        // roots and the keys just below them
        {"HKEY_CURRENT_USER", nullptr, false, "", ""},
        {"HKEY_CURRENT_USER\\", nullptr, false, "", ""},
        {"HKEY_LOCAL_MACHINE\\Software", nullptr, false, "", ""},
        {"HKEY_CLASSES_ROOT\\CLSID", nullptr, false, "", ""},
        {"HKEY_CLASSES_ROOT\\.txt", nullptr, false, "", ""},
        // keys many programs share, in every spelling of the same key
        {"HKEY_CURRENT_USER\\Software\\Microsoft", nullptr, false, "", ""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\microsoft\\Windows\\CurrentVersion", nullptr, false, "", ""},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", nullptr, false, "", ""},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", nullptr, false, "", ""},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft", nullptr, false, "", ""},
        {"HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID", nullptr, false, "", ""},
        {"HKEY_CURRENT_USER\\Software\\Classes\\*\\shell", nullptr, false, "", ""},
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip", nullptr, false, "", ""},
        {"HKEY_CURRENT_USER\\Control Panel\\Desktop", nullptr, false, "", ""},
        // other roots and damaged paths
        {"HKEY_USERS\\.DEFAULT\\Software\\Vendor", nullptr, false, "", ""},
        {"Software\\Vendor\\Product", nullptr, false, "", ""},
        {"HKEY_CURRENT_USER\\Software\\Vendor\\..", nullptr, false, "", ""},
        // values: anywhere below a root, except where the system keeps its own
        {"HKEY_CURRENT_USER\\Software\\Vendor", "InstallDir", true, "HKEY_CURRENT_USER", "Software\\Vendor"},
        {"HKEY_CURRENT_USER\\Software", "Product", true, "HKEY_CURRENT_USER", "Software"},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Product", true, "HKEY_LOCAL_MACHINE",
         "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
        {"HKEY_CURRENT_USER", "Product", false, "", ""},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", false, "", ""},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell", false, "", ""},
        {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations",
         false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.value ? std::string("=") + c.value : "=*"));
        TRegistryPath out;
        std::string reason = c.value ? RefuseRegistryValue(c.path, c.value, out) : RefuseRegistryKey(c.path, out);
        EXPECT_EQ(reason.empty(), c.allowed) << reason;
        if (!c.allowed) continue;
        EXPECT_EQ(out.Root, c.root);
        EXPECT_EQ(out.Key, c.key);
    }
}

TEST(RemovalRules, UninstallKeyOnlyInTheListOfPrograms) {
    TRegistryPath out;
    EXPECT_EQ(RefuseUninstallKey(
                  "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\My Product", out),
              "");
    EXPECT_EQ(out.Key, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\My Product");
    for (const char* refused : {
             "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
             "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
             "HKEY_LOCAL_MACHINE\\Software\\Vendor\\Product",
             "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Product",
             "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\A\\B",
             "",
         }) {
        SCOPED_TRACE(refused);
        EXPECT_NE(RefuseUninstallKey(refused, out), "");
    }
}

// The lines a data file holds, judged with what is known of the file: its
// seal, the product's own entry, the keys it lists as created.
TEST(RemovalRules, RegistryLinesAgainstTheDataFile) {
    TRegistryContext unsealed;
    unsealed.OwnEntry = "Product";
    unsealed.CreatedKeys = {"HKEY_CLASSES_ROOT\\CLSID\\{01234567-89AB-CDEF-0123-456789ABCDEF}"};
    TRegistryContext sealed = unsealed;
    sealed.Sealed = true;
    sealed.CreatedKeys.push_back("HKEY_CLASSES_ROOT\\.davo");
    const char* const entries = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    const struct {
        std::string path;
        const char* value;  // nullptr: the whole key
        bool allowedUnsealed, allowedSealed;
    } cases[] = {
        // a file type and its class, created by the setup: only a sealed
        // file shows that they are the product's
        {"HKEY_CLASSES_ROOT\\.davo", nullptr, false, true},
        {"HKCR\\Davo.Document", nullptr, false, true},
        {"HKEY_CLASSES_ROOT\\.davo", "", false, true},
        // the classes through every door: the 32-bit view of the machine's
        // classes is the same tree
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes", nullptr, false, false},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes\\CLSID", nullptr, false, false},
        {"HKEY_LOCAL_MACHINE\\Software\\Classes\\Wow6432Node\\CLSID", nullptr, false, false},
        {"HKEY_CLASSES_ROOT\\Wow6432Node\\exefile\\shell", nullptr, false, false},
        // the system's classes
        {"HKEY_CLASSES_ROOT\\exefile\\shell", nullptr, false, false},
        {"HKEY_CLASSES_ROOT\\exefile\\shell\\open\\command", nullptr, false, true},  // created by the setup: deep
        {"HKEY_CLASSES_ROOT\\CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}", nullptr, false, false},
        {"HKEY_CLASSES_ROOT\\txtfile\\shell\\open\\command", "", false, true},
        // a value inside a key the data file may delete is the product's;
        // a file without a seal cannot vouch for a class key, nor for a
        // value of policies, whatever it lists as created
        {"HKEY_CLASSES_ROOT\\CLSID\\{01234567-89AB-CDEF-0123-456789ABCDEF}\\InprocServer32", "ThreadingModel", false,
         true},
        {"HKEY_CURRENT_USER\\Software\\Vendor\\Product\\Policies", "Lock", false, true},
        {"HKEY_LOCAL_MACHINE\\Software\\Policies\\Vendor", nullptr, false, true},
        {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", "NoRun", false, true},
        // the system's version keys, each whole
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", nullptr, false, false},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", nullptr, false, false},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", nullptr, false, false},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\davo.exe", nullptr, true, true},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-18",
         "ProfileImagePath", false, false},
        // the list of installed programs: the product's own entry only
        {std::string(entries) + "Product", nullptr, true, true},
        {std::string(entries) + "Product", "DisplayVersion", true, true},
        {std::string(entries) + "Other Product", nullptr, false, false},
        {std::string(entries) + "Other Product", "UninstallString", false, false},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other", nullptr,
         false, false},
        // the system's hives: only a key the setup created, well inside
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\DavoSvc", nullptr, false, true},
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet", nullptr, false, false},
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip", "Start", false, false},
        // unchanged: a vendor's key, two levels down
        {"HKEY_CURRENT_USER\\Software\\Vendor", nullptr, true, true},
        {"HKEY_CURRENT_USER\\Software", nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + (c.value ? std::string("=") + c.value : "=*"));
        for (const TRegistryContext* context : {&unsealed, &sealed}) {
            TRegistryPath out;
            const std::string reason = c.value ? RefuseRegistryValue(c.path, c.value, out, *context)
                                               : RefuseRegistryKey(c.path, out, *context);
            EXPECT_EQ(reason.empty(), context->Sealed ? c.allowedSealed : c.allowedUnsealed)
                << (context->Sealed ? "sealed: " : "unsealed: ") << reason;
        }
    }
}

// A product installed for one user keeps its seal where that user can
// write it: whatever its data file says, nothing outside the user's
// profile and nothing but HKEY_CURRENT_USER is touched.
TEST(RemovalRules, PerUserProductStaysInsideTheUsersOwnPlaces) {
    TProtectedFolders folders;
    folders.AddTree("C:\\Windows");
    folders.AddFolder("C:\\Program Files");
    folders.AddFolder("C:\\Users\\me");
    folders.AddFolder("C:\\Users\\me\\AppData\\Local");
    folders.OnlyInside = "C:\\Users\\me";
    const struct {
        const char* path;
        bool allowed;
    } paths[] = {
        {"C:\\Users\\me\\AppData\\Local\\Programs\\Hello\\hello.exe", true},
        {"c:/users/ME/appdata/local/programs/hello", true},
        {"C:\\Users\\me\\Desktop\\Hello.lnk", true},
        {"C:\\Program Files\\Hello\\hello.exe", false},
        {"D:\\Tools\\Hello", false},
        {"C:\\Users\\meme\\Hello\\a.txt", false},                  // a profile whose name starts the same
        {"C:\\Users\\me\\..\\other\\a.txt", false},                // leaves the profile once resolved
        {"C:\\Users\\me\\AppData\\Local", false},                  // a shell folder itself, as always
        {"C:\\Users\\me", false},
    };
    for (const auto& c : paths) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RefuseFile(c.path, folders).empty(), c.allowed) << RefuseFile(c.path, folders);
    }
    TRegistryContext user;
    user.Sealed = true;
    user.UserOnly = true;
    user.OwnEntry = "Hello";
    user.CreatedKeys = {"HKEY_CURRENT_USER\\Software\\Davo"};
    const struct {
        const char* key;
        const char* value;  // null: the key line
        bool allowed;
    } lines[] = {
        {"HKEY_CURRENT_USER\\Software\\Davo", nullptr, true},
        {"HKCU\\Software\\Davo\\Hello", "Path", true},
        {"HKEY_CURRENT_USER\\Software\\Classes\\.davo", nullptr, true},
        {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hello", nullptr, true},
        {"HKEY_LOCAL_MACHINE\\Software\\Davo", nullptr, false},
        {"HKLM\\Software\\Davo", "Path", false},
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\DavoSvc", nullptr, false},
        {"HKEY_CLASSES_ROOT\\.davo", nullptr, false},  // reaches the machine's classes too
        {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other", nullptr, false},
    };
    for (const auto& c : lines) {
        SCOPED_TRACE(std::string(c.key) + (c.value ? std::string(" = ") + c.value : ""));
        TRegistryPath out;
        const std::string why =
            c.value ? RefuseRegistryValue(c.key, c.value, out, user) : RefuseRegistryKey(c.key, out, user);
        EXPECT_EQ(why.empty(), c.allowed) << why;
    }
    // The product's own entry: the user's list for a per-user product, the
    // machine's otherwise.
    TRegistryPath out;
    const std::string entry = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hello";
    EXPECT_EQ(RefuseUninstallKey("HKEY_CURRENT_USER" + entry, out, true), "");
    EXPECT_NE(RefuseUninstallKey("HKEY_LOCAL_MACHINE" + entry, out, true), "");
    EXPECT_NE(RefuseUninstallKey("HKEY_CURRENT_USER" + entry, out, false), "");
}
