// What earlier runs left in the temporary folder: the one judgement of "ours" (shared with
// TapCheck) over a table of folders, and the updater's removal of exactly those, in a scratch
// folder that stands in for the user's temporary folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "process_runner.h"
#include "resource.h"
#include "sim_notebook.h"
#include "spine_test_support.h"
#include "staging.h"
#include "leftovers.h"

namespace {

const std::wstring kImage = PAYLOAD_IMAGE_NAME;
const std::wstring kInfo = PAYLOAD_INFOTOOL_NAME;
const std::wstring kX64 = PAYLOAD_REFLASH_X64_NAME;
const std::wstring kX86 = PAYLOAD_REFLASH_X86_NAME;
const std::wstring kLog = PAYLOAD_LOG_NAME;

void WriteFileText(const std::wstring& path, const char* pszText)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << testing::PrintToString(path);
    DWORD cb = 0;
    WriteFile(h, pszText, (DWORD)strlen(pszText), &cb, NULL);
    CloseHandle(h);
}

// Entries ending in a backslash are folders, the others files.
void MakeEntries(const std::wstring& dir, const std::vector<std::wstring>& entries)
{
    for (const std::wstring& entry : entries) {
        if (!entry.empty() && entry.back() == L'\\')
            ASSERT_TRUE(CreateDirectoryW((dir + L"\\" + entry.substr(0, entry.size() - 1)).c_str(), NULL));
        else
            WriteFileText(dir + L"\\" + entry, "left by an earlier run");
    }
}

void Collect(const StagingLeftover& leftover, void* pContext)
{
    ((std::vector<std::wstring>*)pContext)->push_back(leftover.pszName);
}

std::vector<std::wstring> Found(const std::wstring& temp)
{
    std::vector<std::wstring> names;
    EXPECT_TRUE(FindStagingLeftovers(temp.c_str(), NULL, Collect, &names));
    std::sort(names.begin(), names.end());
    return names;
}

// An entry's last-write time set back by two minutes, past the age that empty entries need.
void Backdate(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << testing::PrintToString(path);
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    u.QuadPart -= 120ull * 10000000ull;
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    EXPECT_TRUE(SetFileTime(h, NULL, NULL, &ft));
    CloseHandle(h);
}

