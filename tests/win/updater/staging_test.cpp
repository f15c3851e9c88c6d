// Payload staging under Wine: the test program carries its own payload resources 300 to 304
// (test_payload.rc); 304, the 64-bit "SquirrowInfo", is runner_child.exe so that a staged
// program can be started while it is held.
#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>
#include <shlwapi.h>

#include "embedded_file.h"
#include "process_runner.h"
#include "resource.h"
#include "sim_notebook.h"
#include "spine_test_support.h"
#include "staging.h"
#include "staging_paths.h"

namespace {

HMODULE Self()
{
    return GetModuleHandleW(NULL);
}

// The exit path's clean-up, in its order.
void CleanUp()
{
    ReleaseEmbeddedFiles();
    DeleteStagedFiles();
    RemoveStagingFolder();
}

std::wstring Parent(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring Leaf(const std::wstring& path)
{
    return path.substr(path.find_last_of(L'\\') + 1);
}

bool LooksLikeStagingFolderName(const std::wstring& name)
{
    // GetTempFileNameW uses the first three letters of "FWUP", up to four hex digits of the
    // unique number (Wine drops leading zeros) and ".tmp".
    if (name.size() < 8 || name.size() > 11 || _wcsnicmp(name.c_str(), L"FWU", 3) != 0 ||
        _wcsicmp(name.c_str() + name.size() - 4, L".tmp") != 0)
        return false;
    for (size_t i = 3; i < name.size() - 4; ++i)
        if (!iswxdigit(name[i]))
            return false;
    return true;
}

class StagingTest : public ::testing::Test {
protected:
    void TearDown() override { CleanUp(); }
};

TEST_F(StagingTest, WritesTheThreeNativeFilesIntoAFreshTempFolder)
{
    ASSERT_EQ(0u, StagePayload(Self()));
    std::wstring dir = g_szWorkDir;
    EXPECT_EQ(0, _wcsicmp(TempDir().c_str(), Parent(dir).c_str()));
    EXPECT_TRUE(LooksLikeStagingFolderName(Leaf(dir))) << Leaf(dir);
    EXPECT_TRUE(GetFileAttributesW(dir.c_str()) & FILE_ATTRIBUTE_DIRECTORY);

    std::vector<std::wstring> expected = { PAYLOAD_IMAGE_NAME, L"SquirrowInfo.exe",
                                           L"VeltReflash_x64.exe" };
    EXPECT_EQ(expected, ListFolder(dir));
    EXPECT_EQ(dir + L"\\" PAYLOAD_IMAGE_NAME, g_szImageFile);
    EXPECT_EQ(dir + L"\\SquirrowInfo.exe", g_szInfoTool);
    EXPECT_EQ(dir + L"\\VeltReflash_x64.exe", g_szReflashTool);
    EXPECT_EQ(dir + L"\\Log.txt", g_szLogFile);

    EXPECT_EQ(ResourceBytes(Self(), IDR_FIRMWARE_IMAGE), ReadBytes(g_szImageFile));
    EXPECT_EQ(ResourceBytes(Self(), IDR_INFOTOOL_X64), ReadBytes(g_szInfoTool));
    EXPECT_EQ(ResourceBytes(Self(), IDR_REFLASH_X64), ReadBytes(g_szReflashTool));
    EXPECT_NE(ResourceBytes(Self(), IDR_INFOTOOL_X86), ReadBytes(g_szInfoTool));
    EXPECT_NE(ResourceBytes(Self(), IDR_REFLASH_X86), ReadBytes(g_szReflashTool));

    CleanUp();
    EXPECT_FALSE(PathExists(dir));
    for (const WCHAR* psz : { g_szWorkDir, g_szImageFile, g_szInfoTool, g_szReflashTool, g_szLogFile })
        EXPECT_EQ(L'\0', psz[0]);
}

TEST_F(StagingTest, StagedFilesCannotBeChangedButCanBeStartedUntilTheyAreDeleted)
{
    ASSERT_EQ(0u, StagePayload(Self()));
    std::wstring dir = g_szWorkDir;
    for (const WCHAR* psz : { g_szImageFile, g_szInfoTool, g_szReflashTool }) {
        std::wstring path = psz;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                               OPEN_EXISTING, 0, NULL);
        EXPECT_EQ(INVALID_HANDLE_VALUE, h) << "opened for writing: " << testing::PrintToString(path);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        EXPECT_FALSE(DeleteFileW(path.c_str()));
        EXPECT_FALSE(MoveFileW(path.c_str(), (path + L".swapped").c_str()));
        EXPECT_FALSE(ReadBytes(path).empty()) << "reading must stay possible";
    }

    DWORD dwExit = 0;
    EXPECT_EQ(0u, RunProcessAndWait(g_szInfoTool, L"exit 6", NULL, &dwExit, 60000, TRUE));
    EXPECT_EQ(6u, dwExit);

    CleanUp();
    EXPECT_FALSE(PathExists(dir));
}

std::vector<std::wstring> PendingDeletes()
{
    std::vector<std::wstring> entries;
    HKEY hKey;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                      &hKey) != ERROR_SUCCESS)
        return entries;
    DWORD cb = 0, dwType = 0;
    if (RegQueryValueExW(hKey, L"PendingFileRenameOperations", NULL, &dwType, NULL, &cb) == ERROR_SUCCESS &&
        dwType == REG_MULTI_SZ) {
        std::vector<WCHAR> buf(cb / sizeof(WCHAR) + 2, L'\0');
        if (RegQueryValueExW(hKey, L"PendingFileRenameOperations", NULL, NULL, (BYTE*)buf.data(), &cb) ==
            ERROR_SUCCESS) {
            // Pairs of (source, target); the list ends at an empty source.
            size_t i = 0, n = cb / sizeof(WCHAR);
            while (i < n && buf[i] != L'\0') {
                std::wstring src = buf.data() + i;
                i += src.size() + 1;
                std::wstring dst = (i < n) ? buf.data() + i : L"";
                i += dst.size() + 1;
                if (dst.empty())
                    entries.push_back(src);
            }
        }
    }
    RegCloseKey(hKey);
    return entries;
}

