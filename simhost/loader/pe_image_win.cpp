// Reading a PE file's headers and import table without trusting any offset in
// it: every look-up is checked against the file's size first, in 64 bits, so
// that no header value (a negative e_lfanew among them) can wrap the check.
// Only what the checks look at is read, a page at a time, never the whole
// file: a module may be of any size (a sparse file of gigabytes), and the
// import table's walk is bounded in its entries and in each name.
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
    Image(HANDLE file, std::uint64_t size) : file_(file), size_(size), pages_(cachedPages) {}
    std::uint64_t size() const { return size_; }
    // The system's error of a read that failed, or 0.
    DWORD error() const { return error_; }

    template <typename T>
    bool fetch(std::uint64_t offset, T& out) const
    {
        if (offset > size() || sizeof out > size() - offset) return false;
        auto* to = reinterpret_cast<unsigned char*>(&out);
        for (std::size_t done = 0; done < sizeof out;) {
            const unsigned char* page = pageAt(offset + done);
            if (page == nullptr) return false;
            const std::size_t at = static_cast<std::size_t>((offset + done) % pageBytes);
            const std::size_t n = std::min(sizeof out - done, pageBytes - at);
            std::memcpy(to + done, page + at, n);
            done += n;
        }
        return true;
    }
    // A text that ends with its zero inside the file, of at most maxImportNameBytes;
    // longer is false and sets tooLong.
    bool text(std::uint64_t offset, std::string& out, bool& tooLong) const
    {
        out.clear();
        for (std::uint64_t at = offset; at < size();) {
            const unsigned char* page = pageAt(at);
            if (page == nullptr) return false;
            const std::size_t from = static_cast<std::size_t>(at % pageBytes);
            const std::size_t left = static_cast<std::size_t>(std::min<std::uint64_t>(pageBytes - from, size() - at));
            const auto* end = static_cast<const unsigned char*>(std::memchr(page + from, 0, left));
            const std::size_t n = end ? static_cast<std::size_t>(end - (page + from)) : left;
            if (out.size() + n > maxImportNameBytes) return tooLong = true, false;
            out.append(reinterpret_cast<const char*>(page + from), n);
            if (end) return true;
            at += n;
        }
        return false;
    }

private:
    static constexpr std::size_t pageBytes = 4096;
    static constexpr std::size_t cachedPages = 64;  // the headers, thunks and names at once
    struct Page {
        std::uint64_t number = ~std::uint64_t{0};
        std::vector<unsigned char> bytes;
    };

    // The page that holds a byte inside the file, read once while it stays cached.
    const unsigned char* pageAt(std::uint64_t offset) const
    {
        const std::uint64_t number = offset / pageBytes;
        Page& page = pages_[number % cachedPages];
        if (page.number == number) return page.bytes.data();
        page.number = ~std::uint64_t{0};
        const std::uint64_t start = number * pageBytes;
        page.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(pageBytes, size() - start)));
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(start);
        where.OffsetHigh = static_cast<DWORD>(start >> 32);
        DWORD read = 0;
        if (!ReadFile(file_, page.bytes.data(), static_cast<DWORD>(page.bytes.size()), &read, &where)) {
            error_ = GetLastError();
            return nullptr;
        }
        // Shorter than its size said: cut while it is read.
        if (read != page.bytes.size()) return error_ = ERROR_HANDLE_EOF, nullptr;
        page.number = number;
        return page.bytes.data();
    }

    HANDLE file_;
    std::uint64_t size_;
    mutable std::vector<Page> pages_;
    mutable DWORD error_ = 0;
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
    bool text(std::uint64_t rva, std::string& out, bool& tooLong) const
    {
        std::uint64_t at;
        return offsetOf(rva, 1, at) && image_.text(at, out, tooLong);
    }

private:
    const Image& image_;
    std::vector<IMAGE_SECTION_HEADER> sections_;
    std::uint64_t headerBytes_;
};

// Why the walk of the import table stopped short, when it did.
enum class Walk { Read, Outside, TooMany, TooLong };

// One DLL's imports; entries counts the DLLs and functions of the whole table.
Walk readLibrary(const Layout& layout, const IMAGE_IMPORT_DESCRIPTOR& descriptor, ImportedLibrary& library,
                 std::size_t& entries)
{
    IMAGE_THUNK_DATA64 slot;
    bool tooLong = false;
    if (!layout.text(descriptor.Name, library.name, tooLong)) return tooLong ? Walk::TooLong : Walk::Outside;
    if (!layout.fetch(descriptor.FirstThunk, slot)) return Walk::Outside;
    const DWORD namesAt = descriptor.OriginalFirstThunk ? descriptor.OriginalFirstThunk : descriptor.FirstThunk;
    for (std::uint64_t rva = namesAt;; rva += sizeof(IMAGE_THUNK_DATA64)) {
        IMAGE_THUNK_DATA64 thunk;
        if (!layout.fetch(rva, thunk)) return Walk::Outside;
        if (thunk.u1.AddressOfData == 0) return Walk::Read;
        if (++entries > maxImportEntries) return Walk::TooMany;
        if (IMAGE_SNAP_BY_ORDINAL64(thunk.u1.Ordinal)) {
            library.ordinals.push_back(static_cast<unsigned>(IMAGE_ORDINAL64(thunk.u1.Ordinal)));
            continue;
        }
        std::string function;
        if (!layout.text((thunk.u1.AddressOfData & 0x7FFFFFFF) + 2, function, tooLong))  // past the hint
            return tooLong ? Walk::TooLong : Walk::Outside;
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
    std::size_t entries = 0;
    for (std::uint64_t rva = tableAt;; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        if (!layout.fetch(rva, descriptor)) return importsOutside;
        if (descriptor.Name == 0 && descriptor.FirstThunk == 0) return "";
        ImportedLibrary library;
        const Walk walk = ++entries > maxImportEntries ? Walk::TooMany : readLibrary(layout, descriptor, library, entries);
        if (walk == Walk::Outside) return importsOutside;
        if (walk == Walk::TooMany)
            return "its import table has more than " + std::to_string(maxImportEntries) + " entries";
        if (walk == Walk::TooLong)
            return "its import table has a name of more than " + std::to_string(maxImportNameBytes) + " bytes";
        imports.push_back(std::move(library));
    }
}

}  // namespace

std::string readImports(void* file, std::vector<ImportedLibrary>& imports)
{
    imports.clear();
    // A named pipe or a device opens, but a read of it may never end.
    LARGE_INTEGER size;
    if (GetFileType(file) != FILE_TYPE_DISK) return "it is not a file";
    if (!GetFileSizeEx(file, &size)) return "it cannot be read (Windows error " + std::to_string(GetLastError()) + ")";
    const Image image(file, static_cast<std::uint64_t>(size.QuadPart));
    std::string problem = check(image, imports);
    if (image.error() != 0) {
        imports.clear();
        problem = "it cannot be read (Windows error " + std::to_string(image.error()) + ")";
    }
    return problem;
}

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
    const std::string problem = readImports(file, imports);
    CloseHandle(file);
    return problem;
}

}  // namespace sim
