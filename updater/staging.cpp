// Payload staging. The staged programs are started minutes after they were written, so from
// its creation until the exit path deletes it each file is held open without delete sharing,
// and once written without write sharing either: no other process may change, replace or
// rename it in between (StagedFilesCannotBeChangedButCanBeStartedUntilTheyAreDeleted). The
// folder is held the same way, which is how another run's leftovers step, and TapCheck's,
// tell a live folder from a leftover.
#include "staging.h"

#include <new>
#include <string.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <strsafe.h>

#include "embedded_file.h"
#include "outside.h"
#include "owner.h"
#include "path_join.h"
#include "resource.h"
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
// Unique names tried for the folder: each one that another process took in the pause, or that
// could not be held, is given up for a fresh one.
const int kFolderTries = 5;


CEmbeddedFile* g_apEmbedded[kStagedFiles] = {};
int g_cEmbedded = 0;
CHandle g_ahHeld[kStagedFiles];
int g_cHeld = 0;
CHandle g_hFolderHeld;

// What this run made under a unique name it gave up on and could not remove at once: the
// system's empty file of the name when it could not be deleted, or a folder made but not held.
// The exit path tries them again.
struct GivenUpEntry {
    WCHAR szPath[MAX_PATH];
    bool bFolder;
};
GivenUpEntry g_aGivenUp[kFolderTries];
int g_cGivenUp = 0;

void RememberGivenUp(LPCWSTR pszPath, bool bFolder)
{
    if (g_cGivenUp < kFolderTries && SUCCEEDED(StringCchCopyW(g_aGivenUp[g_cGivenUp].szPath, MAX_PATH, pszPath))) {
        g_aGivenUp[g_cGivenUp].bFolder = bFolder;
        ++g_cGivenUp;
    }
}