// Windows lets only a token with administrator rights in effect register deletions at restart
// (Wine lets everyone: the simulated notebook plays the refusal). A normal start under user
// account control has a limited token: nothing is registered, and staging goes on regardless.
TEST_F(StagingTest, RegistersEveryStagedPathAndLastTheFolderForDeleteAtRestartWhereTheTokenMay)
{
    struct Row {
        LPCWSTR pszToken;
        DWORD dwElevationType;
        int nAdminRights;
        bool bRegisters;
    };
    const Row rows[] = {
        { L"limited: a normal start under user account control", TokenElevationTypeLimited, -1, false },
        { L"default: an administrator without user account control", TokenElevationTypeDefault, -1, true },
        { L"default: a standard user", TokenElevationTypeDefault, 0, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.pszToken)));
        SimNotebook::ResetMachine();
        SimNotebook::SetElevation(TRUE, TRUE, row.dwElevationType);
        SimNotebook::SetAdminRights(row.nAdminRights);
        ASSERT_EQ(0u, StagePayload(Self()));
        std::vector<std::wstring> staged = { g_szImageFile, g_szInfoTool, g_szReflashTool, g_szLogFile, g_szWorkDir };
        std::vector<std::wstring> pending = PendingDeletes();
        std::vector<size_t> at;
        for (const std::wstring& path : staged) {
            std::wstring want = L"\\??\\" + path;
            size_t i = 0;
            while (i < pending.size() && _wcsicmp(pending[i].c_str(), want.c_str()) != 0)
                ++i;
            if (row.bRegisters) {
                ASSERT_LT(i, pending.size()) << "not registered: " << testing::PrintToString(path);
                at.push_back(i);
            } else {
                EXPECT_EQ(pending.size(), i) << "registered: " << testing::PrintToString(path);
            }
        }
        for (size_t k = 0; k + 1 < at.size(); ++k)
            EXPECT_LT(at[k], at[k + 1]) << "registered out of order";
        EXPECT_EQ(row.bRegisters ? 0 : 5, SimNotebook::RefusedRestartDeletes());
        CleanUp();
    }
    SimNotebook::ResetMachine();
}

