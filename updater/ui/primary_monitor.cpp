/*
 * Fits the window handed over in lParam to the primary monitor, testing one monitor per call.
 */
#include "primary_monitor.h"

#include "outside.h"

BOOL CALLBACK PrimaryMonitorEnumProc(HMONITOR hMonitor, HDC hdc, LPRECT prcMonitor, LPARAM lParam)
{
    MONITORINFO mi;
    ZeroMemory(&mi, sizeof(mi));
    // GetMonitorInfoW fails unless cbSize is set beforehand.
    mi.cbSize = sizeof(mi);
    if (!Outside::GetMonitorInfoW(hMonitor, &mi) || !(mi.dwFlags & MONITORINFOF_PRIMARY))
        return TRUE;

    MoveWindow((HWND)lParam, mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right - mi.rcMonitor.left,
               mi.rcMonitor.bottom - mi.rcMonitor.top, TRUE);
    // Stopping early makes EnumDisplayMonitors return FALSE too, which here signals no error.
    return FALSE;
}
