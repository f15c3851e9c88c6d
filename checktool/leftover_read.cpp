/*
 * Sums up the staging leftovers as one line of text and a count: the search hands each leftover to
 * AddLeftover, which adds it to the LeftoverList that ReadStagingLeftovers passed as context.
 */
#include "leftover_read.h"

#include <strsafe.h>

#include "leftovers.h"
#include "staging.h"

namespace {

struct LeftoverList {
    UINT cFound;
    WCHAR szText[CHECK_READING_CCH];
};

// Names A and B, with B empty, build up "A, B (empty)"; an empty leftover is not tested for a
// running tool.
void AddLeftover(const StagingLeftover& leftover, void* pContext)
{
    LeftoverList* pList = (LeftoverList*)pContext;
    // A list longer than the line ends where the line does; the count is still whole.
    if (pList->cFound > 0)
        StringCchCatW(pList->szText, CHECK_READING_CCH, L", ");
    StringCchCatW(pList->szText, CHECK_READING_CCH, leftover.pszName);
    if (leftover.nKind == LEFTOVER_EMPTY)
        StringCchCatW(pList->szText, CHECK_READING_CCH, L" (empty)");
    else if (IsLeftoverToolRunning(leftover.pszPath))
        StringCchCatW(pList->szText, CHECK_READING_CCH, L" (its reflash tool still runs)");
    ++pList->cFound;
}

}  // namespace

UINT ReadStagingLeftovers(LPCWSTR pszOwnFolder, CheckReading* pReading, BOOL* pbSearched)
{
    *pbSearched = TRUE;
    // A folder that staging cannot take can hold no folder of the updater's.
    WCHAR szTempDir[MAX_PATH + 1] = {};
    if (!GetStagingTempDir(szTempDir, MAX_PATH + 1)) {
        SetCheckReading(pReading, L"none: no temporary folder that the updater can stage in");
        // *pbSearched stays TRUE, so this 0 counts as an answer.
        return 0;
    }
    LeftoverList list;
    // The first StringCchCatW needs the terminator that the zeroing puts in szText.
    ZeroMemory(&list, sizeof(list));
    if (!FindStagingLeftovers(szTempDir, pszOwnFolder, AddLeftover, &list)) {
        *pbSearched = FALSE;
        SetCheckReading(pReading, L"the user's temporary folder could not be searched (error %lu)%ls%ls",
                        GetLastError(), list.cFound > 0 ? L"; found before that: " : L"", list.szText);
        // May be a partial count, so *pbSearched must be read before 0 is taken as none.
        return list.cFound;
    }
    if (list.cFound == 0)
        SetCheckReading(pReading, L"none in the user's temporary folder");
    else
        SetCheckReading(pReading, L"%ls", list.szText);
    return list.cFound;
}
