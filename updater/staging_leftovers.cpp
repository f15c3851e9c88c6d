// The judgement of what an earlier run left, shared by the updater and TapCheck. Everything
// here only reads: the removal is the updater's own (staging.cpp).
#include "staging_leftovers.h"

#include <strsafe.h>

#include "path_join.h"
#include "staging.h"

const LPCWSTR g_apszReflashToolNames[2] = { PAYLOAD_REFLASH_X86_NAME, PAYLOAD_REFLASH_X64_NAME };
const LPCWSTR g_apszOtherPayloadNames[3] = { PAYLOAD_IMAGE_NAME, PAYLOAD_INFOTOOL_NAME, PAYLOAD_LOG_NAME };

namespace {

// File names compare as the file system compares them: case ignored, no locale.
bool SameName(LPCWSTR pszA, LPCWSTR pszB)
{
    return CompareStringOrdinal(pszA, -1, pszB, -1, TRUE) == CSTR_EQUAL;
}

// What a name directly inside a leftover may be.
#define NAME_FOREIGN 0
#define NAME_STAGED  1  // a file that staging writes
#define NAME_LOG     2  // the log that a child may have left

int PayloadName(LPCWSTR pszName)
{
    for (size_t i = 0; i < ARRAYSIZE(g_apszReflashToolNames); ++i)
        if (SameName(pszName, g_apszReflashToolNames[i]))
            return NAME_STAGED;
    if (SameName(pszName, PAYLOAD_IMAGE_NAME) || SameName(pszName, PAYLOAD_INFOTOOL_NAME))
        return NAME_STAGED;
    if (SameName(pszName, PAYLOAD_LOG_NAME))
        return NAME_LOG;
    return NAME_FOREIGN;
}

// GetTempFileNameW writes the unique number in ASCII hexadecimal digits; no other digits of
// Unicode count.
bool IsHexDigit(WCHAR ch)
{
    return (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'F') || (ch >= L'a' && ch <= L'f');
}

bool IsDotEntry(LPCWSTR pszName)
{
    return pszName[0] == L'.' && (pszName[1] == L'\0' || (pszName[1] == L'.' && pszName[2] == L'\0'));
}

// The last part of a path, without a trailing backslash; empty when it does not fit.
void LeafName(LPCWSTR pszPath, WCHAR* pszLeaf, size_t cchLeaf)
{
    pszLeaf[0] = L'\0';
    WCHAR szPath[MAX_PATH];
    if (FAILED(StringCchCopyW(szPath, MAX_PATH, pszPath)))
        return;
    size_t cch = 0;
    StringCchLengthW(szPath, MAX_PATH, &cch);
    while (cch > 0 && szPath[cch - 1] == L'\\')
        szPath[--cch] = L'\0';
    const WCHAR* pszStart = szPath + cch;
    while (pszStart > szPath && pszStart[-1] != L'\\')
        --pszStart;
    if (FAILED(StringCchCopyW(pszLeaf, cchLeaf, pszStart)))
        pszLeaf[0] = L'\0';
}

// A folder search handle, closed however the search ends.
class CFindHandle
{
public:
    explicit CFindHandle(HANDLE h) : _h(h) {}
    ~CFindHandle()
    {
        if (_h != INVALID_HANDLE_VALUE)
            FindClose(_h);
    }
    HANDLE Get() const { return _h; }

private:
    CFindHandle(const CFindHandle&);
    CFindHandle& operator=(const CFindHandle&);
    HANDLE _h;
};

// Starts a search of pszFolder for entries matching pszPattern; the handle is invalid when
// the folder cannot be searched or nothing matches.
HANDLE FindFirst(LPCWSTR pszFolder, LPCWSTR pszPattern, WIN32_FIND_DATAW* pData)
{
    WCHAR szPattern[MAX_PATH];
    if (!JoinPath(szPattern, pszFolder, pszPattern))
        return INVALID_HANDLE_VALUE;
    return FindFirstFileExW(szPattern, FindExInfoBasic, pData, FindExSearchNameMatch, NULL, 0);
}

bool IsPlainFolder(DWORD dwAttributes)
{
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

BOOL IsStagingFolderName(LPCWSTR pszName)
{
    // GetTempFileNameW takes the first three letters of the prefix.
    const WCHAR* pszPrefix = STAGING_FOLDER_PREFIX;
    size_t i = 0;
    for (; i < 3; ++i) {
        if (pszName[i] == L'\0' || pszPrefix[i] == L'\0' ||
            CompareStringOrdinal(pszName + i, 1, pszPrefix + i, 1, TRUE) != CSTR_EQUAL)
            return FALSE;
    }
    size_t cDigits = 0;
    while (cDigits < 5 && IsHexDigit(pszName[i + cDigits]))
        ++cDigits;
    if (cDigits < 1 || cDigits > 4)
        return FALSE;
    return SameName(pszName + i + cDigits, L".tmp");
}

BOOL IsStagingLeftover(LPCWSTR pszFolder)
{
    WCHAR szLeaf[MAX_PATH];
    LeafName(pszFolder, szLeaf, MAX_PATH);
    if (!IsStagingFolderName(szLeaf) || !IsPlainFolder(GetFileAttributesW(pszFolder)))
        return FALSE;

    WIN32_FIND_DATAW fd;
    CFindHandle find(FindFirst(pszFolder, L"*", &fd));
    if (find.Get() == INVALID_HANDLE_VALUE)
        return FALSE;
    bool bStaged = false;
    do {
        if (IsDotEntry(fd.cFileName))
            continue;
        if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            return FALSE;
        int nKind = PayloadName(fd.cFileName);
        if (nKind == NAME_FOREIGN)
            return FALSE;
        WCHAR szFile[MAX_PATH];
        if (!JoinPath(szFile, pszFolder, fd.cFileName))
            return FALSE;
        if (nKind == NAME_STAGED)
            bStaged = true;
    } while (FindNextFileW(find.Get(), &fd));
    // A search that stopped for any other reason than its end has not seen everything.
    if (GetLastError() != ERROR_NO_MORE_FILES)
        return FALSE;
    return bStaged ? TRUE : FALSE;
}

void FindStagingLeftovers(LPCWSTR pszTempDir, PFN_STAGING_LEFTOVER pfnFound, void* pContext)
{
    WCHAR szPattern[8];
    if (FAILED(StringCchPrintfW(szPattern, ARRAYSIZE(szPattern), L"%.3ls*", STAGING_FOLDER_PREFIX)))
        return;
    WIN32_FIND_DATAW fd;
    CFindHandle find(FindFirst(pszTempDir, szPattern, &fd));
    if (find.Get() == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!IsPlainFolder(fd.dwFileAttributes) || !IsStagingFolderName(fd.cFileName))
            continue;
        WCHAR szFolder[MAX_PATH];
        if (JoinPath(szFolder, pszTempDir, fd.cFileName) && IsStagingLeftover(szFolder))
            pfnFound(szFolder, fd.cFileName, pContext);
    } while (FindNextFileW(find.Get(), &fd));
}

BOOL IsLeftoverToolRunning(LPCWSTR pszFolder)
{
    for (size_t i = 0; i < ARRAYSIZE(g_apszReflashToolNames); ++i) {
        WCHAR szTool[MAX_PATH];
        if (!JoinPath(szTool, pszFolder, g_apszReflashToolNames[i]))
            continue;
        // Every sharing allowed, the file only opened: its content and dates stay as they are.
        HANDLE hFile = CreateFileW(szTool, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   NULL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
        if (hFile != INVALID_HANDLE_VALUE) {
            CloseHandle(hFile);
            continue;
        }
        if (GetLastError() == ERROR_SHARING_VIOLATION)
            return TRUE;
    }
    return FALSE;
}
