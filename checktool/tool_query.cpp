#include "tool_query.h"

#include <strsafe.h>

#include "owner.h"
#include "process_runner.h"

namespace {

// The query writes one short line.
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

    // The tool's standard output comes through the pipe's writing end; its standard error, where
    // a vendor library may print a warning, goes to the null device, apart from the answer.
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
    CHandle errors(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, NULL));
    if (!errors.IsValid())
        return RUN_FAILED;

    // A tool that outlasts its time is ended and waited for, so that its folder can be removed.
    CChildProcess tool;
    RunOptions options(dwTimeoutMs, TRUE);
    options.pStillRunning = &tool;
    options.hStdOutput = hWriteEnd;
    options.hStdError = errors.Get();
    // The whole answer is in the pipe once the tool has ended: the pipe holds far more than the
    // line, so the tool never waits for room in it.
    DWORD dwResult = RunProcessWithOptions(pszTool, L"/Q", options, pdwExitCode);
    tool.WaitForEnd(ENDED_TOOL_WAIT_MS);
    // Our copy of the writing end goes before the read: the pipe then ends with the tool.
    writeEnd.Reset(NULL);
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
