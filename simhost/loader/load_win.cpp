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
#include <winternl.h>

#include "simhost/windows/calls.h"
#include "simhost/text/path_win.h"
#include "simhost/loader/pe_image.h"
#include "simhost/loader/plugin.h"
#include "simhost/text/text.h"

// ntdll's, which MinGW's headers do not declare: STATUS_SUCCESS when both
// addresses lie in views of one file, the first an image's.
extern "C" NTSTATUS NTAPI NtAreMappedFilesTheSame(PVOID fileMappedAsImage, PVOID fileMappedAsFile);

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

// Whether the image that the loader mapped at the module's base is of the held
// file: the two mappings' files are compared by the system itself, not by any
// name. The name of the mapping (GetMappedFileNameW) will not do: Wine gives
// the path the loader opened, which names the held file again by the time it
// is asked, whatever file the loader found there.
bool mappedIsHeld(HMODULE module, HANDLE held)
{
    const HANDLE section = CreateFileMappingW(held, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (section == nullptr) return false;
    void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 1);
    CloseHandle(section);
    if (view == nullptr) return false;
    const bool same = NtAreMappedFilesTheSame(module, view) == 0;  // STATUS_SUCCESS
    UnmapViewOfFile(view);
    return same;
}

// A test's pause in a load (KELPORA_TEST_LOAD_PAUSE, a folder): the host makes
// the file 'reached' there, then waits up to a minute for the file 'awaited',
// so that a test can change the bundle at this very point.
void testPause(const wchar_t* reached, const wchar_t* awaited)
{
    wchar_t folder[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"KELPORA_TEST_LOAD_PAUSE", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const std::wstring mark = std::wstring(folder) + L"\\" + reached, wanted = std::wstring(folder) + L"\\" + awaited;
    const HANDLE made = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
    for (int i = 0; i < 6000 && GetFileAttributesW(wanted.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(10);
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
    // What is checked is the held file itself, not what its path names by now.
    std::vector<ImportedLibrary> imports;
    loadError_ = held != INVALID_HANDLE_VALUE ? readImports(held, imports) : readImports(file, imports);
    if (!loadError_.empty()) return unloadLibrary(), false;
    testPause(L"checked", L"load");
    // The loader decides; what is missing is looked for only when it refuses.
    const HMODULE module = LoadLibraryW(file.c_str());
    if (!module) {
        const DWORD error = GetLastError();
        loadError_ = missingImports(imports);
        if (loadError_.empty()) loadError_ = describeFailure(error);
        return unloadLibrary(), false;
    }
    testPause(L"loaded", L"compare");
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
