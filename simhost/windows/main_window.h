// The host's main window and clock, as the plug-in's Windows calls see them.
#pragma once

#include <cstdint>

#include "platform/win.h"

namespace sim {

// The handle adsw_acadMainWnd gives: the window whose minimised state the test sets.
// In the Windows host it is a real top-level window.
HWND mainWindow();
void minimiseMainWindow();
void restoreMainWindow();
bool mainWindowMinimised();
// Handles the window messages that are waiting, as the host's message loop does.
void pumpMessages();
// The same for an idle turn of the loop: at most once in a few milliseconds of
// real time, so that a simulated day of idle turns costs no window-system
// round trip per turn.
void pumpDueMessages();
// What GetTickCount tells the plug-in now.
std::uint32_t clockMs();
// Lets time pass for the message loop: the host clock is advanced at once; on the
// real clock the host waits, handling window messages meanwhile.
void passTime(std::uint32_t ms);

}  // namespace sim