TEST_F(StagingTest, TheFirmwareIdToolStagesAloneForTheCheckToolHeldAndUnregistered)
{
    // TapCheck's staging: the folder and the native firmware ID tool, nothing else, held as the
    // run holds it, and no delete-at-restart registration (the check tool writes nothing to
    // the registry; it removes the folder itself).
    ASSERT_EQ(0u, CreateStagingFolder());
    std::wstring dir = g_szWorkDir;
    EXPECT_TRUE(LooksLikeStagingFolderName(Leaf(dir))) << Leaf(dir);
    PayloadChoice choice = {};
    ChoosePayload(NativeProcessorArchitecture(), &choice);
    ASSERT_EQ(0u, StageInfoTool(Self(), choice));

    EXPECT_EQ(std::vector<std::wstring>{ L"SquirrowInfo.exe" }, ListFolder(dir));
    EXPECT_EQ(dir + L"\\SquirrowInfo.exe", g_szInfoTool);
    EXPECT_EQ(ResourceBytes(Self(), IDR_INFOTOOL_X64), ReadBytes(g_szInfoTool));
    for (const WCHAR* psz : { g_szImageFile, g_szReflashTool, g_szLogFile })
        EXPECT_EQ(L'\0', psz[0]);
    EXPECT_FALSE(DeleteFileW(g_szInfoTool));
    for (const std::wstring& pending : PendingDeletes())
        EXPECT_EQ(std::wstring::npos, pending.find(Leaf(dir))) << "registered: " << testing::PrintToString(pending);

    DWORD dwExit = 0;
    EXPECT_EQ(0u, RunProcessAndWait(g_szInfoTool, L"exit 7", NULL, &dwExit, 60000, TRUE));
    EXPECT_EQ(7u, dwExit);

    CleanUp();
    EXPECT_FALSE(PathExists(dir));
}

// Another program that takes the unique names staging is given: in the pause between the
// deletion of the system's empty file and the creation of the folder, it makes a folder of
// that name with a file of its own in it, as a second staging would. It watches the test's own
// temporary folder, up to cTake names.
class CNameTaker {
public:
    CNameTaker(const std::wstring& dir, size_t cTake) : _dir(dir), _cTake(cTake)
    {
        _hDir = CreateFileW(dir.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, NULL);
        ZeroMemory(&_ov, sizeof(_ov));
        _ov.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
        // The watch is on before the constructor returns, so no change of the staging is missed.
        _hThread = Watch() ? CreateThread(NULL, 0, Proc, this, 0, NULL) : NULL;
    }
    ~CNameTaker() { Stop(); }

