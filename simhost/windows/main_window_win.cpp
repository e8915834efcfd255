// The Windows host's main window and message loop. The window is real, so the
// plug-in's IsIconic sees what ShowWindow did; under Wine it needs a display
// driver (the tests choose Wine's null driver).
#include "builds/release.h"
#include "simhost/windows/main_window.h"
#include "simhost/state/state.h"

namespace sim {
namespace {

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The host ends with QUIT or the end of its input, not with its window.
    if (message == WM_CLOSE) {
        ShowWindow(window, SW_MINIMIZE);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND createMainWindow()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"KelporaSimulatedAutoCAD";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName,
                                        L"AutoCAD " KELPORA_YEAR_TEXT L" (simulated host)", WS_OVERLAPPEDWINDOW,
                                        CW_USEDEFAULT, CW_USEDEFAULT, 800, 600, nullptr, nullptr,
                                        windowClass.hInstance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return window;
}

}  // namespace

HWND mainWindow()
{
    static const HWND window = createMainWindow();
    return window;
}

void minimiseMainWindow()
{
    ShowWindow(mainWindow(), SW_MINIMIZE);
    pumpMessages();
}

void restoreMainWindow()
{
    ShowWindow(mainWindow(), SW_RESTORE);
    pumpMessages();
}

bool mainWindowMinimised() { return IsIconic(mainWindow()) != 0; }

void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Under Wine a PeekMessage is a round trip to the Wine server, dearer than
// the idle turn itself; GetTickCount is not. Messages are handled about as
// often as a real message loop would wake.
void pumpDueMessages()
{
    constexpr DWORD pumpEveryMs = 10;
    static DWORD last = GetTickCount() - pumpEveryMs;
    const DWORD now = GetTickCount();
    if (now - last < pumpEveryMs) return;
    last = now;
    pumpMessages();
}

std::uint32_t clockMs() { return state().hostClock ? state().tickMs : GetTickCount(); }

void passTime(std::uint32_t ms)
{
    if (state().hostClock) {
        state().tickMs += ms;
        return;
    }
    const DWORD start = GetTickCount();
    for (DWORD elapsed = 0; elapsed < ms; elapsed = GetTickCount() - start) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
        pumpMessages();
    }
}

}  // namespace sim
