// win32-only
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "DialogRobot.h"
#include "TestFiles.h"
#include "base/WideText.h"
#include "resources/uxSetupStubRes.h"
#include "ui/uxSetupDialogsSL.h"
#include "ui/vqDialogs.h"
#include "ui/vqFolderDlg.h"

using namespace ux;
using namespace ux::test;

namespace {

// Outside every ANSI code page: it reaches the screen and comes back only
// through the wide calls.
const std::string kWide = "Łódź Ωμέγα 测试";

// The setup's own dialog templates, taken from the built stub as a
// package's template library would give them.
class StubTemplates {
public:
    // Saves the global ResourceModule, then loads the built stub from ..\src next to the test
    // executable's folder as a data file, so none of its code runs. If it loads, dialogs take
    // their templates from it.
    StubTemplates() : saved_(ResourceModule) {
        std::string self = ModuleFileName(nullptr);
        std::string stub = self.substr(0, self.find_last_of('\\')) + "\\..\\src\\uxSetupStub.exe";
        module_ = LoadLibraryExW(TWide(stub), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (module_) ResourceModule = module_;
    }
    // Restores the saved module before freeing the stub, so ResourceModule never points at an
    // unloaded module.
    ~StubTemplates() {
        ResourceModule = saved_;
        if (module_) FreeLibrary(module_);
    }
    StubTemplates(const StubTemplates&) = delete;
    StubTemplates& operator=(const StubTemplates&) = delete;
    bool Loaded() const { return module_ != nullptr; }

private:
    HMODULE saved_;
    HMODULE module_ = nullptr;
};

// Posted, so the dialog handles the click from its own loop after the robot's callback returns.
void Click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Replaces the text of an edit field as a paste does: within the field's
// limit, unlike WM_SETTEXT.
void Paste(HWND dialog, int id, const std::string& text) {
    HWND edit = GetDlgItem(dialog, id);
    // Selects all of the text, from 0 to -1, so the replacement takes the whole field. TRUE lets
    // the change be undone.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(TWide(text).c_str()));
}

}  // namespace

TEST(SetupDialogs, ShowAndHandBackTextsOutsideTheCodePage) {
    StubTemplates templates;
    if (!templates.Loaded()) GTEST_SKIP() << "no stub built beside the tests";

    {
        SCOPED_TRACE("question");
        const std::string caption = "Frage " + kWide;
        std::string text, yes;
        DialogRobot robot(caption, [&](HWND w) {
            text = ControlText(w, IDC_MSG_TEXT);
            yes = ControlText(w, IDYES);
            Click(w, IDYES);
        });
        // Caption, text and the Yes label all hold kWide. Clicking Yes makes AskConfirm return
        // true.
        bool answer = AskConfirm(caption, "Nach " + kWide + " installieren?", "&Ja, " + kWide, "&Nein");
        robot.Join();
        EXPECT_TRUE(robot.found);
        EXPECT_TRUE(answer);
        EXPECT_EQ(text, "Nach " + kWide + " installieren?");
        EXPECT_EQ(yes, "&Ja, " + kWide);
    }
    {
        SCOPED_TRACE("password");
        std::string tried;
        DialogRobot robot("Kennwort " + kWide, [&](HWND w) {
            Paste(w, IDC_PSW_EDIT, kWide);
            Click(w, IDOK);
        });
        // The check receives the text as typed. Returning true only for kWide shows the password
        // crossed the wide path unchanged.
        bool ok = AskPassword("Kennwort " + kWide, "Kennwort:", "Falsch", "OK", "Abbrechen", [&](const std::string& p) {
            tried = p;
            return p == kWide;
        });
        robot.Join();
        EXPECT_TRUE(ok);
        EXPECT_EQ(tried, kWide);
    }
    {
        SCOPED_TRACE("folder page");
        const std::string proposed = "C:\\Programme\\Ünïcødé Ωμέγα 测试";
        // Longer than MAX_PATH: a pasted path arrives whole.
        std::string pasted = "C:\\Programme";
        while (TWide(pasted).size() <= 300) pasted += "\\Ordner " + kWide;
        std::string shown, checked;
        DialogRobot robot("Zielordner " + kWide, [&](HWND w) {
            shown = ControlText(w, IDC_FOLDER_EDIT);
            Paste(w, IDC_FOLDER_EDIT, pasted);
            Click(w, IDOK);
        });
        std::string folder = proposed;
        // The check sees the pasted path and returns an empty string. The page then closes with
        // true and hands the same path back in folder.
        bool ok = AskFolderPage(
            "Zielordner " + kWide, "Wohin?", "&Durchsuchen...", "OK", "Abbrechen", folder,
            [&](std::string& f) {
                checked = f;
                return std::string();
            },
            nullptr);
        robot.Join();
        EXPECT_TRUE(ok);
        EXPECT_EQ(shown, proposed);
        EXPECT_EQ(checked, pasted);
        EXPECT_EQ(folder, pasted);
    }
}

// What the folder browser hands back: the chosen item's path, whatever its
// characters.
TEST(SetupDialogs, PathOfItemGivesTheFolderAsItIsNamed) {
    TempDir dir;
    const std::string folder = dir.Path() + "\\" + kWide;
    ASSERT_TRUE(CreateDirectoryW(TWide(folder), nullptr));
    LPITEMIDLIST item = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHParseDisplayName(TWide(folder), nullptr, &item, 0, nullptr)));
    // Builds the ID list from a folder named with kWide, then compares the full path PathOfItem
    // gives back. The ID list comes from the shell allocator, so CoTaskMemFree releases it.
    EXPECT_EQ(PathOfItem(item), folder);
    CoTaskMemFree(item);
}
