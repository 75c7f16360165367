/*
 * Checks the install helpers against fixed inputs: folder macro expansion through a TMacroSource
 * whose lookups are lambdas, text replacement, path splitting and joining, command-line quoting
 * and splitting, wininit rename lines and the checks on a typed target folder. FakeSystem builds a
 * source with constant folders and a shell-folder lookup that records each name asked for and
 * throws for every name but Desktop. Each test builds its own source; FakeSystem resets
 * g_shellNames on every call, so only the test that passed a vector records names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "install/vqUtils.h"

using namespace ux;

namespace {

// The ShellFolder lambda captures nothing and reaches the caller's vector through this pointer;
// null means nothing is recorded.
std::vector<std::string>* g_shellNames = nullptr;  // the shell folders asked for, when set

// TempDir ends in a backslash and AppDataCU returns an empty string so the tests can see how such
// values are joined to the text after the macro.
TMacroSource FakeSystem(std::vector<std::string>* shellNames = nullptr) {
    g_shellNames = shellNames;
    TMacroSource s;
    s.ProgramFilesDir = [] { return std::string("C:\\Program Files"); };
    s.CommonFilesDir = [] { return std::string("C:\\Program Files\\Common Files"); };
    s.WindowsDir = [] { return std::string("C:\\windows"); };
    s.SystemDir = [] { return std::string("C:\\windows\\system32"); };
    s.TempDir = [] { return std::string("C:\\temp\\"); };
    s.ThisDir = [] { return std::string("D:\\dist"); };
    s.AppDataAll = [] { return std::string("C:\\ProgramData"); };
    s.AppDataCU = [] { return std::string(); };  // value missing
    s.ShellFolder = [](const std::string& name) {
        if (g_shellNames) g_shellNames->push_back(name);
        if (name == "Desktop") return std::string("C:\\users\\me\\Desktop");
        // The name is recorded before the throw, so a test can check which name reached the lookup
        // even when the expansion fails.
        throw Exception(RegistryAccessMessage("HKEY_CURRENT_USER\\x:" + name));
    };
    return s;
}

}  // namespace

// Doubled backslashes collapse to one only when the text held a macro: "<TempDir>\setup.log" gives
// "C:\temp\" plus "\setup.log", and the pair collapses to "C:\temp\setup.log", while a UNC path
// with no macro keeps its leading pair. Unknown or differently cased names stay as written, and
// later passes pick up a macro that follows a replaced one.
TEST(ExpandMacros, RulesOfTheMacroTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"<ProgramFilesDir>\\Hello", "C:\\Program Files\\Hello"},
        {"<CommonFilesDir>\\x.dll", "C:\\Program Files\\Common Files\\x.dll"},
        {"<TempDir>\\setup.log", "C:\\temp\\setup.log"},  // one backslash, not two
        {"<TempDir>", "C:\\temp\\"},
        {"<ThisDir>\\a.txt", "D:\\dist\\a.txt"},
        {"<WindowsDir>;<SystemDir>", "C:\\windows;C:\\windows\\system32"},  // second pass
        {"<SystemDir>;<WindowsDir>;<SystemDir>", "C:\\windows\\system32;C:\\windows;C:\\windows\\system32"},
        {"<WindowsDir> \\\\server\\share", "C:\\windows \\server\\share"},  // pairs collapse with a macro
        {"\\\\server\\share\\a", "\\\\server\\share\\a"},                   // and stay without one
        {"<WindowsDir>\\\\\\x", "C:\\windows\\\\x"},                        // three become two
        {"<Unknown>\\a", "<Unknown>\\a"},
        {"<WindowsDir>\\a<b", "C:\\windows\\a<b"},  // stray "<": one more pass, nothing found
        {"<AppDataAll>\\Vendor", "C:\\ProgramData\\Vendor"},
        {"<AppDataCU>\\Vendor", "\\Vendor"},
        {"<programfilesdir>", "<programfilesdir>"},  // names are case-sensitive
        {"", ""},
    };
    // None of the lookups keeps state, so one source serves every row.
    TMacroSource src = FakeSystem();
    for (const Case& c : cases) EXPECT_EQ(ExpandMacrosWith(c.in, src), c.out) << c.in;
}

// A shell folder macro is looked up from the text up to its closing bracket, so it only works at
// the start, and the expansion stops after it.
TEST(ExpandMacros, ShellFolderOnlyAtTheStart) {
    std::vector<std::string> names;
    TMacroSource src = FakeSystem(&names);
    EXPECT_EQ(ExpandMacrosWith("<sh:Desktop>\\Hello.lnk", src), "C:\\users\\me\\Desktop\\Hello.lnk");
    // After the shell folder nothing more is expanded and pairs stay.
    EXPECT_EQ(ExpandMacrosWith("<sh:Desktop>\\\\<AppDataAll>", src), "C:\\users\\me\\Desktop\\\\<AppDataAll>");
    // Earlier kinds are expanded first, then the shell folder in the next pass.
    EXPECT_EQ(ExpandMacrosWith("<sh:Desktop>\\<WindowsDir>", src), "C:\\users\\me\\Desktop\\C:\\windows");
    // Cleared so that the size check below counts only the lookup of the failing call.
    names.clear();
    // Anything before the macro becomes part of the name, and the look-up fails.
    EXPECT_THROW(ExpandMacrosWith("x\\<sh:Desktop>\\a", src), Exception);
    // One lookup ran, and its name was the text before the macro joined to Desktop; the fake
    // rejects that name by throwing.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "x\\Desktop");
}

// A throwing lookup's Exception leaves ExpandMacrosWith unchanged, with the message
// RegistryAccessMessage built for the key.
TEST(ExpandMacros, FailedLookupAndSelfReferringValue) {
    TMacroSource src = FakeSystem();
    src.ProgramFilesDir = []() -> std::string {
        throw Exception(RegistryAccessMessage("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion"));
    };
    try {
        ExpandMacrosWith("<ProgramFilesDir>\\a", src);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(),
                     "Cannot access system registry infromation in:\r\n"
                     "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\r\n\r\n"
                     "Please make sure that you have proper access rights to the system.");
    }
    // A value that holds its own macro ends after a bounded number of passes.
    src.WindowsDir = [] { return std::string("<WindowsDir>x"); };
    // Each pass replaces the macro with a value that holds it again, so the text never settles;
    // the bounded passes still return, and the result keeps the macro at its front.
    std::string r = ExpandMacrosWith("<WindowsDir>", src);
    EXPECT_EQ(r.substr(0, 12), "<WindowsDir>");
}

// A count of 0 replaces every occurrence and 1 only the first. The scan resumes after the inserted
// text, so "." to ".." ends, and three backslashes with the pair made single give the new single
// plus the untouched third: two. An empty search text changes nothing.
TEST(ReplaceText, CountAndNoRescan) {
    EXPECT_EQ(ReplaceText("a.a.a", ".", "..", 0), "a..a..a");
    EXPECT_EQ(ReplaceText("a.a.a", ".", "", 1), "aa.a");
    EXPECT_EQ(ReplaceText("\\\\\\", "\\\\", "\\", 0), "\\\\");
    EXPECT_EQ(ReplaceText("abc", "", "x", 0), "abc");
}

// JoinPath adds a separator only for a non-empty folder not already ending in one;
// RemoveTrailingBackslash drops just one of two; ExtractFilePath keeps the separator or the drive
// colon; ExtractFileExt looks only at the last part, so dots in folders do not count.
TEST(Paths, JoinSplitAndTrailingBackslash) {
    EXPECT_EQ(JoinPath("", "a.txt"), "a.txt");
    EXPECT_EQ(JoinPath("C:\\", "a.txt"), "C:\\a.txt");
    EXPECT_EQ(JoinPath("C:\\dir", "a.txt"), "C:\\dir\\a.txt");
    EXPECT_EQ(RemoveTrailingBackslash("C:\\dir\\\\"), "C:\\dir\\");
    EXPECT_EQ(RemoveTrailingBackslash(""), "");
    EXPECT_EQ(ExtractFilePath("C:\\dir\\a.txt"), "C:\\dir\\");
    EXPECT_EQ(ExtractFilePath("C:a.txt"), "C:");
    EXPECT_EQ(ExtractFilePath("a.txt"), "");
    EXPECT_EQ(ExtractFileName("C:\\dir\\a.txt"), "a.txt");
    EXPECT_EQ(ExtractFileExt("C:\\d.x\\a.tar.gz"), ".gz");
    EXPECT_EQ(ExtractFileExt("C:\\d.x\\README"), "");
}

// The program is quoted only when it has a blank and no quotes yet, and one blank always joins it
// to the parameters, even empty ones; an empty program gives the parameters alone.
TEST(CommandLine, QuotingOfTheProgram) {
    struct Case {
        const char* program;
        const char* params;
        const char* line;
    };
    const Case cases[] = {
        {"C:\\Program Files\\a.exe", "/s", "\"C:\\Program Files\\a.exe\" /s"},
        {"C:\\Program Files\\a.exe", "", "\"C:\\Program Files\\a.exe\" "},
        {"\"C:\\Program Files\\a.exe\"", "/s", "\"C:\\Program Files\\a.exe\" /s"},
        {"C:\\bin\\a.exe", "x y", "C:\\bin\\a.exe x y"},
        {"", "notepad.exe a.txt", "notepad.exe a.txt"},
        {"", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLineOf(c.program, c.params), c.line) << c.program;
}

// The first token, quoted or not, becomes the program without its quotes; blanks after it are
// skipped, and the rest, trailing blank included, is kept as the parameters. An unclosed quote
// makes the whole rest the program.
TEST(CommandLine, SplitForTheShell) {
    // The registered uninstall commands: quoted paths, two blanks, a trailing blank.
    struct Case {
        const char* line;
        const char* program;
        const char* params;
    };
    const Case cases[] = {
        {"\"C:\\Windows\\system32\\uxUninst.exe\"  /silent \"C:\\P F\\X.del\" ", "C:\\Windows\\system32\\uxUninst.exe",
         "/silent \"C:\\P F\\X.del\" "},
        {"C:\\bin\\a.exe C:\\x.del ", "C:\\bin\\a.exe", "C:\\x.del "},
        {"  a.exe", "a.exe", ""},
        {"\"C:\\unterminated quote", "C:\\unterminated quote", ""},
        {"   ", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string program, params;
        SplitCommandLine(c.line, program, params);
        EXPECT_EQ(program, c.program);
        EXPECT_EQ(params, c.params);
    }
}

// Lines are written target=source in reverse order; a list with no rename section gets a
// "[rename]" header.
TEST(Wininit, RenameLinesBelowTheHeaderInReverseOrder) {
    TStringList src, dst;
    src.Add("C:\\APP\\TMP~0000.TMP");
    src.Add("C:\\APP\\TMP~0001.TMP");
    dst.Add("C:\\APP\\A.DLL");
    dst.Add("C:\\APP\\B.DLL");

    TStringList fresh;
    AddWininitRenames(fresh, src, &dst);
    EXPECT_EQ(fresh.Text(),
              "[rename]\r\nC:\\APP\\B.DLL=C:\\APP\\TMP~0001.TMP\r\nC:\\APP\\A.DLL=C:\\APP\\TMP~0000.TMP\r\n");

    TStringList existing;
    existing.SetText("[other]\r\nx=1\r\n[RENAME]\r\nC:\\OLD=C:\\NEW\r\n");
    // An existing section is found in any case, and the new lines go right after its header,
    // before its older lines; with no targets each line names NUL as the target.
    AddWininitRenames(existing, src, nullptr);
    EXPECT_EQ(
        existing.Text(),
        "[other]\r\nx=1\r\n[RENAME]\r\nNUL=C:\\APP\\TMP~0001.TMP\r\nNUL=C:\\APP\\TMP~0000.TMP\r\nC:\\OLD=C:\\NEW\r\n");

    // A targets list shorter than the sources pairs only what it can.
    TStringList shortDst, lines;
    shortDst.Add("C:\\APP\\A.DLL");
    AddWininitRenames(lines, src, &shortDst);
    // One target for two sources gives the header plus a single rename line, so two lines.
    EXPECT_EQ(lines.Count(), 2);
}

// Without a TargetDir lookup the macro stays for a later call, while the other macros in the same
// text are expanded.
TEST(ExpandMacros, TargetDirWaitsUntilTheFolderIsKnown) {
    TMacroSource src = FakeSystem();
    // Not chosen yet: the macro stays for a later pass, other macros go.
    EXPECT_EQ(ExpandMacrosWith("<TargetDir>\\app.exe", src), "<TargetDir>\\app.exe");
    EXPECT_EQ(ExpandMacrosWith("<TargetDir>\\<WindowsDir>", src), "<TargetDir>\\C:\\windows");
    // The value's trailing backslash is dropped, so joining it with "\app.exe" leaves one
    // separator, and at the end of a text none is left.
    src.TargetDir = [] { return std::string("C:\\Tools\\Fieldstone\\"); };  // the trailing backslash goes
    EXPECT_EQ(ExpandMacrosWith("<TargetDir>\\app.exe", src), "C:\\Tools\\Fieldstone\\app.exe");
    EXPECT_EQ(ExpandMacrosWith("\"<TargetDir>\\a b.exe\" /x", src), "\"C:\\Tools\\Fieldstone\\a b.exe\" /x");
    EXPECT_EQ(ExpandMacrosWith("<WindowsDir>;<TargetDir>", src), "C:\\windows;C:\\Tools\\Fieldstone");
    EXPECT_TRUE(HasTargetDirMacro("x<TargetDir>y"));
    EXPECT_FALSE(HasTargetDirMacro("<targetdir>"));
}

// The name is added unless the last part of the folder already equals it, ignoring case; then the
// folder comes back as typed, trailing backslash included. Whole parts are compared, so
// "MyFieldstone" still gets the name, and an empty folder or name leaves the folder.
TEST(TargetFolder, TheProductsOwnFolderIsAppendedOnce) {
    const struct {
        const char *folder, *name, *out;
    } cases[] = {
        {"C:\\Tools", "Fieldstone", "C:\\Tools\\Fieldstone"},
        {"C:\\Tools\\", "Fieldstone", "C:\\Tools\\Fieldstone"},
        {"C:\\Tools\\Fieldstone", "Fieldstone", "C:\\Tools\\Fieldstone"},
        {"C:\\Tools\\fieldstone\\", "Fieldstone", "C:\\Tools\\fieldstone\\"},  // any case
        {"C:\\Tools\\MyFieldstone", "Fieldstone", "C:\\Tools\\MyFieldstone\\Fieldstone"},
        {"C:\\", "Fieldstone", "C:\\Fieldstone"},
        {"C:\\Tools", "", "C:\\Tools"},
        {"", "Fieldstone", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AppendFolderName(c.folder, c.name), c.out) << c.folder;
}

// A folder must start at a drive root or a share and hold no ".." part, or it is NotAbsolute; a
// drive root, a bare share or the Windows folder given (any case, trailing separators ignored) is
// RootOrWindows, while a folder below Windows is accepted.
TEST(TargetFolder, TypedFoldersThatCannotBeTheTarget) {
    const struct {
        const char* folder;
        TFolderFault fault;
    } cases[] = {
        {"C:\\Program Files\\Hello", TFolderFault::None},
        {"D:\\a b\\c\\", TFolderFault::None},
        {"\\\\server\\share\\apps", TFolderFault::None},
        {"Hello", TFolderFault::NotAbsolute},
        {"\\Hello", TFolderFault::NotAbsolute},
        {"C:Hello", TFolderFault::NotAbsolute},
        {"", TFolderFault::NotAbsolute},
        {"C:\\a\\..\\windows", TFolderFault::NotAbsolute},
        {"C:\\", TFolderFault::RootOrWindows},
        {"c:\\\\", TFolderFault::RootOrWindows},
        {"\\\\server\\share", TFolderFault::RootOrWindows},
        {"C:\\WINDOWS\\", TFolderFault::RootOrWindows},
        {"C:\\windows\\Hello", TFolderFault::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(CheckTargetFolderText(c.folder, "C:\\windows")), static_cast<int>(c.fault))
            << c.folder;
}
