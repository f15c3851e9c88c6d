// What the leftovers' judgement reads through the seam: the folder listings and the process
// list. Both go through to Windows; a test may have entries of one name listed as reparse
// points (Wine makes none) and the process list fail (Wine's never does).
#include "outside.h"
#include "sim_notebook.h"

#include <tlhelp32.h>

#include <set>
#include <string>

namespace SimNotebook {
namespace {

std::wstring g_reparseName;
BOOL g_bSnapshotFails = FALSE;
std::set<HANDLE> g_snapshots;

bool IsDirectoryListing(FILE_INFO_BY_HANDLE_CLASS infoClass)
{
    return infoClass == FileIdBothDirectoryInfo || infoClass == FileIdBothDirectoryRestartInfo;
}

void MarkReparsePoints(BYTE* pInfo)
{
    for (;;) {
        FILE_ID_BOTH_DIR_INFO* pEntry = (FILE_ID_BOTH_DIR_INFO*)pInfo;
        if (CompareStringOrdinal(pEntry->FileName, (int)(pEntry->FileNameLength / sizeof(WCHAR)),
                                 g_reparseName.c_str(), -1, TRUE) == CSTR_EQUAL) {
            pEntry->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            pEntry->EaSize = IO_REPARSE_TAG_SYMLINK;  // a reparse point's tag stands here
        }
        if (pEntry->NextEntryOffset == 0)
            return;
        pInfo += pEntry->NextEntryOffset;
    }
}

}  // namespace

void SetListedAsReparsePoint(LPCWSTR pszName)
{
    g_reparseName = pszName != NULL ? pszName : L"";
}

void SetProcessSnapshotFails(BOOL bFails)
{
    g_bSnapshotFails = bFails;
}

BOOL IsSimSnapshotHandle(HANDLE h)
{
    return g_snapshots.count(h) != 0;
}

BOOL CloseSimSnapshot(HANDLE h)
{
    g_snapshots.erase(h);
    return ::CloseHandle(h);
}

}  // namespace SimNotebook

namespace Outside {

BOOL GetFileInformationByHandleEx(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID pInfo, DWORD cbInfo)
{
    if (!::GetFileInformationByHandleEx(hFile, infoClass, pInfo, cbInfo))
        return FALSE;
    if (SimNotebook::IsDirectoryListing(infoClass) && !SimNotebook::g_reparseName.empty())
        SimNotebook::MarkReparsePoints((BYTE*)pInfo);
    return TRUE;
}

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID)
{
    if (SimNotebook::g_bSnapshotFails) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = ::CreateToolhelp32Snapshot(dwFlags, th32ProcessID);
    if (h != INVALID_HANDLE_VALUE)
        SimNotebook::g_snapshots.insert(h);
    return h;
}

}  // namespace Outside
