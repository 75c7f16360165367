/*
 * Runs `vqpack verify`, which checks a setup or package without writing anything. It parses the
 * arguments, opens the package and checks the password, then funnels every problem through one
 * `fault` lambda that prints it and counts it. Checking does not stop at the first fault. The
 * steps are the data area size, the message lines, each file's record and a decode of its data,
 * names and texts, the carried libraries, a packed engine, and at the end the recorded digest and
 * signature. Any counted fault makes the command return `exFailed`; otherwise it reports the
 * signer and the digest status and prints "sound".
 */
#include "VerifyCommand.h"

#include <cstdio>
#include <functional>
#include <map>

#include "CodePage.h"
#include "CodeSigning.h"
#include "CommandLine.h"
#include "Commands.h"
#include "MessageLines.h"
#include "PackageNames.h"
#include "PackageReader.h"
#include "base/FileNames.h"
#include "base/StringList.h"
#include "storage/PackageStream.h"
#include "storage/PackedEngine.h"
#include "storage/Sha256.h"

namespace ux::vqpack {

namespace {

const char* const kVerifyHelp =
    "Usage: vqpack verify SETUP [--password P] [--ca FILE]\n"
    "\n"
    "Decodes every file and checks every size, the layout of the data area, the\n"
    "message lines, the carried libraries, a packed setup's engine and the\n"
    "password; checks the package against the digest the builder recorded; and\n"
    "for a signed setup says who signed it and checks the signature (with\n"
    "osslsigncode). Writes nothing.\n"
    "  --password P      the package password (needed when it has one)\n"
    "  --ca FILE         PEM root certificate(s) the signer must chain to (for a\n"
    "                    private root; default: the system's roots); the setup\n"
    "                    must then be signed\n"
    "Exit codes: 0 sound, 1 a fault (each one named on stderr), 2 bad command line,\n"
    "4 password missing or wrong.\n";

// Structural checks of the records that need no decoding.
std::string RecordFault(const TFileInfo& f, bool password) {
    // An encrypted file is stored in whole 8-byte blocks, so its stored size may exceed the plain
    // size by 0 to 7 bytes: PlainSize 13 with StoredSize 16 passes, while 8 with 16 fails.
    if (password) {
        if (f.StoredSize % 8 != 0) return "stored size is not a whole number of 8-byte blocks";
        if (f.PlainSize > f.StoredSize || f.StoredSize - f.PlainSize >= 8)
            return "plain size does not match the stored size";
    } else {
        // Without a password, PlainSize must stay 0, and an uncompressed file's stored bytes must
        // be exactly its decoded bytes.
        if (f.PlainSize != 0) return "plain size is set although the package has no password";
        if (!f.Compressed && f.StoredSize != f.DecodedSize)
            return "stored size differs from the size of an uncompressed file";
    }
    return "";
}

// The recorded package digest and the signature. Returns the signer's
// subject when the setup is signed and its signature holds.
std::string VerifySignature(TPackageFile& pkg, const std::string& ca,
                            const std::function<void(const std::string&)>& fault) {
    // A bare package has no place for a digest or a signature, so it gets neither check.
    if (!pkg.IsSetup()) return "";
    bool packageChanged = false;
    // A recorded value of nonzero length that still reads as empty did not parse as a digest; its
    // length is reported.
    if (pkg.RecordedDigestSize() != 0 && pkg.RecordedDigest().empty())
        fault("the package digest recorded in the setup (VQ_SHA256) is " + Thousands(pkg.RecordedDigestSize()) +
              " bytes long; a SHA-256 is 64 hex digits");
    // `packageChanged` is kept so that a later signature mismatch can name the package as the
    // changed part, rather than the stub.
    if (!pkg.RecordedDigest().empty() && !SameSha256(pkg.RecordedDigest(), pkg.PackageDigest())) {
        packageChanged = true;
        fault(
            "the package was changed after the setup was built: its SHA-256 differs from the one recorded in the "
            "setup");
    }
    TSignatureCheck sig;
    try {
        // A failure to run the check is one fault and ends the signature step; no further
        // signature result is reported.
        sig = CheckSignature(pkg.Path(), ca);
    } catch (const ESigningError& e) {
        fault("cannot check the signature: " + e.Message());
        return "";
    }
    if (!sig.Signed) {
        // An unsigned setup is a fault only when `--ca` asks for a particular root; otherwise it
        // is just reported as not signed.
        if (!ca.empty()) fault("the setup is not signed");
        return "";
    }
    // The quoted subject is both the name used in messages and the result returned to the caller.
    const std::string who = sig.Subject.empty() ? std::string("an unnamed signer") : "\"" + sig.Subject + "\"";
    if (!sig.DigestMatches) {
        fault("the signature by " + who + " does not match the file: " +
              (packageChanged ? std::string("the package")
                              : std::string("bytes outside the package (the stub's code or resources)")) +
              " changed after signing");
        return "";
    }
    if (!sig.Trusted) {
        fault("the signature by " + who + " matches the file, but its certificate does not chain to " +
              (ca.empty() ? std::string("a trusted root (give --ca FILE for a private root)") : "the root in " + ca) +
              (sig.Reason.empty() ? std::string() : ": " + sig.Reason));
        return "";
    }
    // This is reached only when the setup is signed, the digest matches and the chain holds; every
    // other path returns "".
    return who;
}

// The names as the stub reads them: each one a name Windows can hold,
// no two of a folder one file to Windows. A package of ours is UTF-8 in
// every text; a classic package's bytes are whatever its code page makes
// of them.
void CheckNamesAndTexts(const TPackageFile& pkg, const std::function<void(const std::string&)>& fault) {
    const TPackageHeader& h = pkg.Header();
    // Texts in a package whose code page is UTF-8 must decode as UTF-8; a classic package's bytes
    // are read through its code page.
    const bool utf8 = pkg.TextCodePage() == kUtf8CodePage;
    std::map<std::pair<std::uint32_t, std::string>, std::string> seen;
    for (const TFileInfo& f : h.Files) {
        std::string name;
        // For a classic package whose name does not convert, the name is still checked through
        // `pkg.Utf8`, so one bad byte does not hide later faults.
        if (!CodePageToUtf8(f.Name, pkg.TextCodePage(), name)) {
            if (utf8) {
                fault("\"" + f.Name + "\": the name is not UTF-8, as the package says its texts are");
                continue;
            }
            name = pkg.Utf8(f.Name);
        }
        const std::string why = CheckStoredName(name);
        if (!why.empty()) {
            fault("\"" + name + "\": the name " + why);
            continue;
        }
        // Names are keyed by folder and `NameKey`, so two names that `NameKey` maps to the same
        // key in one folder are reported as a pair; the first name seen is kept for the message.
        const auto key = std::make_pair(f.FolderIndex, NameKey(name));
        const auto it = seen.find(key);
        if (it == seen.end()) seen[key] = name;
        else fault("\"" + name + "\" and \"" + it->second + "\" are one file to Windows, in the same folder");
    }
    try {
        // The result is not used; the call is made so that a read failure of the file flags
        // becomes a fault.
        pkg.FileFlags();
    } catch (const EReadError& e) {
        fault(e.Message());
    }
    if (const std::string why = pkg.LanguageError(); !why.empty()) fault("the languages: " + why);
    // The checks below apply only to a UTF-8 package; a classic package's bytes are valid in any
    // code page.
    if (!utf8) return;
    TStringList lines;
    lines.SetText(h.Messages);
    for (int i = 0; i < lines.Count(); ++i)
        if (!IsValidUtf8(lines[i])) fault("message line " + std::to_string(i) + " is not UTF-8");
    for (const TLanguageTable& t : pkg.LanguageTables()) {
        TStringList table;
        table.SetText(t.Messages);
        for (int i = 0; i < table.Count(); ++i)
            if (!IsValidUtf8(table[i]))
                fault("message line " + std::to_string(i) + " of " + t.Code + " is not UTF-8");
    }
    const TSetupFields& st = h.Setup;
    // Single-text fields are wrapped in one-element vectors so that list fields and single fields
    // share one loop, and each non-UTF-8 text of a field is reported.
    const std::pair<const char*, std::vector<std::string>> fields[] = {
        {"FixedTargetFolder", {st.FixedTargetFolder}},
        {"Command", {st.Command}},
        {"CommandParameters", {st.CommandParameters}},
        {"Folders", st.Folders},
        {"RemoveProducts", st.RemoveProducts},
        {"UninstallFolder", {st.UninstallFolder}},
        {"UninstallIcon", {st.UninstallIcon}},
        {"AfterUninstallProgram", {st.AfterUninstallProgram}},
        {"AfterUninstallParameters", {st.AfterUninstallParameters}},
        {"ComponentNames", st.ComponentNames},
        {"ManifestLines", st.ManifestLines},
        {"CopySetupPath", {st.CopySetupPath}},
        {"CopySetupRegKey", {st.CopySetupRegKey}},
    };
    for (const auto& [field, texts] : fields)
        for (const std::string& text : texts)
            if (!IsValidUtf8(text)) fault(std::string("the setup field ") + field + " is not UTF-8");
}

}  // namespace

int RunVerifyCommand(const std::vector<std::string>& args) {
    // `--password`, `-p` and `--ca` take a value; `--help` and `-h` are flags.
    TArgs a(args, 0, {"--password", "-p", "--ca"}, {"--help", "-h"});
    if (a.HasEither("--help", "-h")) {
        std::fputs(kVerifyHelp, stdout);
        return exOk;
    }
    if (a.Positional().size() != 1) throw TUsageError{"verify needs exactly one setup or package"};
    TPackageFile pkg(a.Positional()[0]);
    std::string password;
    // A nonzero code (missing or wrong password) ends the run before any check, since decoding
    // would fail for every file.
    if (int rc = CheckPasswordArg(pkg, a, password)) return rc;
    const TPackageHeader& h = pkg.Header();
    const bool hasPassword = (h.Flags & pfPassword) != 0;
    int faults = 0;
    // Each fault goes to stderr escaped and raises the count, which alone decides the exit code.
    auto fault = [&](const std::string& what) {
        std::fprintf(stderr, "vqpack: fault: %s\n", Esc(what).c_str());
        ++faults;
    };
    // Compares the data area's actual size with the total the file records claim for it.
    if (static_cast<std::uint64_t>(pkg.DataBytes()) != pkg.RecordedDataBytes())
        fault("the data area is " + Thousands(static_cast<std::uint64_t>(pkg.DataBytes())) +
              " bytes but the records account for " + Thousands(pkg.RecordedDataBytes()));
    TStringList lines;
    lines.SetText(h.Messages);
    if (lines.Count() < kMessageLineCount)
        fault("the package has " + std::to_string(lines.Count()) + " message lines; the stub reads " +
              std::to_string(kMessageLineCount));
    if (hasPassword && h.PasswordBlock.empty()) fault("the password bit is set but the password block is empty");
    std::uint64_t bytes = 0;
    // `bytes` sums only files that decode completely; a file whose record is already faulty is not
    // decoded.
    for (std::size_t i = 0; i < h.Files.size(); ++i) {
        const TFileInfo& f = h.Files[i];
        std::string why = RecordFault(f, hasPassword);
        if (!why.empty()) {
            fault("\"" + f.Name + "\": " + why);
            continue;
        }
        // 0xFFFFFFFF is left out of the range check, and so is any index when the setup lists no
        // folders.
        if (f.FolderIndex != 0xFFFFFFFFu && f.FolderIndex >= h.Setup.Folders.size() && !h.Setup.Folders.empty())
            fault("\"" + f.Name + "\": folder " + std::to_string(f.FolderIndex) + " is not in the folder list");
        try {
            TNullStream sink;
            // Decoding into a null sink checks sizes and data without writing anything; a throw
            // from the decode becomes a fault naming the file.
            pkg.Decode(static_cast<int>(i), sink, password);
            bytes += static_cast<std::uint64_t>(sink.Written());
        } catch (const std::exception& e) {
            fault("\"" + f.Name + "\": " + e.what());
        }
    }
    CheckNamesAndTexts(pkg, fault);
    // The library bits are checked against a resource only in a setup, since a bare package cannot
    // carry one.
    if ((h.Flags & pfDialogsLib) && !pkg.Dialogs().Present && pkg.IsSetup())
        fault("the DIALOGS bit is set but the resource is missing");
    if ((h.Flags & pfClientLib) && !pkg.ClientLibrary().Present && pkg.IsSetup())
        fault("the CLIENT_DLL bit is set but the resource is missing");
    // Each present library is decoded in full; an absent one is skipped here because the bit
    // checks above cover it.
    for (auto [name, lib] :
         {std::make_pair("DIALOGS", &pkg.Dialogs()), std::make_pair("CLIENT_DLL", &pkg.ClientLibrary()),
          std::make_pair("UNINSTALLER", &pkg.Uninstaller()),
          std::make_pair("UNINSTALLER_USER", &pkg.UserUninstaller())}) {
        if (!lib->Present) continue;
        try {
            TNullStream sink;
            pkg.DecodeLibrary(*lib, sink);
        } catch (const std::exception& e) {
            fault(std::string(name) + ": " + e.what());
        }
    }
    // A packed setup's engine must decode to the program whose digest it
    // carries: the loader runs nothing else.
    if (!pkg.EngineResource().empty()) {
        try {
            DecodePackedEngine(pkg.EngineResource());
        } catch (const std::exception& e) {
            fault(std::string("the packed engine (" UX_ENGINE_RESOURCE "): ") + e.what());
        }
    }
    // Runs even after earlier faults, so that digest and signature faults are counted in the same
    // run.
    const std::string signer = VerifySignature(pkg, a.Get("--ca"), fault);
    if (faults) {
        std::fprintf(stderr, "vqpack: %s: %d fault%s\n", Esc(pkg.Path()).c_str(), faults, faults == 1 ? "" : "s");
        return exFailed;
    }
    if (!signer.empty())
        std::printf("%s: signed by %s; the signature matches and the certificate chains to %s\n",
                    Esc(pkg.Path()).c_str(), Esc(signer).c_str(),
                    a.Has("--ca") ? a.Get("--ca").c_str() : "a trusted root");
    else if (pkg.IsSetup()) std::printf("%s: not signed\n", Esc(pkg.Path()).c_str());
    // A package put into a stub by another writer carries no digest of ours;
    // that is no fault, but "sound" must not suggest it was compared.
    if (pkg.IsSetup() && pkg.RecordedDigestSize() == 0)
        std::printf("%s: no package digest recorded (VQ_SHA256); the package was checked on its own\n",
                    Esc(pkg.Path()).c_str());
    std::printf("%s: sound, %zu files, %s bytes decoded\n", Esc(pkg.Path()).c_str(), h.Files.size(),
                Thousands(bytes).c_str());
    return exOk;
}

}  // namespace ux::vqpack
