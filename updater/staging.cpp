// Payload staging. The staged programs are started minutes after they were written, and the
// reflash tool may ask the user for elevation, so from the moment each file is written until
// the exit path deletes it, it is held open for reading without write or delete sharing: no
// other process can change, replace or rename it in between. Starting a program from a file
// held that way still works.
#include "staging.h"

#include <new>
#include <string.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <strsafe.h>

#include "embedded_file.h"
#include "outside.h"
#include "path_join.h"
#include "resource.h"
#include "staging_leftovers.h"
#include "staging_paths.h"

// The staged paths are joined by JoinPath, which writes MAX_PATH characters.
static_assert(STAGING_PATH_CCH == MAX_PATH, "staged paths are MAX_PATH buffers");

WCHAR g_szWorkDir[STAGING_PATH_CCH] = {};
WCHAR g_szImageFile[STAGING_PATH_CCH] = {};
WCHAR g_szInfoTool[STAGING_PATH_CCH] = {};
WCHAR g_szReflashTool[STAGING_PATH_CCH] = {};
WCHAR g_szLogFile[STAGING_PATH_CCH] = {};

namespace {

const DWORD kPauseMs = 200;
const int kStagedFiles = 3;
const DWORD kRemoveTries = 20;
const DWORD kRemoveRetryMs = 250;
const DWORD kMaxTempDirCch = MAX_PATH - 14;

CEmbeddedFile* g_apEmbedded[kStagedFiles] = {};
int g_cEmbedded = 0;
HANDLE g_ahHeld[kStagedFiles] = { INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE };
int g_cHeld = 0;

// Windows refuses this to a token without administrator rights in effect (every normal start
// under user account control); the next run then removes what a killed one left.
void RegisterDeleteAtRestart(LPCWSTR pszPath)
{
    Outside::MoveFileExW(pszPath, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// Deletes a file directly inside the folder; a file that is not there counts as deleted.
bool DeleteLeftoverFile(LPCWSTR pszFolder, LPCWSTR pszName)
{
    WCHAR szFile[MAX_PATH];
    if (FAILED(StringCchPrintfW(szFile, MAX_PATH, L"%ls\\%ls", pszFolder, pszName)))
        return false;
    return DeleteFileW(szFile) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// One leftover that IsStagingLeftover judged ours. The folder is held open, without delete
// sharing, while its files go, so that it cannot be renamed or replaced by a link meanwhile;
// it is checked once more through that handle. The reflash tools go first: one that cannot be
// deleted still runs, and it keeps its folder whole.
void RemoveLeftover(LPCWSTR pszFolder, LPCWSTR /*pszName*/, void* /*pContext*/)
{
    HANDLE hFolder = CreateFileW(pszFolder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (hFolder == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info;
    bool bRemove = GetFileInformationByHandle(hFolder, &info) &&
                   (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                   !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsStagingLeftover(pszFolder);
    for (size_t i = 0; bRemove && i < ARRAYSIZE(g_apszReflashToolNames); ++i)
        bRemove = DeleteLeftoverFile(pszFolder, g_apszReflashToolNames[i]);
    for (size_t i = 0; bRemove && i < ARRAYSIZE(g_apszOtherPayloadNames); ++i)
        DeleteLeftoverFile(pszFolder, g_apszOtherPayloadNames[i]);
    CloseHandle(hFolder);
    // Only an empty folder goes: whatever else appeared meanwhile keeps it.
    if (bRemove)
        RemoveDirectoryW(pszFolder);
}

// Opens the just written file for reading with read sharing only, then makes sure that what
// it holds is the resource, byte for byte: the file cannot change any more while the handle
// is open, so nothing swapped in before the handle was taken survives the check either.
bool HoldStagedFile(LPCWSTR pszPath, const BYTE* pData, DWORD cbData)
{
    if (g_cHeld >= kStagedFiles)
        return false;
    HANDLE hFile = CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    g_ahHeld[g_cHeld++] = hFile;

    LARGE_INTEGER liSize;
    if (!GetFileSizeEx(hFile, &liSize) || liSize.QuadPart != (LONGLONG)cbData)
        return false;
    BYTE abChunk[16384];
    DWORD cbDone = 0;
    while (cbDone < cbData) {
        DWORD cbWant = cbData - cbDone;
        if (cbWant > sizeof(abChunk))
            cbWant = sizeof(abChunk);
        DWORD cbRead = 0;
        if (!ReadFile(hFile, abChunk, cbWant, &cbRead, NULL) || cbRead != cbWant)
            return false;
        if (memcmp(abChunk, pData + cbDone, cbWant) != 0)
            return false;
        cbDone += cbWant;
    }
    return true;
}

// Writes one payload resource to pszPath (already set) and holds it; false on any failure.
bool StageFile(HMODULE hModule, WORD wResourceId, LPCWSTR pszPath)
{
    if (g_cEmbedded >= kStagedFiles)
        return false;
    CEmbeddedFile* pFile = new (std::nothrow) CEmbeddedFile(hModule, wResourceId);
    if (pFile == NULL)
        return false;
    g_apEmbedded[g_cEmbedded++] = pFile;
    if (!pFile->WriteToFile(pszPath))
        return false;
    DWORD cbData = 0;
    const BYTE* pData = pFile->GetData(&cbData);
    return pData != NULL && HoldStagedFile(pszPath, pData, cbData);
}

DWORD Fail()
{
    return IDS_ERR_LAUNCH_FAILED;
}

}  // namespace

bool GetStagingTempDir(WCHAR* pszTempDir, DWORD cchTempDir)
{
    DWORD cch = GetTempPathW(cchTempDir, pszTempDir);
    return cch != 0 && cch <= kMaxTempDirCch && cch < cchTempDir;
}

BOOL IsNative64Bit(WORD wProcessorArchitecture)
{
    return wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

void ChoosePayload(WORD wProcessorArchitecture, PayloadChoice* pChoice)
{
    if (IsNative64Bit(wProcessorArchitecture)) {
        pChoice->wInfoToolId = IDR_INFOTOOL_X64;
        pChoice->wReflashToolId = IDR_REFLASH_X64;
        pChoice->pszReflashToolName = PAYLOAD_REFLASH_X64_NAME;
    } else {
        pChoice->wInfoToolId = IDR_INFOTOOL_X86;
        pChoice->wReflashToolId = IDR_REFLASH_X86;
        pChoice->pszReflashToolName = PAYLOAD_REFLASH_X86_NAME;
    }
}

WORD NativeProcessorArchitecture()
{
    SYSTEM_INFO si;
    ZeroMemory(&si, sizeof(si));
    GetNativeSystemInfo(&si);
    return si.wProcessorArchitecture;
}

DWORD CreateStagingFolder()
{
    // A temporary folder that GetTempFileNameW cannot take is refused before anything is created.
    WCHAR szTempDir[MAX_PATH + 1] = {};
    if (!GetStagingTempDir(szTempDir, MAX_PATH + 1))
        return Fail();

    // The system creates an empty file of the unique name; the folder takes its place, and
    // creating it fails rather than reusing a folder that someone else made meanwhile. The
    // staged firmware ID tool and reflash tool start from this folder, as their program folder
    // and their working folder, and it holds only the files we write into it: what they load
    // by bare name beside themselves is ours.
    if (GetTempFileNameW(szTempDir, STAGING_FOLDER_PREFIX, 0, g_szWorkDir) == 0) {
        g_szWorkDir[0] = L'\0';
        return Fail();
    }
    DeleteFileW(g_szWorkDir);
    Sleep(kPauseMs);
    if (!CreateDirectoryW(g_szWorkDir, NULL)) {
        g_szWorkDir[0] = L'\0';
        return Fail();
    }
    Sleep(kPauseMs);
    return 0;
}

DWORD StageInfoTool(HMODULE hModule, const PayloadChoice& choice)
{
    if (!JoinPath(g_szInfoTool, g_szWorkDir, PAYLOAD_INFOTOOL_NAME) || !StageFile(hModule, choice.wInfoToolId, g_szInfoTool))
        return Fail();
    return 0;
}

DWORD StagePayload(HMODULE hModule)
{
    if (CreateStagingFolder() != 0)
        return Fail();

    if (!JoinPath(g_szImageFile, g_szWorkDir, PAYLOAD_IMAGE_NAME) || !StageFile(hModule, IDR_FIRMWARE_IMAGE, g_szImageFile))
        return Fail();
    RegisterDeleteAtRestart(g_szImageFile);
    Sleep(kPauseMs);

    PayloadChoice choice;
    ChoosePayload(NativeProcessorArchitecture(), &choice);

    if (StageInfoTool(hModule, choice) != 0)
        return Fail();
    RegisterDeleteAtRestart(g_szInfoTool);
    Sleep(kPauseMs);

    if (!JoinPath(g_szReflashTool, g_szWorkDir, choice.pszReflashToolName) ||
        !StageFile(hModule, choice.wReflashToolId, g_szReflashTool))
        return Fail();
    RegisterDeleteAtRestart(g_szReflashTool);
    Sleep(kPauseMs);

    if (!JoinPath(g_szLogFile, g_szWorkDir, PAYLOAD_LOG_NAME))
        return Fail();
    RegisterDeleteAtRestart(g_szLogFile);

    // Last, so that at restart the system deletes the files before it tries the folder.
    RegisterDeleteAtRestart(g_szWorkDir);
    return 0;
}

void ReleaseEmbeddedFiles()
{
    while (g_cEmbedded > 0) {
        --g_cEmbedded;
        delete g_apEmbedded[g_cEmbedded];
        g_apEmbedded[g_cEmbedded] = NULL;
    }
}

void LetGoOfStagedFiles()
{
    while (g_cHeld > 0) {
        --g_cHeld;
        CloseHandle(g_ahHeld[g_cHeld]);
        g_ahHeld[g_cHeld] = INVALID_HANDLE_VALUE;
    }
}

void DeleteStagedFiles()
{
    LetGoOfStagedFiles();
    WCHAR* apszFiles[] = { g_szImageFile, g_szInfoTool, g_szReflashTool, g_szLogFile };
    for (size_t i = 0; i < sizeof(apszFiles) / sizeof(apszFiles[0]); ++i) {
        if (apszFiles[i][0] != L'\0') {
            DeleteFileW(apszFiles[i]);
            apszFiles[i][0] = L'\0';
        }
    }
}

void RemoveStagingFolder()
{
    if (g_szWorkDir[0] == L'\0')
        return;
    // SHFileOperationW takes a list of names, each ended by a zero, the list by a second one.
    WCHAR szFrom[STAGING_PATH_CCH + 1] = {};
    StringCchCopyNW(szFrom, STAGING_PATH_CCH, g_szWorkDir, STAGING_PATH_CCH - 1);
    PathRemoveBackslashW(szFrom);
    size_t cch = 0;
    StringCchLengthW(szFrom, STAGING_PATH_CCH, &cch);
    szFrom[cch + 1] = L'\0';

    // A child that has just ended may still pin the folder for a moment (its console host
    // keeps the child's working folder open until it has wound down): try again for a while
    // rather than leave the folder behind until the next restart.
    for (DWORD dwTry = 0; dwTry < kRemoveTries; ++dwTry) {
        if (dwTry > 0)
            Sleep(kRemoveRetryMs);
        SHFILEOPSTRUCTW op;
        ZeroMemory(&op, sizeof(op));
        op.hwnd = NULL;
        op.wFunc = FO_DELETE;
        op.pFrom = szFrom;
        op.pTo = NULL;
        op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
        SHFileOperationW(&op);
        if (GetFileAttributesW(szFrom) == INVALID_FILE_ATTRIBUTES)
            break;
    }
    g_szWorkDir[0] = L'\0';
}

void RemoveStagingLeftovers(LPCWSTR pszTempDir)
{
    WCHAR szTempDir[MAX_PATH + 1] = {};
    if (pszTempDir == NULL) {
        if (!GetStagingTempDir(szTempDir, MAX_PATH + 1))
            return;
        pszTempDir = szTempDir;
    }
    FindStagingLeftovers(pszTempDir, RemoveLeftover, NULL);
}
