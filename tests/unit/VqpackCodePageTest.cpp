#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "CodePage.h"
#include "PackageNames.h"
#include "Paths.h"
#include "ProjectFile.h"
#include "TestFiles.h"
#include "VqpackRun.h"
#include "base/StringList.h"
#include "storage/PackageLanguages.h"
#include "VqpackTestImage.h"
#include "base/Streams.h"
#include "storage/PackageHeader.h"
#include "storage/PackageTexts.h"

using namespace ux;
using namespace ux::vqpack;
namespace fs = std::filesystem;

// What is converted and what is kept as bytes already in the code page;
// in 65001 UTF-8 stays and every other form of Unicode becomes it.
TEST(VqpackCodePage, ConvertsUtf8AndKeepsAnsiBytes) {
    const struct {
        const char* what;
        std::string in;
        int codePage;
        std::string out;
    } cases[] = {
        {"ASCII stays", "Hello\\n", 1252, "Hello\\n"},
        {"UTF-8 to 1252",
         "\xC2\xA9 caf\xC3\xA9 Stra\xC3\x9F"
         "e",
         1252,
         "\xA9 caf\xE9 Stra\xDF"
         "e"},
        {"euro sign has its 1252 byte", "\xE2\x82\xAC", 1252, "\x80"},
        {"UTF-8 BOM dropped", "\xEF\xBB\xBFok", 1252, "ok"},
        {"UTF-16LE with BOM", std::string("\xFF\xFE\xE9\x00x\x00", 6), 1252, "\xE9x"},
        {"UTF-16BE with BOM", std::string("\xFE\xFF\x00\xE9\x00x", 6), 1252, "\xE9x"},
        {"bytes in 1252 kept", "caf\xE9", 1252, "caf\xE9"},
        {"Japanese to 932", "\xE6\x97\xA5\xE6\x9C\xAC", 932, "\x93\xFA\x96\x7B"},
        {"Shift-JIS bytes kept", "\x93\xFA\x96\x7B", 932, "\x93\xFA\x96\x7B"},
        {"Cyrillic to 1251", "\xD0\x96", 1251, "\xC6"},
        {"UTF-8 stays UTF-8", "\xCE\xA9 \xE6\xB5\x8B \xF0\x9F\x98\x80", 65001,
         "\xCE\xA9 \xE6\xB5\x8B \xF0\x9F\x98\x80"},
        {"UTF-8 BOM dropped in UTF-8", "\xEF\xBB\xBF\xC3\xA9", 65001, "\xC3\xA9"},
        {"UTF-16LE to UTF-8, a pair too", std::string("\xFF\xFE\xE9\x00\x3D\xD8\x00\xDE", 8), 65001,
         "\xC3\xA9\xF0\x9F\x98\x80"},
        {"UTF-16BE to UTF-8", std::string("\xFE\xFF\x03\xA9", 4), 65001, "\xCE\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ToCodePage(c.in, c.codePage), c.out);
    }
    // The list command shows what the stub shows.
    EXPECT_EQ(FromCodePage("\xA9 caf\xE9", 1252), "\xC2\xA9 caf\xC3\xA9");
    EXPECT_EQ(FromCodePage("\x93\xFA\x96\x7B", 932), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(FromCodePage("\xC3\xA9", 1252), "\xC3\x83\xC2\xA9");  // a raw UTF-8 licence, as it looks
    EXPECT_EQ(FromCodePage("\xC3\xA9", 65001), "\xC3\xA9");
}

TEST(VqpackCodePage, UnrepresentableCharacterNamesItsLine) {
    try {
        ToCodePage("line one\nline two \xCE\xA9 here\n", 1252);
        FAIL() << "converted";
    } catch (const ECodePageError& e) {
        EXPECT_EQ(e.Line(), 2);
        EXPECT_NE(e.Message().find("U+03A9"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("1252"), std::string::npos);
    }
    // A broken byte after a BOM is named by its own line, past valid
    // non-ASCII text before it; so is a byte that is no UTF-8 in a UTF-8
    // package, an encoded surrogate among them.
    const struct {
        std::string text;
        int codePage, line;
    } broken[] = {
        {"\xEF\xBB\xBF\xC3\xA9\nok\n\xC3(\n", 1252, 3},
        {"ok\n\xC3\xA9\ncaf\xE9\n", 65001, 3},
        {"\xED\xA0\x80", 65001, 1},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.text);
        try {
            ToCodePage(b.text, b.codePage);
            FAIL() << "converted";
        } catch (const ECodePageError& e) {
            EXPECT_EQ(e.Line(), b.line) << e.Message();
        }
    }
    EXPECT_TRUE(IsKnownCodePage(932));
    EXPECT_TRUE(IsKnownCodePage(65001));
    EXPECT_FALSE(IsKnownCodePage(12345));
}

// Names that Windows takes for one file: letter case aside in every script
// a name is likely written in, and nothing else.
TEST(VqpackCodePage, FoldCaseJoinsWhatWindowsJoins) {
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"Readme.TXT", "README.txt", true},
        {"\xC3\x84pfel", "\xC3\xA4PFEL", true},                                  // Äpfel
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xC5\x82\xC3\x93\x44\xC5\xB9", true},  // Łódź, łÓDŹ
        {"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", "\xCE\xA9\xCE\x9C\xCE\x88\xCE\x93\xCE\x91", true},  // Ωμέγα
        {"\xCF\x83", "\xCF\x82", true},                                                                  // σ, final ς
        {"\xD0\x96\xD1\x83\xD0\xBA", "\xD0\xB6\xD0\xA3\xD0\x9A", true},                                  // Жук
        {"\xC5\xBF", "S", true},                                                                         // long s
        {"\xC4\xB1", "I", true},                                                                         // dotless i
        {"\xC3\xBF", "\xC5\xB8", true},                                                                  // ÿ, Ÿ
        {"\xEF\xBD\x81", "\xEF\xBC\xA1", true},                           // fullwidth a, A
        {"\xE2\x85\xB0", "\xE2\x85\xA0", true},                           // Roman numeral one
        {"\xC3\x9F", "ss", false},                                        // ß: no one-letter capital
        {"\xE6\xB5\x8B\xE8\xAF\x95", "\xE6\xB5\x8B\xE9\xAA\x8C", false},  // 测试, 测验
        {"a", "b", false},
        {"\xFF", "\xFF", true},  // no UTF-8: kept, not dropped
        {"\xFF", "\xDF", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.same);
    }
}

