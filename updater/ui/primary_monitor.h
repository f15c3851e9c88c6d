// Keeping the main window on the whole primary monitor after display or DPI changes.
#pragma once

#include <windows.h>

// EnumDisplayMonitors callback; lParam is the main window. Moves the window over the full
// rectangle of the primary monitor (taskbar included) and ends the enumeration there; every
// other monitor, and one whose information cannot be read, is passed over.
BOOL CALLBACK PrimaryMonitorEnumProc(HMONITOR hMonitor, HDC hdc, LPRECT prcMonitor, LPARAM lParam);

// The monitor calls the window makes. Wine shows a single monitor whose mode never changes,
// so the tests put their own monitors here; nothing in the program changes them.
struct MonitorCalls {
    BOOL (WINAPI* pfnEnumDisplayMonitors)(HDC, LPCRECT, MONITORENUMPROC, LPARAM);
    BOOL (WINAPI* pfnGetMonitorInfoW)(HMONITOR, LPMONITORINFO);
};
extern MonitorCalls g_MonitorCalls;