    // Ends the watch; only then are the names read.
    std::vector<std::wstring> Stop()
    {
        if (_hThread != NULL) {
            std::wstring stop = _dir + L"\\stop";
            CloseHandle(CreateFileW(stop.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
            WaitForSingleObject(_hThread, 30000);
            CloseHandle(_hThread);
            _hThread = NULL;
            DeleteFileW(stop.c_str());
        }
        if (_hDir != INVALID_HANDLE_VALUE) {
            CancelIo(_hDir);
            CloseHandle(_hDir);
            _hDir = INVALID_HANDLE_VALUE;
        }
        if (_ov.hEvent != NULL) {
            CloseHandle(_ov.hEvent);
            _ov.hEvent = NULL;
        }
        return _taken;
    }

private:
    static DWORD WINAPI Proc(LPVOID pv)
    {
        static_cast<CNameTaker*>(pv)->Run();
        return 0;
    }

    bool Watch()
    {
        return ReadDirectoryChangesW(_hDir, _abBuf, sizeof(_abBuf), FALSE,
                                     FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME, NULL, &_ov, NULL) != FALSE;
    }

    void Run()
    {
        DWORD cb = 0;
        while (GetOverlappedResult(_hDir, &_ov, &cb, TRUE)) {
            for (DWORD off = 0; cb > 0;) {
                const FILE_NOTIFY_INFORMATION* p = (const FILE_NOTIFY_INFORMATION*)(_abBuf + off);
                std::wstring name(p->FileName, p->FileNameLength / sizeof(WCHAR));
                if (name == L"stop")
                    return;
                if (p->Action == FILE_ACTION_REMOVED && _taken.size() < _cTake && LooksLikeStagingFolderName(name))
                    Take(name);
                if (p->NextEntryOffset == 0)
                    break;
                off += p->NextEntryOffset;
            }
            ResetEvent(_ov.hEvent);
            if (!Watch())
                return;
        }
    }

    void Take(const std::wstring& name)
    {
        std::wstring folder = _dir + L"\\" + name;
        if (!CreateDirectoryW(folder.c_str(), NULL))
            return;
        HANDLE h = CreateFileW((folder + L"\\theirs.txt").c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
        DWORD cbWritten = 0;
        WriteFile(h, "theirs", 6, &cbWritten, NULL);
        CloseHandle(h);
        _taken.push_back(name);
    }

    std::wstring _dir;
    size_t _cTake;
    HANDLE _hDir;
    OVERLAPPED _ov;
    alignas(DWORD) BYTE _abBuf[16384];
    HANDLE _hThread;
    std::vector<std::wstring> _taken;
};

TEST_F(StagingTest, ANameThatAnotherProgramTookIsGivenUpForAFreshOneAndItsFolderIsNeverTouched)
{
    struct Row {
        LPCWSTR pszCase;
        size_t cTake;
        DWORD dwOutcome;
    };
    const Row rows[] = {
        { L"one name taken: staging goes on in a fresh folder", 1, 0 },
        { L"every name taken: 135 after a few fresh names", 1000, IDS_ERR_LAUNCH_FAILED },
    };
    const std::vector<BYTE> theirs = { 't', 'h', 'e', 'i', 'r', 's' };
    WCHAR szOldTmp[MAX_PATH + 1] = {};
    DWORD cchOld = GetEnvironmentVariableW(L"TMP", szOldTmp, MAX_PATH + 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.pszCase)));
        std::wstring scratch = MakeScratchDir(L"taken");
        SetEnvironmentVariableW(L"TMP", scratch.c_str());
        CNameTaker taker(scratch, row.cTake);
        DWORD dwOutcome = StagePayload(Self());
        std::wstring dir = g_szWorkDir;
        std::vector<std::wstring> taken = taker.Stop();
        SetEnvironmentVariableW(L"TMP", cchOld > 0 ? szOldTmp : NULL);

        EXPECT_EQ(row.dwOutcome, dwOutcome);
        if (row.dwOutcome == 0) {
            EXPECT_EQ(1u, taken.size());
            EXPECT_EQ(scratch, Parent(dir));
            EXPECT_EQ(3u, ListFolder(dir).size());
        } else {
            EXPECT_TRUE(dir.empty()) << testing::PrintToString(dir);
            EXPECT_GE(taken.size(), 2u);
            EXPECT_LE(taken.size(), 10u);
        }
        CleanUp();
        // Nothing of ours is left, and their folders are as they made them.
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ(taken, ListFolder(scratch));
        for (const std::wstring& name : taken) {
            EXPECT_NE(Leaf(dir), name);
            EXPECT_EQ(std::vector<std::wstring>{ L"theirs.txt" }, ListFolder(scratch + L"\\" + name))
                << testing::PrintToString(name);
            EXPECT_EQ(theirs, ReadBytes(scratch + L"\\" + name + L"\\theirs.txt"));
        }
        RemoveTree(scratch);
    }
}

