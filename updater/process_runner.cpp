// Every outside program is started the same way: by its full path, hidden, in the staging
// folder unless told otherwise, inheriting only the handles it is given, and waited for with a
// time-out and an optional cancel event.
#include "process_runner.h"

#include <strsafe.h>

#include "owner.h"
#include "staging_paths.h"

namespace {

// An attribute list that InitializeProcThreadAttributeList set up; its block is owned apart.
struct AttributeListTraits {
    typedef LPPROC_THREAD_ATTRIBUTE_LIST Type;
    static Type Invalid() { return NULL; }
    static BOOL IsValid(Type p) { return p != NULL; }
    static void Release(Type p) { DeleteProcThreadAttributeList(p); }
};

// Starts the child, its only inherited handles those of the options. FALSE when it did not start.
BOOL StartChild(LPCWSTR pszFile, LPCWSTR pszParameters, const RunOptions& options, PROCESS_INFORMATION* pPi)
{
    // The program is named by its full path, never looked for, and its name quoted as the first
    // word of its command line, where a child reads it.
    size_t cchFile = 0, cchParameters = 0;
    if (FAILED(StringCchLengthW(pszFile, MAX_PATH, &cchFile)) ||
        FAILED(StringCchLengthW(pszParameters != NULL ? pszParameters : L"", STRSAFE_MAX_CCH, &cchParameters)))
        return FALSE;
    const size_t cchCommandLine = cchFile + cchParameters + 4;
    CProcessHeapBlock commandLine(HeapAlloc(GetProcessHeap(), 0, cchCommandLine * sizeof(WCHAR)));
    LPWSTR pszCommandLine = (LPWSTR)commandLine.Get();
    if (pszCommandLine == NULL ||
        FAILED(StringCchPrintfW(pszCommandLine, cchCommandLine, L"\"%ls\" %ls", pszFile,
                                pszParameters != NULL ? pszParameters : L"")))
        return FALSE;

    LPCWSTR pszDirectory = options.pszDirectory != NULL ? options.pszDirectory : g_szWorkDir;
    STARTUPINFOEXW si;
    ZeroMemory(&si, sizeof(si));
    si.StartupInfo.cb = sizeof(si.StartupInfo);
    si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    // A console program gets a console of its own without a window, as the shell's hidden start
    // gives it, never ours.
    DWORD dwFlags = CREATE_NO_WINDOW;

    HANDLE ahInherited[2];
    DWORD cInherited = 0;
    if (options.hStdOutput != NULL)
        ahInherited[cInherited++] = options.hStdOutput;
    if (options.hStdError != NULL && options.hStdError != options.hStdOutput)
        ahInherited[cInherited++] = options.hStdError;
    CProcessHeapBlock listBlock;
    COwner<AttributeListTraits> list;
    if (cInherited > 0) {
        si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        si.StartupInfo.hStdOutput = options.hStdOutput;
        si.StartupInfo.hStdError = options.hStdError;
        SIZE_T cbList = 0;
        InitializeProcThreadAttributeList(NULL, 1, 0, &cbList);
        listBlock.Reset(HeapAlloc(GetProcessHeap(), 0, cbList));
        LPPROC_THREAD_ATTRIBUTE_LIST pList = (LPPROC_THREAD_ATTRIBUTE_LIST)listBlock.Get();
        if (pList == NULL || !InitializeProcThreadAttributeList(pList, 1, 0, &cbList))
            return FALSE;
        list.Reset(pList);
        if (!UpdateProcThreadAttribute(pList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, ahInherited,
                                       cInherited * sizeof(HANDLE), NULL, NULL))
            return FALSE;
        si.StartupInfo.cb = sizeof(si);
        si.lpAttributeList = pList;
        dwFlags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    return CreateProcessW(pszFile, pszCommandLine, NULL, NULL, cInherited > 0, dwFlags, NULL,
                          pszDirectory[0] != L'\0' ? pszDirectory : NULL, &si.StartupInfo, pPi);
}

}  // namespace

DWORD RunProcessAndWait(LPCWSTR pszFile, LPCWSTR pszParameters, HANDLE hCancelEvent, DWORD* pdwExitCode,
                        DWORD dwTimeoutMs, BOOL bTerminateOnTimeout)
{
    RunOptions options(dwTimeoutMs, bTerminateOnTimeout);
    options.hCancelEvent = hCancelEvent;
    return RunProcessWithOptions(pszFile, pszParameters, options, pdwExitCode);
}

DWORD RunProcessWithOptions(LPCWSTR pszFile, LPCWSTR pszParameters, const RunOptions& options, DWORD* pdwExitCode)
{
    if (options.pStillRunning != NULL)
        options.pStillRunning->Close();
    if (pdwExitCode != NULL)
        *pdwExitCode = (DWORD)-1;

    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    if (!StartChild(pszFile, pszParameters, options, &pi))
        return RUN_FAILED;
    CHandle thread(pi.hThread);
    CChildProcess child;
    child.Attach(pi.hProcess);

    // The process comes first: when it ends together with the cancel event, its result wins.
    HANDLE ahWait[2] = { pi.hProcess, options.hCancelEvent };
    DWORD cWait = (options.hCancelEvent != NULL) ? 2 : 1;
    DWORD dwWait = WaitForMultipleObjects(cWait, ahWait, FALSE, options.dwTimeoutMs);

    DWORD dwResult;
    if (dwWait == WAIT_OBJECT_0) {
        DWORD dwCode = 0;
        if (GetExitCodeProcess(pi.hProcess, &dwCode)) {
            if (pdwExitCode != NULL)
                *pdwExitCode = dwCode;
            dwResult = 0;
        } else {
            dwResult = RUN_FAILED;
        }
    } else if (cWait == 2 && dwWait == WAIT_OBJECT_0 + 1) {
        dwResult = RUN_TIMEOUT;  // cancelled: the child is left running
    } else if (dwWait == WAIT_TIMEOUT) {
        if (options.bTerminateOnTimeout)
            TerminateProcess(pi.hProcess, 0);
        dwResult = RUN_TIMEOUT;
    } else {
        dwResult = RUN_FAILED;
    }

    // Ending a child is only begun by TerminateProcess: whoever keeps the handle sees the end.
    if (dwWait != WAIT_OBJECT_0 && options.pStillRunning != NULL)
        options.pStillRunning->TakeFrom(child);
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
