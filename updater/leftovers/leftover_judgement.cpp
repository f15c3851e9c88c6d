// The judgement of what an earlier run left, shared by the updater and TapCheck. Everything
// here only reads and holds: the removal is the updater's own (leftover_removal.cpp).
#include "leftovers.h"

#include <string.h>
#include <strsafe.h>

#include "outside.h"
#include "owner.h"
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

// Reads a folder's entries, but "." and "..", through a handle opened with FILE_LIST_DIRECTORY:
// the listing is of the very folder that the handle holds.
class CFolderReader
{
public:
    explicit CFolderReader(HANDLE hFolder) : _hFolder(hFolder), _pNext(NULL), _bFirst(TRUE) {}

    // FALSE at the end (GetLastError() is then ERROR_NO_MORE_FILES) or when the folder cannot
    // be read; a name longer than MAX_PATH ends the reading too.
    BOOL Next(WCHAR* pszName, DWORD* pdwAttributes)
    {
        for (;;) {
            if (_pNext == NULL) {
                FILE_INFO_BY_HANDLE_CLASS infoClass = _bFirst ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
                if (!Outside::GetFileInformationByHandleEx(_hFolder, infoClass, _aBuffer, sizeof(_aBuffer)))
                    return FALSE;
                _bFirst = FALSE;
                _pNext = (const BYTE*)_aBuffer;
            }
            const FILE_ID_BOTH_DIR_INFO* pEntry = (const FILE_ID_BOTH_DIR_INFO*)_pNext;
            _pNext = pEntry->NextEntryOffset != 0 ? _pNext + pEntry->NextEntryOffset : NULL;
            size_t cch = pEntry->FileNameLength / sizeof(WCHAR);
            if (cch >= MAX_PATH) {
                SetLastError(ERROR_FILENAME_EXCED_RANGE);
                return FALSE;
            }
            memcpy(pszName, pEntry->FileName, cch * sizeof(WCHAR));
            pszName[cch] = L'\0';
            if (IsDotEntry(pszName))
                continue;
            *pdwAttributes = pEntry->FileAttributes;
            return TRUE;
        }
    }

private:
    CFolderReader(const CFolderReader&);
    CFolderReader& operator=(const CFolderReader&);

    HANDLE _hFolder;
    const BYTE* _pNext;
    BOOL _bFirst;
    LONGLONG _aBuffer[2048];  // 16 KB, aligned as the entries need
};

// A folder opened only to be read.
HANDLE OpenFolderToRead(LPCWSTR pszFolder, DWORD dwFlags)
{
    return CreateFileW(pszFolder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | dwFlags, NULL);
}