// Opens an entry as another program would hold it: a live run its staging folder (no delete
// sharing), a virus scanner a file (read sharing only).
HANDLE Hold(const std::wstring& path, DWORD dwShare)
{
    return CreateFileW(path.c_str(), GENERIC_READ, dwShare, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
}

class StagingLeftoversTest : public ::testing::Test {
protected:
    void SetUp() override { _temp = MakeScratchDir(L"leftovers"); }
    void TearDown() override
    {
        SimNotebook::SetListedAsReparsePoint(NULL);
        SimNotebook::SetProcessSnapshotFails(FALSE);
        RemoveTree(_temp);
    }
    std::wstring _temp;
};

TEST_F(StagingLeftoversTest, OnlyOurOwnStagingFoldersAreJudgedOursAndRemoved)
{
    struct Row {
        LPCWSTR pszWhat;
        LPCWSTR pszName;                    // NULL: a file, not a folder (the unique name's file)
        std::vector<std::wstring> entries;  // "name\\" is a subfolder
        bool bOurs;
    };
    const std::vector<Row> rows = {
        { L"killed while the notice was shown", L"FWU1A2B.tmp", { kImage, kInfo, kX64 }, true },
        { L"32-bit tools, the log, Wine's short number", L"FWU3.tmp", { kImage, kInfo, kX86, kLog }, true },
        { L"killed after the first file", L"FWU10.tmp", { kImage }, true },
        { L"names in another case", L"fwuc0de.TMP", { L"squirrowinfo.EXE", L"veltreflash_X64.exe" }, true },
        { L"empty: nothing says it is ours", L"FWUBEEF.tmp", {}, false },
        { L"only a log", L"FWU5.tmp", { kLog }, false },
        { L"a foreign file beside ours", L"FWU6.tmp", { kImage, kInfo, kX64, L"notes.txt" }, false },
        { L"a subfolder beside ours", L"FWU7.tmp", { kImage, L"x\\" }, false },
        { L"a subfolder under one of our names", L"FWU8.tmp", { kImage, kLog + L"\\" }, false },
        { L"a fourth letter after the prefix", L"FWUP1234.tmp", { kImage, kInfo, kX64 }, false },
        { L"five digits", L"FWU12345.tmp", { kImage }, false },
        { L"no digits", L"FWU.tmp", { kImage }, false },
        { L"not hexadecimal", L"FWU1A2G.tmp", { kImage }, false },
        { L"full-width digits", L"FWU\xFF11\xFF12.tmp", { kImage }, false },
        { L"another extension", L"FWU1A2C.tmp.old", { kImage }, false },
        { L"another prefix", L"XYZ1A2B.tmp", { kImage, kInfo, kX64 }, false },
        { L"the unique name's file", NULL, {}, false },
    };
    std::vector<std::wstring> ours;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.pszWhat)));
        if (row.pszName == NULL) {
            WriteFileText(_temp + L"\\FWU9.tmp", "");
            EXPECT_FALSE(IsStagingLeftover((_temp + L"\\FWU9.tmp").c_str()));
            continue;
        }
        std::wstring dir = _temp + L"\\" + row.pszName;
        ASSERT_TRUE(CreateDirectoryW(dir.c_str(), NULL));
        MakeEntries(dir, row.entries);
        EXPECT_EQ(row.bOurs, IsStagingLeftover(dir.c_str()) != FALSE);
        EXPECT_EQ(row.bOurs, IsStagingLeftover((dir + L"\\").c_str()) != FALSE) << "with a trailing backslash";
        EXPECT_FALSE(IsLeftoverToolRunning(dir.c_str()));
        if (row.bOurs)
            ours.push_back(row.pszName);
    }
    // Things of others that share the folder.
    WriteFileText(_temp + L"\\FWU.log", "someone else's");
    ASSERT_TRUE(CreateDirectoryW((_temp + L"\\unrelated").c_str(), NULL));
    MakeEntries(_temp + L"\\unrelated", { kImage, kInfo, kX64 });

    std::sort(ours.begin(), ours.end());
    std::vector<std::wstring> before = ListFolder(_temp);
    EXPECT_EQ(ours, Found(_temp));

    RemoveStagingLeftovers(_temp.c_str());

    std::vector<std::wstring> expected;
    for (const std::wstring& name : before)
        if (std::find(ours.begin(), ours.end(), name) == ours.end())
            expected.push_back(name);
    EXPECT_EQ(expected, ListFolder(_temp));
    for (const Row& row : rows) {
        if (row.pszName != NULL && !row.bOurs) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(row.pszWhat)));
            std::vector<std::wstring> want = row.entries;
            for (std::wstring& entry : want)
                if (!entry.empty() && entry.back() == L'\\')
                    entry.pop_back();
            std::sort(want.begin(), want.end());
            EXPECT_EQ(want, ListFolder(_temp + L"\\" + row.pszName)) << "a folder not ours was changed";
        }
    }
    EXPECT_EQ(3u, ListFolder(_temp + L"\\unrelated").size());
    EXPECT_TRUE(Found(_temp).empty());
}

