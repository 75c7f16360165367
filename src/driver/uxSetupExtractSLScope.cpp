// win32-only
// For whom a setup installs: the machine, as always, or the current user
// only (a package with Scope=user, or Scope=ask and the person's or a
// switch's choice). A per-user run touches nothing of the machine's.
#include "driver/uxSetupExtractSL.h"

#include "base/WideText.h"
#include "install/SetupSwitches.h"
#include "install/tsUtils.h"
#include "install/uxSetupUninstInt.h"
#include "install/vqUtils.h"
#include "storage/PackageTexts.h"
#include "ui/ScopeDlg.h"

namespace ux {

bool TVQExtractorSL::ChooseScope() {
    // Read only from a package with the additions: another writer's line
    // 97 may hold anything.
    const std::string scope =
        PackageAdditions && tlScope < MessageTexts.Count() ? LowerCase(Trim(MessageTexts[tlScope])) : std::string();
    const bool ask = scope == "ask";
    bool user = scope == "user";
    if (Switches.AllUsers || Switches.CurrentUser) {
        // A switch that asks for what the package cannot do is refused: a
        // deployment that wanted a per-user product must not get a
        // machine-wide one, nor the other way round.
        if (!ask && Switches.CurrentUser != user)
            return Refuse("Setup Scope Code 283",
                          std::string("This setup installs for ") + (user ? "the current user only" : "every user") +
                              "; " + (Switches.CurrentUser ? "/CURRENTUSER" : "/ALLUSERS") + " cannot be used.");
        user = Switches.CurrentUser;
    } else if (ask) {
        // What an administrator expects: an elevated run installs for the
        // machine, any other for its user. The page proposes the same.
        user = !IsProcessElevated();
        if (!SilentMode && !HostWindow) {
            TScopeTexts texts{ExpandTexts(GetText(tlScopeCaption)),
                              ConvertLineBreaks(ExpandTexts(GetText(tlScopeQuestion))),
                              ExpandTexts(GetText(tlScopeUser)),
                              ExpandTexts(GetText(tlScopeMachine)),
                              GetMessageText(15),
                              GetMessageText(14)};
            if (!AskScope(texts, user)) {
                Outcome = TSetupOutcome::StoppedByPerson;
                return false;
            }
        }
    }
    // A product of one user lives in that user's profile: its uninstaller
    // removes nothing outside it.
    if (user && Switches.HasTargetFolder &&
        !InUserProfile(NormalTargetFolder(CanonicalPath(Switches.TargetFolder))))
        return Refuse("Target Folder Code 270",
                      "The folder given with /D= is outside your profile; a product installed for the current "
                      "user only must be installed inside it: " + Switches.TargetFolder);
    userScope_ = user;
    SetUserScope(user);
    if (ask || user)
        Note("Setup Scope Code 283", user ? "Installed for the current user only." : "Installed for every user.");
    // A journal opened before the choice (for the package's libraries) is
    // the machine's: a per-user run has only its own run journal.
    if (user) MachineJournal.Close();
    return true;
}

std::string TVQExtractorSL::UserProductFolder() {
    std::string name = GetText(tlAppendFolderName);
    if (name.empty()) name = GetMessageText(1);
    if (name.empty()) name = GetMessageText(0);
    return JoinPath(ExpandMacros("<sh:Local AppData>\\Programs"), name);
}


}  // namespace ux
