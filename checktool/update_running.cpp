/*
 * Finds a running update by three probes, the first hit deciding: the local mutex, the global
 * mutex, then a folder search in which NoteRunningTool fills the RunningTool it gets as context.
 */
#include "update_running.h"

#include <strsafe.h>

#include "app_state.h"
#include "owner.h"
#include "leftovers.h"
#include "resource.h"
#include "staging.h"

namespace {

// A mutex that another user's program holds may refuse the open: it exists all the same.
bool MutexExists(LPCWSTR pszName)
{
    CHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, pszName));
    // Other errors, such as a name that does not exist, count as no mutex.
    return mutex.IsValid() || GetLastError() == ERROR_ACCESS_DENIED;
}

struct RunningTool {
    BOOL bFound;
    WCHAR szName[MAX_PATH];
};

void NoteRunningTool(const StagingLeftover& leftover, void* pContext)
{
    RunningTool* pTool = (RunningTool*)pContext;
    // bFound is tested first, so the first running tool's name is kept.
    if (pTool->bFound || leftover.nKind != LEFTOVER_FOLDER || !IsLeftoverToolRunning(leftover.pszPath))
        return;
    pTool->bFound = TRUE;
    StringCchCopyW(pTool->szName, ARRAYSIZE(pTool->szName), leftover.pszName);
}

}  // namespace

// *puOutcome is also 0 for UPDATE_SAME_SESSION, so callers must go by the return value.
int ReadRunningUpdate(UINT* puOutcome, CheckReading* pReading)
{
    *puOutcome = 0;
    if (MutexExists(RUN_LOCAL_MUTEX_NAME)) {
        SetCheckReading(pReading, L"tapverk runs in this session");
        return UPDATE_SAME_SESSION;
    }
    // Tried second: an updater here that holds both names would otherwise be reported as another
    // session's.
    if (MutexExists(RUN_GLOBAL_MUTEX_NAME)) {
        SetCheckReading(pReading, L"tapverk runs in another session");
        *puOutcome = IDS_ERR_OTHER_USER_RUNNING;
        return UPDATE_REFUSED;
    }
    WCHAR szTempDir[MAX_PATH + 1] = {};
    RunningTool tool;
    // When there is no folder to search, the zeroed bFound leads on to UPDATE_NONE.
    ZeroMemory(&tool, sizeof(tool));
    if (GetStagingTempDir(szTempDir, ARRAYSIZE(szTempDir)))
        FindStagingLeftovers(szTempDir, NULL, NoteRunningTool, &tool);
    if (tool.bFound) {
        SetCheckReading(pReading, L"a reflash tool of an earlier run still runs from %ls", tool.szName);
        *puOutcome = IDS_ERR_UPDATE_STILL_RUNNING;
        return UPDATE_REFUSED;
    }
    SetCheckReading(pReading, L"no copy of tapverk and no reflash tool of ours runs");
    return UPDATE_NONE;
}
