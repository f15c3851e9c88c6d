#include "library_search.h"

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

typedef BOOL(WINAPI* PFN_SetDefaultDllDirectories)(DWORD dwDirectoryFlags);

// Libraries that Windows' own DLLs load by bare name at run time, in what our programs do:
// the visual styles and the desktop composition (comctl32, user32), the crypto and the user
// profile behind the shell's process start and the registry, property and compatibility
// lookups of ShellExecuteEx, the accessibility hooks of user32, the COM class catalogue of
// ole32, and what these load in turn. Names that a release of Windows lacks are passed over.
const LPCWSTR g_rgpszPreloadedLibraries[] = {
    L"uxtheme", L"dwmapi",  L"cryptbase", L"cryptsp", L"rsaenh",  L"version", L"propsys", L"apphelp",
    L"userenv", L"profapi", L"oleacc",    L"clbcatq", L"sspicli", L"secur32", L"ntmarta", L"windowscodecs",
};
const UINT g_cPreloadedLibraries = ARRAYSIZE(g_rgpszPreloadedLibraries);

namespace {

PFN_SetDefaultDllDirectories FindSetDefaultDllDirectories()
{
    HMODULE hKernel = GetModuleHandleW(L"kernel32.dll");
    if (hKernel == NULL)
        return NULL;
    return (PFN_SetDefaultDllDirectories)(void*)GetProcAddress(hKernel, "SetDefaultDllDirectories");
}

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
    DWORD dwFlags = FindSetDefaultDllDirectories() != NULL
                        ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                        : LOAD_WITH_ALTERED_SEARCH_PATH;
    return LoadLibraryExW(pszPath, NULL, dwFlags);
}

HMODULE LoadInstalledLibrary(LPCWSTR pszFile)
{
    WCHAR szPath[MAX_PATH];
    if (!FindInstalledLibrary(pszFile, szPath)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return NULL;
    }
    return LoadLibraryByFullPath(szPath);
}

void PreloadSystemLibraries()
{
    for (UINT i = 0; i < g_cPreloadedLibraries; ++i) {
        WCHAR szFile[MAX_PATH];
        WCHAR szPath[MAX_PATH];
        if (FAILED(StringCchPrintfW(szFile, MAX_PATH, L"%s.dll", g_rgpszPreloadedLibraries[i])) ||
            !SystemFolderFile(szFile, szPath) || !IsFile(szPath))
            continue;
        // Kept for the life of the process: a later load by bare name finds it loaded.
        LoadLibraryExW(szPath, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
}

DWORD LimitLibrarySearch()
{
    PFN_SetDefaultDllDirectories pfnSetDefault = FindSetDefaultDllDirectories();
    if (pfnSetDefault != NULL && pfnSetDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return LIBRARY_SEARCH_SYSTEM_ONLY;
    // The empty string takes the current folder out of the search; the program's folder stays
    // in it, so every name that Windows' DLLs will ask for is loaded from the system folder
    // first, and later loads by that bare name find the loaded module.
    SetDllDirectoryW(L"");
    PreloadSystemLibraries();
    return LIBRARY_SEARCH_PRELOADED;
}
