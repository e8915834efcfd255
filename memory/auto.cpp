#include "memory/auto.h"

#include "messages/catalog.h"
#include "platform/arx.h"

uint8_t autoModeEnabled = 0;
uint32_t lastAutoTick = 0;

void onIdle()
{
    if (autoModeEnabled) autoReleaseTick();
}

void autoReleaseTick()
{
    // Cheapest test first: the idle callback runs on every idle turn of the host.
    if (!IsIconic(adsw_acadMainWnd())) return;
    if (isCommandActive()) return;
    const uint32_t now = GetTickCount();
    // Unsigned subtraction keeps the interval right across the 49.7-day wrap.
    if (lastAutoTick != 0 && now - lastAutoTick < autoIntervalMs) return;
    lastAutoTick = now;
    K32EmptyWorkingSet(GetCurrentProcess());
}

bool isCommandActive()
{
    resbuf value = {};
    if (acedGetVar(L"CMDACTIVE", &value) != RTNORM) return false;
    if (value.restype == RTSHORT) return value.resval.rint != 0;
    if (value.restype == RTLONG) return value.resval.rlong != 0;
    return false;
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
