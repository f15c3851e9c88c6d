// Restart or message, the last things a run does.
#include "exit_path.h"

#include <shlwapi.h>

#include "app_state.h"
#include "process_runner.h"
#include "staging.h"

#define OUTCOME_TEXT_CCH 256

DWORD StartRestart()
{
    // The interpreter is named by its full path in the system folder: a "cmd.exe" lying beside
    // the program or in the current folder must never be the one that runs.
    WCHAR szCmd[MAX_PATH] = {};
    UINT cch = GetSystemDirectoryW(szCmd, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH || !PathAppendW(szCmd, L"cmd.exe"))
        return RUN_FAILED;
    DWORD dwExitCode = 0;
    return RunProcessAndWait(szCmd, RESTART_PARAMETERS, NULL, &dwExitCode, 0, FALSE);
}

void RemoveStagedPayload(DWORD dwWaitMs)
{
    if (!WaitForChildEnd(&g_hReflashProcess, dwWaitMs)) {
        LetGoOfStagedFiles();
        return;
    }
    DeleteStagedFiles();
    RemoveStagingFolder();
}

void RestartOrShowOutcome(DWORD dwOutcome)
{
    if (g_bReboot) {
        // A forced restart would kill a reflash tool in the middle of its write.
        if (WaitForChildEnd(&g_hReflashProcess, 0))
            StartRestart();
        return;
    }
    if (dwOutcome == 0)
        return;
    WCHAR szText[OUTCOME_TEXT_CCH] = {};
    if (LoadStringW(g_hInstance, dwOutcome, szText, OUTCOME_TEXT_CCH) > 0)
        MessageBoxW(NULL, szText, g_szTitle, MB_OK | MB_TOPMOST);
}
