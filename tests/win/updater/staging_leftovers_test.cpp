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

class StagingLeftoversTest : public ::testing::Test {
protected:
    void SetUp() override { _temp = MakeScratchDir(L"leftovers"); }
    void TearDown() override { RemoveTree(_temp); }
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
