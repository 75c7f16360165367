// win32-only
#include <gtest/gtest.h>

#include "InstallTestUtil.h"
#include "TestFiles.h"
#include "install/tsUtils.h"
#include "install/uxSetupUninstInt.h"
#include "install/vqUtils.h"
#include "base/Exceptions.h"
#include "base/StringList.h"

using namespace ux;
using namespace ux::test;

namespace {

const char* kProduct = "uxTests Product One";

std::string ProductKey(const std::string& name) { return std::string(kUninstallRegKey) + name; }

std::string SystemDir() { return SystemFolderPath(CSIDL_SYSTEM); }

struct TProductSandbox {
    explicit TProductSandbox(const std::string& name = kProduct) : product(name) { Clean(); }
    ~TProductSandbox() { Clean(); }
    void Clean() {
        RegDeleteAll(HKEY_LOCAL_MACHINE, ProductKey(product));
        const TWide index(SystemDir() + "\\uxUninst.dat");
        WritePrivateProfileStringW(L"Uninstall Icons", TWide(product), nullptr, index);
        wchar_t keys[4] = {};
        if (GetPrivateProfileStringW(L"Uninstall Icons", nullptr, L"", keys, 4, index) == 0)
            WritePrivateProfileStringW(L"Uninstall Icons", nullptr, nullptr, index);
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, index);
        // An index with no line left (an empty file, or a byte-order mark
        // alone) was the tests'.
        WIN32_FILE_ATTRIBUTE_DATA info;
        if (GetFileAttributesExW(index, GetFileExInfoStandard, &info) && info.nFileSizeLow <= 2 &&
            info.nFileSizeHigh == 0)
            DeleteFileW(index);
    }
    std::string product;
};

// The lines of a data file, after its UTF-8 byte-order mark.
std::vector<std::string> Lines(const std::string& path) {
    std::string text = ReadFileBytes(path);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF") << path;
    std::vector<std::string> lines;
    std::size_t p = 3;
    while (p < text.size()) {
        std::size_t e = text.find("\r\n", p);
        if (e == std::string::npos) e = text.size();
        lines.push_back(text.substr(p, e - p));
        p = e + 2;
    }
    return lines;
}

std::vector<std::string> Headers(const std::vector<std::string>& lines) {
    std::vector<std::string> h;
    for (const auto& l : lines)
        if (!l.empty() && l[0] == '[') h.push_back(l);
    return h;
}

// The lines below a section header, up to the next header or blank line.
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& name) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "[" + name + "]") continue;
        for (++i; i < lines.size() && !lines[i].empty() && lines[i][0] != '['; ++i) out.push_back(lines[i]);
        break;
    }
    return out;
}

}  // namespace

TEST(Uninstall, SaveWritesEntryIndexAndDataFile) {
    TProductSandbox sandbox;
    TempDir dir;
    CreateDirectoryA(dir.File("with blank").c_str(), nullptr);
    std::string data = dir.File("with blank\\uxTests Product One.del");

    TUninstallINF u;
    u.ProgramName = kProduct;
    u.AfterUninstall = "C:\\Davo\\after.exe";
    u.AfterUninstallParams = "-x";
    u.UninstallIcon = "C:\\Davo\\d.ico";
    u.Files.Add("C:\\Davo\\a.exe");
    u.Files.Add("C:\\Davo\\b.dll");
    u.Folders.Add("C:\\Davo");
    u.RegistryKeys.Add("HKEY_CURRENT_USER\\Software\\Davo\\Tools");
    u.RegistryValues.Add("HKEY_LOCAL_MACHINE\\Software\\Davo=One");
    u.RegistryValues.Add("HKEY_LOCAL_MACHINE\\Software\\Davo=Two");
    u.Save(data);

    // The uninstall entry: both command lines end in a blank; the data file is quoted.
    std::string key = ProductKey(kProduct);
    std::string q = SystemDir() + "\\uxUninst.exe";
    if (q.find(' ') != std::string::npos) q = "\"" + q + "\"";
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, key, "DisplayName"), kProduct);
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, key, "UninstallString"), q + "  \"" + data + "\" ");
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, key, "SilentUninstall"), q + "  /silent \"" + data + "\" ");
    EXPECT_EQ(ProfileString(SystemDir() + "\\uxUninst.dat", "Uninstall Icons", kProduct), "C:\\Davo\\d.ico");
    EXPECT_EQ(u.UninstallKeyPath, "HKEY_LOCAL_MACHINE\\" + key);

    std::vector<std::string> lines = Lines(data);
    EXPECT_EQ(Headers(lines),
              (std::vector<std::string>{"[Files]", "[Folders]", "[General]", "[Registry]", "[UninstallKey]"}));
    EXPECT_EQ(Section(lines, "Files"), (std::vector<std::string>{"C:\\Davo\\a.exe", "C:\\Davo\\b.dll"}));
    EXPECT_EQ(Section(lines, "Folders"), (std::vector<std::string>{"C:\\Davo"}));
    EXPECT_EQ(Section(lines, "General"),
              (std::vector<std::string>{"ProgramName=uxTests Product One", "AfterUninstall=C:\\Davo\\after.exe",
                                        "AfterUninstallParamString=-x"}));
    // Two values of one key leave one line, the second.
    EXPECT_EQ(Section(lines, "Registry"), (std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\Davo\\Tools=*",
                                                                    "HKEY_LOCAL_MACHINE\\Software\\Davo=Two"}));
    EXPECT_EQ(Section(lines, "UninstallKey"), (std::vector<std::string>{"HKEY_LOCAL_MACHINE\\" + key + "=*"}));

    // The product can now be removed, silently by preference.
    EXPECT_EQ(TUninstallINF::GetUninstallCommand(kProduct), q + "  /silent \"" + data + "\" ");
}

