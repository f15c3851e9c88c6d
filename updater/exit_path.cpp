// Restart or message, the last things a run does.
#include "exit_path.h"

#include <strsafe.h>

#include "app_state.h"
#include "library_search.h"
#include "process_runner.h"
#include "staging.h"

#define OUTCOME_TEXT_CCH 256

DWORD StartRestart()
{
    // The interpreter is named by its full path in the system folder: a "cmd.exe" lying beside
    // the program or in the current folder must never be the one that runs. It also runs in
    // the system folder: "shutdown" is looked for in the working folder before PATH, with every
    // extension of PATHEXT, and the folder we were started in (a downloads folder, say) may
    // hold a shutdown.com. Under WOW64 both name the 32-bit system folder, which has its own
    // shutdown.exe.
    WCHAR szSystem[MAX_PATH] = {};
    WCHAR szCmd[MAX_PATH] = {};
    if (!SystemFolder(szSystem) || !SystemFolderFile(L"cmd.exe", szCmd))
        return RESTART_FAILED;
    // Not waited for: the runner's RUN_TIMEOUT (or 0, for an interpreter that was quick to
    // end) says it was started.
    RunOptions options(0, FALSE);
    options.pszDirectory = szSystem;
    DWORD dwExitCode = 0;
    return RunProcessWithOptions(szCmd, RESTART_PARAMETERS, options, &dwExitCode) == RUN_FAILED
               ? RESTART_FAILED
               : RESTART_STARTED;
}

void RemoveStagedPayload(DWORD dwWaitMs)
{
    if (!g_ReflashProcess.WaitForEnd(dwWaitMs)) {
        LetGoOfStagedFiles();
        LetGoOfStagingFolder();
        return;
    }
    DeleteStagedFiles();
    RemoveStagingFolder();
}

void RestartOrShowOutcome(DWORD dwOutcome)
{
    if (g_bReboot) {
        // A forced restart would kill a reflash tool in the middle of its write. The window
        // sets g_bReboot only once it holds no tool of this run (Yes on the completion page,
        // which follows a tool seen to end; OK on the failure page, which waits for the tool's
        // end), so no path of ours comes here with the tool running. Nothing is shown either
        // way: the user chose the restart on a page that already told how the update went,
        // and there is no text of ours for a restart held back.
        if (g_ReflashProcess.WaitForEnd(0))
            StartRestart();
        return;
    }
    if (dwOutcome == 0)
        return;
    WCHAR szText[OUTCOME_TEXT_CCH] = {};
    if (LoadStringW(g_hInstance, dwOutcome, szText, OUTCOME_TEXT_CCH) > 0)
        MessageBoxW(NULL, szText, g_szTitle, MB_OK | MB_TOPMOST);
}
