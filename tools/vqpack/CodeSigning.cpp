#include "CodeSigning.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "Paths.h"
#include "SignerName.h"
#include "ToolProcess.h"
#include "base/OsApi.h"
#include "base/Streams.h"

namespace ux::vqpack {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kDefaultSigningTime = 946684800;  // 2000-01-01 00:00:00 UTC

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(Trim(text.substr(pos, end - pos)));
        pos = end + 1;
    }
    return lines;
}

// The value after "Label:" on the first line that starts with it.
std::string Field(const std::vector<std::string>& lines, const std::string& label) {
    for (const std::string& l : lines)
        if (l.compare(0, label.size(), label) == 0) {
            std::string rest = Trim(l.substr(label.size()));
            if (!rest.empty() && rest[0] == ':') return Trim(rest.substr(1));
        }
    return "";
}

std::string FirstWord(const std::string& s) { return s.substr(0, s.find_first_of(" \t")); }

void NeedTool(const TToolResult& r, const std::string& tool) {
    if (!r.Started)
        throw ESigningError("cannot run " + tool + " (" + Trim(r.Output) +
                            "): install osslsigncode or name it in UX_OSSLSIGNCODE");
}

}  // namespace

std::string CheckSigningOptions(const TSigningOptions& o) {
    if (!o.Pkcs12.empty() && (!o.Certificate.empty() || !o.Key.empty()))
        return "give a PKCS#12 file or a certificate and key, not both";
    if (o.Pkcs12.empty() && (o.Certificate.empty() || o.Key.empty()))
        return o.Certificate.empty() ? "a key needs its certificate (Certificate=)"
                                     : "a certificate needs its key (Key=)";
    std::error_code ec;
    for (const std::string* f : {&o.Certificate, &o.Key, &o.Pkcs12})
        if (!f->empty() && !fs::is_regular_file(FsPath(*f), ec)) return "signing file \"" + *f + "\" not found";
    return "";
}

std::string SigningTool() {
    std::string env = EnvironmentText("UX_OSSLSIGNCODE");
    return !env.empty() ? env : "osslsigncode";
}

std::int64_t SigningTime() {
    const char* env = std::getenv("SOURCE_DATE_EPOCH");
    if (env && *env) {
        char* end = nullptr;
        long long v = std::strtoll(env, &end, 10);
        if (end && *end == 0 && v > 0) return v;
    }
    return kDefaultSigningTime;
}

std::string ToolReason(const std::string& output) {
    // OpenSSL's error stack, its pass-phrase prompt and the tool's final
    // "Failed" say nothing the first plain line does not.
    for (const std::string& l : Lines(output)) {
        if (l.empty() || l == "Failed" || l.find(":error:") != std::string::npos) continue;
        if (l.find("pass phrase") != std::string::npos) continue;
        return l;
    }
    return "no reason given";
}

