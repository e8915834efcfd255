// The few Windows calls the plug-in makes. On Windows the system headers declare
// them; everywhere else this header does, and the simulated host defines them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#else

typedef int BOOL;
typedef std::uint32_t DWORD;
typedef std::size_t SIZE_T;
typedef void* HANDLE;
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;

#define SW_SHOWNORMAL 1

// Same layout as the Windows record: 72 bytes on x86-64.
struct PROCESS_MEMORY_COUNTERS {
    DWORD cb;
    DWORD PageFaultCount;
    SIZE_T PeakWorkingSetSize;
    SIZE_T WorkingSetSize;
    SIZE_T QuotaPeakPagedPoolUsage;
    SIZE_T QuotaPagedPoolUsage;
    SIZE_T QuotaPeakNonPagedPoolUsage;
    SIZE_T QuotaNonPagedPoolUsage;
    SIZE_T PagefileUsage;
    SIZE_T PeakPagefileUsage;
};

extern "C" {
HANDLE GetCurrentProcess();
BOOL K32GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD cb);
BOOL K32EmptyWorkingSet(HANDLE process);
BOOL IsIconic(HWND window);
DWORD GetTickCount();
HINSTANCE ShellExecuteW(HWND owner, const wchar_t* verb, const wchar_t* file,
                        const wchar_t* parameters, const wchar_t* directory, int showCommand);
}

// The bounded and case-blind string functions of the Windows C runtime.
// Errors are reported as the runtime reports them: a non-zero result and an empty destination.
typedef int errno_t;
errno_t wcscpy_s(wchar_t* dest, std::size_t destSize, const wchar_t* src);
errno_t wcscat_s(wchar_t* dest, std::size_t destSize, const wchar_t* src);
int _wcsicmp(const wchar_t* a, const wchar_t* b);
int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t count);

#endif

static_assert(sizeof(PROCESS_MEMORY_COUNTERS) == 72, "the record is 72 bytes on x86-64");

// The plug-in's exports. On Windows the .def file lists them and nothing else is
// exported; elsewhere everything is hidden but what is marked.
#ifdef _WIN32
#define KELPORA_EXPORT
#else
#define KELPORA_EXPORT __attribute__((visibility("default")))
#endif

// Buffer sizes come from the array itself, never from a repeated literal.
template <typename T, std::size_t N>
constexpr std::size_t countOf(const T (&)[N]) { return N; }
