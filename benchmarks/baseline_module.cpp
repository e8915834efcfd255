// The baselines of the idle benchmark, in a module of their own loaded as the
// plug-in is, so that a call of them crosses the same boundary: an empty idle
// callback, and the least a callback that acts only while the main window is
// minimised must do.
#include "platform/arx.h"

#define KELPORA_BASELINE extern "C" __attribute__((visibility("default")))

KELPORA_BASELINE void emptyIdle() {}

KELPORA_BASELINE void windowTestIdle()
{
    if (!IsIconic(adsw_acadMainWnd())) return;
    asm volatile("");  // the minimised branch, which the benchmark never takes
}
