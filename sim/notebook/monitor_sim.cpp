// The simulated notebook's monitors: the tests' own, played in place of Wine's single monitor,
// or Windows' when none are set.
#include <vector>

#include "outside.h"
#include "sim_notebook.h"

namespace SimNotebook {
namespace {

std::vector<SimMonitor> g_monitors;
UINT g_cVisits = 0;

}  // namespace

void SetMonitors(const SimMonitor* pMonitors, UINT cMonitors)
{
    g_monitors.assign(pMonitors, pMonitors + cMonitors);
    g_cVisits = 0;
}

void ClearMonitors()
{
    g_monitors.clear();
    g_cVisits = 0;
}

UINT MonitorVisits()
{
    return g_cVisits;
}

}  // namespace SimNotebook

namespace Outside {

// Simulated monitors are numbered from 1 as their handles.
BOOL EnumDisplayMonitors(HDC hdc, LPCRECT prcClip, MONITORENUMPROC pfnEnum, LPARAM lParam)
{
    using SimNotebook::g_monitors;
    if (g_monitors.empty())
        return ::EnumDisplayMonitors(hdc, prcClip, pfnEnum, lParam);
    for (size_t i = 0; i < g_monitors.size(); ++i) {
        ++SimNotebook::g_cVisits;
        RECT rc = g_monitors[i].rc;
        if (!pfnEnum((HMONITOR)(i + 1), hdc, &rc, lParam))
            break;
    }
    return TRUE;
}

BOOL GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO pmi)
{
    using SimNotebook::g_monitors;
    if (g_monitors.empty())
        return ::GetMonitorInfoW(hMonitor, pmi);
    const size_t i = (size_t)hMonitor - 1;
    if (i >= g_monitors.size() || g_monitors[i].bInfoFails || !pmi || pmi->cbSize != sizeof(MONITORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pmi->rcMonitor = g_monitors[i].rc;
    pmi->rcWork = g_monitors[i].rc;
    pmi->rcWork.bottom -= 40;
    pmi->dwFlags = g_monitors[i].bPrimary ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

}  // namespace Outside
