// The simulated host's main window and clock outside Windows: a handle that
// stands for the window, whose minimised state is a flag, and the host clock.
#include "simhost/windows/main_window.h"
#include "simhost/state/state.h"

namespace sim {

HWND mainWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10010)); }

void minimiseMainWindow() { state().minimised = true; }
void restoreMainWindow() { state().minimised = false; }
bool mainWindowMinimised() { return state().minimised; }

void pumpMessages() {}
void pumpDueMessages() {}

// There is no other clock here: GetTickCount always answers the host's.
std::uint32_t clockMs() { return state().tickMs; }
void passTime(std::uint32_t ms) { state().tickMs += ms; }

}  // namespace sim
