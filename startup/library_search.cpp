#include "library_search.h"

#include "loader_calls.h"

#include <shlwapi.h>
#include <strsafe.h>

#include "owner.h"
#include "path_join.h"

// Not in the Windows 7 SDK's view of kernel32: the loader update of 2011 added them.
#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#endif
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif
#ifndef LOAD_LIBRARY_SEARCH_USER_DIRS
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400
#endif

namespace {

BOOL IsFile(LPCWSTR pszPath)
{
    DWORD dwAttributes = GetFileAttributesW(pszPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// pszFolder (a full path, with or without a trailing backslash) and pszFile, if the file is there.
BOOL FileInFolder(LPCWSTR pszFolder, size_t cchFolder, LPCWSTR pszFile, LPWSTR pszPath)
{
    if (cchFolder == 0 || cchFolder >= MAX_PATH)
        return FALSE;
    WCHAR szFolder[MAX_PATH];
    if (FAILED(StringCchCopyNW(szFolder, MAX_PATH, pszFolder, cchFolder)) || !IsFullPath(szFolder))
        return FALSE;
    return JoinPath(pszPath, szFolder, pszFile) && IsFile(pszPath);
}

// The entries of PATH in order; an entry may be quoted.
BOOL FindOnPath(LPCWSTR pszFile, LPWSTR pszPath)
{
    DWORD cchPath = GetEnvironmentVariableW(L"PATH", NULL, 0);
    if (cchPath == 0)
        return FALSE;
    CProcessHeapBlock block(HeapAlloc(GetProcessHeap(), 0, cchPath * sizeof(WCHAR)));
    LPWSTR pszList = (LPWSTR)block.Get();
    if (pszList == NULL)
        return FALSE;
    DWORD cchGot = GetEnvironmentVariableW(L"PATH", pszList, cchPath);
    if (cchGot == 0 || cchGot >= cchPath)
        return FALSE;
    LPCWSTR p = pszList;
    while (*p != L'\0') {
        LPCWSTR pszEntry = p;
        while (*p != L'\0' && *p != L';')
            ++p;
        size_t cchEntry = (size_t)(p - pszEntry);
        if (cchEntry >= 2 && pszEntry[0] == L'"' && pszEntry[cchEntry - 1] == L'"') {
            ++pszEntry;
            cchEntry -= 2;
        }
        if (FileInFolder(pszEntry, cchEntry, pszFile, pszPath))
            return TRUE;
        if (*p == L';')
            ++p;
    }
    return FALSE;
}

}  // namespace

BOOL IsFullPath(LPCWSTR pszPath)
{
    if (pszPath == NULL)
        return FALSE;
    WCHAR ch = pszPath[0];
    BOOL bDrive = ((ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z')) && pszPath[1] == L':' && pszPath[2] == L'\\';
    BOOL bShare = pszPath[0] == L'\\' && pszPath[1] == L'\\' && pszPath[2] != L'\0';
    return bDrive || bShare;
}

BOOL SystemFolder(LPWSTR pszPath)
{
    UINT cch = GetSystemDirectoryW(pszPath, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH) {
        pszPath[0] = L'\0';
        return FALSE;
    }
    return TRUE;
}

BOOL SystemFolderFile(LPCWSTR pszFile, LPWSTR pszPath)
{
    WCHAR szFolder[MAX_PATH];
    if (!SystemFolder(szFolder)) {
        pszPath[0] = L'\0';
        return FALSE;
    }
    return JoinPath(pszPath, szFolder, pszFile);
}

BOOL FindInstalledLibrary(LPCWSTR pszFile, LPWSTR pszPath)
{
    WCHAR szFolder[MAX_PATH];
    UINT cch = GetSystemDirectoryW(szFolder, MAX_PATH);
    if (cch < MAX_PATH && FileInFolder(szFolder, cch, pszFile, pszPath))
        return TRUE;
    // The machine's Windows folder, not a terminal server user's private one.
    cch = GetSystemWindowsDirectoryW(szFolder, MAX_PATH);
    if (cch < MAX_PATH && FileInFolder(szFolder, cch, pszFile, pszPath))
        return TRUE;
    if (FindOnPath(pszFile, pszPath))
        return TRUE;
    pszPath[0] = L'\0';
    return FALSE;
}

HMODULE LoadLibraryByFullPath(LPCWSTR pszPath)
{
    if (!IsFullPath(pszPath)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    return LoadLibraryExW(pszPath, NULL, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void CInstalledLibrary::DllDirectoryTraits::Release(PVOID pvCookie)
{
    PFN_RemoveDllDirectory pfnRemove = (PFN_RemoveDllDirectory)(void*)FindLoaderCall("RemoveDllDirectory");
    if (pfnRemove != NULL)
        pfnRemove(pvCookie);
}

BOOL CInstalledLibrary::Load(LPCWSTR pszFile)
{
    _library.Reset(NULL);
    _directory.Reset(NULL);
    WCHAR szPath[MAX_PATH];
    if (!FindInstalledLibrary(pszFile, szPath)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    // Outside the system folder the library's own folder joins the default search, which the
    // start-up call opened to such folders (LOAD_LIBRARY_SEARCH_USER_DIRS), for its loads by
    // bare name at run time; its import table needs no such help.
    WCHAR szSystemPath[MAX_PATH];
    WCHAR szFolder[MAX_PATH];
    if ((!SystemFolderFile(pszFile, szSystemPath) || lstrcmpiW(szSystemPath, szPath) != 0) &&
        SUCCEEDED(StringCchCopyW(szFolder, MAX_PATH, szPath)) && PathRemoveFileSpecW(szFolder)) {
        PFN_AddDllDirectory pfnAdd = (PFN_AddDllDirectory)(void*)FindLoaderCall("AddDllDirectory");
        if (pfnAdd == NULL) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return FALSE;
        }
        _directory.Reset(pfnAdd(szFolder));
        if (!_directory.IsValid())
            return FALSE;
    }
    _library.Reset(LoadLibraryByFullPath(szPath));
    if (!_library.IsValid()) {
        _directory.Reset(NULL);
        return FALSE;
    }
    return TRUE;
}

BOOL LimitLibrarySearch()
{
    PFN_SetDefaultDllDirectories pfnSetDefault =
        (PFN_SetDefaultDllDirectories)(void*)FindLoaderCall("SetDefaultDllDirectories");
    // No folder is added yet: until a vendor library from elsewhere is loaded, the system folder
    // alone.
    return pfnSetDefault != NULL && pfnSetDefault(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS);
}
