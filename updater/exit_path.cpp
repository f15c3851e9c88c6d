// Restart or message, the last things a run does.
#include "exit_path.h"

#include <strsafe.h>

#include "app_state.h"
#include "library_search.h"
#include "process_runner.h"
#include "resource.h"
#include "staging.h"

#define OUTCOME_TEXT_CCH 256

namespace {

// "Prevent access to the command prompt" set to 1 also stops what cmd /C would run; how the
// refused interpreter then ends is not documented, so the policy is read rather than its exit
// code trusted. The user's part and the machine's, each in the process's own registry view.
BOOL CommandInterpreterDisabled()
{
    const HKEY ahRoots[] = { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };
    for (HKEY hRoot : ahRoots) {
        DWORD dwValue = 0, cbValue = sizeof(dwValue), dwType = 0;
        if (RegGetValueW(hRoot, L"Software\\Policies\\Microsoft\\Windows\\System", L"DisableCMD", RRF_RT_REG_DWORD,
                         &dwType, &dwValue, &cbValue) == ERROR_SUCCESS &&
            dwValue == 1)
            return TRUE;
    }
    return FALSE;
}

}  // namespace

DWORD StartRestart()
{
    // A "cmd.exe" beside the program or in the current folder must never be the one that runs,
    // nor a shutdown.com there the one it finds: "shutdown" is looked for in the working folder
    // before PATH, so the interpreter runs from and in the system folder
    // (RestartRunsShutdownThroughTheSystemInterpreterAndShowsNothing, test_tapverk_restart.sh).
    if (CommandInterpreterDisabled())
        return RESTART_FAILED;
    WCHAR szSystem[MAX_PATH] = {};
    WCHAR szCmd[MAX_PATH] = {};
    if (!SystemFolder(szSystem) || !SystemFolderFile(L"cmd.exe", szCmd))
        return RESTART_FAILED;
    // cmd /C ends with the exit code of shutdown, which has asked Windows for the restart by
    // then; a shutdown that cannot ask ends non-zero. An interpreter still running after the
    // check is left to run (not ended) and counts as started.
    RunOptions options(RESTART_CHECK_MS, FALSE);
    options.pszDirectory = szSystem;
    DWORD dwExitCode = 0;
    DWORD dwRun = RunProcessWithOptions(szCmd, RESTART_PARAMETERS, options, &dwExitCode);
    if (dwRun == RUN_FAILED || (dwRun == 0 && dwExitCode != 0))
        return RESTART_FAILED;
    return RESTART_STARTED;
}

void DiscardQuitMessage()
{
    // The quit is a flag of the queue, which one PeekMessageW takes away; a few more for
    // anything that posted another.
    MSG msg;
    for (int i = 0; i < 4 && PeekMessageW(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE); ++i) {
    }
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
        // A forced restart would kill a reflash tool mid-write, so it must never start while
        // one of this run runs (NoRestartWhileTheReflashToolRuns); the window sets g_bReboot only
        // once it holds none, so no text of ours is needed for that. A restart that does not
        // start must not go unsaid: only a restart brings new firmware into use.
        if (!g_ReflashProcess.WaitForEnd(0) || StartRestart() == RESTART_STARTED)
            return;
        dwOutcome = IDS_INFO_RESTART_NEEDED;
    }
    if (dwOutcome == 0)
        return;
    // The box's own loop would end at a quit message still waiting in the queue.
    DiscardQuitMessage();
    WCHAR szText[OUTCOME_TEXT_CCH] = {};
    if (LoadStringW(g_hInstance, dwOutcome, szText, OUTCOME_TEXT_CCH) > 0)
        MessageBoxW(NULL, szText, g_szTitle, MB_OK | MB_TOPMOST);
}