bool IsPlainFolder(DWORD dwAttributes)
{
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// What a candidate folder holds.
#define CONTENTS_OTHER 0  // anything not ours, or what could not be read through
#define CONTENTS_OURS  1
#define CONTENTS_EMPTY 2

int ReadContents(HANDLE hFolder, LPCWSTR pszFolder)
{
    CFolderReader reader(hFolder);
    WCHAR szName[MAX_PATH];
    DWORD dwAttributes = 0;
    bool bStaged = false;
    bool bAny = false;
    while (reader.Next(szName, &dwAttributes)) {
        bAny = true;
        if (dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            return CONTENTS_OTHER;
        int nKind = PayloadName(szName);
        if (nKind == NAME_FOREIGN)
            return CONTENTS_OTHER;
        WCHAR szFile[MAX_PATH];
        if (!JoinPath(szFile, pszFolder, szName))
            return CONTENTS_OTHER;
        if (nKind == NAME_STAGED)
            bStaged = true;
    }
    // A reading that stopped for any other reason than its end has not seen everything.
    if (GetLastError() != ERROR_NO_MORE_FILES)
        return CONTENTS_OTHER;
    if (!bAny)
        return CONTENTS_EMPTY;
    return bStaged ? CONTENTS_OURS : CONTENTS_OTHER;
}

bool IsOlderThanMinAge(const FILETIME& ftWrite, const FILETIME& ftNow)
{
    ULARGE_INTEGER uWrite, uNow;
    uWrite.LowPart = ftWrite.dwLowDateTime;
    uWrite.HighPart = ftWrite.dwHighDateTime;
    uNow.LowPart = ftNow.dwLowDateTime;
    uNow.HighPart = ftNow.dwHighDateTime;
    // FILETIME counts 100 ns.
    return uNow.QuadPart > uWrite.QuadPart && uNow.QuadPart - uWrite.QuadPart >= LEFTOVER_EMPTY_MIN_AGE_MS * 10000ull;
}

bool IsSkipped(LPCWSTR pszEntry, LPCWSTR pszSkip)
{
    if (pszSkip == NULL || pszSkip[0] == L'\0')
        return false;
    WCHAR szSkip[MAX_PATH];
    if (FAILED(StringCchCopyW(szSkip, MAX_PATH, pszSkip)))
        return false;
    size_t cch = 0;
    StringCchLengthW(szSkip, MAX_PATH, &cch);
    while (cch > 0 && szSkip[cch - 1] == L'\\')
        szSkip[--cch] = L'\0';
    return SameName(pszEntry, szSkip);
}

// A folder that refuses delete access is in use: a live run holds it, or a process has it as
// its working folder, as a reflash tool of ours that still runs has. Only the second counts,
// so that no start of ours overlooks a running tool; it is reported without a hold.
int JudgeInUse(LPCWSTR pszEntry)
{
    return IsStagingLeftover(pszEntry) && IsLeftoverToolRunning(pszEntry) ? LEFTOVER_FOLDER : 0;
}

// Opens a candidate as the protocol with the live runs asks (leftovers.h) and judges it
// through that handle: 0 when it is not a leftover of ours, live, or cannot be judged. *pHeld
// keeps the handle of a leftover.
int JudgeEntry(LPCWSTR pszEntry, const FILETIME& ftNow, CHandle* pHeld)
{
    pHeld->Reset(CreateFileW(pszEntry, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL));
    if (!pHeld->IsValid())
        return GetLastError() == ERROR_SHARING_VIOLATION ? JudgeInUse(pszEntry) : 0;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(pHeld->Get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return 0;
    int nKind = 0;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        int nContents = ReadContents(pHeld->Get(), pszEntry);
        if (nContents == CONTENTS_OURS)
            nKind = LEFTOVER_FOLDER;
        else if (nContents == CONTENTS_EMPTY && IsOlderThanMinAge(info.ftLastWriteTime, ftNow))
            nKind = LEFTOVER_EMPTY;
    } else if (info.nFileSizeHigh == 0 && info.nFileSizeLow == 0 && IsOlderThanMinAge(info.ftLastWriteTime, ftNow)) {
        nKind = LEFTOVER_EMPTY;
    }
    if (nKind == 0)
        pHeld->Reset(NULL);
    return nKind;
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
    if (!IsStagingFolderName(szLeaf))
        return FALSE;
    CHandle folder(OpenFolderToRead(pszFolder, FILE_FLAG_OPEN_REPARSE_POINT));
    BY_HANDLE_FILE_INFORMATION info;
    if (!folder.IsValid() || !GetFileInformationByHandle(folder.Get(), &info) || !IsPlainFolder(info.dwFileAttributes))
        return FALSE;
    return ReadContents(folder.Get(), pszFolder) == CONTENTS_OURS ? TRUE : FALSE;
}

BOOL FindStagingLeftovers(LPCWSTR pszTempDir, LPCWSTR pszSkip, PFN_STAGING_LEFTOVER pfnFound, void* pContext)
{
    CHandle temp(OpenFolderToRead(pszTempDir, 0));
    if (!temp.IsValid())
        return FALSE;
    FILETIME ftNow;
    GetSystemTimeAsFileTime(&ftNow);
    CFolderReader reader(temp.Get());
    WCHAR szName[MAX_PATH];
    DWORD dwAttributes = 0;
    while (reader.Next(szName, &dwAttributes)) {
        if ((dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsStagingFolderName(szName))
            continue;
        WCHAR szEntry[MAX_PATH];
        if (!JoinPath(szEntry, pszTempDir, szName) || IsSkipped(szEntry, pszSkip))
            continue;
        CHandle held;
        int nKind = JudgeEntry(szEntry, ftNow, &held);
        if (nKind != 0) {
            StagingLeftover leftover = { szEntry, szName, nKind, held.IsValid() ? held.Get() : NULL };
            pfnFound(leftover, pContext);
        }
    }
    // A reading that stopped for any other reason than its end has not seen everything.
    return GetLastError() == ERROR_NO_MORE_FILES ? TRUE : FALSE;
}
