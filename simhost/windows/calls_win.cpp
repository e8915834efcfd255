// The Windows calls of the plug-in in the Windows host: its import slots
// pointed at answers from the State, or passed on to Windows.
#include <cstring>

#include "simhost/windows/calls.h"
#include "simhost/state/state.h"
#include "simhost/windows/main_window.h"
#include "simhost/windows/record.h"

namespace {

using sim::state;


DWORD WINAPI hostGetTickCount()
{
    ++state().clockReads;
    std::int64_t answer;
    if (sim::takeAnswer("GetTickCount", answer)) return static_cast<DWORD>(answer);
    return sim::clockMs();
}

BOOL WINAPI hostIsIconic(HWND window)
{
    ++state().iconicChecks;
    std::int64_t answer;
    if (sim::takeAnswer("IsIconic", answer)) return answer != 0;
    return IsIconic(window);
}

BOOL WINAPI hostEmptyWorkingSet(HANDLE process)
{
    ++state().trims;
    sim::recordTrim();
    std::int64_t answer;
    if (sim::takeAnswer("K32EmptyWorkingSet", answer)) return answer != 0;
    return K32EmptyWorkingSet(process);
}

// A scripted answer is the working-set size in bytes, 0 for a failed call; the
// rest of the record is Windows' own.
BOOL WINAPI hostGetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD cb)
{
    ++state().measurementsTaken;
    std::int64_t bytes;
    if (!sim::takeAnswer("K32GetProcessMemoryInfo", bytes)) return K32GetProcessMemoryInfo(process, counters, cb);
    if (bytes == 0 || !K32GetProcessMemoryInfo(process, counters, cb)) return FALSE;
    counters->WorkingSetSize = static_cast<SIZE_T>(bytes);
    return TRUE;
}

HINSTANCE WINAPI hostShellExecuteW(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                                   const wchar_t* directory, int showCommand)
{
    sim::recordShellCall(owner, verb, file, parameters, directory, showCommand);
    std::int64_t answer;
    if (sim::takeAnswer("ShellExecuteW", answer)) return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(answer));
    return ShellExecuteW(owner, verb, file, parameters, directory, showCommand);
}

struct Interposer {
    const char* name;
    const void* function;
};

const Interposer interposers[] = {
    {"GetTickCount", reinterpret_cast<const void*>(&hostGetTickCount)},
    {"IsIconic", reinterpret_cast<const void*>(&hostIsIconic)},
    {"K32EmptyWorkingSet", reinterpret_cast<const void*>(&hostEmptyWorkingSet)},
    {"K32GetProcessMemoryInfo", reinterpret_cast<const void*>(&hostGetProcessMemoryInfo)},
    {"ShellExecuteW", reinterpret_cast<const void*>(&hostShellExecuteW)},
};

}  // namespace

namespace sim {

std::vector<std::string> bindImports(HMODULE module, const std::function<const void*(const char*)>& target)
{
    std::vector<std::string> left;
    auto base = reinterpret_cast<BYTE*>(module);
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return left;
    for (auto library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        const DWORD namesAt = library->OriginalFirstThunk ? library->OriginalFirstThunk : library->FirstThunk;
        auto names = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + namesAt);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) {
                left.push_back(reinterpret_cast<const char*>(base + library->Name) + std::string(" ordinal"));
                continue;
            }
            const auto byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const char* name = reinterpret_cast<const char*>(byName->Name);
            const void* function = target(name);
            // The import slots may lie in a read-only section once the loader is done.
            DWORD protection;
            if (!function || !VirtualProtect(slots, sizeof *slots, PAGE_READWRITE, &protection)) {
                left.push_back(name);
                continue;
            }
            slots->u1.Function = reinterpret_cast<ULONGLONG>(function);
            VirtualProtect(slots, sizeof *slots, protection, &protection);
        }
    }
    return left;
}

void interposeImports(HMODULE module)
{
    bindImports(module, [](const char* name) -> const void* {
        for (const Interposer& interposer : interposers)
            if (std::strcmp(name, interposer.name) == 0) return interposer.function;
        return nullptr;
    });
}

}  // namespace sim
