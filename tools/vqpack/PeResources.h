#pragma once
// A resource editor for 32-bit PE images, in portable code. It reads the
// image's headers, sections and resource tree, lets the caller add, replace
// and remove resources, and writes a new image whose resource tree is a
// fresh section at the end; everything else of the image is copied as it
// was. Resource data is never loaded whole unless it is small: existing
// entries and large new ones are copied from their files while writing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/Streams.h"

namespace ux::vqpack {

// Anything wrong with an image: not a PE, not 32-bit, damaged tables.
class EPeError : public Exception {
    using Exception::Exception;
};

// Standard resource types.
enum : std::uint16_t {
    rtIcon = 3,
    rtDialog = 5,
    rtRcData = 10,
    rtGroupIcon = 14,
    rtVersion = 16,
    rtManifest = 24,
};

// A resource type, name or language: a 16-bit number or a UTF-16 name.
struct TResId {
    bool IsName = false;
    std::uint16_t Id = 0;
    std::u16string Name;

    static TResId Number(std::uint16_t id);
    // Names are matched without regard to case by the loader and are stored
    // in upper case, as resource compilers do.
    static TResId Named(const std::string& ascii);
    std::string Text() const;  // "10" or "VQ_STORAGE"
    bool operator==(const TResId& o) const;
    bool operator!=(const TResId& o) const { return !(*this == o); }
};
// Order of a resource directory: names first (by their upper-case UTF-16
// code units), then numbers ascending.
bool ResIdLess(const TResId& a, const TResId& b);

// Where a resource's bytes come from.
struct TResource {
    TResId Type;
    TResId Name;
    std::uint16_t Lang = 0;
    std::uint32_t CodePage = 0;
    // Either the bytes themselves...
    std::string Data;
    // ...or a region of a file (used when FilePath is not empty).
    std::string FilePath;
    std::int64_t FileOffset = 0;
    std::uint32_t FileSize = 0;

    std::uint32_t Size() const;
    // Loads the bytes (for small resources such as icon groups).
    std::string Bytes() const;
};

struct TPeSection {
    char Name[9] = {};
    std::uint32_t VirtualSize = 0;
    std::uint32_t VirtualAddress = 0;
    std::uint32_t SizeOfRawData = 0;
    std::uint32_t PointerToRawData = 0;
    std::uint32_t Characteristics = 0;
};

class TPeImage {
public:
    // Reads the headers and the resource tree of the file; raises EPeError
    // for anything that is not a sound 32-bit PE image, EFOpenError when the
    // file cannot be opened.
    explicit TPeImage(const std::string& path);

    const std::string& Path() const { return path_; }
    const std::vector<TPeSection>& Sections() const { return sections_; }
    std::vector<TResource>& Resources() { return resources_; }
    const std::vector<TResource>& Resources() const { return resources_; }
    std::uint32_t TimeDateStamp() const;

    // Lookup: the first resource of that type and name (any language).
    const TResource* Find(const TResId& type, const TResId& name) const;
    // Removes every language of type/name; returns how many were removed.
    int Remove(const TResId& type, const TResId& name);
    // Replaces every language of type/name by this one resource.
    void Put(TResource res);
    // Convenience: RCDATA with a name, language neutral.
    void PutRcData(const std::string& name, std::string bytes);
    void PutRcDataFromFile(const std::string& name, const std::string& path, std::int64_t offset, std::uint32_t size);

    // Replaces the image's main icon (its first icon group) with the images
    // of an .ico file; the icons of that group are removed, the other
    // groups are kept. Without an icon group the new one gets ID 1.
    void ReplaceMainIcon(const std::string& icoBytes);

    // Writes the edited image to `path`. Largest resources are copied from
    // their files in chunks. Raises EPeError when the image has no room for
    // another section header, EWriteError/EFCreateError on I/O errors.
    void Write(const std::string& path) const;
    // The same into a stream opened elsewhere (a file made new, say), from
    // its start; it must be seekable (the checksum is patched at the end).
    void Write(TStream& out) const;

    // The PE checksum of a complete image held in a file.
    static std::uint32_t ComputeChecksum(const std::string& path);

private:
    std::string path_;
    std::int64_t fileSize_ = 0;
    std::string headers_;             // the first SizeOfHeaders bytes
    std::uint32_t peOffset_ = 0;      // offset of "PE\0\0"
    std::uint32_t optOffset_ = 0;     // offset of the optional header
    std::uint32_t sectionTable_ = 0;  // offset of the first section header
    std::vector<TPeSection> sections_;
    std::vector<TResource> resources_;
    int rsrcSection_ = -1;  // section holding the resource tree, or -1

    std::int64_t RvaToOffset(std::uint32_t rva, std::uint32_t size) const;
    void ReadResourceTree(TStream& file);
};

// Checks the directory of an .ico file (header, entries, image bounds);
// raises EPeError saying what is wrong.
void CheckIconFile(const std::string& ico);
// The .ico file with only its images of at most maxPixels on either side
// (an entry's 0 is 256); the whole file when none is that small. A file
// CheckIconFile refuses comes back as it is, for it to say why.
std::string IconUpTo(const std::string& ico, unsigned maxPixels);

// Streaming PE checksum: fed with the bytes of the image in order (the
// checksum field itself fed as zeros), finished with the file size.
class TPeChecksum {
public:
    void Add(const void* data, std::size_t count);
    std::uint32_t Finish(std::uint64_t fileSize) const;

private:
    std::uint64_t sum_ = 0;
    bool odd_ = false;
    std::uint8_t low_ = 0;
};

}  // namespace ux::vqpack
