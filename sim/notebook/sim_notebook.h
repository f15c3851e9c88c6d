// Control of the simulated notebook: the power supply, the user's token (with what it may
// register for the restart), the monitors, and what the leftovers' judgement reads.
//
// A run of tapverk_sim.exe takes its scenario from the INI file named by the environment
// variable TAPVERK_SIM_NOTEBOOK, read at the first call that needs it:
//
//   [power]  call=1 (0: GetSystemPowerStatus fails)  ac=1 (ACLineStatus: 0, 1 or 255)
//            battery_flag=1 (BatteryFlag: 128 = no system battery)  percent=80
//   [token]  open=1 (0: OpenProcessToken fails)  query=1 (0: GetTokenInformation fails)
//            elevation=3 (TOKEN_ELEVATION_TYPE: 1 default, 2 full, 3 limited)
//            admin=   (1: administrator rights in effect, 0: none; unset: as the elevation
//                     type says, below)
//   [awake]  written by the run, never read: execution_state=<flags> and
//            shutdown_parameters=<level> <flags>, as the program last set them, each followed by
//            "before any window" or "with a window showing" (a visible one of the program's own)
//
// Administrator rights decide whether MoveFileExW may register a deletion at restart; Wine
// grants it to everyone, so the refusal is played here (docs/architecture.md, "The limited
// token and the restart"). A standard user's token is of the default type: elevation=1 admin=0.
//
// Tests in the same process set the values directly with the functions below.
#pragma once

#include <windows.h>

namespace SimNotebook {

#define SIM_NOTEBOOK_ENV L"TAPVERK_SIM_NOTEBOOK"

// Power and token values back to the defaults: on AC, battery fitted, limited token.
void ResetMachine();

// Loads the [power] and [token] sections of an INI file over the defaults.
void LoadMachineScenario(LPCWSTR pszIniPath);

void SetPowerStatus(BOOL bCallSucceeds, BYTE bACLineStatus, BYTE bBatteryFlag);
void SetElevation(BOOL bOpenSucceeds, BOOL bQuerySucceeds, DWORD dwElevationType);
// 1: administrator rights in effect, 0: none, -1: as the elevation type says (the default).
void SetAdminRights(int nAdminRights);

// How many deletions at restart the simulated token has refused since the last reset.
LONG RefusedRestartDeletes();

// How many token handles are open right now (every OpenProcessToken needs its CloseHandle).
LONG OpenTokenCount();

// Monitors Wine cannot show (several, none primary, one whose information cannot be read).
// While none are set, the monitor calls go through to Windows.
struct SimMonitor {
    BOOL bInfoFails;  // GetMonitorInfoW fails for this one
    BOOL bPrimary;
    RECT rc;          // its rectangle; the work area leaves 40 pixels of taskbar at the bottom
};
void SetMonitors(const SimMonitor* pMonitors, UINT cMonitors);
void ClearMonitors();
// How many simulated monitors enumerations have handed to their callbacks since SetMonitors.
UINT MonitorVisits();

// The reason Windows would list for a shutdown that hWnd holds up, kept here as Wine keeps none
// (on Windows, ShutdownBlockReasonQuery answers): TRUE with the text in pszReason (cut to
// cchReason characters with the terminator; pszReason may be NULL), or FALSE while none is
// held. A reason goes with its window.
BOOL QueryShutdownReason(HWND hWnd, LPWSTR pszReason, DWORD cchReason);

// The next cFails posts of uMsg with wParam (from any thread) fail as Windows fails a post to a
// full queue, with ERROR_NOT_ENOUGH_QUOTA; 0 makes every post go through again. Posts of other
// messages go through to Windows.
void FailPosts(UINT uMsg, WPARAM wParam, LONG cFails);
// The next cFails calls of GetMessageW fail: -1, ERROR_INVALID_PARAMETER.
void FailMessageLoop(LONG cFails);

// True for a handle that the simulated token handed out; the device side of the seam uses
// this to route Outside::CloseHandle.
BOOL IsSimTokenHandle(HANDLE h);
BOOL CloseSimToken(HANDLE h);

// Entries of this name (case ignored) are listed by the folder listings as reparse points, as
// Windows lists a link; NULL or "" lists every entry as it is. Wine makes no reparse points.
void SetListedAsReparsePoint(LPCWSTR pszName);
// While set, the process list cannot be taken (CreateToolhelp32Snapshot fails).
void SetProcessSnapshotFails(BOOL bFails);

// Process lists handed out by the seam; Outside::CloseHandle routes them by this.
BOOL IsSimSnapshotHandle(HANDLE h);
BOOL CloseSimSnapshot(HANDLE h);

}  // namespace SimNotebook
