// The update worker. It reports by posting only, never by sending, so the window may block
// in its destruction waiting for it.
#include "update_worker.h"

#include "outside.h"
#include "staging_paths.h"

namespace {

// A notebook unplugged or without battery is refused before anything is written. A failing
// status call, or a status Windows could not read (255, "unknown", though it has the no-battery
// bit), does not stop the attempt: the run sequence has already checked both once.
DWORD CheckPower()
{
    SYSTEM_POWER_STATUS sps;
    ZeroMemory(&sps, sizeof(sps));
    if (!Outside::GetSystemPowerStatus(&sps))
        return 0;
    if (sps.ACLineStatus == AC_LINE_OFFLINE)
        return RUN_NO_AC_POWER;
    if (sps.BatteryFlag != BATTERY_FLAG_UNKNOWN && (sps.BatteryFlag & BATTERY_FLAG_NO_BATTERY))
        return RUN_NO_BATTERY;
    return 0;
}

// Runs one staged tool; a non-zero exit code of the tool counts as RUN_FAILED. pStillRunning
// as in RunOptions.
DWORD RunTool(LPCWSTR pszFile, LPCWSTR pszParameters, HANDLE hCancelEvent, DWORD dwTimeoutMs,
              BOOL bTerminateOnTimeout, CChildProcess* pStillRunning)
{
    DWORD dwExitCode = (DWORD)-1;
    RunOptions options(dwTimeoutMs, bTerminateOnTimeout);
    options.hCancelEvent = hCancelEvent;
    options.pStillRunning = pStillRunning;
    DWORD dwResult = RunProcessWithOptions(pszFile, pszParameters, options, &dwExitCode);
    if (dwResult != 0)
        return dwResult;
    return dwExitCode == 0 ? 0 : RUN_FAILED;
}

}  // namespace

DWORD WINAPI UpdateThreadProc(LPVOID pParam)
{
    UpdateThreadParam* pUpdate = (UpdateThreadParam*)pParam;
    if (!pUpdate || !pUpdate->hWnd)
        return 0;

    DWORD dwResult = CheckPower();
    if (dwResult == 0) {
        // The reflash tool is never ended by us: a tool stopped while writing would leave the
        // touchpad half-flashed. On cancel or time-out only our wait ends, and the window gets
        // the tool's handle with the result, so that no restart cuts the flash short.
        dwResult = RunTool(g_szReflashTool, REFLASH_PARAMETERS, pUpdate->hCancelEvent, REFLASH_TIMEOUT_MS, FALSE,
                           &pUpdate->ReflashProcess);
        if (dwResult == 0)
            dwResult = RunTool(g_szInfoTool, VERIFY_PARAMETERS, pUpdate->hCancelEvent, VERIFY_TIMEOUT_MS, TRUE,
                               NULL);
    }

    // Windows may fail the post (a full queue): the window then takes the result from the
    // parameter block when it sees this thread end, so nothing more is to be done here.
    pUpdate->dwResult = dwResult;
    Outside::PostMessageW(pUpdate->hWnd, WM_UPDATE_NOTIFY, NOTIFY_UPDATE_DONE, (LPARAM)dwResult);
    return 0;
}
