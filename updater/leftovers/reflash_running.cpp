// "Does a reflash tool of ours still run" (docs/architecture.md, "The limited token and the
// restart"). A refused deletion or open is no answer: a virus scanner that holds the file gives
// the same. The running processes are, compared by file identity so that another name of the
// same file still matches. Where they cannot be read the answer must lean to "runs": a wrong
// "runs" asks the user to start again, a wrong "does not run" would let a second tool write the
// touchpad (staging_leftovers_test, with a process list that fails).
#include "leftovers.h"

#include <tlhelp32.h>

#include "leftover_owners.h"
#include "outside.h"
#include "path_join.h"

namespace {

struct FileIdentity {
    DWORD dwVolume;
    DWORD dwIndexHigh;
    DWORD dwIndexLow;
};

bool ReadIdentity(LPCWSTR pszPath, FileIdentity* pId)
{
    CHandle file(CreateFileW(pszPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.IsValid() || !GetFileInformationByHandle(file.Get(), &info))
        return false;
    pId->dwVolume = info.dwVolumeSerialNumber;
    pId->dwIndexHigh = info.nFileIndexHigh;
    pId->dwIndexLow = info.nFileIndexLow;
    return true;
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b)
{
    return a.dwVolume == b.dwVolume && a.dwIndexHigh == b.dwIndexHigh && a.dwIndexLow == b.dwIndexLow;
}

// Every sharing allowed, the file only opened: its content and dates stay as they are.
bool OpensForWriting(LPCWSTR pszTool)
{
    CHandle file(CreateFileW(pszTool, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL));
    return file.IsValid() != FALSE;
}

// Whether the process of the list entry runs from the tool file.
bool RunsFrom(const PROCESSENTRY32W& entry, const FileIdentity& tool)
{
    CHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (!process.IsValid())
        return GetLastError() != ERROR_INVALID_PARAMETER;  // that one: it has ended meanwhile
    WCHAR szImage[MAX_PATH * 2];
    DWORD cchImage = ARRAYSIZE(szImage);
    FileIdentity image;
    if (!QueryFullProcessImageNameW(process.Get(), 0, szImage, &cchImage) || !ReadIdentity(szImage, &image))
        return true;
    return SameIdentity(image, tool);
}

// The list names a process by its file name; a path is taken at its last part.
LPCWSTR LeafOf(LPCWSTR pszExe)
{
    LPCWSTR pszLeaf = pszExe;
    for (LPCWSTR p = pszExe; *p != L'\0'; ++p)
        if (*p == L'\\' || *p == L'/')
            pszLeaf = p + 1;
    return pszLeaf;
}

bool IsToolRunning(LPCWSTR pszTool, LPCWSTR pszToolName)
{
    FileIdentity tool;
    if (!ReadIdentity(pszTool, &tool))
        return false;  // no such file: nothing runs from it
    CProcessSnapshot snapshot(Outside::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid())
        return !OpensForWriting(pszTool);
    PROCESSENTRY32W entry;
    ZeroMemory(&entry, sizeof(entry));
    entry.dwSize = sizeof(entry);
    if (!Process32FirstW(snapshot.Get(), &entry))
        return !OpensForWriting(pszTool);
    do {
        if (CompareStringOrdinal(LeafOf(entry.szExeFile), -1, pszToolName, -1, TRUE) == CSTR_EQUAL &&
            RunsFrom(entry, tool))
            return true;
        entry.dwSize = sizeof(entry);
    } while (Process32NextW(snapshot.Get(), &entry));
    return false;
}

}  // namespace

BOOL IsLeftoverToolRunning(LPCWSTR pszFolder)
{
    for (size_t i = 0; i < ARRAYSIZE(g_apszReflashToolNames); ++i) {
        WCHAR szTool[MAX_PATH];
        if (JoinPath(szTool, pszFolder, g_apszReflashToolNames[i]) &&
            IsToolRunning(szTool, g_apszReflashToolNames[i]))
            return TRUE;
    }
    return FALSE;
}