// The live folder is held from its creation by a handle that shares reading and writing but
// not deletion: a leftovers step, which takes a folder only through an open for deletion, is
// refused, and so are its removal and its renaming, while the folder can still be read.
TEST_F(StagingTest, TheLiveFolderRefusesAnOpenForDeletionUntilTheExitPathLetsGoOfIt)
{
    struct Row {
        LPCWSTR pszStaging;
        bool bWhole;
    };
    const Row rows[] = {
        { L"the check tool's: the folder and the firmware ID tool", false },
        { L"the run's: the whole payload", true },
    };
    const DWORD dwShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const DWORD dwFolderFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.pszStaging)));
        if (row.bWhole) {
            ASSERT_EQ(0u, StagePayload(Self()));
        } else {
            ASSERT_EQ(0u, CreateStagingFolder());
            PayloadChoice choice = {};
            ChoosePayload(NativeProcessorArchitecture(), &choice);
            ASSERT_EQ(0u, StageInfoTool(Self(), choice));
        }
        std::wstring dir = g_szWorkDir;
        std::vector<std::wstring> staged = ListFolder(dir);
        HANDLE h = CreateFileW(dir.c_str(), DELETE, dwShareAll, NULL, OPEN_EXISTING, dwFolderFlags, NULL);
        EXPECT_EQ(INVALID_HANDLE_VALUE, h);
        EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, GetLastError());
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        EXPECT_FALSE(RemoveDirectoryW(dir.c_str()));
        EXPECT_FALSE(MoveFileW(dir.c_str(), (dir + L".moved").c_str()));
        HANDLE hList = CreateFileW(dir.c_str(), FILE_LIST_DIRECTORY, dwShareAll, NULL, OPEN_EXISTING, dwFolderFlags, NULL);
        EXPECT_NE(INVALID_HANDLE_VALUE, hList) << "reading the folder must stay possible";
        if (hList != INVALID_HANDLE_VALUE)
            CloseHandle(hList);

        // What the exit path does when a reflash tool outlived the window: it lets go, and the
        // folder stays as it is.
        LetGoOfStagedFiles();
        LetGoOfStagingFolder();
        h = CreateFileW(dir.c_str(), DELETE, dwShareAll, NULL, OPEN_EXISTING, dwFolderFlags, NULL);
        EXPECT_NE(INVALID_HANDLE_VALUE, h);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        EXPECT_EQ(staged, ListFolder(dir));
        CleanUp();
        EXPECT_FALSE(PathExists(dir));
    }
}

TEST_F(StagingTest, TwoRunsUseTwoFoldersAndLeaveNothingBehind)
{
    ASSERT_EQ(0u, StagePayload(Self()));
    std::wstring first = g_szWorkDir;
    CleanUp();
    ASSERT_EQ(0u, StagePayload(Self()));
    std::wstring second = g_szWorkDir;
    EXPECT_NE(first, second);
    EXPECT_FALSE(PathExists(first));
    CleanUp();
    EXPECT_FALSE(PathExists(second));
}

TEST_F(StagingTest, MissingPayloadResourceGives135AndTheFolderIsRemovedAtExit)
{
    // The library carries 302 and 304 but no 301: the image and the firmware ID tool are
    // written, then the reflash tool cannot be.
    HMODULE hPartial = LoadLibraryW((ExeDir() + L"\\spine_partial_payload.dll").c_str());
    ASSERT_NE(nullptr, hPartial);
    EXPECT_EQ((DWORD)IDS_ERR_LAUNCH_FAILED, StagePayload(hPartial));
    std::wstring dir = g_szWorkDir;
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(PathExists(g_szImageFile));
    EXPECT_TRUE(PathExists(g_szInfoTool));
    CleanUp();
    EXPECT_FALSE(PathExists(dir));
    FreeLibrary(hPartial);
}

TEST_F(StagingTest, NoFolderGives135AndLeavesNothingForTheExitPathToRemove)
{
    // A temporary folder that does not exist: no unique name, no folder, nothing staged.
    WCHAR szOldTmp[MAX_PATH] = {};
    DWORD cchOld = GetEnvironmentVariableW(L"TMP", szOldTmp, MAX_PATH);
    std::wstring missing = TempDir() + L"\\" + UniqueName(L"missing");
    SetEnvironmentVariableW(L"TMP", missing.c_str());
    DWORD dwOutcome = StagePayload(Self());
    SetEnvironmentVariableW(L"TMP", cchOld > 0 ? szOldTmp : NULL);

    EXPECT_EQ((DWORD)IDS_ERR_LAUNCH_FAILED, dwOutcome);
    for (const WCHAR* psz : { g_szWorkDir, g_szImageFile, g_szInfoTool, g_szReflashTool, g_szLogFile })
        EXPECT_EQ(L'\0', psz[0]);
    EXPECT_FALSE(PathExists(missing));
}