// Empty entries of our name (a run that failed between its unique name and its folder), live
// runs' folders, and what is listed as a reparse point: which are found, and which the removal
// takes. Entries are made, then backdated where the row says so, then judged all together.
TEST_F(StagingLeftoversTest, EmptyEntriesGoOnlyWhenOldAndFreeAndNothingHeldOrLinkedIsTouched)
{
    struct Row {
        LPCWSTR pszWhat;
        LPCWSTR pszName;
        bool bFolder;
        std::vector<std::wstring> entries;
        bool bOld;         // backdated past the age that empty entries need
        DWORD dwHold;      // held meanwhile with this sharing (~0u: not held)
        bool bGoes;
    };
    const DWORD kNotHeld = ~0u;
    const DWORD kLiveRun = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const std::vector<Row> rows = {
        { L"an old empty folder", L"FWU20.tmp", true, {}, true, kNotHeld, true },
        { L"a new empty folder: a run may be about to hold it", L"FWU21.tmp", true, {}, false, kNotHeld, false },
        { L"an old zero-byte file of the unique name", L"FWU22.tmp", false, {}, true, kNotHeld, true },
        { L"a new zero-byte file", L"FWU23.tmp", false, {}, false, kNotHeld, false },
        { L"an old file with content", L"FWU24.tmp", false, { L"x" }, true, kNotHeld, false },
        { L"a live run's folder with our files", L"FWU25.tmp", true, { kImage, kInfo, kX64 }, true, kLiveRun, false },
        { L"a live run's old empty folder", L"FWU26.tmp", true, {}, true, kLiveRun, false },
        { L"a folder of ours held with delete sharing", L"FWU27.tmp", true, { kImage, kInfo }, true,
          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true },
        { L"our files and one listed as a reparse point", L"FWU28.tmp", true, { kImage, kInfo, kLog }, true, kNotHeld,
          false },
    };
    SimNotebook::SetListedAsReparsePoint(kLog.c_str());
    std::vector<std::wstring> goes;
    std::vector<HANDLE> held;
    for (const Row& row : rows) {
        std::wstring path = _temp + L"\\" + row.pszName;
        if (row.bFolder) {
            ASSERT_TRUE(CreateDirectoryW(path.c_str(), NULL));
            MakeEntries(path, row.entries);
        } else {
            WriteFileText(path, row.entries.empty() ? "" : "x");
        }
        if (row.bOld)
            Backdate(path);
        if (row.dwHold != kNotHeld) {
            held.push_back(Hold(path, row.dwHold));
            ASSERT_NE(INVALID_HANDLE_VALUE, held.back()) << testing::PrintToString(std::wstring(row.pszWhat));
        }
        if (row.bGoes)
            goes.push_back(row.pszName);
    }
    std::sort(goes.begin(), goes.end());
    EXPECT_EQ(goes, Found(_temp));

    std::vector<std::wstring> before = ListFolder(_temp);
    EXPECT_EQ(0u, RemoveStagingLeftovers(_temp.c_str()));
    for (HANDLE h : held)
        CloseHandle(h);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.pszWhat)));
        std::wstring path = _temp + L"\\" + row.pszName;
        EXPECT_EQ(!row.bGoes, PathExists(path));
        if (!row.bGoes && row.bFolder) {
            EXPECT_EQ(row.entries.size(), ListFolder(path).size()) << "a folder that stays was changed";
        }
    }
}

