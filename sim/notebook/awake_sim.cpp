// The simulated notebook's power manager and shutdown order: each call goes on to Windows, and
// a run of tapverk_sim.exe writes what it asked into its scenario (sim_notebook.h, [awake]),
// with whether a window of the program was already showing, so that its tests can see it.
#include "outside.h"
#include "sim_notebook.h"

#include <strsafe.h>

namespace SimNotebook {
namespace {

BOOL CALLBACK FindOwnVisibleWindow(HWND hWnd, LPARAM lParam)
{
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(hWnd, &dwProcess);
    if (dwProcess == GetCurrentProcessId() && IsWindowVisible(hWnd)) {
        *(BOOL*)lParam = TRUE;
        return FALSE;
    }
    return TRUE;
}

void Record(LPCWSTR pszKey, LPCWSTR pszValues)
{
    WCHAR szIni[MAX_PATH] = {};
    const DWORD cch = GetEnvironmentVariableW(SIM_NOTEBOOK_ENV, szIni, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return;
    BOOL bWindow = FALSE;
    EnumWindows(FindOwnVisibleWindow, (LPARAM)&bWindow);
    WCHAR szLine[96] = {};
    StringCchPrintfW(szLine, ARRAYSIZE(szLine), L"%s %s", pszValues,
                     bWindow ? L"with a window showing" : L"before any window");
    WritePrivateProfileStringW(L"awake", pszKey, szLine, szIni);
}

}  // namespace
}  // namespace SimNotebook

namespace Outside {

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE esFlags)
{
    WCHAR szValues[16] = {};
    StringCchPrintfW(szValues, ARRAYSIZE(szValues), L"0x%08lX", (unsigned long)esFlags);
    SimNotebook::Record(L"execution_state", szValues);
    return ::SetThreadExecutionState(esFlags);
}

BOOL SetProcessShutdownParameters(DWORD dwLevel, DWORD dwFlags)
{
    WCHAR szValues[32] = {};
    StringCchPrintfW(szValues, ARRAYSIZE(szValues), L"0x%03lX 0x%lX", (unsigned long)dwLevel, (unsigned long)dwFlags);
    SimNotebook::Record(L"shutdown_parameters", szValues);
    return ::SetProcessShutdownParameters(dwLevel, dwFlags);
}

}  // namespace Outside