namespace {
struct Project {
    TempDir dir;
    TPackageProject Parse(const std::string& text) {
        test::WriteFileBytes(dir.File("a.txt"), "a");
        return ParseProject(text, dir.File("p.ini"));
    }
    std::string Error(const std::string& text) {
        try {
            Parse(text);
        } catch (const EProjectError& e) {
            return e.what();
        }
        return "accepted";
    }
};
const char* const kBase = "[Messages]\nProductName=Caf\xC3\xA9\n[Folders]\n0=C:\\Caf\xC3\xA9\n[Files]\na.txt=a.txt\n";
}  // namespace

// A package of ours holds UTF-8: the project's texts go in as written, a
// licence or setup INF file in UTF-16 or with a byte-order mark as UTF-8
// without one, and the package says so in line 30.
TEST(VqpackCodePage, Utf8PackageKeepsTheTextsAsWritten) {
    Project p;
    for (const char* keys : {"", "[Package]\nCodePage=65001\n"}) {
        SCOPED_TRACE(keys);
        TPackageProject utf8 = p.Parse(keys + std::string(kBase));
        EXPECT_EQ(utf8.CodePage, kUtf8CodePage);
        EXPECT_EQ(utf8.Messages[1], "Caf\xC3\xA9");
        EXPECT_EQ(utf8.Messages[0], "Caf\xC3\xA9 Setup");
        EXPECT_EQ(utf8.Setup.Folders[0], "C:\\Caf\xC3\xA9");
        EXPECT_EQ(utf8.Messages[tlCodePage], "65001");
    }
    // A project saved with a byte-order mark.
    EXPECT_EQ(p.Parse("\xEF\xBB\xBF" + std::string(kBase)).Messages[1], "Caf\xC3\xA9");

    const struct {
        const char* what;
        std::string bytes, licence;
        bool infChanged;
    } files[] = {
        {"UTF-8", "\xC2\xA9 2026\r\nZeile\r\n", "\xC2\xA9 2026\\nZeile\\n", false},
        {"UTF-8 with a BOM", "\xEF\xBB\xBF\xC2\xA9 2026\r\nZeile\r\n", "\xC2\xA9 2026\\nZeile\\n", true},
        {"UTF-16LE", std::string("\xFF\xFE\xA9\x00 \x00\x0D\x00\x0A\x00", 10), "\xC2\xA9 \\n", true},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        test::WriteFileBytes(p.dir.File("lic.txt"), f.bytes);
        test::WriteFileBytes(p.dir.File("setup.inf"), f.bytes);
        TPackageProject lic = p.Parse(std::string("[Package]\nLicenseFile=lic.txt\nSetupInf=setup.inf\n") + kBase +
                                      "setup.inf=setup.inf\n");
        EXPECT_EQ(lic.Messages[20], f.licence);
        const TProjectFile& inf = lic.Files[static_cast<std::size_t>(lic.Setup.InfFileIndex)];
        EXPECT_EQ(inf.HasContent, f.infChanged);
        if (f.infChanged) {
            EXPECT_EQ(inf.Content.compare(0, 3, "\xC2\xA9 "), 0);
        }
    }

    // Every translation fits; Japanese no longer needs 932.
    TPackageProject ja = p.Parse(
        "[Package]\nLanguage=ja\n[Messages]\nProductName=\xE6\x97\xA5\xE6\x9C\xAC\n[Folders]\n0=C:\\x\n[Files]\n"
        "a.txt=a.txt\n");
    EXPECT_EQ(ja.CodePage, kUtf8CodePage);
    EXPECT_EQ(ja.Messages[1], "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(ja.Messages[12], "\xE3\x81\xAF\xE3\x81\x84(&Y)");
    // The project's own line wins over the translation.
    TPackageProject de = p.Parse(
        "[Package]\nLanguage=de\n[Messages]\nProductName=x\nCancelButton=Stopp\n[Folders]\n"
        "0=C:\\x\n[Files]\na.txt=a.txt\n");
    EXPECT_EQ(de.Messages[tlSetupCompleted], "Die Installation ist abgeschlossen.");
    EXPECT_EQ(de.Messages[14], "Stopp");
    EXPECT_EQ(de.Messages[13], "&Nein");
    EXPECT_EQ(de.Messages[tlLanguages], "de");
    EXPECT_TRUE(de.LanguageTables.empty());

    // Several languages: the first in the message lines, the others as
    // tables of their texts alone; the project's own lines in every one.
    TPackageProject three = p.Parse(
        "[Package]\nLanguage=de,fr,ja\n[Messages]\nProductName=x\nCancelButton=Stopp\n[Folders]\n"
        "0=C:\\x\n[Files]\na.txt=a.txt\n");
    EXPECT_EQ(three.Messages[tlLanguages], "de,fr,ja");
    EXPECT_EQ(three.Messages[13], "&Nein");
    ASSERT_EQ(three.LanguageTables.size(), 2u);
    EXPECT_EQ(three.LanguageTables[0].Code, "fr");
    EXPECT_EQ(three.LanguageTables[1].Code, "ja");
    TStringList ja3;
    ja3.SetText(three.LanguageTables[1].Messages);
    ASSERT_GE(ja3.Count(), 22);
    EXPECT_EQ(ja3[12], "\xE3\x81\xAF\xE3\x81\x84(&Y)");
    EXPECT_EQ(ja3[14], "Stopp");
    EXPECT_EQ(ja3[1], "");  // the product's name is a setting: the first table's
    EXPECT_EQ(ja3[tlCodePage], "");
    // [Messages.fr]: the French table's own lines, over [Messages] too;
    // settings and languages not carried are refused.
    TPackageProject own = p.Parse(
        "[Package]\nLanguage=de,fr\n[Messages]\nProductName=x\nCancelButton=Stopp\n[Messages.fr]\n"
        "WelcomeText=Bienvenue\nCancelButton=Arr\xC3\xAAter\n[Folders]\n0=C:\\x\n[Files]\na.txt=a.txt\n");
    EXPECT_EQ(own.Messages[14], "Stopp");
    TStringList fr;
    fr.SetText(own.LanguageTables.at(0).Messages);
    EXPECT_EQ(fr[3], "Bienvenue");
    EXPECT_EQ(fr[14], "Arr\xC3\xAAter");
    EXPECT_EQ(fr[13], "&Non");
    const struct {
        const char *section, *error;
    } refused[] = {{"[Messages.es]\nWelcomeText=Hola\n", "Language= does not name es"},
                   {"[Messages.fr]\nProductName=y\n", "ProductName is the same in every language"},
                   {"[Messages.fr]\nNoSuchLine=y\n", "unknown message \"NoSuchLine\""}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.section);
        const std::string e = p.Error(std::string("[Package]\nLanguage=de,fr\n") + r.section + kBase);
        EXPECT_NE(e.find(r.error), std::string::npos) << e;
    }
    // *: every translation, English first.
    TPackageProject all = p.Parse(std::string("[Package]\nLanguage=*\n") + kBase);
    EXPECT_EQ(all.Messages[tlLanguages], "en,de,fr,es,ja,pl,ru,tr,zh-Hans");
    EXPECT_EQ(all.LanguageTables.size(), 8u);
    EXPECT_EQ(all.Messages[12], "&Yes");
}

