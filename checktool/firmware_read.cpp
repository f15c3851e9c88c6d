/*
 * Unpacks the firmware ID tool into a temporary folder, runs it under a time limit and turns its
 * answer into two separate results: a sentence for the report and an outcome number.
 * ReadFirmwareVerdict calls StageAndRunTool, which stages, runs, describes and removes, in that
 * order. The describing functions write text only, and the outcome is worked out from the raw run
 * result and exit code. The paths of the folder and the tool travel in the globals g_szWorkDir and
 * g_szInfoTool.
 */
#include "firmware_read.h"

#include <strsafe.h>
#include <wchar.h>

#include "process_runner.h"
#include "report_output.h"
#include "resource.h"
#include "squirrow_exit_codes.h"
#include "staging.h"
#include "staging_paths.h"
#include "tool_query.h"
#include "version_precheck.h"

namespace {

const DWORD kQueryOutputBytes = 512;
#define FIRMWARE_IDS_CCH 64

// Said on standard error, apart from the report, before a wait for the tool that may last
// minutes: whoever watches the console knows what TapCheck waits for.
void SayWaitingFor(LPCWSTR pszTool, LPCWSTR pszParameters, DWORD dwTimeoutMs)
{
    WCHAR szLine[128];
    // The limit is rounded up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2, and 1000 ms
    // gives 1. A line too long for the buffer is dropped and the wait goes ahead without it.
    if (FAILED(StringCchPrintfW(szLine, ARRAYSIZE(szLine), L"waiting for %ls %ls to answer (at most %lu s)", pszTool,
                                pszParameters, (dwTimeoutMs + 999) / 1000)))
        return;
    CReportOutput errors;
    errors.Open(STD_ERROR_HANDLE);
    errors.WriteLine(szLine);
}

// The IDs that "/Q" reads, for a tool that answered that the build is another one.
void DescribeOtherBuild(LPCWSTR pszTool, BOOL bTouchpadNotListed, CheckReading* pReading)
{
    char szOutput[kQueryOutputBytes];
    DWORD dwExitCode = 0;
    SayWaitingFor(pszTool, L"/Q", PreCheckTimeoutMs(bTouchpadNotListed));
    // This is a second run of the tool, with its own full time limit, so it must come while the
    // staged files still exist.
    DWORD dwResult = RunToolQuery(g_szInfoTool, PreCheckTimeoutMs(bTouchpadNotListed), &dwExitCode, szOutput,
                                  kQueryOutputBytes);
    WCHAR szIds[FIRMWARE_IDS_CCH];
    // The order matters: the output is parsed only after a run that succeeded and reported a
    // query, and szIds is printed only once ParseQueryIds has accepted it.
    if (dwResult == 0 && dwExitCode == (DWORD)SI_EXIT_QUERIED && ParseQueryIds(szOutput, szIds, ARRAYSIZE(szIds)))
        SetCheckReading(pReading, L"%ls: build %ls; this package replaces only %ls", pszTool, szIds,
                        PRECHECK_COMPARE_LIST);
    else if (dwResult == 0)
        SetCheckReading(pReading, L"%ls: not build %ls; asked which one, it answered %lu", pszTool,
                        PRECHECK_COMPARE_LIST, dwExitCode);
    else
        SetCheckReading(pReading, L"%ls: not build %ls; asked which one, it gave no answer", pszTool,
                        PRECHECK_COMPARE_LIST);
}

void DescribeAnswer(LPCWSTR pszTool, DWORD dwRunResult, DWORD dwExitCode, BOOL bTouchpadNotListed,
                    CheckReading* pReading)
{
    // Tested ahead of the general failure below, which would otherwise report a timeout as a tool
    // that did not start. The exit code is looked at only when the run result is 0.
    if (dwRunResult == RUN_TIMEOUT) {
        SetCheckReading(pReading, L"%ls: no answer within %lu ms%ls", pszTool, PreCheckTimeoutMs(bTouchpadNotListed),
                        bTouchpadNotListed ? L": counts as no touchpad, as no touchpad is listed" : L"");
        return;
    }
    if (dwRunResult != 0) {
        SetCheckReading(pReading, L"%ls did not start, or its end could not be seen", pszTool);
        return;
    }
    switch (dwExitCode) {
    case SI_EXIT_SAME:
        SetCheckReading(pReading, L"%ls: build %ls, the build this package replaces", pszTool, PRECHECK_COMPARE_LIST);
        break;
    case SI_EXIT_DIFFERENT:
        DescribeOtherBuild(pszTool, bTouchpadNotListed, pReading);
        break;
    case SI_EXIT_NO_DEVICE:
        SetCheckReading(pReading, L"%ls: no touchpad device (answer %lu)", pszTool, dwExitCode);
        break;
    case SI_EXIT_NO_ID:
        SetCheckReading(pReading, L"%ls: devices found, none with a firmware build (answer %lu)", pszTool, dwExitCode);
        break;
    case SI_EXIT_NO_LIBRARY:
        SetCheckReading(pReading, L"%ls: vendor API object not created (answer %lu)", pszTool, dwExitCode);
        break;
    case SI_EXIT_INIT_FAILED:
        SetCheckReading(pReading, L"%ls: vendor API did not initialise (answer %lu)", pszTool, dwExitCode);
        break;
    default:
        SetCheckReading(pReading, L"%ls: answer %lu", pszTool, dwExitCode);
        break;
    }
}

// Removes what the staging wrote, as the updater's exit path does, however the reading ends.
class CStagedToolRemoval
{
public:
    // Needed because declaring the copy constructor below suppresses the implicit default one.
    CStagedToolRemoval() {}
    ~CStagedToolRemoval()
    {
        // The folder goes last, since Windows does not remove a directory that still has files in
        // it.
        ReleaseEmbeddedFiles();
        DeleteStagedFiles();
        RemoveStagingFolder();
    }

private:
    CStagedToolRemoval(const CStagedToolRemoval&);
    CStagedToolRemoval& operator=(const CStagedToolRemoval&);
};

// pszFolder receives the staging folder's path (empty when none was made).
UINT StageAndRunTool(HMODULE hModule, BOOL bTouchpadNotListed, CheckReading* pReading, LPWSTR pszFolder,
                     size_t cchFolder)
{
    WORD wArchitecture = NativeProcessorArchitecture();
    PayloadChoice choice;
    ChoosePayload(wArchitecture, &choice);
    LPCWSTR pszTool = IsNative64Bit(wArchitecture) ? L"x64 SquirrowInfo.exe" : L"x86 SquirrowInfo.exe";

    // Declared before the folder is created, so the early return below also cleans up, and before
    // the child process object, which is therefore destroyed first.
    CStagedToolRemoval removal;
    DWORD dwFolder = CreateStagingFolder();
    StringCchCopyW(pszFolder, cchFolder, g_szWorkDir);
    if (dwFolder != 0 || StageInfoTool(hModule, choice) != 0) {
        SetCheckReading(pReading, L"%ls could not be staged in the temporary folder", pszTool);
        return IDS_ERR_LAUNCH_FAILED;
    }
    DWORD dwExitCode = 0;
    CChildProcess tool;
    SayWaitingFor(pszTool, PRECHECK_PARAMETERS, PreCheckTimeoutMs(bTouchpadNotListed));
    DWORD dwRunResult = RunPreCheckTool(bTouchpadNotListed, &dwExitCode, &tool);
    // Gives the tool time to exit before the removal, because Windows does not delete the file of
    // a running program.
    tool.WaitForEnd(ENDED_TOOL_WAIT_MS);
    DescribeAnswer(pszTool, dwRunResult, dwExitCode, bTouchpadNotListed, pReading);
    return (UINT)PreCheckOutcome(dwRunResult, dwExitCode, bTouchpadNotListed);
}

}  // namespace

UINT ReadFirmwareVerdict(HMODULE hModule, BOOL bTouchpadNotListed, CheckReading* pReading, LPWSTR pszFolder,
                         size_t cchFolder)
{
    WCHAR szFolder[STAGING_PATH_CCH];
    szFolder[0] = L'\0';
    UINT uOutcome = StageAndRunTool(hModule, bTouchpadNotListed, pReading, szFolder, ARRAYSIZE(szFolder));
    StringCchCopyW(pszFolder, cchFolder, szFolder);
    // Whatever was written is gone now, unless a tool that would not end still holds it.
    if (pReading != NULL && szFolder[0] != L'\0' && GetFileAttributesW(szFolder) != INVALID_FILE_ATTRIBUTES) {
        // Only the last path component is reported: C:\Temp\ab12 gives ab12. A reading that is
        // already nearly full has this addition cut short.
        const WCHAR* pszLeaf = wcsrchr(szFolder, L'\\');
        StringCchCatW(pReading->szText, CHECK_READING_CCH, L"; left in the temporary folder: ");
        StringCchCatW(pReading->szText, CHECK_READING_CCH, pszLeaf != NULL ? pszLeaf + 1 : szFolder);
    }
    return uOutcome;
}
