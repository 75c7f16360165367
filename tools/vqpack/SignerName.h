#pragma once
// Who signed a setup, read from the signature itself: the subject of the
// signer's certificate in the PKCS#7 blob of the PE certificate table.
// The signing tool names the signer only when the signature matches the
// file, and then with its non-ASCII bytes as "\xC3\xBC" escapes; a tampered
// setup must still say whose signature it carries, in readable text.
#include <string>

namespace ux::vqpack {

// The PKCS#7 bytes of the first entry of the file's certificate table, or
// "" when the file has none or it cannot be read.
std::string SignatureBlobOf(const std::string& path);

// The subject of the certificate that signed `pkcs7` (matched by issuer
// and serial number), as "/CN=Name/O=Org" in UTF-8; "" when the bytes are
// no signature it can read.
std::string SignerSubjectOf(const std::string& pkcs7);

// The signing tool's "\xHH" escapes turned back into bytes when they make
// UTF-8 text; other text is returned as it is.
std::string UnescapeSubject(const std::string& subject);

}  // namespace ux::vqpack
