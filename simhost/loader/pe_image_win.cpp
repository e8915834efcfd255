// Reading a PE file's headers and import table without trusting any offset in
// it: every look-up is checked against the file's size first, in 64 bits, so
// that no header value (a negative e_lfanew among them) can wrap the check.
#include <algorithm>
#include <cstring>

#include "platform/win.h"
#include "simhost/loader/pe_image.h"

namespace sim {
namespace {

const char notADll[] = "it is not a 64-bit Windows DLL";
const char importsOutside[] = "its import table lies outside the file";

class Image {
public:
    explicit Image(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const { return bytes_.size(); }

    template <typename T>
    bool fetch(std::uint64_t offset, T& out) const
    {
        if (offset > size() || sizeof out > size() - offset) return false;
        std::memcpy(&out, bytes_.data() + offset, sizeof out);
        return true;
    }
    // A text that ends with its zero inside the file.
    bool text(std::uint64_t offset, std::string& out) const
    {
        if (offset >= size()) return false;
        const auto* start = bytes_.data() + offset;
        const auto* end = static_cast<const unsigned char*>(std::memchr(start, 0, size() - offset));
        if (end == nullptr) return false;
        out.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
        return true;
    }

private:
    std::vector<unsigned char> bytes_;
};

std::string cutShort(std::uint64_t size, std::uint64_t needed)
{
    return "the file is cut short: it ends at byte " + std::to_string(size) + ", its headers reach byte " +
           std::to_string(needed);
}

// Where the loader would find the bytes of an address range: inside the raw
// data of one section, or inside the headers.
class Layout {
public:
    Layout(const Image& image, std::vector<IMAGE_SECTION_HEADER> sections, std::uint64_t headerBytes)
        : image_(image), sections_(std::move(sections)), headerBytes_(headerBytes) {}

    bool offsetOf(std::uint64_t rva, std::uint64_t length, std::uint64_t& at) const
    {
        if (rva + length <= headerBytes_) return at = rva, true;
        for (const IMAGE_SECTION_HEADER& s : sections_)
            if (rva >= s.VirtualAddress && rva + length <= std::uint64_t{s.VirtualAddress} + s.SizeOfRawData)
                return at = rva - s.VirtualAddress + s.PointerToRawData, true;
        return false;
    }
    template <typename T>
    bool fetch(std::uint64_t rva, T& out) const
    {
        std::uint64_t at;
        return offsetOf(rva, sizeof out, at) && image_.fetch(at, out);
    }
    bool text(std::uint64_t rva, std::string& out) const
    {
        std::uint64_t at;
        return offsetOf(rva, 1, at) && image_.text(at, out);
    }

private:
    const Image& image_;
    std::vector<IMAGE_SECTION_HEADER> sections_;
    std::uint64_t headerBytes_;
};

bool readLibrary(const Layout& layout, const IMAGE_IMPORT_DESCRIPTOR& descriptor, ImportedLibrary& library)
{
    IMAGE_THUNK_DATA64 slot;
    if (!layout.text(descriptor.Name, library.name) || !layout.fetch(descriptor.FirstThunk, slot)) return false;
    const DWORD namesAt = descriptor.OriginalFirstThunk ? descriptor.OriginalFirstThunk : descriptor.FirstThunk;
    for (std::uint64_t rva = namesAt;; rva += sizeof(IMAGE_THUNK_DATA64)) {
        IMAGE_THUNK_DATA64 thunk;
        if (!layout.fetch(rva, thunk)) return false;
        if (thunk.u1.AddressOfData == 0) return true;
        if (IMAGE_SNAP_BY_ORDINAL64(thunk.u1.Ordinal)) {
            library.ordinals.push_back(static_cast<unsigned>(IMAGE_ORDINAL64(thunk.u1.Ordinal)));
            continue;
        }
        std::string function;
        if (!layout.text((thunk.u1.AddressOfData & 0x7FFFFFFF) + 2, function)) return false;  // past the hint
        library.functions.push_back(std::move(function));
    }
}

std::string check(const Image& image, std::vector<ImportedLibrary>& imports)
{
    IMAGE_DOS_HEADER dos;
    if (!image.fetch(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return notADll;
    if (dos.e_lfanew < 0) return "its headers lie outside the file";
    const std::uint64_t ntAt = static_cast<std::uint64_t>(dos.e_lfanew);
    IMAGE_NT_HEADERS64 nt;
    if (!image.fetch(ntAt, nt)) return cutShort(image.size(), ntAt + sizeof nt);
    const IMAGE_FILE_HEADER& header = nt.FileHeader;
    if (nt.Signature != IMAGE_NT_SIGNATURE) return notADll;
    // A PE image of another kind is named as such: the loader would map a
    // program as it maps a DLL, and give the plug-in's messages to its code.
    if (header.Machine != IMAGE_FILE_MACHINE_AMD64 || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        char machine[8];
        wsprintfA(machine, "0x%04X", header.Machine);
        return std::string("it is a Windows image for another machine (") + machine + "), not a 64-bit DLL";
    }
    if ((header.Characteristics & IMAGE_FILE_DLL) == 0) return "it is a Windows program, not a DLL";

    const std::uint64_t sectionsAt = ntAt + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + header.SizeOfOptionalHeader;
    std::uint64_t needed = std::max<std::uint64_t>(sectionsAt + header.NumberOfSections * sizeof(IMAGE_SECTION_HEADER),
                                                   nt.OptionalHeader.SizeOfHeaders);
    std::vector<IMAGE_SECTION_HEADER> sections(header.NumberOfSections);
    for (WORD i = 0; i < header.NumberOfSections; ++i) {
        if (!image.fetch(sectionsAt + i * sizeof(IMAGE_SECTION_HEADER), sections[i])) break;
        if (sections[i].SizeOfRawData != 0)
            needed = std::max<std::uint64_t>(needed, std::uint64_t{sections[i].PointerToRawData} + sections[i].SizeOfRawData);
    }
    if (needed > image.size()) return cutShort(image.size(), needed);

    if (nt.OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) return "";
    const DWORD tableAt = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    if (tableAt == 0) return "";
    const Layout layout(image, std::move(sections), nt.OptionalHeader.SizeOfHeaders);
    for (std::uint64_t rva = tableAt;; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        if (!layout.fetch(rva, descriptor)) return importsOutside;
        if (descriptor.Name == 0 && descriptor.FirstThunk == 0) return "";
        ImportedLibrary library;
        if (!readLibrary(layout, descriptor, library)) return importsOutside;
        imports.push_back(std::move(library));
    }
}

}  // namespace

std::string readImports(const std::wstring& path, std::vector<ImportedLibrary>& imports)
{
    imports.clear();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return "it is not a file";
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return "there is no such file";
        return "it cannot be read (Windows error " + std::to_string(error) + ")";
    }
    // A named pipe or a device opens, but a read of it may never end.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return "it is not a file";
    }
    LARGE_INTEGER size;
    std::vector<unsigned char> bytes;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (1LL << 30);
    if (ok) bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    ok = ok && (bytes.empty() || ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) &&
         read == bytes.size();
    CloseHandle(file);
    if (!ok) return "it cannot be read";
    return check(Image(std::move(bytes)), imports);
}

}  // namespace sim
