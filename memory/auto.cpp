#include "memory/auto.h"

#include "messages/catalog.h"
#include "platform/arx.h"

uint8_t autoModeEnabled = 0;
uint32_t lastAutoTick = 0;

namespace {

// True while the host's CMDACTIVE reads non-zero. Inline in its one caller,
// which the host calls on every idle turn: no call, frame and return of its
// own there (the compiler would keep it out of line, after a test it is told
// usually returns).
[[gnu::always_inline]] inline bool isCommandActive()
{
    // Only the type is set beforehand: a host that answers RTNORM without
    // writing it leaves a type that reads as no command, and the value is read
    // only under the type the host wrote. Zeroing the whole record would cost
    // stores on every idle turn for bytes never read.
    resbuf value;
    value.restype = 0;
    if (acedGetVar(L"CMDACTIVE", &value) != RTNORM) return false;
    // The host answers CMDACTIVE as a short: that test falls through to the clock.
    if (value.restype == RTSHORT) [[likely]] return value.resval.rint != 0;
    return value.restype == RTLONG && value.resval.rlong != 0;
}

}  // namespace

// On a 16-byte boundary, so that the off path (a flag test, a conditional jump
// to the rest and a return: 14 bytes) lies in one 64-byte line of code
// wherever the linker puts the function.
[[gnu::aligned(16)]] void onIdle()
{
    if (autoModeEnabled) autoReleaseTick();
}

void autoReleaseTick()
{
    // Cheapest test first: the idle callback runs on every idle turn of the host.
    // The window is restored while AutoCAD is in use: that return falls through.
    if (!IsIconic(adsw_acadMainWnd())) [[likely]] return;
    if (isCommandActive()) return;
    const uint32_t now = GetTickCount();
    // Unsigned subtraction keeps the interval right across the 49.7-day wrap.
    if (lastAutoTick != 0 && now - lastAutoTick < autoIntervalMs) return;
    lastAutoTick = now;
    K32EmptyWorkingSet(GetCurrentProcess());
}

void setAutoMode(bool enable)
{
    const MessageCatalog& catalog = currentCatalog();
    const wchar_t* message;
    if (enable) {
        if (autoModeEnabled) {
            message = catalog.autoAlreadyEnabled.text;
        } else {
            autoModeEnabled = 1;
            lastAutoTick = 0;
            message = catalog.autoEnabled.text;
        }
    } else if (autoModeEnabled) {
        autoModeEnabled = 0;
        message = catalog.autoDisabled.text;
    } else {
        message = catalog.autoNotEnabled.text;
    }
    acutPrintf(L"%s\n", message);
}