// Only a process whose image is the folder's tool file counts: not a tool of the same name that
// runs from elsewhere, not a file that another program merely holds open. Where the process
// list cannot be read, a tool file that opens for writing has no process (Windows refuses that
// for a running program's file); one that does not counts as running.
TEST_F(StagingLeftoversTest, ARunningToolIsAProcessOfTheFolderAndTheAnswerLeansToRunningWhereProcessesCannotBeRead)
{
    std::wstring running = _temp + L"\\FWU30.tmp";
    std::wstring elsewhere = _temp + L"\\FWU31.tmp";
    std::wstring scanned = _temp + L"\\FWU32.tmp";
    std::wstring idle = _temp + L"\\FWU33.tmp";
    for (const std::wstring& dir : { running, elsewhere, scanned, idle }) {
        ASSERT_TRUE(CreateDirectoryW(dir.c_str(), NULL));
        MakeEntries(dir, { kImage, kInfo });
        ASSERT_TRUE(CopyFileW(ChildPath().c_str(), (dir + L"\\" + kX64).c_str(), TRUE));
    }
    // The same program under the same name in another folder, not ours: it is not this tool.
    std::wstring other = MakeScratchDir(L"leftovers-other");
    ASSERT_TRUE(CopyFileW(ChildPath().c_str(), (other + L"\\" + kX64).c_str(), TRUE));

    CHeldChild child;
    CHeldChild stranger;
    DWORD dwExit = 0;
    // Started as the updater starts it: its folder its working folder, which keeps anyone from
    // opening the folder for deletion while it runs.
    RunOptions inFolder(0, FALSE);
    inFolder.pszDirectory = running.c_str();
    ASSERT_EQ((DWORD)RUN_TIMEOUT,
              RunProcessWithOptions((running + L"\\" + kX64).c_str(), child.Args().c_str(), inFolder, &dwExit));
    ASSERT_EQ((DWORD)RUN_TIMEOUT, RunProcessAndWait((other + L"\\" + kX64).c_str(), stranger.Args().c_str(), NULL,
                                                    &dwExit, 0, FALSE));
    ASSERT_TRUE(child.WaitStarted(30000));
    ASSERT_TRUE(stranger.WaitStarted(30000));
    HANDLE hScanner = Hold(scanned + L"\\" + kX64, FILE_SHARE_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, hScanner);

    struct Row {
        LPCWSTR pszWhat;
        const std::wstring& dir;
        bool bRuns;              // with the process list
        bool bRunsWithoutList;   // when it cannot be taken
    };
    const Row rows[] = {
        { L"its tool runs", running, true, true },
        { L"a tool of that name runs from another folder", elsewhere, false, false },
        { L"its tool file is held open by a scanner", scanned, false, true },
        { L"its tool file is free", idle, false, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.pszWhat)));
        EXPECT_EQ(row.bRuns, IsLeftoverToolRunning(row.dir.c_str()) != FALSE);
        SimNotebook::SetProcessSnapshotFails(TRUE);
        EXPECT_EQ(row.bRunsWithoutList, IsLeftoverToolRunning(row.dir.c_str()) != FALSE);
        SimNotebook::SetProcessSnapshotFails(FALSE);
    }

    // A tool that runs keeps everything as it is; once it has ended the removal goes on, and a
    // file merely held open keeps only its own folder.
    std::vector<std::wstring> before = ListFolder(_temp);
    EXPECT_EQ((DWORD)IDS_ERR_UPDATE_STILL_RUNNING, RemoveStagingLeftovers(_temp.c_str()));
    EXPECT_EQ(before, ListFolder(_temp));
    EXPECT_EQ(3u, ListFolder(idle).size());
    child.Release();
    stranger.Release();
    ASSERT_TRUE(child.WaitGone(30000));
    ASSERT_TRUE(stranger.WaitGone(30000));
    // Its process may pin its working folder for a moment after it has let go of its mutex.
    for (int i = 0; i < 40 && PathExists(running); ++i) {
        EXPECT_EQ(0u, RemoveStagingLeftovers(_temp.c_str()));
        Sleep(100);
    }
    EXPECT_EQ(std::vector<std::wstring>{ L"FWU32.tmp" }, ListFolder(_temp));
    EXPECT_EQ(3u, ListFolder(scanned).size());
    CloseHandle(hScanner);
    EXPECT_EQ(0u, RemoveStagingLeftovers(_temp.c_str()));
    EXPECT_TRUE(ListFolder(_temp).empty());
    RemoveTree(other);
}

// A search of the temporary folder that cannot be done says so.
TEST_F(StagingLeftoversTest, ATemporaryFolderThatCannotBeSearchedIsReportedSo)
{
    std::vector<std::wstring> names;
    EXPECT_FALSE(FindStagingLeftovers((_temp + L"\\missing").c_str(), NULL, Collect, &names));
    EXPECT_TRUE(names.empty());
}

