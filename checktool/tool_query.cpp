#include "tool_query.h"

#include <strsafe.h>

#include "owner.h"
#include "process_runner.h"
#include "staging_paths.h"

namespace {

// The query writes one short line. The pipe holds far more than that, so the tool never waits
// for room in it and the line is read once the tool has ended.
const DWORD kPipeBytes = 65536;

const char c_szAnswer[] = "Squirrow ID: ";

// Reads what the pipe holds, without waiting for more.
void ReadWhatIsThere(HANDLE hRead, char* pszOutput, DWORD cbOutput)
{
    DWORD cbHave = 0;
    while (cbHave + 1 < cbOutput) {
        DWORD cbReady = 0;
        if (!PeekNamedPipe(hRead, NULL, 0, NULL, &cbReady, NULL) || cbReady == 0)
            break;
        DWORD cbWant = cbOutput - 1 - cbHave;
        if (cbWant > cbReady)
            cbWant = cbReady;
        DWORD cbRead = 0;
        if (!ReadFile(hRead, pszOutput + cbHave, cbWant, &cbRead, NULL) || cbRead == 0)
            break;
        cbHave += cbRead;
    }
    pszOutput[cbHave] = '\0';
}

}  // namespace

DWORD RunToolQuery(LPCWSTR pszTool, DWORD dwTimeoutMs, DWORD* pdwExitCode, char* pszOutput, DWORD cbOutput)
{
    *pdwExitCode = (DWORD)-1;
    pszOutput[0] = '\0';

    // Of the pipe, only the writing end is inherited by the tool.
    SECURITY_ATTRIBUTES sa;
    ZeroMemory(&sa, sizeof(sa));
    sa.nLength = sizeof(sa);
    sa.bInheritHandle = TRUE;
    HANDLE hReadEnd = NULL, hWriteEnd = NULL;
    if (!CreatePipe(&hReadEnd, &hWriteEnd, &sa, kPipeBytes))
        return RUN_FAILED;
    CHandle readEnd(hReadEnd);
    CHandle writeEnd(hWriteEnd);
    if (!SetHandleInformation(hReadEnd, HANDLE_FLAG_INHERIT, 0))
        return RUN_FAILED;

    WCHAR szCommandLine[MAX_PATH + 16];
    if (FAILED(StringCchPrintfW(szCommandLine, ARRAYSIZE(szCommandLine), L"\"%ls\" /Q", pszTool)))
        return RUN_FAILED;
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    si.hStdInput = NULL;
    si.hStdOutput = hWriteEnd;
    si.hStdError = hWriteEnd;
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    // The tool is named by its full path (no search), and gets a console of its own without a
    // window, as the hidden start of the shell's verb gives it.
    BOOL bStarted = CreateProcessW(pszTool, szCommandLine, NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL, g_szWorkDir, &si,
                                   &pi);
    // Our copy of the writing end goes at once: the pipe then ends with the tool.
    writeEnd.Reset(NULL);
    if (!bStarted)
        return RUN_FAILED;
    CloseHandle(pi.hThread);
    CChildProcess tool;
    tool.Attach(pi.hProcess);

    DWORD dwResult;
    switch (WaitForSingleObject(pi.hProcess, dwTimeoutMs)) {
    case WAIT_OBJECT_0: {
        DWORD dwCode = 0;
        if (GetExitCodeProcess(pi.hProcess, &dwCode)) {
            *pdwExitCode = dwCode;
            dwResult = 0;
        } else {
            dwResult = RUN_FAILED;
        }
        break;
    }
    case WAIT_TIMEOUT:
        TerminateProcess(pi.hProcess, 0);
        tool.WaitForEnd(ENDED_TOOL_WAIT_MS);
        dwResult = RUN_TIMEOUT;
        break;
    default:
        dwResult = RUN_FAILED;
        break;
    }
    ReadWhatIsThere(hReadEnd, pszOutput, cbOutput);
    return dwResult;
}

BOOL ParseQueryIds(const char* pszOutput, LPWSTR pszIds, size_t cchIds)
{
    if (cchIds == 0)
        return FALSE;
    pszIds[0] = L'\0';
    const size_t cchAnswer = sizeof(c_szAnswer) - 1;
    for (size_t i = 0; i < cchAnswer; ++i) {
        if (pszOutput[i] != c_szAnswer[i])
            return FALSE;
    }
    // Digits, one ";" between two IDs, then the line's end and nothing more.
    const char* p = pszOutput + cchAnswer;
    size_t cch = 0;
    bool bDigitLast = false;
    for (;; ++p) {
        bool bDigit = (*p >= '0' && *p <= '9');
        if (!bDigit && !(*p == ';' && bDigitLast))
            break;
        bDigitLast = bDigit;
        if (cch + 1 < cchIds)
            pszIds[cch++] = (WCHAR)*p;
    }
    pszIds[cch] = L'\0';
    if (!bDigitLast || p[0] != '\r' || p[1] != '\n' || p[2] != '\0') {
        pszIds[0] = L'\0';
        return FALSE;
    }
    return TRUE;
}
