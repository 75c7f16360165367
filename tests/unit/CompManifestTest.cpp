/*
 * Tests the component manifest layer: parsing and comparing required file versions, reading
 * manifest integers and "path,version" values, the profile-style text reader, building a component
 * from its section with macros expanded, the storage digest check, and deciding whether a
 * component needs a download. FakeMachine plays the file system through TInstalledFileProbe, a
 * pair of callbacks for existence and version lookup. The last test covers the trace logger, which
 * writes every kept line on each save and holds on to lines whose save failed.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "TestFiles.h"
#include "compsetup/CompSetup.h"
#include "storage/Sha256.h"
#include "ui/LogUtils.h"

using namespace ux;

namespace {

// Parts in Major, Minor, Release, Build order.
TFileVersion V(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) { return TFileVersion{a, b, c, d}; }

// Dotted text so that failing comparisons print readably.
std::string Show(const TFileVersion& v) {
    return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Release) + "." +
           std::to_string(v.Build);
}

// Files that "exist" on a pretend machine, with their version resources.
struct FakeMachine {
    // Keys are exact, case-sensitive paths.
    std::map<std::string, TFileVersion> files;
    // The lambdas capture this, so the probe sees later changes to files and must not outlive the
    // machine; at() throws for a path not in the map.
    TInstalledFileProbe Probe() const {
        return {[this](const std::string& p) { return files.count(p) > 0; },
                [this](const std::string& p) { return files.at(p); }};
    }
};

// Macro expander that leaves the text unchanged.
std::string Identity(const std::string& s) { return s; }

}  // namespace

TEST(CompVersion, RequiredVersionTexts) {
    struct Case {
        const char* text;
        TFileVersion expected;
    } cases[] = {
        {"3.0.0.2", V(3, 0, 0, 2)},
        {"65535.1.22.333", V(65535, 1, 22, 333)},
        {" 2 . 0 . 0 . 49 ", V(2, 0, 0, 49)},
        {"", V(0, 0, 0, 0)},  // fewer than three dots
        {"1.2.3", V(0, 0, 0, 0)},
        {"abc", V(0, 0, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(ParseRequiredVersion(c.text)), Show(c.expected)) << c.text;
}

// A non-digit part, an empty part, five parts, a part over 65535, a sign, a "$" prefix, a trailing
// dot and an overflowing number must each raise EVersionError.
TEST(CompVersion, MalformedVersionsRaiseAClearError) {
    for (const char* text : {"1.2.3.x", "1..2.3", "1.2.3.4.5", "1.2.3.65536", "-1.0.0.0", "$10.0.0.0", "1.2.3.",
                             "99999999999999999999.0.0.0"}) {
        try {
            ParseRequiredVersion(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const EVersionError& e) {
            // The message must quote the rejected text.
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
}

TEST(CompVersion, InstalledVersionIsEnough) {
    struct Case {
        TFileVersion installed, required;
        bool enough;
    } cases[] = {
        {V(3, 0, 0, 10), V(3, 0, 0, 2), true},
        {V(3, 0, 0, 2), V(3, 0, 0, 2), true},
        {V(3, 0, 0, 1), V(3, 0, 0, 2), false},
        {V(2, 9, 9, 9), V(3, 0, 0, 0), false},
        // A newer file is enough even where a lower part is smaller.
        {V(3, 1, 0, 0), V(3, 0, 0, 2), true},
        {V(2, 0, 0, 0), V(1, 5, 0, 0), true},
        // No version resource: always enough.
        {V(0, 0, 0, 0), V(9, 9, 9, 9), true},
        {V(0, 7, 0, 0), V(1, 0, 0, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstalledVersionIsEnough(c.installed, c.required), c.enough)
            << Show(c.installed) << " vs " << Show(c.required);
}

TEST(CompManifest, ValuesAndIntegers) {
    // Decimal, "0x" hex and "$" hex are read; trailing junk, empty text or a value too large all
    // yield the default given.
    EXPECT_EQ(ManifestInt("192085", 0), 192085);
    EXPECT_EQ(ManifestInt("0x1F", 0), 31);
    EXPECT_EQ(ManifestInt("$10", 0), 16);
    EXPECT_EQ(ManifestInt("12abc", 7), 7);
    EXPECT_EQ(ManifestInt("", 7), 7);
    EXPECT_EQ(ManifestInt("99999999999", 7), 7);

    std::string path, version;
    // The split is at the first comma only: the blank after it is dropped, while the rest, later
    // commas included, stays in version.
    SplitFileValue("<SystemDir>\\a.dll, 3.0.0.2,x", path, version);
    EXPECT_EQ(path, "<SystemDir>\\a.dll");
    EXPECT_EQ(version, "3.0.0.2,x");
    // Without a comma the version comes back empty.
    SplitFileValue("c:\\b.exe", path, version);
    EXPECT_EQ(path, "c:\\b.exe");
    EXPECT_EQ(version, "");
}

TEST(CompManifest, TextIsReadLikeAProfileFile) {
    TManifestText m(
        "junk before any section\r\n"
        "[One]\r\n"
        "  Key = value with blanks  \r\n"
        "key=second wins not\n"
        "Quoted=\"in quotes\"\n"
        "no equals sign here\n"
        "[one]\n"
        "Other=merged into the first\n"
        "[Unclosed\n"
        "Long=" +
        std::string(3000, 'x') + "\n");
    // Section and key names match regardless of case and blanks around the value are trimmed; for
    // the repeated key "key" the first value wins.
    EXPECT_EQ(m.ReadString("ONE", "KEY", "d"), "value with blanks");
    // Surrounding quotes are stripped.
    EXPECT_EQ(m.ReadString("One", "Quoted", "d"), "in quotes");
    // A line without '=' defines no key.
    EXPECT_EQ(m.ReadString("One", "no equals sign here", "d"), "d");
    // A second "[one]" header, in any case, adds to the first section.
    EXPECT_EQ(m.ReadString("One", "Other", "d"), "merged into the first");
    // A header without its closing bracket still opens a section, and values are cut to
    // kMaxManifestValue characters.
    EXPECT_EQ(m.ReadString("Unclosed", "Long", "d").size(), kMaxManifestValue);
    EXPECT_EQ(m.ReadString("Missing", "Key", "d"), "d");
}

TEST(CompManifest, ComponentSection) {
    TManifestText m(
        "[uxSetup Related Files]\n"
        "WebAddress=http://example.invalid/files/uxsetup.stg\n"
        "Description=Shared program files.\n"
        "LocalAddress=<TempDir>\\uxsetup.stg\n"
        "OnDone.InfFile=<TempDir>\\uxSetupReg.inf\n"
        "OnDone.Command=<SystemDir>\\reg.exe\n"
        "OnDone.Param=<kept> /s\n"
        "WebSize=192085\n"
        "FileCount=4\n"
        "File1=<SystemDir>\\uxUninst.exe,3.0.0.2\n"
        "File2=<SystemDir>\\uxHelper.dll\n"
        "File4=<TempDir>\\uxSetupReg.inf,0.0.0.0\n");
    TCompSetupComponent c(m, "uxSetup Related Files", [](const std::string& s) {
        std::string r = s;
        for (auto [macro, value] :
             {std::pair<std::string, std::string>{"<TempDir>", "C:\\T"}, {"<SystemDir>", "C:\\S"}})
            for (std::size_t p; (p = r.find(macro)) != std::string::npos;) r.replace(p, macro.size(), value);
        return r;
    });
    EXPECT_EQ(c.Name, "uxSetup Related Files");
    EXPECT_EQ(c.Description, "Shared program files.");
    EXPECT_EQ(c.WebAddress, "http://example.invalid/files/uxsetup.stg");
    EXPECT_EQ(c.LocalAddress, "C:\\T\\uxsetup.stg");
    EXPECT_EQ(c.OnDoneInfFile, "C:\\T\\uxSetupReg.inf");
    EXPECT_EQ(c.OnDoneCommand, "C:\\S\\reg.exe");
    // Macros are expanded in the addresses and in the OnDone file and command, but OnDoneParam
    // keeps them as written.
    EXPECT_EQ(c.OnDoneParam, "<kept> /s");
    EXPECT_EQ(c.WebSize, 192085);
    // FileCount, not the number of FileN keys, sizes Files: File3 is absent, so its entry has an
    // empty path.
    ASSERT_EQ(c.Files.size(), 4u);
    EXPECT_EQ(c.Files[0]->Path, "C:\\S\\uxUninst.exe");
    EXPECT_EQ(c.Files[0]->Version, "3.0.0.2");
    EXPECT_EQ(c.Files[1]->Version, "");
    EXPECT_EQ(c.Files[2]->Path, "");  // File3 is missing
    EXPECT_EQ(c.Files[3]->Version, "0.0.0.0");

    // A missing section gives a component with no files and a size of 0.
    TCompSetupComponent missing(m, "Not There", Identity);
    EXPECT_TRUE(missing.Files.empty());
    EXPECT_EQ(missing.WebSize, 0);
}

// SHA256= pins the storage file: any other bytes fail the check, and a
// manifest without the key checks nothing (older manifests keep working).
TEST(CompManifest, StorageDigest) {
    TempDir dir;
    const std::string stg = dir.File("c.stg");
    test::WriteFileBytes(stg, "storage bytes");
    const std::string digest = Sha256OfFile(stg);
    std::string upper = digest;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const struct {
        std::string key;
        std::string file;
        bool intact;
    } cases[] = {
        {"SHA256=" + digest, stg, true},
        {"SHA256= " + upper + " ", stg, true},
        {"SHA256=" + std::string(64, '0'), stg, false},
        {"SHA256=not a digest", stg, false},
        {"SHA256=" + digest, dir.File("missing.stg"), false},
        {"", stg, true},
        {"", dir.File("missing.stg"), true},  // nothing to check: the storage reader reports it
    };
    // A wrong or malformed digest, or a missing file, fails; without the key the check passes even
    // for a missing file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " " + c.file);
        TManifestText m("[C]\n" + c.key + "\n");
        TCompSetupComponent comp(m, "C", Identity);
        EXPECT_EQ(comp.StorageIsIntact(c.file), c.intact);
    }
    // One byte changed.
    test::WriteFileBytes(stg, "storage bytez");
    TManifestText m("[C]\nSHA256=" + digest + "\n");
    EXPECT_FALSE(TCompSetupComponent(m, "C", Identity).StorageIsIntact(stg));
}

TEST(CompManifest, ImpossibleFileCountIsRefused) {
    // A huge FileCount raises an Exception, while a negative one gives no files.
    TManifestText m("[C]\nFileCount=2147483647\n");
    EXPECT_THROW(TCompSetupComponent(m, "C", Identity), Exception);
    TManifestText negative("[C]\nFileCount=-5\n");
    EXPECT_TRUE(TCompSetupComponent(negative, "C", Identity).Files.empty());
}

TEST(CompManifest, UpToDateRulesAndTheNeedForADownload) {
    FakeMachine machine;
    machine.files["S\\new.dll"] = V(3, 0, 0, 10);
    machine.files["S\\old.dll"] = V(2, 0, 0, 49);
    machine.files["S\\plain.txt"] = V(0, 0, 0, 0);
    struct Case {
        const char* value;
        bool upToDate;
    } cases[] = {
        {"S\\new.dll,3.0.0.2", true},
        {"S\\old.dll,3.0.0.2", false},
        {"S\\new.dll,0.0.0.0", false},     // always installed
        {"S\\missing.inf,9.9.9.9", true},  // INF files never force a download
        {"S\\MISSING.INF,0.0.0.0", false},
        {"S\\plain.txt,5.0.0.0", true},  // no version resource
        {"S\\new.dll", true},            // no version: exists is enough
        {"S\\missing.dll", false},
        {"S\\new.dll,1.2", true},  // too few dots: 0.0.0.0 required
        {"", false},
    };
    for (const Case& c : cases) {
        TManifestText m(std::string("[C]\nFileCount=1\nFile1=") + c.value + "\n");
        TCompSetupComponent comp(m, "C", Identity);
        EXPECT_EQ(comp.Files[0]->IsUpToDate(machine.Probe()), c.upToDate) << c.value;
        EXPECT_EQ(comp.NeedsDownload(machine.Probe()), !c.upToDate) << c.value;
    }

    // The answer is cached once computed; a component without files asks
    // again every time.
    TManifestText m("[C]\nFileCount=2\nFile1=S\\new.dll,3.0.0.2\nFile2=S\\late.dll\n[Empty]\n");
    TCompSetupComponent comp(m, "C", Identity);
    EXPECT_TRUE(comp.NeedsDownload(machine.Probe()));
    machine.files["S\\late.dll"] = V(1, 0, 0, 0);
    // Still true after late.dll appears, since the cached answer is returned.
    EXPECT_TRUE(comp.NeedsDownload(machine.Probe()));
    // SetNeedsDownload replaces the cached answer.
    comp.SetNeedsDownload(false);
    EXPECT_FALSE(comp.NeedsDownload(machine.Probe()));
    TCompSetupComponent empty(m, "Empty", Identity);
    // With no files the answer is false and Checked stays false, so the question is asked again
    // next time.
    EXPECT_FALSE(empty.NeedsDownload(machine.Probe()));
    EXPECT_FALSE(empty.Checked);

    TManifestText bad("[C]\nFileCount=1\nFile1=S\\new.dll,3.x.0.2\n");
    TCompSetupComponent broken(bad, "C", Identity);
    // The bad version survives construction and only raises once NeedsDownload parses it.
    EXPECT_THROW(broken.NeedsDownload(machine.Probe()), EVersionError);
}

TEST(TraceLog, WritesTheWholeLogOnlyWhenEnabled) {
    TempDir dir;
    TLogger log;
    log.FileName = dir.File("trace.log");
    // While Enabled is false, lines are not even kept: Count stays 0.
    log.Log("ignored while off");
    EXPECT_EQ(log.Count(), 0);

    // The earlier content is overwritten, not appended to.
    ux::test::WriteFileBytes(log.FileName, "from an earlier run\r\n");
    log.Enabled = true;
    log.Log("START InetSetupFile.Execute");
    log.Log("FINISH ListViewDlgExecute, Result: \"7\"");
    EXPECT_EQ(ux::test::ReadFileBytes(log.FileName),
              "START InetSetupFile.Execute\r\nFINISH ListViewDlgExecute, Result: \"7\"\r\n");

    // A save that fails keeps the line for the next one.
    std::string good = log.FileName;
    // The failing save throws but keeps "kept"; the next good save writes both lines, and Count
    // includes them.
    log.FileName = dir.File("no such folder/trace.log");
    EXPECT_ANY_THROW(log.Log("kept"));
    log.FileName = good;
    log.Log("last");
    EXPECT_EQ(log.Count(), 4);
    EXPECT_NE(ux::test::ReadFileBytes(good).find("kept\r\nlast\r\n"), std::string::npos);

    // The process-wide logger swallows the failure.
    Logger().Enabled = true;
    Logger().FileName = dir.File("no such folder/x.log");
    EXPECT_NO_THROW(Log("lost"));
    // Resets the shared logger so that later tests find it off and empty.
    Logger().Enabled = false;
    Logger().FileName.clear();
    Logger().Clear();
}
