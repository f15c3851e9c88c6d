// The one answer to "does a reflash tool of ours still run", for the updater and TapCheck. A
// refused deletion or a refused open for writing is no answer: a virus scanner or an indexer
// that holds the file gives the same. The answer comes from the running processes: one whose
// image is the folder's tool file. The file is compared by identity (volume and file index),
// so a short name, another case or another path to the same file still matches; the process
// list of a 32-bit process on 64-bit Windows holds the 64-bit processes too, and
// PROCESS_QUERY_LIMITED_INFORMATION reads their image path.
//
// Where the processes cannot be read, the answer leans to "runs": a wrong "runs" asks the user
// to wait and start again, a wrong "does not run" lets a second tool write the touchpad.
//   - The process list cannot be taken: the tool file is tried for writing. Windows refuses
//     that for the file of a running program, so a file that opens proves that none runs from
//     it; one that does not counts as running.
//   - A process under a tool's file name cannot be opened, or its image path cannot be read or
//     opened: it counts as our tool. It may be one, and one of that name runs in any case.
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
