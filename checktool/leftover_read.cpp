#include "leftover_read.h"

#include <strsafe.h>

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
    WCHAR szTempDir[MAX_PATH + 1] = {};
    DWORD cch = GetTempPathW(MAX_PATH + 1, szTempDir);
    if (cch == 0 || cch > MAX_PATH) {
        SetCheckReading(pReading, L"no temporary folder");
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
