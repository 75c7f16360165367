// win32-only
#include "base/ResourceStream.h"

#include <windows.h>

#include <cstring>

#include "base/WideText.h"

namespace ux {

// Finds, loads and locks the RCDATA resource, then hands its address inside the module and its
// size to SetPointer.
TResourceStream::TResourceStream(void* module, const std::string& name) {
    HMODULE m = static_cast<HMODULE>(module);
    HRSRC info = FindResourceW(m, TWide(name), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!info) Raise<EResNotFound>("Resource " + name + " not found");
    HGLOBAL g = LoadResource(m, info);
    void* p = g ? LockResource(g) : nullptr;
    // Failing to load or lock the resource is reported as not found too.
    if (!p) Raise<EResNotFound>("Resource " + name + " not found");
    SetPointer(p, SizeofResource(m, info));
}

// Always raises; nothing is ever written.
std::int32_t TResourceStream::Write(const void*, std::int32_t) {
    Raise<EStreamError>("Can't write to a read-only resource stream");
}

bool TResourceStream::Exists(void* module, const std::string& name) {
    return FindResourceW(static_cast<HMODULE>(module), TWide(name), MAKEINTRESOURCEW(10)) != nullptr;
}

namespace {
// Called once for each language the resource exists in; counter carries the address of the int in
// Languages.
BOOL CALLBACK CountLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR counter) {
    ++*reinterpret_cast<int*>(counter);
    return TRUE;
}
}  // namespace

// Stays zero when the module holds no such resource, since the callback never runs.
int TResourceStream::Languages(void* module, const std::string& name) {
    int count = 0;
    EnumResourceLanguagesW(static_cast<HMODULE>(module), MAKEINTRESOURCEW(10), TWide(name), CountLanguage,
                           reinterpret_cast<LONG_PTR>(&count));
    return count;
}

namespace {

// Where the byte at `data` of the module's mapping lies in its file, or -1.
std::int64_t FileOffsetOf(void* module, const void* data) {
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    // A module loaded as a data file is mapped flat, its handle marked in
    // the low bits: the distance is the file offset.
    if (base & 3)
        return at >= (base & ~std::uintptr_t{3}) ? static_cast<std::int64_t>(at - (base & ~std::uintptr_t{3})) : -1;
    // An image: the section that holds the address says where it lies.
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // e_lfanew gives the offset of the NT headers from the module base.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<std::uintptr_t>(dos->e_lfanew));
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    // The address as an offset from the base, matched against each section's virtual range.
    const std::uintptr_t rva = at - base;
    // A section that covers the address maps it to PointerToRawData plus the distance into the
    // section: VirtualAddress 0x3000, raw 0x2400 and rva 0x3010 give file offset 0x2410. Bytes
    // past SizeOfRawData have no copy in the file and give -1.
    for (unsigned k = 0; k < nt->FileHeader.NumberOfSections; ++k, ++section)
        if (rva >= section->VirtualAddress && rva - section->VirtualAddress < section->SizeOfRawData)
            return static_cast<std::int64_t>(rva - section->VirtualAddress + section->PointerToRawData);
    return -1;
}

// A window of a file it owns.
class TFileWindow : public TStream {
public:
    // file_ is declared before window_, so it is built first and window_ receives a reference to
    // the stream file_ now holds.
    TFileWindow(std::unique_ptr<TFileStream> file, std::int64_t offset, std::int64_t size)
        : file_(std::move(file)), window_(*file_, offset, size) {}
    std::int32_t Read(void* buffer, std::int32_t count) override { return window_.Read(buffer, count); }
    std::int32_t Write(const void* buffer, std::int32_t count) override { return window_.Write(buffer, count); }
    std::int64_t Seek(std::int64_t offset, int origin) override { return window_.Seek(offset, origin); }
    std::int64_t GetSize() override { return window_.GetSize(); }

private:
    std::unique_ptr<TFileStream> file_;
    TStreamWindow window_;
};

}  // namespace

std::unique_ptr<TStream> OpenResourceInFile(void* module, const std::string& moduleFile, TResourceStream& resource) {
    const std::int64_t offset = FileOffsetOf(module, resource.Memory());
    const std::int64_t size = resource.GetSize();
    // No section holding the bytes, or no file name, leaves the mapping to serve.
    if (offset < 0 || moduleFile.empty()) return nullptr;
    try {
        auto file = std::make_unique<TFileStream>(moduleFile, os::fmOpenRead | os::fmShareDenyNone);
        // A file that ends before the resource does cannot hold it.
        if (file->GetSize() < offset + size) return nullptr;
        // The same bytes at both ends, or the headers were not understood.
        char bytes[4096];
        // Up to 4096 bytes are compared at the start and at the end of the resource; a 100-byte
        // resource compares all 100 bytes in both probes.
        const std::int32_t probe = static_cast<std::int32_t>(size < 4096 ? size : 4096);
        const char* mapped = static_cast<const char*>(resource.Memory());
        for (const std::int64_t at : {std::int64_t{0}, size - probe}) {
            file->Seek(offset + at, soFromBeginning);
            file->ReadBuffer(bytes, probe);
            if (std::memcmp(bytes, mapped + at, static_cast<std::size_t>(probe)) != 0) return nullptr;
        }
        return std::make_unique<TFileWindow>(std::move(file), offset, size);
    } catch (const std::exception&) {
        // Any failure to open, seek or read counts as no match and gives null.
        return nullptr;
    }
}

}  // namespace ux
