// Loading the plug-in with LoadLibraryW, as AutoCAD does. Its host DLLs are
// found next to the host program; FreeLibrary really unloads it, so a new load
// starts with fresh process-wide state.
//
// The file's headers are checked before the loader sees it, as the loader
// trusts them: a file with headers or an import table outside it never
// reaches the loader. Then LoadLibraryW decides, as in AutoCAD. An import
// that no DLL exports is bound by Wine to a stub that raises an exception when
// first called, so a file with one is loaded, as Wine does, but gets no
// message (importError).
#include <psapi.h>

#include "simhost/windows/calls.h"
#include "simhost/text/path_win.h"
#include "simhost/loader/pe_image.h"
#include "simhost/loader/plugin.h"
#include "simhost/text/text.h"

namespace sim {
namespace {

// A relative path names a file in the current folder, as for any program; to
// the loader a bare name would mean its own search path.
std::wstring fullPath(const std::wstring& path)
{
    const DWORD count = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (count == 0) return path;
    std::wstring out(count, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), count, out.data(), nullptr);
    if (written == 0 || written >= count) return path;
    out.resize(written);
    return out;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return out;
}

// What of the file's imports this process cannot give it, named as the user
// can act on them: the DLLs that do not load, or else the functions that the
// DLLs lack. Each DLL is loaded as the loader would find it, by name from
// here, so that the names the loader maps rather than finds on disk (the
// Universal CRT's api-ms-win-crt-*.dll) count as present.
std::string missingImports(const std::vector<ImportedLibrary>& imports)
{
    std::vector<std::string> missingLibraries, missingFunctions;
    for (const ImportedLibrary& library : imports) {
        const HMODULE module = LoadLibraryA(library.name.c_str());
        if (!module) {
            missingLibraries.push_back(library.name);
            continue;
        }
        for (const std::string& function : library.functions)
            if (!GetProcAddress(module, function.c_str())) missingFunctions.push_back(library.name + " " + function);
        for (unsigned ordinal : library.ordinals)
            if (!GetProcAddress(module, MAKEINTRESOURCEA(ordinal)))
                missingFunctions.push_back(library.name + " ordinal " + std::to_string(ordinal));
        FreeLibrary(module);
    }
    if (!missingLibraries.empty()) return "it needs " + joined(missingLibraries) + ", which this host does not have";
    if (!missingFunctions.empty()) return "its DLLs do not export " + joined(missingFunctions);
    return "";
}

// Why LoadLibraryW failed when every import is there: a DLL that an imported
// DLL needs, say.
std::string describeFailure(DWORD error)
{
    if (error == ERROR_BAD_EXE_FORMAT) return "it is not a 64-bit Windows DLL";
    return "Windows error " + std::to_string(error);
}

// A path that GetMappedFileNameW or GetFinalPathNameByHandleW gives, however long.
template <typename Get>
bool grownPath(Get get, std::wstring& path)
{
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD count = get(out.data(), static_cast<DWORD>(out.size()));
        if (count == 0) return false;
        if (count < out.size() - 1) {
            out.resize(count);
            break;
        }
        out.resize(out.size() * 2);
    }
    path = out;
    return true;
}

// Whether the file that the loader mapped at the module's base is the held
// one. The mapping's own file is asked for, not the name the module was loaded
// by (GetModuleFileNameW), which may name another file again by now. Windows
// gives it in the system's form (\Device\HarddiskVolume1\...), Wine as the
// object name of a DOS path (\??\Z:\...): the held file is named in both
// forms, and compared without case.
bool mappedIsHeld(HMODULE module, HANDLE held)
{
    std::wstring mapped, device, dos;
    if (!grownPath([&](wchar_t* out, DWORD size) { return GetMappedFileNameW(GetCurrentProcess(), module, out, size); },
                   mapped) ||
        !grownPath([&](wchar_t* out, DWORD size) {
            return GetFinalPathNameByHandleW(held, out, size, FILE_NAME_NORMALIZED | VOLUME_NAME_NT);
        }, device) ||
        !finalPath(held, dos))
        return false;
    const auto same = [&](const std::wstring& name) {
        return CompareStringOrdinal(mapped.c_str(), static_cast<int>(mapped.size()), name.c_str(),
                                    static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
    };
    return same(device) || same(L"\\??\\" + dos);
}

}  // namespace

bool Plugin::loadLibrary()
{
    if (module_) return true;
    std::wstring file = fullPath(fromUtf8(path_));
    importError_.clear();
    // A bundle's module is opened once, held open with no sharing of writes
    // or deletes until it is unloaded, checked to lie inside the bundle as
    // opened, and loaded by the path it was found at, which has no link left;
    // what the loader mapped must be that very file.
    HANDLE held = INVALID_HANDLE_VALUE;
    if (!folder_.empty()) {
        held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // A folder opens only with backup semantics: access denied here, said as for any folder.
            const DWORD attributes = GetFileAttributesW(file.c_str());
            loadError_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? "there is no such file"
                         : attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                             ? "it is not a file"
                             : "it cannot be read (Windows error " + std::to_string(error) + ")";
            return false;
        }
        heldFile_ = reinterpret_cast<std::intptr_t>(held);
        const std::wstring inside = fromUtf8(folder_) + (folder_.back() == '\\' ? L"" : L"\\");
        std::wstring real;
        if (!finalPath(held, real)) loadError_ = "where it lies cannot be told";
        else if (real.compare(0, inside.size(), inside) != 0) loadError_ = "it lies outside its bundle, at " + toUtf8(real);
        if (!loadError_.empty()) return unloadLibrary(), false;
        file = real;
    }
    std::vector<ImportedLibrary> imports;
    loadError_ = readImports(file, imports);
    if (!loadError_.empty()) return unloadLibrary(), false;
    // The loader decides; what is missing is looked for only when it refuses.
    const HMODULE module = LoadLibraryW(file.c_str());
    if (!module) {
        const DWORD error = GetLastError();
        loadError_ = missingImports(imports);
        if (loadError_.empty()) loadError_ = describeFailure(error);
        return unloadLibrary(), false;
    }
    if (held != INVALID_HANDLE_VALUE) {
        if (!mappedIsHeld(module, held)) {
            FreeLibrary(module);
            loadError_ = "the file loaded is not the one checked";
            return unloadLibrary(), false;
        }
    }
    // Windows refuses a file whose functions an imported DLL lacks; Wine loads
    // it with each such import bound to a stub that fails when called.
    importError_ = missingImports(imports);
    // Before any message: the plug-in's Windows calls go through the host from the start.
    interposeImports(module);
    module_ = module;
    return true;
}

void Plugin::unloadLibrary()
{
    if (module_) FreeLibrary(static_cast<HMODULE>(module_));
    module_ = nullptr;
    if (heldFile_ != -1) CloseHandle(reinterpret_cast<HANDLE>(heldFile_));
    heldFile_ = -1;
}

void* Plugin::symbol(const char* name) const
{
    return module_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name)) : nullptr;
}

}  // namespace sim