// A second setup of the product (a reinstall, an upgrade) keeps what the
// first one listed: files that the new version no longer installs are
// still removed at uninstall. Each save seals the file anew.
TEST(Uninstall, SavingAgainMergesASealedDataFile) {
    TProductSandbox sandbox;
    TempDir dir;
    std::string data = dir.File("product.del");
    {
        TUninstallINF u;
        u.ProgramName = kProduct;
        u.Files.Add("C:\\first\\a.exe");
        u.Files.Add("C:\\first\\old.dll");
        u.Folders.Add("C:\\first");
        u.RegistryKeys.Add("HKEY_CURRENT_USER\\Software\\First");
        u.Save(data);
    }
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, ProductKey(kProduct), kUninstallDigestValue),
              UninstallDataDigest(ReadFileBytes(data)));
    {
        TUninstallINF u;
        u.ProgramName = kProduct;
        u.Files.Add("C:\\FIRST\\a.exe");  // the same file, spelt otherwise
        u.Files.Add("C:\\second\\b.exe");
        u.Folders.Add("C:\\second");
        u.RegistryKeys.Add("HKEY_CURRENT_USER\\Software\\Second");
        u.Save(data);
    }
    // Written whole again: the sections in their one order.
    std::vector<std::string> lines = Lines(data);
    EXPECT_EQ(Headers(lines),
              (std::vector<std::string>{"[Files]", "[Folders]", "[General]", "[Registry]", "[UninstallKey]"}));
    EXPECT_EQ(Section(lines, "Files"),
              (std::vector<std::string>{"C:\\first\\a.exe", "C:\\first\\old.dll", "C:\\second\\b.exe"}));
    EXPECT_EQ(Section(lines, "Folders"), (std::vector<std::string>{"C:\\first", "C:\\second"}));
    EXPECT_EQ(Section(lines, "Registry"), (std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\First=*",
                                                                    "HKEY_CURRENT_USER\\Software\\Second=*"}));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, ProductKey(kProduct), kUninstallDigestValue),
              UninstallDataDigest(ReadFileBytes(data)));

    // An edited data file is not merged: the next save starts afresh.
    WriteFileBytes(data, ReadFileBytes(data) + "C:\\Windows\\win.ini\r\n");
    TUninstallINF third;
    third.ProgramName = kProduct;
    third.Files.Add("C:\\third\\c.exe");
    third.Save(data);
    lines = Lines(data);
    EXPECT_EQ(Section(lines, "Files"), (std::vector<std::string>{"C:\\third\\c.exe"}));
    EXPECT_TRUE(Section(lines, "Registry").empty());
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, ProductKey(kProduct), kUninstallDigestValue),
              UninstallDataDigest(ReadFileBytes(data)));
}

// An upgrade that puts its data file elsewhere takes over the earlier one
// that the entry names, registry lines included, and removes it.
TEST(Uninstall, UpgradeIntoAnotherFolderTakesOverTheEarlierDataFile) {
    TProductSandbox sandbox;
    TempDir dir;
    const std::string first = dir.File("v1.del"), second = dir.File("v2.del");
    TUninstallINF v1;
    v1.ProgramName = kProduct;
    v1.Files.Add("C:\\v1\\a.exe");
    v1.RegistryKeys.Add("HKEY_CURRENT_USER\\Software\\One");
    v1.RegistryValues.Add("HKEY_CURRENT_USER\\Software\\Pre=Added");
    v1.Save(first);
    TUninstallINF v2;
    v2.ProgramName = kProduct;
    v2.Files.Add("C:\\v2\\b.exe");
    v2.Save(second);
    EXPECT_FALSE(FileExists(first));
    const std::vector<std::string> lines = Lines(second);
    EXPECT_EQ(Section(lines, "Files"), (std::vector<std::string>{"C:\\v1\\a.exe", "C:\\v2\\b.exe"}));
    EXPECT_EQ(Section(lines, "Registry"), (std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\One=*",
                                                                    "HKEY_CURRENT_USER\\Software\\Pre=Added"}));
}

