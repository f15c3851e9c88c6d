#include "leftover_read.h"

#include <strsafe.h>

#include "staging.h"
#include "staging_leftovers.h"

namespace {

struct LeftoverList {
    UINT cFound;
    WCHAR szText[CHECK_READING_CCH];
};

void AddLeftover(LPCWSTR pszFolder, LPCWSTR pszName, void* pContext)
{
    LeftoverList* pList = (LeftoverList*)pContext;
    // A list longer than the line ends where the line does; the count is still whole.
    if (pList->cFound > 0)
        StringCchCatW(pList->szText, CHECK_READING_CCH, L", ");
    StringCchCatW(pList->szText, CHECK_READING_CCH, pszName);
    if (IsLeftoverToolRunning(pszFolder))
        StringCchCatW(pList->szText, CHECK_READING_CCH, L" (its reflash tool still runs)");
    ++pList->cFound;
}

}  // namespace

UINT ReadStagingLeftovers(CheckReading* pReading)
{
    // A folder that staging cannot take can hold no folder of the updater's.
    WCHAR szTempDir[MAX_PATH + 1] = {};
    if (!GetStagingTempDir(szTempDir, MAX_PATH + 1)) {
        SetCheckReading(pReading, L"none: no temporary folder that the updater can stage in");
        return 0;
    }
    LeftoverList list;
    ZeroMemory(&list, sizeof(list));
    FindStagingLeftovers(szTempDir, AddLeftover, &list);
    if (list.cFound == 0)
        SetCheckReading(pReading, L"none in the user's temporary folder");
    else
        SetCheckReading(pReading, L"%ls", list.szText);
    return list.cFound;
}
