#include "memory/release.h"

#include "builds/release.h"
#include "memory/auto.h"
#include "messages/catalog.h"
#include "platform/arx.h"

namespace {
const wchar_t runTag[] = L"[dizezoraruv_" KELPORA_YEAR_TEXT L" run]";
constexpr double megabytesPerByte = 1.0 / 1048576.0;
}  // namespace

uint64_t workingSetBytes()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
    return counters.WorkingSetSize;
}

void reportRelease(uint64_t bytesBefore, uint64_t bytesAfter)
{
    if (bytesBefore == 0 || bytesAfter == 0) return;
    if (bytesAfter < bytesBefore) {
        const double released = static_cast<double>(bytesBefore - bytesAfter) * megabytesPerByte;
        acutPrintf(L"\n%s Released memory: %.2f MB.", runTag, released);
    } else {
        acutPrintf(L"\n%s memory now %.2f MB.", runTag, static_cast<double>(bytesAfter) * megabytesPerByte);
    }
}

void printAutoStatus()
{
    const MessageCatalog& catalog = currentCatalog();
    acutPrintf(L"\n%s\n", autoModeEnabled ? catalog.autoStatusEnabled.text : catalog.autoStatusDisabled.text);
}

void releaseNow()
{
    const HANDLE process = GetCurrentProcess();
    const uint64_t bytesBefore = workingSetBytes();
    if (!K32EmptyWorkingSet(process)) {
        acutPrintf(L"\nFailed to empty memory.\n");
        return;
    }
    reportRelease(bytesBefore, workingSetBytes());
    printAutoStatus();
}