// Files in shared places are counted: a new one at 1, one that was there
// without a count at 2 (its unknown owner keeps it), one counted already
// one more; a reinstall of the same product does not count again.
TEST(Uninstall, SharedFilesAreCounted) {
    TProductSandbox sandbox;
    TempDir dir;
    const std::string common = ExpandMacros("<CommonFilesDir>") + "\\uxTests Shared";
    const std::string fresh = common + "\\fresh.dll", found = common + "\\found.dll", counted = common + "\\c.dll";
    const char* shared = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, shared, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const DWORD three = 3;
    RegSetValueExA(k, counted.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), sizeof three);
    auto count = [&](const std::string& path) {
        std::string bytes;
        return RegValue(HKEY_LOCAL_MACHINE, shared, path, &bytes) == REG_DWORD ? static_cast<int>(bytes[0]) : 0;
    };
    const std::string data = dir.File("product.del");
    for (int run = 0; run < 2; ++run) {
        TUninstallINF u;
        u.ProgramName = kProduct;
        for (const std::string& f : {fresh, found, counted, dir.File("private.dll")}) u.Files.Add(f);
        u.PreexistingFiles.insert(LowerCase(found));
        u.Save(data);
    }
    EXPECT_EQ(count(fresh), 1);
    EXPECT_EQ(count(found), 2);
    EXPECT_EQ(count(counted), 4);
    EXPECT_EQ(count(dir.File("private.dll")), 0);
    for (const std::string& f : {fresh, found, counted}) RegDeleteValueA(k, f.c_str());
    RegCloseKey(k);
}

TEST(Uninstall, WithoutANameNothingIsRegistered) {
    TempDir dir;
    std::string data = dir.File("nameless.del");
    TUninstallINF u;
    u.Files.Add("C:\\x\\a.exe");
    u.Save(data);
    std::vector<std::string> lines = Lines(data);
    EXPECT_EQ(Headers(lines), (std::vector<std::string>{"[Files]", "[General]"}));
    EXPECT_EQ(u.UninstallKeyPath, "");
}

TEST(Uninstall, UninstallCommandPrefersSilent) {
    TProductSandbox sandbox;
    std::string key = ProductKey(kProduct);
    EXPECT_EQ(TUninstallINF::GetUninstallCommand(kProduct), "");
    EXPECT_EQ(TUninstallINF::GetUninstallCommand(""), "");
    RegSetString(HKEY_LOCAL_MACHINE, key, "UninstallString", "u.exe x");
    EXPECT_EQ(TUninstallINF::GetUninstallCommand(kProduct), "u.exe x");
    RegSetString(HKEY_LOCAL_MACHINE, key, "SilentUninstall", "u.exe /silent x");
    EXPECT_EQ(TUninstallINF::GetUninstallCommand(kProduct), "u.exe /silent x");
}

// The servers' section stands after the others and goes with the files.
TEST(Uninstall, ActiveXSectionComesLast) {
    TProductSandbox sandbox;
    TempDir dir;
    std::string data = dir.File("product.del");
    TUninstallINF u;
    u.ProgramName = kProduct;
    u.Files.Add("C:\\Davo\\ctl.ocx");
    u.AddActiveX("C:\\Davo\\ctl.ocx");
    u.RegistryKeys.Add("HKEY_CURRENT_USER\\Software\\Davo");
    u.Save(data);
    u.Save(data);  // again: still one section, still last
    std::vector<std::string> lines = Lines(data);
    EXPECT_EQ(Headers(lines),
              (std::vector<std::string>{"[Files]", "[General]", "[Registry]", "[UninstallKey]", "[ActiveX]"}));
    EXPECT_EQ(Section(lines, "ActiveX"), (std::vector<std::string>{"C:\\Davo\\ctl.ocx"}));
}