// A new folder under the temporary folder whose path is exactly cch characters long; its
// first folder of its own, for the removal, in *pTop.
std::wstring MakeFolderOfLength(size_t cch, std::wstring* pTop)
{
    std::wstring dir = MakeScratchDir(L"long");
    *pTop = dir;
    while (dir.size() < cch) {
        size_t cchLeft = cch - dir.size() - 1;
        dir += L"\\" + std::wstring(cchLeft <= 100 ? cchLeft : 50, L'a');
        CreateDirectoryW(dir.c_str(), NULL);
    }
    return dir;
}

TEST_F(StagingTest, TemporaryFolderUpToTheLengthThatTheStagedPathsAllow)
{
    // Lengths of the temporary folder without its trailing backslash. The staging folder adds
    // "\FWUxxxx.tmp" (12 with four hex digits), the image's name 30 more: 217 is the longest
    // folder under which every staged path fits in MAX_PATH whatever the unique number. Up to
    // 220 a unique number of fewer digits (Wine writes no leading zeros) still fits, so the
    // first length that never fits is 221. From 246 on, GetTempFileNameW is not asked at all.
    struct Row {
        size_t cchFolder;
        DWORD dwOutcome;
        bool bFolderMade;  // a staging folder was made (and the exit path removes it)
    };
    const Row rows[] = {
        { 217, 0, true },
        { 221, IDS_ERR_LAUNCH_FAILED, true },
        { 245, IDS_ERR_LAUNCH_FAILED, true },
        { 246, IDS_ERR_LAUNCH_FAILED, false },
        { 248, IDS_ERR_LAUNCH_FAILED, false },  // the unique name would not fit in MAX_PATH
        { 300, IDS_ERR_LAUNCH_FAILED, false },  // longer than GetTempPathW's buffer
    };
    WCHAR szOldTmp[MAX_PATH + 1] = {};
    DWORD cchOld = GetEnvironmentVariableW(L"TMP", szOldTmp, MAX_PATH + 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cchFolder);
        std::wstring top;
        std::wstring folder = MakeFolderOfLength(row.cchFolder, &top);
        ASSERT_EQ(row.cchFolder, folder.size());
        ASSERT_TRUE(PathExists(folder));
        SetEnvironmentVariableW(L"TMP", folder.c_str());
        DWORD dwOutcome = StagePayload(Self());
        SetEnvironmentVariableW(L"TMP", cchOld > 0 ? szOldTmp : NULL);

        EXPECT_EQ(row.dwOutcome, dwOutcome);
        std::wstring dir(g_szWorkDir, wcsnlen(g_szWorkDir, STAGING_PATH_CCH));
        EXPECT_LT(dir.size(), (size_t)STAGING_PATH_CCH);
        if (row.bFolderMade) {
            EXPECT_EQ(folder, Parent(dir));
            EXPECT_TRUE(LooksLikeStagingFolderName(Leaf(dir))) << Leaf(dir);
            EXPECT_EQ(row.dwOutcome == 0, PathExists(g_szImageFile));
            EXPECT_EQ(row.dwOutcome == 0, PathExists(g_szReflashTool));
        } else {
            EXPECT_TRUE(dir.empty());
            EXPECT_TRUE(ListFolder(folder).empty());
        }
        CleanUp();
        EXPECT_TRUE(ListFolder(folder).empty());
        RemoveTree(top);
    }
}

TEST(PayloadChoice, OnlyX64TakesThe64BitBuilds)
{
    struct Row {
        WORD wArch;
        WORD wInfoTool;
        WORD wReflash;
        LPCWSTR pszReflash;
    } rows[] = {
        { PROCESSOR_ARCHITECTURE_AMD64, IDR_INFOTOOL_X64, IDR_REFLASH_X64, L"VeltReflash_x64.exe" },
        { PROCESSOR_ARCHITECTURE_INTEL, IDR_INFOTOOL_X86, IDR_REFLASH_X86, L"VeltReflash_x86.exe" },
        { PROCESSOR_ARCHITECTURE_IA64, IDR_INFOTOOL_X86, IDR_REFLASH_X86, L"VeltReflash_x86.exe" },
        { PROCESSOR_ARCHITECTURE_ARM, IDR_INFOTOOL_X86, IDR_REFLASH_X86, L"VeltReflash_x86.exe" },
        { 12 /* ARM64 */, IDR_INFOTOOL_X86, IDR_REFLASH_X86, L"VeltReflash_x86.exe" },
        { PROCESSOR_ARCHITECTURE_UNKNOWN, IDR_INFOTOOL_X86, IDR_REFLASH_X86, L"VeltReflash_x86.exe" },
    };
    for (const Row& row : rows) {
        PayloadChoice choice = {};
        ChoosePayload(row.wArch, &choice);
        EXPECT_EQ(row.wInfoTool, choice.wInfoToolId) << "architecture " << row.wArch;
        EXPECT_EQ(row.wReflash, choice.wReflashToolId) << "architecture " << row.wArch;
        EXPECT_STREQ(row.pszReflash, choice.pszReflashToolName) << "architecture " << row.wArch;
    }
}

