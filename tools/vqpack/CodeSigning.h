#pragma once
// Code signing of setups and the programs they carry, through the
// osslsigncode tool: signing a file, and reading back whether a file is
// signed, by whom, and whether the signature still matches its bytes.
#include <cstdint>
#include <string>

#include "base/Exceptions.h"

namespace ux::vqpack {

// A signing failure; the text is one line: the tool's own reason.
class ESigningError : public Exception {
    using Exception::Exception;
};

struct TSigningOptions {
    std::string Certificate;   // PEM certificate (chain), with Key
    std::string Key;           // PEM private key
    std::string Pkcs12;        // or one PKCS#12 file holding both
    std::string PasswordEnv;   // name of the environment variable holding the key's password
    std::string Description;   // shown by Windows as the program's name
    std::string Url;           // "more information" link
    std::string TimestampUrl;  // RFC 3161 time-stamp server; empty: none

    bool Enabled() const { return !Certificate.empty() || !Key.empty() || !Pkcs12.empty(); }
};

// What is wrong with a set of options (missing or conflicting files), or
// an empty text when they can be used.
std::string CheckSigningOptions(const TSigningOptions& options);

// The tool: $UX_OSSLSIGNCODE, else osslsigncode on PATH.
std::string SigningTool();

// The signing time written into a signature made without a time-stamp
// server: $SOURCE_DATE_EPOCH when set, else 2000-01-01 00:00:00 UTC, so that
// the same inputs and key give the same bytes.
std::int64_t SigningTime();

// Signs `inPath` into `outPath` (a different file; the setup and the
// uninstaller it carries both go through here). On failure `outPath` does
// not exist and ESigningError says why in one line.
void SignFile(const TSigningOptions& options, const std::string& inPath, const std::string& outPath);

// The one line of the tool's output that says why it failed.
std::string ToolReason(const std::string& output);

// True when the PE image in the file has a signature (a certificate table).
bool HasSignature(const std::string& path);

struct TSignatureCheck {
    bool Signed = false;
    bool DigestMatches = false;  // the signed digest is the file's digest
    bool Trusted = false;        // the signature verifies and its certificate chains to the root
    std::string Subject;         // the signer's certificate subject
    std::string Reason;          // the tool's reason when not trusted
};

// Checks the signature of a file, against the roots in `caFile` (PEM) when
// given, else against the tool's default root store. Raises ESigningError
// when the tool cannot be run.
TSignatureCheck CheckSignature(const std::string& path, const std::string& caFile);

}  // namespace ux::vqpack
