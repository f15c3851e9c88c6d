// The simulated notebook's power supply and token. Wine reports the host's power (no battery)
// and always an elevated token, and lets every process register deletions at restart, so all
// of it is played here from a scenario.
#include "outside.h"
#include "sim_notebook.h"

namespace SimNotebook {
namespace {

struct MachineState {
    BOOL bPowerCall;
    BYTE bACLineStatus;
    BYTE bBatteryFlag;
    BYTE bBatteryPercent;
    BOOL bTokenOpen;
    BOOL bTokenQuery;
    DWORD dwElevationType;
    int nAdminRights;  // 1, 0, or -1: as the elevation type says
};

MachineState g_state;
bool g_bLoaded = false;
LONG g_cOpenTokens = 0;
LONG g_cRefusedDeletes = 0;

// Token handles are fake values that no Windows call would hand out.
const ULONG_PTR kTokenBase = 0x7A5E0000;

void Defaults()
{
    g_state.bPowerCall = TRUE;
    g_state.bACLineStatus = 1;
    g_state.bBatteryFlag = 1;
    g_state.bBatteryPercent = 80;
    g_state.bTokenOpen = TRUE;
    g_state.bTokenQuery = TRUE;
    g_state.dwElevationType = 3;  // TokenElevationTypeLimited: a normal start under UAC
    g_state.nAdminRights = -1;
    InterlockedExchange(&g_cRefusedDeletes, 0);
}

// Only the limited token, the filtered one of an administrator under UAC, lacks the rights
// unless the scenario says so (sim_notebook.h).
BOOL HasAdminRights()
{
    if (g_state.nAdminRights >= 0)
        return g_state.nAdminRights != 0;
    return g_state.dwElevationType != 3;
}

// Fills the state on first use: defaults first, then the scenario file if the environment names
// one.
void EnsureLoaded()
{
    if (g_bLoaded)
        return;
    g_bLoaded = true;
    Defaults();
    WCHAR szPath[MAX_PATH] = {};
    DWORD cch = GetEnvironmentVariableW(SIM_NOTEBOOK_ENV, szPath, MAX_PATH);
    // A return of 0 means the variable is unset or empty. MAX_PATH or more is the size needed for
    // a path that did not fit. The defaults stand in both cases.
    if (cch > 0 && cch < MAX_PATH)
        LoadMachineScenario(szPath);
}

}  // namespace

// Marks the state as loaded, so the environment's scenario is not read afterwards. The count of
// open tokens is left alone.
void ResetMachine()
{
    g_bLoaded = true;
    Defaults();
}

void LoadMachineScenario(LPCWSTR pszIniPath)
{
    g_bLoaded = true;
    Defaults();
    g_state.bPowerCall = GetPrivateProfileIntW(L"power", L"call", 1, pszIniPath) != 0;
    g_state.bACLineStatus = (BYTE)GetPrivateProfileIntW(L"power", L"ac", 1, pszIniPath);
    g_state.bBatteryFlag = (BYTE)GetPrivateProfileIntW(L"power", L"battery_flag", 1, pszIniPath);
    g_state.bBatteryPercent = (BYTE)GetPrivateProfileIntW(L"power", L"percent", 80, pszIniPath);
    g_state.bTokenOpen = GetPrivateProfileIntW(L"token", L"open", 1, pszIniPath) != 0;
    g_state.bTokenQuery = GetPrivateProfileIntW(L"token", L"query", 1, pszIniPath) != 0;
    g_state.dwElevationType = GetPrivateProfileIntW(L"token", L"elevation", 3, pszIniPath);
    g_state.nAdminRights = (int)GetPrivateProfileIntW(L"token", L"admin", -1, pszIniPath);
}

void SetPowerStatus(BOOL bCallSucceeds, BYTE bACLineStatus, BYTE bBatteryFlag)
{
    // Load first; otherwise the next power or token call would load the scenario over these
    // values. The battery percentage keeps its loaded value.
    EnsureLoaded();
    g_state.bPowerCall = bCallSucceeds;
    g_state.bACLineStatus = bACLineStatus;
    g_state.bBatteryFlag = bBatteryFlag;
}

void SetElevation(BOOL bOpenSucceeds, BOOL bQuerySucceeds, DWORD dwElevationType)
{
    EnsureLoaded();
    g_state.bTokenOpen = bOpenSucceeds;
    g_state.bTokenQuery = bQuerySucceeds;
    g_state.dwElevationType = dwElevationType;
}

void SetAdminRights(int nAdminRights)
{
    EnsureLoaded();
    g_state.nAdminRights = nAdminRights;
}

LONG RefusedRestartDeletes()
{
    return InterlockedCompareExchange(&g_cRefusedDeletes, 0, 0);
}

LONG OpenTokenCount()
{
    // Exchanging 0 for 0 never changes the count; it is an atomic read.
    return InterlockedCompareExchange(&g_cOpenTokens, 0, 0);
}

BOOL IsSimTokenHandle(HANDLE h)
{
    return (ULONG_PTR)h == kTokenBase;
}

BOOL CloseSimToken(HANDLE h)
{
    // The count must be positive, so a second close after a single open fails instead of driving
    // it below zero.
    if (!IsSimTokenHandle(h) || InterlockedCompareExchange(&g_cOpenTokens, 0, 0) <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    InterlockedDecrement(&g_cOpenTokens);
    return TRUE;
}

}  // namespace SimNotebook

namespace Outside {

BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS pStatus)
{
    SimNotebook::EnsureLoaded();
    if (!pStatus || !SimNotebook::g_state.bPowerCall) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    ZeroMemory(pStatus, sizeof(*pStatus));
    pStatus->ACLineStatus = SimNotebook::g_state.bACLineStatus;
    pStatus->BatteryFlag = SimNotebook::g_state.bBatteryFlag;
    // Flag 128 means no battery, and Windows reports an unknown percentage as 255. With flag 128 a
    // stored 80 is therefore returned as 255; with flag 1 it stays 80.
    pStatus->BatteryLifePercent = (SimNotebook::g_state.bBatteryFlag & 128) ? 255 : SimNotebook::g_state.bBatteryPercent;
    pStatus->BatteryLifeTime = (DWORD)-1;
    pStatus->BatteryFullLifeTime = (DWORD)-1;
    return TRUE;
}

BOOL OpenProcessToken(HANDLE hProcess, DWORD dwDesiredAccess, PHANDLE phToken)
{
    SimNotebook::EnsureLoaded();
    if (!phToken || !SimNotebook::g_state.bTokenOpen) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Counted only once the open is certain to succeed; CloseSimToken takes it back.
    InterlockedIncrement(&SimNotebook::g_cOpenTokens);
    *phToken = (HANDLE)SimNotebook::kTokenBase;
    return TRUE;
}

BOOL GetTokenInformation(HANDLE hToken, TOKEN_INFORMATION_CLASS infoClass, LPVOID pInfo, DWORD cbInfo,
                         PDWORD pcbReturned)
{
    SimNotebook::EnsureLoaded();
    if (!SimNotebook::IsSimTokenHandle(hToken)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (infoClass != TokenElevationType || !SimNotebook::g_state.bTokenQuery) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The size is reported before the buffer check, so a caller may pass a null buffer to learn
    // that 4 bytes are needed and then call again.
    if (pcbReturned)
        *pcbReturned = sizeof(DWORD);
    if (!pInfo || cbInfo < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *(DWORD*)pInfo = SimNotebook::g_state.dwElevationType;
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR pszExistingFileName, LPCWSTR pszNewFileName, DWORD dwFlags)
{
    SimNotebook::EnsureLoaded();
    if ((dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) && !SimNotebook::HasAdminRights()) {
        InterlockedIncrement(&SimNotebook::g_cRefusedDeletes);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return ::MoveFileExW(pszExistingFileName, pszNewFileName, dwFlags);
}

}  // namespace Outside