// Reading the command of an earlier product needs read access only: a user
// who may not write to the product's key is still offered its removal.
TEST(Uninstall, UninstallCommandNeedsReadAccessOnly) {
    TProductSandbox sandbox;
    const std::string key = ProductKey(kProduct);
    RegSetString(HKEY_LOCAL_MACHINE, key, "SilentUninstall", "u.exe /silent x");
    // Everyone may read the key; nobody may write it.
    HKEY h;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, WRITE_DAC | READ_CONTROL, &h), ERROR_SUCCESS);
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    char aclBuf[256];
    PACL acl = reinterpret_cast<PACL>(aclBuf);
    InitializeAcl(acl, sizeof aclBuf, ACL_REVISION);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ | WRITE_DAC, everyone);
    SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    ASSERT_EQ(RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, &sd), ERROR_SUCCESS);
    HKEY probe;
    bool writeRefused = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &probe) != ERROR_SUCCESS;
    if (!writeRefused) RegCloseKey(probe);

    std::string command = TUninstallINF::GetUninstallCommand(kProduct);

    // Full access again, so that the sandbox can delete the key.
    SetSecurityDescriptorDacl(&sd, FALSE, nullptr, FALSE);
    RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, &sd);
    RegCloseKey(h);
    FreeSid(everyone);
    ASSERT_TRUE(writeRefused) << "the system did not apply the key's access list";
    EXPECT_EQ(command, "u.exe /silent x");
}

// A product, a folder and files that the system's code page cannot hold.
// The data file is UTF-8 and replaced whole, its seal is the digest of the
// bytes on the disk, and the entry and a new index name the product as it
// is. The earlier setup's data file it merges was written in the code page.
TEST(Uninstall, NamesOutsideTheCodePage) {
    // What an earlier setup left: in the code page, sealed by its bytes.
    std::string earlier;
    if (!ToCodePage("[Files]\r\nC:\\Café\\old.exe\r\n[Texts]\r\n0=Désinstaller ?\r\n", CP_ACP, earlier))
        GTEST_SKIP() << "the code page has no é";
    const std::string product = "uxTests Łódź Ωμέγα 测试";
    TProductSandbox sandbox(product);
    // The shared index put aside for the test, and back after it.
    struct TIndexAside {
        TIndexAside() : had(FileExists(path)), bytes(had ? ReadFileBytes(path) : "") { DeleteFileW(TWide(path)); }
        ~TIndexAside() {
            FlushIniFile(path);
            DeleteFileW(TWide(path));
            if (had) WriteFileBytes(path, bytes);
        }
        const std::string path = SystemDir() + "\\uxUninst.dat";
        bool had;
        std::string bytes;
    } aside;
    const std::string& index = aside.path;

    TempDir dir;
    const std::string folder = dir.File("Łódź Ωμέγα 测试");
    ASSERT_TRUE(ForceFolders(folder));
    const std::string data = folder + "\\" + product + ".del";
    // The earlier file is sealed by its bytes.
    WriteFileBytes(data, earlier);
    RegSetString(HKEY_LOCAL_MACHINE, ProductKey(product), "UninstallString", "u.exe  \"" + data + "\" ");
    RegSetString(HKEY_LOCAL_MACHINE, ProductKey(product), kUninstallDigestValue, UninstallDataDigest(earlier));

    TUninstallINF u;
    u.ProgramName = product;
    u.UninstallIcon = folder + "\\测试.ico";
    u.Files.Add(folder + "\\Ωμέγα.exe");
    u.Save(data);

    const std::string bytes = ReadFileBytes(data);
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, ProductKey(product), kUninstallDigestValue), UninstallDataDigest(bytes));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, ProductKey(product), "DisplayName"), product);
    const std::vector<std::string> lines = Lines(data);
    EXPECT_EQ(Section(lines, "Files"), (std::vector<std::string>{"C:\\Café\\old.exe", folder + "\\Ωμέγα.exe"}));
    EXPECT_EQ(Section(lines, "General")[0], "ProgramName=" + product);
    EXPECT_EQ(Section(lines, "Texts"), std::vector<std::string>{"0=Désinstaller ?"});

    // The new index is UTF-16, so that the profile functions keep the name.
    EXPECT_EQ(ReadFileBytes(index).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(ProfileString(index, "Uninstall Icons", product), folder + "\\测试.ico");

    // A data file that cannot be replaced (a program holds it and lets
    // nobody delete it) stays as it was, and nothing of the attempt stays.
    HANDLE held = CreateFileW(TWide(data), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    TUninstallINF again;
    again.ProgramName = product;
    EXPECT_THROW(again.Save(data), EStreamError);
    CloseHandle(held);
    EXPECT_EQ(ReadFileBytes(data), bytes);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(TWide(folder + "\\~ux*"), &found);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "a file of the replacement stayed";
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
}
