/*
 * Reads who signed a PE file straight from its bytes. SignatureBlobOf walks the PE headers to the
 * certificate table and returns the PKCS#7 blob of its first entry. SignerSubjectOf walks that
 * blob as DER with ReadDer and Children, takes the first SignerInfo's issuer and serial, and
 * formats the subject of the certificate that carries the same pair. UnescapeSubject stands apart:
 * it turns a signing tool's "\xHH" escapes back into bytes when they make UTF-8. The readers
 * return an empty string rather than raising when the bytes lack the shape they expect, and
 * offsets are checked against the buffer before bytes are read.
 */
#include "SignerName.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "Paths.h"

namespace ux::vqpack {

namespace {

// One DER element: its tag, where its content starts and ends, and where
// the whole element starts (for comparing two elements byte by byte).
struct TDer {
    // The identifier byte as read, class and constructed bits kept, so 0x30 is SEQUENCE, 0x31 SET
    // and 0xA0 the context tag [0].
    unsigned char Tag = 0;
    // Begin is the tag byte, Content the first content byte after the length, End one past the
    // last content byte; Begin..End is the whole encoding that Bytes copies.
    std::size_t Begin = 0, Content = 0, End = 0;
};

// The element at `at`, inside [at, limit). Long tags and indefinite
// lengths do not occur in a signature's DER; they end the reading.
bool ReadDer(const std::string& d, std::size_t at, std::size_t limit, TDer& e) {
    // At least a tag byte and a length byte must fit before anything is read.
    if (at + 2 > limit) return false;
    e.Begin = at;
    e.Tag = static_cast<unsigned char>(d[at]);
    // Low five bits all set announce a multi-byte tag, which is not read.
    if ((e.Tag & 0x1F) == 0x1F) return false;
    std::size_t n = static_cast<unsigned char>(d[at + 1]);
    at += 2;
    // Long form: the low seven bits count the length bytes that follow, here 1 to 4; e.g. 0x82
    // 0x01 0x00 gives 256 content bytes. A count of zero would be the indefinite form.
    if (n & 0x80) {
        const std::size_t bytes = n & 0x7F;
        if (bytes == 0 || bytes > 4 || at + bytes > limit) return false;
        n = 0;
        for (std::size_t i = 0; i < bytes; ++i) n = (n << 8) | static_cast<unsigned char>(d[at++]);
    }
    // Written as n > limit - at rather than at + n > limit so a huge length cannot wrap around; at
    // <= limit holds here after the checks above.
    if (n > limit - at) return false;
    e.Content = at;
    e.End = at + n;
    return true;
}

// The children of a constructed element, in order.
std::vector<TDer> Children(const std::string& d, const TDer& parent) {
    std::vector<TDer> out;
    // One element that cannot be read empties the whole list, so callers see a damaged structure
    // the same way as an empty one.
    for (std::size_t at = parent.Content; at < parent.End;) {
        TDer e;
        if (!ReadDer(d, at, parent.End, e)) return {};
        out.push_back(e);
        at = e.End;
    }
    return out;
}

// The full encoding, tag and length included, so two elements compare equal only when they are
// encoded identically.
std::string Bytes(const std::string& d, const TDer& e) { return d.substr(e.Begin, e.End - e.Begin); }

// Encodes one code point as 1 to 4 UTF-8 bytes chosen by its range; e.g. 0xFC is below 0x800 and
// becomes 0xC3 0xBC.
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A directory string as UTF-8, whichever of the string types holds it.
std::string StringValue(const std::string& d, const TDer& e) {
    const std::string raw = d.substr(e.Content, e.End - e.Content);
    std::string out;
    switch (e.Tag) {
        case 0x1E:  // BMPString: UTF-16 big-endian
            for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
                std::uint32_t c = static_cast<unsigned char>(raw[i]) << 8 | static_cast<unsigned char>(raw[i + 1]);
                // A high surrogate with two more bytes after it is joined with the next unit; e.g.
                // 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (c >= 0xD800 && c <= 0xDBFF && i + 3 < raw.size()) {
                    const std::uint32_t low =
                        static_cast<unsigned char>(raw[i + 2]) << 8 | static_cast<unsigned char>(raw[i + 3]);
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
                AppendUtf8(out, c);
            }
            return out;
        case 0x1C:  // UniversalString: UTF-32 big-endian
            // A trailing group of fewer than four bytes is dropped, as an odd last byte is for
            // BMPString.
            for (std::size_t i = 0; i + 3 < raw.size(); i += 4) {
                std::uint32_t c = 0;
                for (std::size_t k = 0; k < 4; ++k) c = c << 8 | static_cast<unsigned char>(raw[i + k]);
                AppendUtf8(out, c);
            }
            return out;
        case 0x14:  // T61String: taken as Latin-1, as OpenSSL shows it
            for (unsigned char c : raw) AppendUtf8(out, c);
            return out;
        default:  // UTF8String, PrintableString, IA5String, ...
            // These types hold ASCII or UTF-8 bytes already, so the content is returned unchanged.
            return raw;
    }
}

// Known attribute types get their short names by comparing the OID's content bytes with the table;
// any other is spelled out in dotted form.
std::string AttributeName(const std::string& d, const TDer& oid) {
    const std::string raw = d.substr(oid.Content, oid.End - oid.Content);
    static const struct {
        const char* Oid;
        const char* Name;
    } kNames[] = {{"\x55\x04\x03", "CN"},           {"\x55\x04\x06", "C"},  {"\x55\x04\x07", "L"},
                  {"\x55\x04\x08", "ST"},           {"\x55\x04\x0A", "O"},  {"\x55\x04\x0B", "OU"},
                  {"\x55\x04\x05", "serialNumber"}, {"\x55\x04\x09", "street"},
                  {"\x2A\x86\x48\x86\xF7\x0D\x01\x09\x01", "emailAddress"}};
    for (const auto& n : kNames)
        if (raw == n.Oid) return n.Name;
    // Any other attribute by its dotted number.
    std::string dotted;
    std::uint64_t value = 0;
    // Each subidentifier is base 128, a set high bit meaning more bytes follow; e.g. 0x81 0x00
    // gives 128.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        value = value << 7 | (static_cast<unsigned char>(raw[i]) & 0x7F);
        if (static_cast<unsigned char>(raw[i]) & 0x80) continue;
        if (dotted.empty()) {
            // The first subidentifier packs the first two arcs as 40*X+Y with X at most 2; e.g. 50
            // gives "1.10" and 100 gives "2.20".
            const std::uint64_t first = value < 80 ? value / 40 : 2;
            dotted = std::to_string(first) + "." + std::to_string(value - first * 40);
        } else {
            dotted += "." + std::to_string(value);
        }
        value = 0;
    }
    return dotted;
}