TEST_F(StagingLeftoversTest, AFolderWhoseReflashToolStillRunsIsLeftWholeUntilTheToolHasEnded)
{
    // The tool is the tests' child program under the reflash tool's name.
    std::wstring dir = _temp + L"\\FWU4D.tmp";
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), NULL));
    MakeEntries(dir, { kImage, kInfo });
    std::wstring tool = dir + L"\\" + kX64;
    ASSERT_TRUE(CopyFileW(ChildPath().c_str(), tool.c_str(), TRUE));

    CHeldChild child;
    DWORD dwExit = 0;
    ASSERT_EQ((DWORD)RUN_TIMEOUT, RunProcessAndWait(tool.c_str(), child.Args().c_str(), NULL, &dwExit, 0, FALSE));
    ASSERT_TRUE(child.WaitStarted(30000));

    EXPECT_TRUE(IsStagingLeftover(dir.c_str()));
    EXPECT_TRUE(IsLeftoverToolRunning(dir.c_str()));
    RemoveStagingLeftovers(_temp.c_str());
    std::vector<std::wstring> whole = { kImage, kInfo, kX64 };
    std::sort(whole.begin(), whole.end());
    EXPECT_EQ(whole, ListFolder(dir)) << "files were pulled from under the running tool";
    EXPECT_TRUE(child.IsAlive());

    child.Release();
    ASSERT_TRUE(child.WaitGone(30000));
    // Its process may hold the file for a moment after it has let go of its mutex.
    for (int i = 0; i < 40 && IsLeftoverToolRunning(dir.c_str()); ++i)
        Sleep(100);
    EXPECT_FALSE(IsLeftoverToolRunning(dir.c_str()));
    RemoveStagingLeftovers(_temp.c_str());
    EXPECT_FALSE(PathExists(dir));
}

// A junction named like our folder, into a folder that holds our names: following it would
// delete someone else's files. Windows marks a junction as a reparse point.
TEST_F(StagingLeftoversTest, AJunctionNamedLikeOursIsNeverFollowed)
{
    std::wstring target = _temp + L"\\elsewhere";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), NULL));
    MakeEntries(target, { kImage, kInfo, kX64 });
    std::wstring link = _temp + L"\\FWU2B.tmp";
    ASSERT_TRUE(CreateDirectoryW(link.c_str(), NULL));

    HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // A mount point's reparse data: tag, lengths, then the substitute and the print name.
    std::wstring sub = L"\\??\\" + target;
    std::vector<BYTE> data(16 + (sub.size() + 1 + target.size() + 1) * sizeof(WCHAR), 0);
    DWORD* pdw = (DWORD*)data.data();
    WORD* pw = (WORD*)data.data();
    pdw[0] = IO_REPARSE_TAG_MOUNT_POINT;
    pw[2] = (WORD)(data.size() - 8);
    pw[4] = 0;
    pw[5] = (WORD)(sub.size() * sizeof(WCHAR));
    pw[6] = (WORD)((sub.size() + 1) * sizeof(WCHAR));
    pw[7] = (WORD)(target.size() * sizeof(WCHAR));
    memcpy(data.data() + 16, sub.c_str(), sub.size() * sizeof(WCHAR));
    memcpy(data.data() + 16 + (sub.size() + 1) * sizeof(WCHAR), target.c_str(), target.size() * sizeof(WCHAR));
    DWORD cb = 0;
    BOOL bSet = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data.data(), (DWORD)data.size(), NULL, 0, &cb, NULL);
    DWORD dwError = GetLastError();
    CloseHandle(h);
    if (!bSet && dwError == ERROR_NOT_SUPPORTED)
        GTEST_SKIP() << "this system cannot make a junction (Wine 8 has no reparse points)";
    ASSERT_TRUE(bSet) << dwError;

    EXPECT_FALSE(IsStagingLeftover(link.c_str()));
    EXPECT_TRUE(Found(_temp).empty());
    RemoveStagingLeftovers(_temp.c_str());
    EXPECT_EQ(3u, ListFolder(target).size());
    RemoveDirectoryW(link.c_str());  // the junction itself, before the scratch folder's removal
}

}  // namespace
