// The updater's removal of what earlier runs left (leftovers.h). Each leftover is removed
// through the handle that the judgement holds, so that what goes is what was judged.
#include "leftovers.h"

#include "path_join.h"

#include "resource.h"
#include "staging.h"

namespace {

// Deletes a file directly inside the folder; a file that is not there counts as deleted.
bool DeleteLeftoverFile(LPCWSTR pszFolder, LPCWSTR pszName)
{
    WCHAR szFile[MAX_PATH];
    if (!JoinPath(szFile, pszFolder, pszName))
        return false;
    return DeleteFileW(szFile) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Marks the held entry for deletion; it goes when the handle closes. Windows refuses it for a
// folder that is not empty, so whatever appeared meanwhile keeps its folder.
void DeleteHeldEntry(HANDLE hHeld)
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(hHeld, FileDispositionInfo, &disposition, sizeof(disposition));
}

// A staging folder's files go first, the reflash tools before the others: one that cannot be
// deleted keeps the folder whole.
void RemoveLeftover(const StagingLeftover& leftover, void* /*pContext*/)
{
    bool bRemove = true;
    if (leftover.hHeld == NULL)
        return;
    if (leftover.nKind == LEFTOVER_FOLDER) {
        if (IsLeftoverToolRunning(leftover.pszPath))
            return;
        for (size_t i = 0; bRemove && i < ARRAYSIZE(g_apszReflashToolNames); ++i)
            bRemove = DeleteLeftoverFile(leftover.pszPath, g_apszReflashToolNames[i]);
        for (size_t i = 0; bRemove && i < ARRAYSIZE(g_apszOtherPayloadNames); ++i)
            DeleteLeftoverFile(leftover.pszPath, g_apszOtherPayloadNames[i]);
    }
    if (bRemove)
        DeleteHeldEntry(leftover.hHeld);
}

void NoteRunningTool(const StagingLeftover& leftover, void* pContext)
{
    if (leftover.nKind == LEFTOVER_FOLDER && IsLeftoverToolRunning(leftover.pszPath))
        *(BOOL*)pContext = TRUE;
}

// The user's temporary folder as staging takes it, when pszTempDir is NULL.
LPCWSTR TempDirOr(LPCWSTR pszTempDir, WCHAR* pszBuffer, DWORD cchBuffer)
{
    if (pszTempDir != NULL)
        return pszTempDir;
    return GetStagingTempDir(pszBuffer, cchBuffer) ? pszBuffer : NULL;
}

}  // namespace

BOOL IsAnyLeftoverToolRunning(LPCWSTR pszTempDir)
{
    WCHAR szTempDir[MAX_PATH + 1] = {};
    pszTempDir = TempDirOr(pszTempDir, szTempDir, ARRAYSIZE(szTempDir));
    if (pszTempDir == NULL)
        return FALSE;  // no folder that staging can take can hold one of ours
    BOOL bRunning = FALSE;
    FindStagingLeftovers(pszTempDir, NULL, NoteRunningTool, &bRunning);
    return bRunning;
}

DWORD RemoveStagingLeftovers(LPCWSTR pszTempDir)
{
    WCHAR szTempDir[MAX_PATH + 1] = {};
    pszTempDir = TempDirOr(pszTempDir, szTempDir, ARRAYSIZE(szTempDir));
    if (pszTempDir == NULL)
        return 0;
    // A flash is under way: nothing is touched until the tool has ended.
    if (IsAnyLeftoverToolRunning(pszTempDir))
        return IDS_ERR_UPDATE_STILL_RUNNING;
    FindStagingLeftovers(pszTempDir, NULL, RemoveLeftover, NULL);
    return 0;
}
