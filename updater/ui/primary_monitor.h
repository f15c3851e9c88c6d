// Keeping the main window on the whole primary monitor after display or DPI changes.
#pragma once

#include <windows.h>

// EnumDisplayMonitors callback; lParam is the main window. Moves the window over the full
// rectangle of the primary monitor (taskbar included) and ends the enumeration there; every
// other monitor, and one whose information cannot be read, is passed over. The window enumerates
// with Outside::EnumDisplayMonitors, so that the tests can play monitors Wine cannot show.
BOOL CALLBACK PrimaryMonitorEnumProc(HMONITOR hMonitor, HDC hdc, LPRECT prcMonitor, LPARAM lParam);
