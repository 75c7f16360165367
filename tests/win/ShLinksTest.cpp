// win32-only
#include <gtest/gtest.h>

#include "InstallTestUtil.h"
#include "TestFiles.h"
#include "install/ShLinks.h"

using namespace ux;
using namespace ux::test;

TEST(ShellLink, SubfoldersAreCreatedAndListedOutermostFirst) {
    TempDir dir;
    std::string target = SystemFolderPath(CSIDL_WINDOWS) + "\\notepad.exe";
    TShellLinkInfo info;
    info.Path = target;
    info.Arguments = "-a \"b c\"";
    info.WorkingDirectory = dir.Path();
    info.Description = "Davo tool";
    info.IconLocation = target;
    info.IconIndex = 2;
    info.HotKey = 0x10000 | 0x0641;  // only the low 16 bits count
    TStringList created;
    std::string linkPath;
    // The relative link name is placed under the base folder passed second; every folder the call
    // had to make is appended to created, outermost first, and linkPath receives the link's full
    // path.
    ASSERT_TRUE(CreateShellLink("Davo\\Tools\\Tool.lnk", dir.Path(), 0, &created, linkPath, info));
    EXPECT_EQ(linkPath, dir.Path() + "\\Davo\\Tools\\Tool.lnk");
    ASSERT_EQ(created.Count(), 2);
    EXPECT_EQ(created[0], dir.Path() + "\\Davo");
    EXPECT_EQ(created[1], dir.Path() + "\\Davo\\Tools");

    TLinkRead r = ReadLink(linkPath);
    ASSERT_TRUE(r.ok);
    // Paths read back from the link are compared without regard to case, while arguments, working
    // folder and description must match exactly.
    EXPECT_TRUE(SameText(r.target, target)) << r.target;
    EXPECT_EQ(r.arguments, info.Arguments);
    EXPECT_EQ(r.workDir, dir.Path());
    EXPECT_EQ(r.description, "Davo tool");
    EXPECT_TRUE(SameText(r.icon, target)) << r.icon;
    EXPECT_EQ(r.iconIndex, 2);
    // Only 0x0641 survives the round trip: the extra 0x10000 set above is dropped.
    EXPECT_EQ(r.hotKey, 0x0641);

    // A second link into the same folders creates and lists nothing.
    created.Clear();
    ASSERT_TRUE(CreateShellLink("Davo\\Tools\\Other.lnk", dir.Path(), 0, &created, linkPath, info));
    EXPECT_EQ(created.Count(), 0);
}

TEST(ShellLink, SpecialFolderTargetsAndUnknownIds) {
    TShellLinkInfo info;
    info.Path = SystemFolderPath(CSIDL_WINDOWS) + "\\notepad.exe";
    // An id the shell does not know writes nothing.
    std::string linkPath = "stale";
    // With an empty base folder the id alone picks the folder, the created list may be null, and a
    // failed call still clears linkPath, so "stale" must not survive.
    EXPECT_FALSE(CreateShellLink("uxTests Nowhere.lnk", "", 0x7E, nullptr, linkPath, info));
    EXPECT_EQ(linkPath, "");

    // The short form writes into the all-users desktop when asked to.
    std::string common = SystemFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY);
    ASSERT_FALSE(common.empty());
    // This shorter overload takes neither the created list nor linkPath, so the expected path is
    // built from the folder itself.
    ASSERT_TRUE(CreateShellLink("uxTests Common.lnk", "", CSIDL_COMMON_DESKTOPDIRECTORY, info));
    std::string path = common + "\\uxTests Common.lnk";
    EXPECT_TRUE(ReadLink(path).ok);
    // The link lands outside the test's temporary folder, so it is deleted by hand.
    DeleteFileA(path.c_str());
}