// A Name as "/CN=.../O=...", in the order it holds its attributes.
std::string FormatName(const std::string& d, const TDer& name) {
    std::string out;
    // A Name is a SEQUENCE of SETs, each holding SEQUENCEs of an OID and a value; a SET with
    // several values gives one '/' part per value.
    for (const TDer& rdn : Children(d, name))
        for (const TDer& atv : Children(d, rdn)) {
            const std::vector<TDer> parts = Children(d, atv);
            // Any part without exactly an OID and a value makes the whole name "" rather than
            // shown in part.
            if (parts.size() != 2 || parts[0].Tag != 0x06) return "";
            out += "/" + AttributeName(d, parts[0]) + "=" + StringValue(d, parts[1]);
        }
    return out;
}

// Little-endian, n bytes, as PE headers store numbers; the caller checks that they fit.
std::uint32_t Le(const unsigned char* b, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[i];
    return v;
}

}  // namespace

std::string SignatureBlobOf(const std::string& path) {
    // A missing or unreadable file reads as empty and then fails the first fits check, so it
    // yields "".
    std::ifstream f(FsPath(path), std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto* b = reinterpret_cast<const unsigned char*>(d.data());
    auto fits = [&](std::uint64_t at, std::uint64_t n) { return at + n <= d.size(); };
    // Offset 0x3C holds the file offset of the PE signature.
    if (!fits(0x3C, 4)) return "";
    const std::uint32_t pe = Le(b + 0x3C, 4);
    if (!fits(pe, 26) || d.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return "";
    // The optional header's magic follows the 4-byte signature and the 20-byte file header; 0x10B
    // is PE32, 0x20B PE32+.
    const std::uint32_t magic = Le(b + pe + 24, 2);
    // The certificate table is data directory 4; its "address" is a file offset.
    const std::uint64_t dirs = pe + 24 + (magic == 0x20B ? 112 : 96);
    if ((magic != 0x10B && magic != 0x20B) || !fits(dirs + 4 * 8, 8)) return "";
    const std::uint32_t at = Le(b + dirs + 32, 4), size = Le(b + dirs + 36, 4);
    // Fewer than 8 bytes cannot hold the WIN_CERTIFICATE header.
    if (size < 8 || !fits(at, size)) return "";
    // WIN_CERTIFICATE: length, revision, type (2: PKCS#7 signed data).
    const std::uint32_t length = Le(b + at, 4);
    // The entry's length counts its own 8-byte header, so the blob is the length - 8 bytes after
    // it; only the first entry is read.
    if (length < 8 || length > size || Le(b + at + 6, 2) != 2) return "";
    return d.substr(at + 8, length - 8);
}

// Path: ContentInfo, then its [0] content, then SignedData, whose certificates ([0]) and
// SignerInfos (SET) are picked out of its fields by tag.
std::string SignerSubjectOf(const std::string& d) {
    TDer top;
    if (!ReadDer(d, 0, d.size(), top) || top.Tag != 0x30) return "";
    const std::vector<TDer> info = Children(d, top);  // contentType, [0] content
    if (info.size() < 2 || info[1].Tag != 0xA0) return "";
    const std::vector<TDer> explicitContent = Children(d, info[1]);
    if (explicitContent.size() != 1 || explicitContent[0].Tag != 0x30) return "";
    std::vector<TDer> certificates;
    std::string issuer, serial;
    for (const TDer& part : Children(d, explicitContent[0])) {
        // Certificates are kept whatever their position, so the match below works though the
        // SignerInfos come after them.
        if (part.Tag == 0xA0) certificates = Children(d, part);
        if (part.Tag != 0x31) continue;
        // The SignerInfos come last; the first one's issuer and serial.
        const std::vector<TDer> signers = Children(d, part);
        if (signers.empty()) continue;
        const std::vector<TDer> signer = Children(d, signers[0]);
        if (signer.size() < 2 || signer[1].Tag != 0x30) continue;
        const std::vector<TDer> id = Children(d, signer[1]);
        // The issuer and serial are kept as whole encodings; a signer identified another way
        // leaves them empty and no certificate matches.
        if (id.size() == 2) issuer = Bytes(d, id[0]), serial = Bytes(d, id[1]);
    }
    for (const TDer& certificate : certificates) {
        const std::vector<TDer> outer = Children(d, certificate);
        if (outer.empty()) continue;
        std::vector<TDer> tbs = Children(d, outer[0]);
        // The version field is optional and tagged [0]; dropping it lines the remaining fields up
        // at fixed positions.
        if (!tbs.empty() && tbs[0].Tag == 0xA0) tbs.erase(tbs.begin());  // the version
        // serial, signature algorithm, issuer, validity, subject
        if (tbs.size() < 5) continue;
        if (Bytes(d, tbs[0]) == serial && Bytes(d, tbs[2]) == issuer) return FormatName(d, tbs[4]);
    }
    return "";
}

std::string UnescapeSubject(const std::string& subject) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < subject.size(); ++i) {
        // First pass: a backslash, 'x' and two hex digits become one byte; anything else, a
        // backslash without two valid digits included, is copied as it stands.
        if (subject[i] == '\\' && i + 3 < subject.size() && subject[i + 1] == 'x' && hex(subject[i + 2]) >= 0 &&
            hex(subject[i + 3]) >= 0) {
            out += static_cast<char>(hex(subject[i + 2]) * 16 + hex(subject[i + 3]));
            i += 3;
        } else {
            out += subject[i];
        }
    }
    // Only when the bytes are text: otherwise the escapes say more.
    for (std::size_t i = 0; i < out.size();) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        // The lead byte gives the sequence length: 0xC2-0xDF two, 0xE0-0xEF three, 0xF0-0xF4 four;
        // other bytes of 0x80 and above cannot start one. E.g. "\xC3\xBC" passes as two bytes,
        // while a lone "\xC3" brings back the original text.
        const std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > out.size()) return subject;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(out[i + k]) & 0xC0) != 0x80) return subject;
        i += n;
    }
    return out;
}

}  // namespace ux::vqpack