// Line 83 sends the customer to the vendor's support: the project's
// Publisher, in the default and in a translation; a project without one,
// or with its own line 83, keeps its text.
TEST(VqpackCodePage, SupportLineNamesThePublisher) {
    Project p;
    const std::string base = "[Messages]\nProductName=x\n[Folders]\n0=C:\\x\n[Files]\na.txt=a.txt\n";
    const std::string package = "[Package]\nRegisterUninstall=yes\n";
    const std::string entry = "[Uninstall]\nPublisher=Gr\xC3\xBCnwald GmbH\n";
    const struct {
        const char* what;
        std::string project;
        const char* has;      // in line 83
        const char* hasNot;
    } cases[] = {
        {"English default", package + entry + base, "please contact Gr\xC3\xBCnwald GmbH support service.", "Morvane"},
        {"German translation", package + "Language=de\n" + entry + base, "an den Gr\xC3\xBCnwald GmbH-Support.", "Morvane"},
        {"no publisher", base, nullptr, nullptr},
        {"the project's own line",
         package + entry + "[Messages]\nProductName=x\nComponentCorruptedText=Call Morvane.\n[Folders]\n0=C:\\x\n[Files]\n"
                 "a.txt=a.txt\n",
         "Call Morvane.", "Gr\xC3\xBCnwald"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = p.Parse(c.project).Messages[tlComponentCorrupted];
        if (!c.has) {
            // Left empty: the stub shows its default, as it always did.
            EXPECT_EQ(line, "");
            continue;
        }
        EXPECT_NE(line.find(c.has), std::string::npos) << line;
        EXPECT_EQ(line.find(c.hasNot), std::string::npos) << line;
    }
}

// CodePage=N writes the classic format in that code page, as vqpack always
// did: UTF-8 is converted, bytes are taken as already in it.
TEST(VqpackCodePage, ClassicCodePageConvertsTextsLicenceAndNames) {
    Project p;
    TPackageProject utf8 = p.Parse("[Package]\nCodePage=1252\n" + std::string(kBase));
    EXPECT_EQ(utf8.Messages[1], "Caf\xE9");
    EXPECT_EQ(utf8.Setup.Folders[0], "C:\\Caf\xE9");
    EXPECT_EQ(utf8.Messages[tlCodePage], "1252");

    TPackageProject ansi = p.Parse(
        "[Package]\nCodePage=1252\n[Messages]\nProductName=Caf\xE9\n[Folders]\n0=C:\\x\n[Files]\na.txt=a.txt\n");
    EXPECT_EQ(ansi.Messages[1], "Caf\xE9");

    test::WriteFileBytes(p.dir.File("lic.txt"), "\xC2\xA9 2026\r\nZeile zwei\r\n");
    TPackageProject lic = p.Parse(std::string("[Package]\nCodePage=1252\nLicenseFile=lic.txt\n") + kBase +
                                  "\xC3\xA9t\xC3\xA9.txt=a.txt\n");
    EXPECT_EQ(lic.Messages[20], "\xA9 2026\\nZeile zwei\\n");
    EXPECT_EQ(lic.Files.back().Name, "\xE9t\xE9.txt");

    TPackageProject ja = p.Parse(
        "[Package]\nLanguage=ja\nCodePage=932\n[Messages]\nProductName=\xE6\x97\xA5\xE6\x9C\xAC\n[Folders]\n0=C:\\x\n"
        "[Files]\na.txt=a.txt\n");
    EXPECT_EQ(ja.Messages[1], "\x93\xFA\x96\x7B");
    EXPECT_EQ(ja.Messages[tlCodePage], "932");
    EXPECT_EQ(ja.Messages[12], "\x82\xCD\x82\xA2(&Y)");  // the translation, in 932

    // A manifest's texts are the setup's texts too.
    test::WriteFileBytes(p.dir.File("m.ini"), "[Runtime]\nDescription=Caf\xC3\xA9\n");
    TPackageProject comp = p.Parse("[Package]\nCodePage=1252\nComponentManifest=m.ini\n" + std::string(kBase) +
                                   "[Component:Laufzeit \xC3\xA9]\nDescription=\xC3\xA9t\xC3\xA9\n");
    EXPECT_EQ(comp.Setup.ManifestLines, (std::vector<std::string>{"[Runtime]", "Description=Caf\xE9", "[Laufzeit \xE9]",
                                                                  "Description=\xE9t\xE9"}));
}

TEST(VqpackCodePage, RefusalsNameTheFileAndLine) {
    Project p;
    const std::string ini = p.dir.File("p.ini");
    EXPECT_EQ(p.Error("[Package]\nCodePage=1252\n[Messages]\nProductName=x\nWelcomeText=Gr\xC3\xBC\xC3\x9F \xCE\xA9\n"
                      "[Folders]\n0=C:\\x\n[Files]\na.txt=a.txt\n"),
              ini + ":5: the character U+03A9 \"\xCE\xA9\" cannot be written in code page 1252");
    test::WriteFileBytes(p.dir.File("lic.txt"), "ok\nok\n\xE2\x84\xA2 ok\n\xE2\x98\x83\n");
    std::string e = p.Error(std::string("[Package]\nCodePage=1252\nLicenseFile=lic.txt\n") + kBase);
    EXPECT_EQ(e.find(p.dir.File("lic.txt") + ":4: the character U+2603"), 0u) << e;

    // A UTF-8 package takes no bytes of a code page: the project, the
    // licence and the setup INF file each name the line of the first one.
    const std::string notUtf8 = "the text is not UTF-8 (the byte 0xE9";
    e = p.Error("[Messages]\nProductName=x\nWelcomeText=Caf\xE9\n[Files]\na.txt=a.txt\n");
    EXPECT_EQ(e.find(ini + ":3: " + notUtf8), 0u) << e;
    EXPECT_NE(e.find("CodePage="), std::string::npos) << e;
    test::WriteFileBytes(p.dir.File("lic.txt"), "ok\nCaf\xE9\n");
    e = p.Error(std::string("[Package]\nLicenseFile=lic.txt\n") + kBase);
    EXPECT_EQ(e.find(p.dir.File("lic.txt") + ":2: " + notUtf8), 0u) << e;
    test::WriteFileBytes(p.dir.File("setup.inf"), "[x]\n\nCaf\xE9\n");
    e = p.Error(std::string("[Package]\nSetupInf=setup.inf\n") + kBase + "setup.inf=setup.inf\n");
    EXPECT_EQ(e.find(p.dir.File("setup.inf") + ":3: " + notUtf8), 0u) << e;

    // A translation the chosen code page cannot hold names the language
    // and the code page.
    const struct {
        const char *language, *codePage, *needs;
    } translations[] = {{"de", "932", "1252"},      {"ja", "1252", "932"},     {"fr", "1251", "1252"},
                        {"pl", "1252", "1250"},     {"ru", "1252", "1251"},    {"tr", "1252", "1254"},
                        {"zh-Hans", "1252", "936"}, {"zh-Hans", "932", "936"}, {"ru", "1250", "1251"}};
    for (const auto& t : translations) {
        SCOPED_TRACE(std::string(t.language) + " in " + t.codePage);
        e = p.Error(std::string("[Package]\nLanguage=") + t.language + "\nCodePage=" + t.codePage +
                    "\n[Messages]\nProductName=x\n[Files]\na.txt=a.txt\n");
        EXPECT_NE(e.find(":2: Language=" + std::string(t.language) + ": its texts cannot be written in code page " +
                         t.codePage),
                  std::string::npos)
            << e;
        EXPECT_NE(e.find(std::string("they need code page ") + t.needs), std::string::npos) << e;
    }
    EXPECT_NE(p.Error(std::string("[Package]\nLanguage=xx\n") + kBase).find(":2: Language must be one or more of"),
              std::string::npos);
    // In a list, each table must fit: the one that does not is named.
    e = p.Error(std::string("[Package]\nLanguage=de, fr,ja\nCodePage=1252\n") + kBase);
    EXPECT_NE(e.find(":2: Language=ja: its texts cannot be written in code page 1252"), std::string::npos) << e;
    for (const char* list : {"de,xx", "de,,fr", "de,fr,DE"}) {
        SCOPED_TRACE(list);
        EXPECT_NE(p.Error(std::string("[Package]\nLanguage=") + list + "\n" + kBase).find(":2: Language"),
                  std::string::npos);
    }
    EXPECT_NE(p.Error(std::string("[Package]\nCodePage=4242\n") + kBase).find("not known"), std::string::npos);
    EXPECT_NE(p.Error("[Messages]\nProductName=x\nCodePage=932\n[Files]\na.txt=a.txt\n").find("[Package] CodePage="),
              std::string::npos);
    // A value that starts with the bytes of a byte-order mark keeps them: a
    // stored name must not lose its first character after it was checked
    // ("\xEF\xBB\xBF=." would have stored "\a.txt", outside its folder).
    for (const char* tail : {"\xEF\xBB\xBF=.\n", "\xEF\xBB\xBFx.txt=a.txt\n"}) {
        SCOPED_TRACE(tail);
        e = p.Error(kBase + std::string(tail));
        EXPECT_NE(e.find(":7: file name \"\xEF\xBB\xBF"), std::string::npos) << e;
        EXPECT_NE(e.find("U+FEFF"), std::string::npos) << e;
    }
    EXPECT_NE(p.Error(std::string("[Messages]\nProductName=\xEF\xBB\xBFx\n[Files]\na.txt=a.txt\n")).find("U+FEFF"),
              std::string::npos);
    // In a project of code-page bytes, "\xFE\xFF" and "\xFF\xFE" are letters
    // (thorn, y with diaeresis), not a UTF-16 mark.
    for (const char* name : {"\xFE\xFF", "\xFF\xFEx.txt"}) {
        TPackageProject ansi = p.Parse(std::string("[Package]\nCodePage=1252\n[Messages]\nProductName=x\n[Folders]\n"
                                                   "0=C:\\x\n[Files]\n") +
                                       name + "=a.txt\n");
        EXPECT_EQ(ansi.Files.back().Name, name);
    }
}

// Any name the Windows file system takes ships in a UTF-8 package; what
// it cannot hold, or would take for another file of the folder, is
// refused with the file named.
TEST(VqpackCodePage, NamesWindowsCanHold) {
    Project p;
    const std::string head = "[Messages]\nProductName=x\n[Folders]\n0=C:\\x\n1=C:\\y\n[Files]\n";
    const struct {
        std::string files;  // [Files] lines
        const char* says;   // "" when it builds
    } cases[] = {
        {"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.txt=a.txt\n", ""},  // Ωμέγα.txt
        {"\xE6\xB5\x8B\xE8\xAF\x95.txt=a.txt\n", ""},                  // 测试.txt
        {"\xF0\x9F\x98\x80.txt=a.txt\n", ""},                          // 😀.txt
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA\\plik.txt=a.txt\n", ""},        // Łódź\plik.txt
        {"x.txt=a.txt,0\nX.TXT=a.txt,1\n", ""},                        // other folders
        {"docs\\a.txt=a.txt\nDocs\\b.txt=a.txt\n", ""},                // one folder, two files
        {"\xC3\x9F.txt=a.txt\nss.txt=a.txt\n", ""},
        {"a<b.txt=a.txt\n", "holds a character that Windows file names cannot hold"},
        {"a|b=a.txt\n", "cannot hold"},
        {"a*b=a.txt\n", "cannot hold"},
        {"a\"b=a.txt\n", "cannot hold"},
        {"a:b=a.txt\n", "colon"},
        {"a\tb=a.txt\n", "cannot hold"},
        {"CON=a.txt\n", "device name"},
        {"sub\\nul.tar.gz=a.txt\n", "device name"},
        {"Com1.log=a.txt\n", "device name"},
        {"LPT\xC2\xB9=a.txt\n", "device name"},
        {"dir.\\x.txt=a.txt\n", "ends with a dot or a blank"},
        {"dir \\x.txt=a.txt\n", "ends with a dot or a blank"},
        {"Readme.txt=a.txt\nREADME.TXT=a.txt\n", "differ only by letter case"},
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA.txt=a.txt\n\xC5\x82\xC3\x93\x44\xC5\xB9.TXT=a.txt\n", "letter case"},
        {"\xCE\xA3.txt=a.txt\n\xCF\x82.txt=a.txt\n", "letter case"},  // Σ, ς
        {"\xD0\x96.txt=a.txt\n\xD0\xB6.txt=a.txt\n", "letter case"},  // Ж, ж
        {"docs\\A.txt=a.txt\nDOCS/a.TXT=a.txt\n", "letter case"},
        {"docs=a.txt\nDocs\\a.txt=a.txt\n", "needs a folder where \"docs\""},
        {"Docs\\a.txt=a.txt\ndocs=a.txt\n", "has the name of a folder of \"Docs\\a.txt\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        const std::string e = p.Error(head + c.files);
        if (!*c.says) {
            EXPECT_EQ(e, "accepted");
            continue;
        }
        EXPECT_NE(e.find(c.says), std::string::npos) << e;
        EXPECT_NE(e.find(": file"), std::string::npos) << e;
    }

#ifndef _WIN32
    // A name found in a folder is named with its source: one that is no
    // UTF-8 (a Linux file name may be any bytes), a device, a twin. No
    // Windows folder holds these: a name there is UTF-16, a device name
    // opens the device, and names that differ by letter case are one file.
    const struct {
        std::vector<std::string> files;
        const char* says;
    } found[] = {
        {{"bad\xE9.txt"}, "is not UTF-8"},
        {{"ok.txt", "aux.h"}, "device name"},
        {{"\xC3\x84.txt", "\xC3\xA4.txt"}, "letter case"},
    };
    for (const auto& f : found) {
        SCOPED_TRACE(f.says);
        TempDir tree;
        for (const std::string& name : f.files) test::WriteFileBytes(tree.File(name), "x");
        const std::string e = p.Error(head + "lib=" + tree.Path() + "/\n");
        EXPECT_NE(e.find(f.says), std::string::npos) << e;
        EXPECT_NE(e.find(tree.Path()), std::string::npos) << e;
    }
#endif
}

// Paths outside the system's code page work wherever the builder meets
// the file system: the project and its licence in such a folder, a source
// tree and a wildcard listed there, the stub folder, the output named
// after the project, the version block's file name, messages and extract.
TEST(VqpackCodePage, FoldersAndFilesWithUtf8Names) {
    TempDir dir;
    const std::string lodz = "\xC5\x81\xC3\xB3\x64\xC5\xBA";                     // Łódź
    const std::string sources = lodz + "/\xC5\xBA\x72\xC3\xB3\x64\xC5\x82\x61";  // Łódź/źródła
    const std::string omega = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1";        // Ωμέγα
    const std::string turtle = "\xC5\xBC\xC3\xB3\xC5\x82\x77.txt";               // żółw.txt
    const std::string dll = "\xE6\xB8\xAC\xE8\xA9\xA6.dll";                      // 測試.dll
    fs::create_directories(FsPath(dir.File(sources + "/" + omega)));
    fs::create_directories(FsPath(dir.File(lodz + "/stubs")));
    test::WriteFileBytes(dir.File(sources + "/" + omega + "/" + turtle), "plik");
    test::WriteFileBytes(dir.File(sources + "/\xC3\xA4.txt"), "b");
    test::WriteFileBytes(dir.File(sources + "/" + dll), "dll");
    test::WriteFileBytes(dir.File(lodz + "/licence " + turtle), "Licencja \xC5\xBC\xC3\xB3\xC5\x82w");
    test::WriteFileBytes(dir.File(lodz + "/stubs/uxSetupStub.exe"),
                         test::MakeTestImage(test::TTestImageKind::ResourcesInside));
    const std::string project =
        "[Package]\nDpiAware=no\nLicenseFile=licence " + turtle +
        "\n[Messages]\nProductName=x\n[Folders]\n0=C:\\x\n[Version]\nFileVersion=1.0.0.0\n"
        "[Files]\ntree=\xC5\xBA\x72\xC3\xB3\x64\xC5\x82\x61\\\n.=\xC5\xBA\x72\xC3\xB3\x64\xC5\x82\x61\\*.dll\n";
    const std::string goose = "G\xC4\x99\xC5\x9B";  // Gęś
    test::WriteFileBytes(dir.File(lodz + "/" + goose + ".ini"), project);
    test::WriteFileBytes(dir.File(lodz + "/missing.ini"),
                         project + "gone=\xC5\xBA\x72\xC3\xB3\x64\xC5\x82\x61\\" + turtle + "\n");

    test::TRun r = test::Vqpack({"build", dir.File(lodz + "/missing.ini"), "--stub", dir.File(lodz + "/stubs")});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("(looked for " + dir.File(sources + "/" + turtle) + ")"), std::string::npos) << r.err;

    r = test::Vqpack({"build", dir.File(lodz + "/" + goose + ".ini"), "--stub", dir.File(lodz + "/stubs"), "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string setup = dir.File(lodz + "/" + goose + ".exe");
    // OriginalFilename in UTF-16: Gęś.exe.
    EXPECT_NE(test::ReadFileBytes(setup).find(std::string("G\0\x19\x01\x5B\x01.\0e\0x\0e\0", 14)), std::string::npos);
    r = test::Vqpack({"list", setup});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& shown : {"tree\\" + omega + "\\" + turtle, std::string("tree\\\xC3\xA4.txt"),
                                     "tree\\" + dll, "  " + dll, std::string("Licencja \xC5\xBC\xC3\xB3\xC5\x82w")})
        EXPECT_NE(r.out.find(shown), std::string::npos) << shown << "\n" << r.out;
    const std::string out = dir.File(lodz + "/wyj\xC5\x9B\x63ie");  // wyjście
    r = test::Vqpack({"extract", setup, "-d", out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("into " + out), std::string::npos) << r.out;
    EXPECT_EQ(test::ReadFileBytes(out + "/tree/" + omega + "/" + turtle), "plik");
    EXPECT_EQ(test::ReadFileBytes(out + "/" + dll), "dll");
}

// In a double-byte code page a character's second byte may be 0x5C (the
// backslash) or 0x7C (the bar), and letters' trail bytes differ by what
// would be ASCII case: names are checked and compared as characters.
TEST(VqpackCodePage, DoubleByteNamesAreCheckedAsCharacters) {
    Project p;
    const struct {
        int codePage;
        std::string utf8, stored;
    } cases[] = {
        {932, "\xE8\xA1\xA8.txt", "\x95\x5C.txt"},                          // 表
        {932, "\xE3\x82\xBD\\\xE3\x83\x9D.txt", "\x83\x5C\\\x83\x7C.txt"},  // ソ\ポ.txt
        {936, "\xE4\xB9\x97.txt", "\x81\x5C.txt"},                          // 乗
        {950, "\xE5\x85\x9D.txt", "\xA2\x5C.txt"},                          // 兝
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string keys = "[Package]\nCodePage=" + std::to_string(c.codePage) + "\n";
        const std::string rest = "[Messages]\nProductName=x\n[Folders]\n0=C:\\x\n[Files]\n";
        // From a UTF-8 project, and from one written in the code page.
        for (const std::string& name : {c.utf8, c.stored}) {
            TPackageProject pr = p.Parse(keys + rest + name + "=a.txt\n");
            ASSERT_EQ(pr.Files.size(), 1u);
            EXPECT_EQ(pr.Files[0].Name, c.stored);
        }
    }
    TPackageProject append = p.Parse(
        "[Package]\nCodePage=932\nAppendFolderName=\xE8\xA1\xA8\n[Messages]\nProductName=x\n[Files]\na.txt=a.txt\n");
    EXPECT_EQ(append.Messages[tlAppendFolderName], "\x95\x5C");
    // 갵 and 갂 differ in a trail byte only by ASCII case (0x61, 0x41).
    TPackageProject korean = p.Parse(
        "[Package]\nCodePage=949\n[Messages]\nProductName=x\n[Folders]\n0=C:\\x\n[Files]\n"
        "\xEA\xB0\xB5=a.txt\n\xEA\xB0\x82=a.txt\n");
    ASSERT_EQ(korean.Files.size(), 2u);
    EXPECT_EQ(korean.Files[0].Name, "\x81\x61");
    // Bytes that are no character of the code page (a lead byte alone).
    EXPECT_NE(p.Error("[Package]\nCodePage=932\n[Messages]\nProductName=x\n[Files]\nx\x95=a.txt\n")
                  .find("no text in code page 932"),
              std::string::npos);
}

// list, verify and extract read a UTF-8 package as UTF-8, and extract
// writes its names as they are; a classic double-byte package's names are
// split on its characters, not its bytes.
TEST(VqpackCodePage, ListVerifyAndExtractReadUtf8Packages) {
    TempDir dir;
    const std::string lodz = "\xC5\x81\xC3\xB3\x64\xC5\xBA";  // Łódź
    const std::string omega = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.txt";
    test::WriteFileBytes(dir.File("stub.exe"), test::MakeTestImage(test::TTestImageKind::ResourcesInside));
    test::WriteFileBytes(dir.File("a.txt"), "plik");
    test::WriteFileBytes(dir.File("p.ini"), "[Package]\nDpiAware=no\n[Messages]\nProductName=" + lodz +
                                                "\n[Folders]\n0=C:\\" + lodz + "\n[Files]\n" + lodz +
                                                "\\plik.txt=a.txt\n" + omega + "=a.txt\n");
    const std::string setup = dir.File("s.exe");
    test::TRun r = test::Vqpack({"build", dir.File("p.ini"), "-o", setup, "--stub", dir.File("stub.exe"), "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The setup may use long paths, DPI awareness or not.
    EXPECT_NE(test::ReadFileBytes(setup).find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                                              "WindowsSettings\">true</longPathAware>"),
              std::string::npos);

    r = test::Vqpack({"list", setup});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& shown : {std::string("code page 65001 (UTF-8)"), "C:\\" + lodz, lodz + "\\plik.txt", omega})
        EXPECT_NE(r.out.find(shown), std::string::npos) << shown << "\n" << r.out;
    r = test::Vqpack({"verify", setup});
    EXPECT_EQ(r.code, 0) << r.err;
    r = test::Vqpack({"extract", setup, "-d", dir.File("out")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(test::ReadFileBytes(dir.File("out/" + lodz + "/plik.txt")), "plik");
    EXPECT_EQ(test::ReadFileBytes(dir.File("out/" + omega)), "plik");

    // A classic package: its texts read in its code page, its password
    // given in UTF-8 on the command line.
    test::WriteFileBytes(dir.File("c.ini"),
                         "[Package]\nCodePage=1252\nPassword=Stra\xC3\x9F"
                         "e\n[Messages]\n"
                         "ProductName=x\n[Folders]\n0=C:\\x\n[Files]\ncaf\xC3\xA9.txt=a.txt\n");
    const std::string classic = dir.File("c.exe");
    r = test::Vqpack({"build", dir.File("c.ini"), "-o", classic, "--stub", dir.File("stub.exe"), "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = test::Vqpack({"list", classic});
    EXPECT_NE(r.out.find("code page 1252\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("caf\xC3\xA9.txt"), std::string::npos) << r.out;
    r = test::Vqpack({"extract", classic, "-d", dir.File("classic"), "--password",
                      "Stra\xC3\x9F"
                      "e"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(test::ReadFileBytes(dir.File("classic/caf\xC3\xA9.txt")), "plik");

    // Bare package streams that another writer might have made.
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::string line30;
        const char* fault;        // what verify and extract say; "" when sound
        const char* extractedAs;  // the file extract writes when sound
    } cases[] = {
        {"a UTF-8 name that is none", {"caf\xE9.txt"}, "65001", "is not UTF-8", nullptr},
        {"twins by letter case", {"\xC3\x84.txt", "\xC3\xA4.txt"}, "65001", "", nullptr},
        {"a 932 name with a trail byte 0x5C", {"\x95\x5C.txt"}, "932", "", "\xE8\xA1\xA8.txt"},
        {"a 932 device name", {"\x82\x61\\nul"}, "932", "device name", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPackageHeader h;
        h.Flags = pfAdditions;
        for (int i = 0; i < 29; ++i) h.Messages += "x\r\n";
        h.Messages += "\r\n" + c.line30 + "\r\n";  // no file flags
        for (const std::string& name : c.names) {
            TFileInfo f;
            f.Name = name;
            f.DecodedSize = f.StoredSize = 1;
            f.FolderIndex = 0xFFFFFFFFu;
            h.Files.push_back(f);
        }
        const std::string pkg = dir.File("bare.pkg");
        {
            TFileStream s(pkg, os::fmCreate);
            WritePackageHeader(s, h);
            for (std::size_t i = 0; i < c.names.size(); ++i) s.WriteBuffer("y", 1);
        }
        const std::string out = dir.File("bare" + std::to_string(++n));
        test::TRun verify = test::Vqpack({"verify", pkg});
        test::TRun extract = test::Vqpack({"extract", pkg, "-d", out});
        if (c.extractedAs) {
            EXPECT_EQ(verify.code, 0) << verify.err;
            EXPECT_EQ(extract.code, 0) << extract.err;
            EXPECT_EQ(test::ReadFileBytes(out + "/" + c.extractedAs), "y");
            continue;
        }
        EXPECT_NE(verify.code, 0);
        EXPECT_NE(extract.code, 0);
        if (*c.fault) {
            EXPECT_NE(verify.err.find(c.fault), std::string::npos) << verify.err;
            EXPECT_NE(extract.err.find(c.fault), std::string::npos) << extract.err;
        }
    }
}