void SignFile(const TSigningOptions& o, const std::string& inPath, const std::string& outPath) {
    std::string bad = CheckSigningOptions(o);
    if (!bad.empty()) throw ESigningError(bad);
    // The password reaches the tool through a pipe, never a file that a
    // killed build could leave behind, and the tool's environment does not
    // carry the variable (another user's process listing could show it).
    std::unique_ptr<TSecretPipe> pass;
    std::vector<std::string> hidden;
    if (!o.PasswordEnv.empty()) {
        const char* value = std::getenv(o.PasswordEnv.c_str());
        if (!value) throw ESigningError("the environment variable " + o.PasswordEnv + " (PasswordEnv) is not set");
        pass = std::make_unique<TSecretPipe>(value);
        hidden.push_back(o.PasswordEnv);
    }
    const std::string tool = SigningTool();
    std::vector<std::string> args = {tool, "sign", "-h", "sha256"};
    if (!o.Pkcs12.empty()) args.insert(args.end(), {"-pkcs12", o.Pkcs12});
    else args.insert(args.end(), {"-certs", o.Certificate, "-key", o.Key});
    if (pass) args.insert(args.end(), {"-readpass", pass->Path()});
    if (!o.Description.empty()) args.insert(args.end(), {"-n", o.Description});
    if (!o.Url.empty()) args.insert(args.end(), {"-i", o.Url});
    if (!o.TimestampUrl.empty()) args.insert(args.end(), {"-ts", o.TimestampUrl});
    else args.insert(args.end(), {"-time", std::to_string(SigningTime())});
    args.insert(args.end(), {"-in", inPath, "-out", outPath});
    os::DeleteFileAt(outPath);  // the tool refuses to write over a file
    TToolResult r = RunTool(args, hidden);
    NeedTool(r, tool);
    if (r.ExitCode != 0) {
        os::DeleteFileAt(outPath);
        throw ESigningError(ToolReason(r.Output));
    }
    std::error_code ec;
    if (!fs::is_regular_file(FsPath(outPath), ec)) throw ESigningError(tool + " reported success but wrote no file");
}

bool HasSignature(const std::string& path) {
    // The certificate table entry of the optional header's data directory.
    TFileStream f(path, os::fmOpenRead | os::fmShareDenyWrite);
    unsigned char b[8] = {};
    auto at = [&](std::int64_t offset, std::int32_t count) {
        if (offset < 0 || offset + count > f.GetSize()) return false;
        f.Seek(offset, soFromBeginning);
        f.ReadBuffer(b, count);
        return true;
    };
    auto le32 = [&](int i) {
        return static_cast<std::uint32_t>(b[i]) | static_cast<std::uint32_t>(b[i + 1]) << 8 |
               static_cast<std::uint32_t>(b[i + 2]) << 16 | static_cast<std::uint32_t>(b[i + 3]) << 24;
    };
    if (!at(0x3C, 4)) return false;
    const std::int64_t pe = le32(0);
    if (!at(pe, 4) || b[0] != 'P' || b[1] != 'E' || b[2] || b[3]) return false;
    if (!at(pe + 24, 2) || !(b[0] == 0x0B && b[1] == 0x01)) return false;  // 32-bit optional header
    if (!at(pe + 24 + 92, 4) || le32(0) <= 4) return false;                // no certificate table slot
    if (!at(pe + 24 + 96 + 4 * 8, 8)) return false;
    return le32(0) != 0 && le32(4) != 0;
}

TSignatureCheck CheckSignature(const std::string& path, const std::string& caFile) {
    TSignatureCheck c;
    c.Signed = HasSignature(path);
    if (!c.Signed) return c;
    const std::string tool = SigningTool();
    std::vector<std::string> args = {tool, "verify", "-in", path};
    if (!caFile.empty()) args.insert(args.end(), {"-CAfile", caFile});
    TToolResult r = RunTool(args);
    NeedTool(r, tool);
    std::vector<std::string> lines = Lines(r.Output);
    // Both digests are printed by every version of the tool; comparing them
    // does not depend on how it words a mismatch.
    std::string current = FirstWord(Field(lines, "Current message digest"));
    std::string calculated = FirstWord(Field(lines, "Calculated message digest"));
    c.DigestMatches = !current.empty() && current == calculated;
    // From the signature itself: the tool names no signer of a file whose
    // digest no longer matches, and escapes what is not ASCII.
    c.Subject = SignerSubjectOf(SignatureBlobOf(path));
    if (c.Subject.empty()) c.Subject = UnescapeSubject(Field(lines, "Subject"));
    c.Trusted = r.ExitCode == 0 && c.DigestMatches;
    if (!c.Trusted) {
        // The chain error the tool names, else its first plain line.
        std::string chain = Field(lines, "Error");
        c.Reason = !chain.empty() ? chain : ToolReason(r.Output);
    }
    return c;
}

}  // namespace ux::vqpack