// Deletes a given-up entry only while it is still what this run left there: the empty file,
// or an empty plain folder. Opened for deletion first, so a live folder of another run, which
// its run holds without delete sharing, is refused, and nothing can take the name's place
// between the check and the deletion.
bool RemoveGivenUpEntry(const GivenUpEntry& entry)
{
    DWORD dwFlags = FILE_FLAG_OPEN_REPARSE_POINT | (entry.bFolder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    CHandle entryHandle(CreateFileW(entry.szPath, DELETE | FILE_READ_ATTRIBUTES, 0, NULL, OPEN_EXISTING, dwFlags, NULL));
    if (!entryHandle.IsValid())
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(entryHandle.Get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != !entry.bFolder)
        return false;
    if (!entry.bFolder && (info.nFileSizeHigh != 0 || info.nFileSizeLow != 0))
        return false;
    // A folder that is not empty refuses this: what someone put there stays.
    FILE_DISPOSITION_INFO disposition = { TRUE };
    return SetFileInformationByHandle(entryHandle.Get(), FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

void RemoveGivenUpEntries()
{
    int cKept = 0;
    for (int i = 0; i < g_cGivenUp; ++i) {
        if (!RemoveGivenUpEntry(g_aGivenUp[i]))
            g_aGivenUp[cKept++] = g_aGivenUp[i];
    }
    g_cGivenUp = cKept;
}

// What one try at the staging folder came to.
#define FOLDER_TAKEN     0  // made and held: g_szWorkDir names it
#define FOLDER_NAME_LOST 1  // this unique name is lost; a fresh one may do
#define FOLDER_NO_NAME   2  // no unique name at all: the temporary folder cannot take one

// The folder takes the place of the unique name's empty file and must never reuse a folder
// that someone else made there meanwhile (ANameThatAnotherProgramTookIsGivenUpForAFreshOne...).
// It is held at once without delete sharing, so a leftovers step is refused from then on; one
// removed in the moment before the hold is lost with its name.
int TakeFreshFolder(LPCWSTR pszTempDir)
{
    WCHAR szFolder[MAX_PATH] = {};
    if (GetTempFileNameW(pszTempDir, STAGING_FOLDER_PREFIX, 0, szFolder) == 0)
        return FOLDER_NO_NAME;
    if (!DeleteFileW(szFolder) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        RememberGivenUp(szFolder, false);
        return FOLDER_NAME_LOST;
    }
    Sleep(kPauseMs);
    if (!CreateDirectoryW(szFolder, NULL))
        return FOLDER_NAME_LOST;
    CHandle held(CreateFileW(szFolder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL));
    BY_HANDLE_FILE_INFORMATION info;
    if (!held.IsValid() || !GetFileInformationByHandle(held.Get(), &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        FAILED(StringCchCopyW(g_szWorkDir, STAGING_PATH_CCH, szFolder))) {
        // Only an empty plain folder goes at the exit: one that is another's by then stays.
        held.Reset(INVALID_HANDLE_VALUE);
        RememberGivenUp(szFolder, true);
        return FOLDER_NAME_LOST;
    }
    g_hFolderHeld.Reset(held.Detach());
    return FOLDER_TAKEN;
}

// Windows refuses this to a token without administrator rights in effect (every normal start
// under user account control); the next run then removes what a killed one left.
void RegisterDeleteAtRestart(LPCWSTR pszPath)
{
    Outside::MoveFileExW(pszPath, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// Takes the hold of a just written file over from its writer with no moment in which deletion
// is allowed: a bridge for reading that shares writing, then the hold, which shares reading
// only (Windows will not start a program from a file open for writing). The file cannot change
// while the hold is open, so the check against the resource also catches anything written in
// before it.
bool HoldStagedFile(CHandle& writer, const BYTE* pData, DWORD cbData)
{
    if (g_cHeld >= kStagedFiles)
        return false;
    CHandle bridge(ReOpenFile(writer.Get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0));
    if (!bridge.IsValid())
        return false;
    writer.Reset(INVALID_HANDLE_VALUE);
    HANDLE hFile = ReOpenFile(bridge.Get(), GENERIC_READ, FILE_SHARE_READ, 0);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    g_ahHeld[g_cHeld++].Reset(hFile);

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

// Writes one payload resource to a new file at pszPath (already set) and holds it; false on any
// failure.
bool StageFile(HMODULE hModule, WORD wResourceId, LPCWSTR pszPath)
{
    if (g_cEmbedded >= kStagedFiles)
        return false;
    CEmbeddedFile* pFile = new (std::nothrow) CEmbeddedFile(hModule, wResourceId);
    if (pFile == NULL)
        return false;
    g_apEmbedded[g_cEmbedded++] = pFile;
    HANDLE hWriter = INVALID_HANDLE_VALUE;
    bool bWritten = pFile->WriteToFile(pszPath, &hWriter);
    CHandle writer(hWriter);
    if (!bWritten)
        return false;
    DWORD cbData = 0;
    const BYTE* pData = pFile->GetData(&cbData);
    return pData != NULL && HoldStagedFile(writer, pData, cbData);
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
    g_szWorkDir[0] = L'\0';
    WCHAR szTempDir[MAX_PATH + 1] = {};
    if (!GetStagingTempDir(szTempDir, MAX_PATH + 1))
        return Fail();

    // The staged firmware ID tool and reflash tool start from this folder, as their program
    // folder and their working folder, and it holds only the files we write into it: what they
    // load by bare name beside themselves is ours.
    for (int nTry = 0; nTry < kFolderTries; ++nTry) {
        int nTaken = TakeFreshFolder(szTempDir);
        if (nTaken == FOLDER_NO_NAME)
            break;
        if (nTaken == FOLDER_TAKEN) {
            Sleep(kPauseMs);
            return 0;
        }
    }
    g_szWorkDir[0] = L'\0';
    return Fail();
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
    while (g_cHeld > 0)
        g_ahHeld[--g_cHeld].Reset(INVALID_HANDLE_VALUE);
}

void LetGoOfStagingFolder()
{
    g_hFolderHeld.Reset(INVALID_HANDLE_VALUE);
    RemoveGivenUpEntries();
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
    LetGoOfStagingFolder();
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
        // Gone only when the system says so: a check that itself fails proves nothing.
        if (GetFileAttributesW(szFrom) == INVALID_FILE_ATTRIBUTES &&
            (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND))
            break;
    }
    g_szWorkDir[0] = L'\0';
}
