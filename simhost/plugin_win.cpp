// Loading the plug-in with LoadLibraryW, as AutoCAD does. Its host DLLs are
// found next to the host program; FreeLibrary really unloads it, so a new load
// starts with fresh process-wide state.
#include <cstring>

#include "simhost/interpose.h"
#include "simhost/sim.h"

namespace sim {
namespace {

std::wstring wide(const std::string& utf8)
{
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(count > 0 ? count - 1 : 0, L'\0');
    if (count > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), count);
    return out;
}

struct ImportedLibrary {
    std::string name;
    std::vector<std::string> functions;  // imported by name
};

// The import table of a PE file on disk; empty when it cannot be read.
std::vector<ImportedLibrary> importsOf(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::vector<unsigned char> bytes(GetFileSize(file, nullptr));
    DWORD read = 0;
    const bool ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
    CloseHandle(file);
    if (!ok) return {};

    auto fetch = [&](std::size_t offset, auto& out) {
        if (offset + sizeof out > bytes.size()) return false;
        std::memcpy(&out, bytes.data() + offset, sizeof out);
        return true;
    };
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS64 nt;
    if (!fetch(0, dos) || !fetch(dos.e_lfanew, nt) || nt.Signature != IMAGE_NT_SIGNATURE ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return {};
    const std::size_t sectionsAt = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
    auto fileOffset = [&](DWORD rva) -> std::size_t {
        for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER section;
            if (!fetch(sectionsAt + i * sizeof section, section)) break;
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
                return rva - section.VirtualAddress + section.PointerToRawData;
        }
        return bytes.size();
    };
    auto textAt = [&](DWORD rva) {
        const std::size_t at = fileOffset(rva);
        std::string out;
        for (std::size_t i = at; i < bytes.size() && bytes[i] != 0; ++i) out += static_cast<char>(bytes[i]);
        return out;
    };

    std::vector<ImportedLibrary> libraries;
    const DWORD tableAt = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    IMAGE_IMPORT_DESCRIPTOR descriptor;
    for (std::size_t at = fileOffset(tableAt); fetch(at, descriptor) && descriptor.Name != 0; at += sizeof descriptor) {
        ImportedLibrary library{textAt(descriptor.Name), {}};
        const DWORD namesAt = descriptor.OriginalFirstThunk ? descriptor.OriginalFirstThunk : descriptor.FirstThunk;
        IMAGE_THUNK_DATA64 thunk;
        for (std::size_t t = fileOffset(namesAt); fetch(t, thunk) && thunk.u1.AddressOfData != 0; t += sizeof thunk)
            if (!IMAGE_SNAP_BY_ORDINAL64(thunk.u1.Ordinal))
                library.functions.push_back(textAt(static_cast<DWORD>(thunk.u1.AddressOfData) + 2));  // past the hint
        libraries.push_back(std::move(library));
    }
    return libraries;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return out;
}

// Why LoadLibraryW failed, named as the user can act on it: the host DLLs that
// this host lacks, or the functions that its DLLs lack.
std::string describeFailure(const std::wstring& path, DWORD error)
{
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return "there is no such file";
    const std::vector<ImportedLibrary> imports = importsOf(path);
    std::vector<std::string> missingLibraries, missingFunctions;
    for (const ImportedLibrary& library : imports) {
        char found[MAX_PATH];
        if (!SearchPathA(nullptr, library.name.c_str(), nullptr, MAX_PATH, found, nullptr)) {
            missingLibraries.push_back(library.name);
            continue;
        }
        const HMODULE module = LoadLibraryA(library.name.c_str());
        if (!module) continue;
        for (const std::string& function : library.functions)
            if (!GetProcAddress(module, function.c_str())) missingFunctions.push_back(library.name + " " + function);
        FreeLibrary(module);
    }
    if (!missingLibraries.empty())
        return "it needs " + joined(missingLibraries) + ", which" +
               " this host does not have";
    if (!missingFunctions.empty()) return "this host's DLLs lack " + joined(missingFunctions);
    if (error == ERROR_BAD_EXE_FORMAT) return "it is not a 64-bit Windows DLL";
    return "Windows error " + std::to_string(error);
}

}  // namespace

bool Plugin::loadLibrary()
{
    if (module_) return true;
    const std::wstring file = wide(path_);
    const HMODULE module = LoadLibraryW(file.c_str());
    if (!module) {
        loadError_ = describeFailure(file, GetLastError());
        return false;
    }
    // Before any message: the plug-in's Windows calls go through the host from the start.
    interposeImports(module);
    module_ = module;
    return true;
}

void Plugin::unloadLibrary()
{
    if (module_) FreeLibrary(static_cast<HMODULE>(module_));
    module_ = nullptr;
}

void* Plugin::symbol(const char* name) const
{
    return module_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name)) : nullptr;
}

}  // namespace sim
