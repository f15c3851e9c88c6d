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
    // The interpreter is named by its full path in the system folder: a "cmd.exe" lying beside
    // the program or in the current folder must never be the one that runs. It also runs in
    // the system folder: "shutdown" is looked for in the working folder before PATH, with every
    // extension of PATHEXT, and the folder we were started in (a downloads folder, say) may
    // hold a shutdown.com. Under WOW64 both name the 32-bit system folder, which has its own
    // shutdown.exe.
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
        // A forced restart would kill a reflash tool in the middle of its write. The window
        // sets g_bReboot only once it holds no tool of this run (Yes on the completion page,
        // which follows a tool seen to end; OK on the failure page, which waits for the tool's
        // end), so no path of ours comes here with the tool running, and there is no text of
        // ours for a restart held back. A restart that starts shows nothing: the user chose it
        // on a page that told how the update went. One that does not start must not go unsaid:
        // the firmware may be new, and only a restart brings it into use.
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
