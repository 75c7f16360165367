// Signing in `vqpack build` and the signature check of `vqpack verify`,
// with osslsigncode and a throw-away CA made by openssl. POSIX only: the
// Windows build of these tests runs under Wine, where neither tool is.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CodeSigning.h"
#include "Commands.h"
#include "VqpackRun.h"
#include "PackageReader.h"
#include "PeResources.h"
#include "SignerName.h"
#include "TestFiles.h"
#include "VqpackTestImage.h"
#include "base/Streams.h"

using namespace ux;
using namespace ux::vqpack;
namespace fs = std::filesystem;

namespace {

using test::TRun;
using test::Vqpack;

// A root and a code-signing certificate under it, the key protected by the
// password "secret"; once as PEM files and once as PKCS#12.
void MakeCa(const std::string& dir, const std::string& name) {
    fs::create_directories(dir);
    test::WriteFileBytes(dir + "/ext.cnf",
                         "[leaf]\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                         "extendedKeyUsage=codeSigning\n");
    const std::string d = "'" + dir + "'";
    const std::string script =
        "set -e; cd " + d +
        "; exec >/dev/null 2>&1; "
        "openssl req -utf8 -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj '/CN=" +
        name +
        " Test Root' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign; "
        "openssl req -utf8 -newkey rsa:2048 -passout pass:secret -keyout signer.key -out signer.csr -subj '/CN=" +
        name + " Software/O=" + name +
        " Ltd'; "
        "openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile ext.cnf "
        "-extensions leaf -out signer.pem; "
        "openssl pkcs12 -export -in signer.pem -inkey signer.key -passin pass:secret -passout pass:secret -out "
        "signer.p12";
    ASSERT_EQ(std::system(("sh -c \"" + script + "\"").c_str()), 0) << "openssl failed in " << dir;
}

class VqpackSigning : public testing::Test {
protected:
    static TempDir* ca_;
    static void SetUpTestSuite() {
        ca_ = new TempDir();
        MakeCa(ca_->File("alpha"), "Alpha");
        // A signer whose name is not ASCII: named in UTF-8 wherever verify names it.
        MakeCa(ca_->File("beta"), "Grünwald");
    }
    static void TearDownTestSuite() {
        delete ca_;
        ca_ = nullptr;
    }
    static std::string Ca(const std::string& file) { return ca_->File(file); }

    void SetUp() override {
        setenv("VQ_TEST_SIGN_PASSWORD", "secret", 1);
        stub_ = dir_.File("stub.exe");
        test::WriteFileBytes(stub_, test::MakeTestImage(test::TTestImageKind::ResourcesInside));
        std::string text;
        for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 17) + " of a readme\n";
        test::WriteFileBytes(dir_.File("readme.txt"), text);
    }

    // A project signed with the PEM files of `who` unless `signing` says otherwise.
    std::string Project(const std::string& signing) {
        std::string p = dir_.File("hello.ini");
        test::WriteFileBytes(p,
                             "[Package]\n[Messages]\nProductName=Hello\n[Folders]\n0=<ProgramFilesDir>\\Hello\n"
                             "[Files]\nreadme.txt=readme.txt\n[Signing]\n" +
                                 signing);
        return p;
    }
    std::string PemSigning(const std::string& who = "alpha") {
        return "Certificate=" + Ca(who + "/signer.pem") + "\nKey=" + Ca(who + "/signer.key") +
               "\nPasswordEnv=VQ_TEST_SIGN_PASSWORD\nDescription=Hello Setup\nURL=https://example.com/hello\n";
    }
    TRun Build(const std::string& project, const std::string& out, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"build", project, "-o", out, "--stub", stub_, "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Vqpack(args);
    }

    TempDir dir_;
    std::string stub_;
};
TempDir* VqpackSigning::ca_ = nullptr;

void FlipByte(const std::string& path, std::int64_t at) {
    std::string b = test::ReadFileBytes(path);
    ASSERT_LT(at, static_cast<std::int64_t>(b.size()));
    b[static_cast<std::size_t>(at)] ^= 0x5A;
    test::WriteFileBytes(path, b);
}

}  // namespace