TEST(EmbeddedFile, LoadsOnceAndFailsForAMissingResourceOrFile)
{
    CEmbeddedFile image(Self(), IDR_FIRMWARE_IMAGE);
    DWORD cb1 = 0, cb2 = 0;
    const BYTE* p1 = image.GetData(&cb1);
    const BYTE* p2 = image.GetData(&cb2);
    ASSERT_NE(nullptr, p1);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(ResourceBytes(Self(), IDR_FIRMWARE_IMAGE).size(), (size_t)cb1);
    EXPECT_EQ(cb1, cb2);

    CEmbeddedFile missing(Self(), 299);
    DWORD cb = 7;
    EXPECT_EQ(nullptr, missing.GetData(&cb));
    std::wstring dir = MakeScratchDir(L"embedded");
    EXPECT_FALSE(missing.WriteToFile((dir + L"\\x.bin").c_str()));
    EXPECT_FALSE(PathExists(dir + L"\\x.bin"));
    EXPECT_FALSE(image.WriteToFile((dir + L"\\no-such-folder\\x.bin").c_str()));
    EXPECT_TRUE(image.WriteToFile((dir + L"\\x.bin").c_str()));
    EXPECT_EQ(ResourceBytes(Self(), IDR_FIRMWARE_IMAGE), ReadBytes(dir + L"\\x.bin"));
    RemoveTree(dir);
}

TEST(EmbeddedFile, WritesOnlyANewFileAndCanHandOverTheWriterThatDeniesDeletion)
{
    CEmbeddedFile image(Self(), IDR_FIRMWARE_IMAGE);
    std::wstring dir = MakeScratchDir(L"embedded");
    const std::wstring theirs = dir + L"\\theirs.bin";
    HANDLE h = CreateFileW(theirs.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    DWORD cb = 0;
    WriteFile(h, "theirs", 6, &cb, NULL);
    CloseHandle(h);
    ASSERT_TRUE(CreateDirectoryW((dir + L"\\folder").c_str(), NULL));

    // A name that is taken is never written over, with or without the handle asked for.
    HANDLE hWriter = NULL;
    EXPECT_FALSE(image.WriteToFile(theirs.c_str()));
    EXPECT_FALSE(image.WriteToFile(theirs.c_str(), &hWriter));
    EXPECT_EQ(INVALID_HANDLE_VALUE, hWriter);
    EXPECT_EQ((std::vector<BYTE>{ 't', 'h', 'e', 'i', 'r', 's' }), ReadBytes(theirs));
    EXPECT_FALSE(image.WriteToFile((dir + L"\\folder").c_str()));

    // The writer handed over keeps the new file from deletion, renaming and other writers.
    const std::wstring mine = dir + L"\\mine.bin";
    ASSERT_TRUE(image.WriteToFile(mine.c_str(), &hWriter));
    ASSERT_NE(INVALID_HANDLE_VALUE, hWriter);
    EXPECT_FALSE(DeleteFileW(mine.c_str()));
    EXPECT_FALSE(MoveFileW(mine.c_str(), (mine + L".moved").c_str()));
    HANDLE hOther = CreateFileW(mine.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, 0, NULL);
    EXPECT_EQ(INVALID_HANDLE_VALUE, hOther);
    if (hOther != INVALID_HANDLE_VALUE)
        CloseHandle(hOther);
    CloseHandle(hWriter);
    EXPECT_EQ(ResourceBytes(Self(), IDR_FIRMWARE_IMAGE), ReadBytes(mine));
    RemoveTree(dir);
}

}  // namespace
