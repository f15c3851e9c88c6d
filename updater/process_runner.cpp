// Every outside program is started the same way: through the shell, hidden, in the staging
// folder, and waited for with a time-out and an optional cancel event.
#include "process_runner.h"

#include <shellapi.h>

#include "staging_paths.h"

DWORD RunProcessAndWait(LPCWSTR pszFile, LPCWSTR pszParameters, HANDLE hCancelEvent, DWORD* pdwExitCode,
                        DWORD dwTimeoutMs, BOOL bTerminateOnTimeout)
{
    return RunProcessAndWaitEx(pszFile, pszParameters, hCancelEvent, pdwExitCode, dwTimeoutMs, bTerminateOnTimeout,
                               NULL);
}

DWORD RunProcessAndWaitEx(LPCWSTR pszFile, LPCWSTR pszParameters, HANDLE hCancelEvent, DWORD* pdwExitCode,
                          DWORD dwTimeoutMs, BOOL bTerminateOnTimeout, CChildProcess* pStillRunning)
{
    return RunProcessInFolder(g_szWorkDir, pszFile, pszParameters, hCancelEvent, pdwExitCode, dwTimeoutMs,
                              bTerminateOnTimeout, pStillRunning);
}

DWORD RunProcessInFolder(LPCWSTR pszDirectory, LPCWSTR pszFile, LPCWSTR pszParameters, HANDLE hCancelEvent,
                         DWORD* pdwExitCode, DWORD dwTimeoutMs, BOOL bTerminateOnTimeout,
                         CChildProcess* pStillRunning)
{
    if (pStillRunning != NULL)
        pStillRunning->Close();
    if (pdwExitCode != NULL)
        *pdwExitCode = (DWORD)-1;

    SHELLEXECUTEINFOW sei;
    ZeroMemory(&sei, sizeof(sei));
    sei.cbSize = sizeof(sei);
    // No UI: the shell would otherwise answer a missing or unstartable file with a modal error
    // box of its own, which can sit hidden behind the topmost full-screen window while the
    // worker thread blocks inside this call, beyond the reach of the cancel event.
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    sei.hwnd = NULL;
    sei.lpVerb = L"open";
    sei.lpFile = pszFile;
    sei.lpParameters = pszParameters;
    sei.lpDirectory = pszDirectory;
    sei.nShow = SW_HIDE;

    if (!ShellExecuteExW(&sei))
        return RUN_FAILED;
    if (sei.hProcess == NULL)
        return RUN_FAILED;  // the verb was carried out without a new process
    CChildProcess child;
    child.Attach(sei.hProcess);

    // The process comes first: when it ends together with the cancel event, its result wins.
    HANDLE ahWait[2] = { sei.hProcess, hCancelEvent };
    DWORD cWait = (hCancelEvent != NULL) ? 2 : 1;
    DWORD dwWait = WaitForMultipleObjects(cWait, ahWait, FALSE, dwTimeoutMs);

    DWORD dwResult;
    if (dwWait == WAIT_OBJECT_0) {
        DWORD dwCode = 0;
        if (GetExitCodeProcess(sei.hProcess, &dwCode)) {
            if (pdwExitCode != NULL)
                *pdwExitCode = dwCode;
            dwResult = 0;
        } else {
            dwResult = RUN_FAILED;
        }
    } else if (cWait == 2 && dwWait == WAIT_OBJECT_0 + 1) {
        dwResult = RUN_TIMEOUT;  // cancelled: the child is left running
    } else if (dwWait == WAIT_TIMEOUT) {
        if (bTerminateOnTimeout)
            TerminateProcess(sei.hProcess, 0);
        dwResult = RUN_TIMEOUT;
    } else {
        dwResult = RUN_FAILED;
    }

    // Ending a child is only begun by TerminateProcess: whoever keeps the handle sees the end.
    if (dwWait != WAIT_OBJECT_0 && pStillRunning != NULL)
        pStillRunning->TakeFrom(child);
    return dwResult;
}

void CChildProcess::Attach(HANDLE hProcess)
{
    Close();
    _hProcess = hProcess;
}

void CChildProcess::TakeFrom(CChildProcess& other)
{
    if (&other == this)
        return;
    Attach(other._hProcess);
    _bGivenUp = other._bGivenUp;
    other._hProcess = NULL;
    other._bGivenUp = FALSE;
}

void CChildProcess::Close()
{
    if (_hProcess != NULL) {
        CloseHandle(_hProcess);
        _hProcess = NULL;
    }
    _bGivenUp = FALSE;
}

DWORD CChildProcess::Wait(DWORD dwTimeoutMs)
{
    if (_hProcess == NULL)
        return CHILD_ENDED;
    switch (WaitForSingleObject(_hProcess, _bGivenUp ? 0 : dwTimeoutMs)) {
    case WAIT_OBJECT_0:
        Close();
        return CHILD_ENDED;
    case WAIT_TIMEOUT:
        return CHILD_RUNNING;
    default:
        return CHILD_UNWATCHABLE;
    }
}