TEST_F(VqpackSigning, SignedBuildVerifiesListsAndIsReproducible) {
    const std::string project = Project(PemSigning());
    const std::string a = dir_.File("a.exe"), b = dir_.File("b.exe");
    TRun r = Build(project, a);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(HasSignature(a));
    r = Vqpack({"verify", a, "--ca", Ca("alpha/ca.pem")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("signed by \"/CN=Alpha Software/O=Alpha Ltd\""), std::string::npos) << r.out;
    // The package reader and the resource editor read past the signature.
    EXPECT_EQ(Vqpack({"list", a}).code, 0);
    // Without a time-stamp server the signing time is fixed: same bytes.
    ASSERT_EQ(Build(project, b).code, 0);
    EXPECT_EQ(test::ReadFileBytes(a), test::ReadFileBytes(b));

    // The flags override the project: one PKCS#12 file instead of PEM files.
    r = Build(project, b, {"--pkcs12", Ca("alpha/signer.p12")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Vqpack({"verify", b, "--ca", Ca("alpha/ca.pem")}).code, 0);
    // --no-sign wins over the project.
    ASSERT_EQ(Build(project, b, {"--no-sign"}).code, 0);
    EXPECT_FALSE(HasSignature(b));
    r = Vqpack({"verify", b});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("not signed"), std::string::npos);
}

// The uninstaller a setup carries is signed before it goes in.
TEST_F(VqpackSigning, CarriedUninstallerIsSigned) {
    const std::string uninstaller = dir_.File("uxUninst.exe");
    test::WriteFileBytes(uninstaller, test::MakeTestImage(test::TTestImageKind::ResourcesLast));
    std::string project = dir_.File("u.ini");
    test::WriteFileBytes(project,
                         "[Package]\nRegisterUninstall=yes\n[Messages]\nProductName=Hello\n"
                         "[Folders]\n0=<ProgramFilesDir>\\Hello\n[Files]\nreadme.txt=readme.txt\n"
                         "[Signing]\n" +
                             PemSigning());
    const std::string setup = dir_.File("u.exe");
    TRun r = Build(project, setup, {"--uninstaller", uninstaller});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string carried = dir_.File("carried.exe");
    {
        TPackageFile pkg(setup);
        ASSERT_TRUE(pkg.Uninstaller().Present);
        TFileStream out(carried, os::fmCreate);
        pkg.DecodeLibrary(pkg.Uninstaller(), out);
    }
    TSignatureCheck c = CheckSignature(carried, Ca("alpha/ca.pem"));
    EXPECT_TRUE(c.Signed && c.Trusted) << c.Reason;
    EXPECT_EQ(c.Subject, "/CN=Alpha Software/O=Alpha Ltd");
    EXPECT_FALSE(HasSignature(uninstaller));  // the author's file is left as it was
}

// Each kind of damage is refused with a line of its own.
TEST_F(VqpackSigning, VerifyRefusesChangedBytesAndAForeignSigner) {
    const std::string good = dir_.File("good.exe");
    ASSERT_EQ(Build(Project(PemSigning()), good).code, 0);
    std::int64_t packageByte, codeByte = -1;
    {
        TPackageFile pkg(good);
        packageByte = pkg.PackageOffset() + pkg.DataStart() + 100;
        TPeImage image(good);
        for (const TPeSection& s : image.Sections())
            if (codeByte < 0 && (s.Characteristics & 0x20)) codeByte = s.PointerToRawData + 8;  // code section
    }
    ASSERT_GE(codeByte, 0);
    const std::string other = dir_.File("other.exe");
    ASSERT_EQ(Build(Project(PemSigning("beta")), other).code, 0);

    const struct {
        const char* name;
        std::int64_t flip;  // -1: none
        std::string file;
        const char* message;
        const char* notMessage;
    } cases[] = {
        {"package byte", packageByte, good, "the package was changed after the setup was built", nullptr},
        {"code byte", codeByte, good,
         "the signature by \"/CN=Alpha Software/O=Alpha Ltd\" does not match the file: bytes outside the package "
         "(the stub's code or resources) changed after signing",
         "the package was changed"},
        // The signer is named from the signature itself, which the tool does not do for a changed file.
        {"code byte, signer not ASCII", codeByte, other,
         "the signature by \"/CN=Grünwald Software/O=Grünwald Ltd\" does not match the file", nullptr},
        {"foreign signer", -1, other,
         "\"/CN=Grünwald Software/O=Grünwald Ltd\" matches the file, but its certificate does not chain to the root "
         "in",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir_.File("case.exe");
        fs::copy_file(c.file, file, fs::copy_options::overwrite_existing);
        if (c.flip >= 0) FlipByte(file, c.flip);
        TRun r = Vqpack({"verify", file, "--ca", Ca("alpha/ca.pem")});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.notMessage) {
            EXPECT_EQ(r.err.find(c.notMessage), std::string::npos) << r.err;
        }
    }
    // A sound signature by a name that is not ASCII, printed as text.
    TRun sound = Vqpack({"verify", other, "--ca", Ca("beta/ca.pem")});
    EXPECT_EQ(sound.code, 0) << sound.err;
    EXPECT_NE(sound.out.find("signed by \"/CN=Grünwald Software/O=Grünwald Ltd\""), std::string::npos) << sound.out;
    // --ca asks for a signature: an unsigned setup fails it.
    const std::string plain = dir_.File("plain.exe");
    ASSERT_EQ(Build(Project(PemSigning()), plain, {"--no-sign"}).code, 0);
    TRun r = Vqpack({"verify", plain, "--ca", Ca("alpha/ca.pem")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the setup is not signed"), std::string::npos) << r.err;
}

TEST_F(VqpackSigning, FailedSigningLeavesNoNewFileAndSaysWhyInOneLine) {
    const std::string out = dir_.File("setup.exe");
    const struct {
        const char* name;
        std::string signing;
        const char* password;  // nullptr: variable not set
        int code;
        const char* message;
    } cases[] = {
        {"wrong password", PemSigning(), "wrong", 1, "signing failed: "},
        {"wrong PKCS#12 password", "PKCS12=" + Ca("alpha/signer.p12") + "\nPasswordEnv=VQ_TEST_SIGN_PASSWORD\n",
         "wrong", 1, "signing failed: "},
        {"variable not set", PemSigning(), nullptr, 1, "VQ_TEST_SIGN_PASSWORD (PasswordEnv) is not set"},
        {"password in the project", PemSigning() + "Password=secret\n", "secret", 3, "does not belong in the project"},
        {"key without certificate", "Key=" + Ca("alpha/signer.key") + "\n", "secret", 3, "a key needs its certificate"},
        {"both kinds", PemSigning() + "PKCS12=" + Ca("alpha/signer.p12") + "\n", "secret", 3, "not both"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.password) setenv("VQ_TEST_SIGN_PASSWORD", c.password, 1);
        else unsetenv("VQ_TEST_SIGN_PASSWORD");
        TRun r = Build(Project(c.signing), out);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(out));
        // Nothing is left beside the output either (temporary files).
        for (const auto& e : fs::directory_iterator(dir_.Path())) {
            std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "hello.ini" || name == "readme.txt" || name == "stub.exe") << name;
        }
    }
    // An older setup at the output path stays as it was.
    setenv("VQ_TEST_SIGN_PASSWORD", "wrong", 1);
    test::WriteFileBytes(out, "older setup");
    EXPECT_EQ(Build(Project(PemSigning()), out).code, 1);
    EXPECT_EQ(test::ReadFileBytes(out), "older setup");
}

TEST(SignerName, TheToolsEscapesBecomeText) {
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"/CN=Gr\\xC3\\xBCnwald/O=A", "/CN=Grünwald/O=A"},
        {"/CN=Plain", "/CN=Plain"},
        {"/CN=\\xE7\\x8E\\x8B", "/CN=王"},
        // Bytes that are no UTF-8 keep their escapes: they say more than a broken character.
        {"/CN=\\xFF\\xFE", "/CN=\\xFF\\xFE"},
        {"/CN=cut \\xC3", "/CN=cut \\xC3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(UnescapeSubject(c.given), c.expected);
    }
    EXPECT_EQ(SignerSubjectOf("not a signature"), "");
    EXPECT_EQ(SignatureBlobOf("/nonexistent/file.exe"), "");
}

#endif  // _WIN32
