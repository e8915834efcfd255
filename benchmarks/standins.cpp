// The Windows and host calls of the idle path, for the benchmark: each only
// reads or counts, so that what is measured is the plug-in. Defined in the
// benchmark program itself, which exports them: the dynamic linker then binds
// the plug-in's calls (and the baseline module's) to these rather than to the
// recording ones of the simulated host library.
#include "benchmarks/standins.h"

namespace bench {
bool minimised = false;
std::uint32_t tickMs = 100000;
std::uint32_t tickStepMs = 0;
long trims = 0;
}  // namespace bench

namespace {
HWND const mainWindow = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x1000));
}  // namespace

HWND adsw_acadMainWnd() { return mainWindow; }

extern "C" BOOL IsIconic(HWND window) { return window == mainWindow && bench::minimised; }

extern "C" DWORD GetTickCount()
{
    bench::tickMs += bench::tickStepMs;
    return bench::tickMs;
}

int acedGetVar(const wchar_t* name, resbuf* result)
{
    // Every name but CMDACTIVE fails, as the host's does.
    static const wchar_t cmdActive[] = L"CMDACTIVE";
    for (int i = 0; cmdActive[i] != L'\0'; ++i)
        if (name[i] != cmdActive[i]) return RTERROR;
    if (name[sizeof cmdActive / sizeof cmdActive[0] - 1] != L'\0') return RTERROR;
    result->restype = RTSHORT;
    result->resval.rint = 0;
    return RTNORM;
}

extern "C" BOOL K32EmptyWorkingSet(HANDLE)
{
    ++bench::trims;
    return 1;
}
