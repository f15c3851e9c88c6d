// RunProcessAndWait against real child processes under Wine.
#include <gtest/gtest.h>

#include <windows.h>
#include <process.h>

#include "process_runner.h"
#include "spine_test_support.h"
#include "staging_paths.h"

namespace {

const DWORD kAllOnes = 0xFFFFFFFFu;
const DWORD kPatienceMs = 20000;  // a generous bound for a child to start or end under Wine

class RunProcessAndWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _dir = MakeScratchDir(L"runner");
        wcscpy_s(g_szWorkDir, STAGING_PATH_CCH, _dir.c_str());
    }
    void TearDown() override
    {
        g_szWorkDir[0] = L'\0';
        RemoveTree(_dir);
    }
    std::wstring _dir;
};

TEST_F(RunProcessAndWaitTest, ChildThatEndsInTimeGivesItsExitCode)
{
    DWORD dwExit = 0;
    EXPECT_EQ(0u, RunProcessAndWait(ChildPath().c_str(), L"exit 6", NULL, &dwExit, 60000, TRUE));
    EXPECT_EQ(6u, dwExit);
}

TEST_F(RunProcessAndWaitTest, MissingFileFailsWithoutAnyDialog)
{
    // Under Xvfb a shell error box would block this call until the test times out.
    std::wstring missing = _dir + L"\\no-such-program.exe";
    DWORD dwExit = 0;
    EXPECT_EQ(RUN_FAILED, RunProcessAndWait(missing.c_str(), L"exit 0", NULL, &dwExit, 5000, TRUE));
    EXPECT_EQ(kAllOnes, dwExit);
}

TEST_F(RunProcessAndWaitTest, TimeOutWithTerminationEndsTheChild)
{
    CHeldChild child;
    DWORD dwExit = 0;
    EXPECT_EQ(RUN_TIMEOUT, RunProcessAndWait(ChildPath().c_str(), child.Args().c_str(), NULL, &dwExit, 3000, TRUE));
    EXPECT_EQ(kAllOnes, dwExit);
    ASSERT_TRUE(child.WaitStarted(0)) << "the child did not get going within the time-out";
    EXPECT_TRUE(child.WaitGone(kPatienceMs)) << "the child still runs";
}

TEST_F(RunProcessAndWaitTest, TimeOutWithoutTerminationLeavesTheChildRunning)
{
    CHeldChild child;
    DWORD dwExit = 0;
    EXPECT_EQ(RUN_TIMEOUT, RunProcessAndWait(ChildPath().c_str(), child.Args().c_str(), NULL, &dwExit, 3000, FALSE));
    EXPECT_EQ(kAllOnes, dwExit);
    ASSERT_TRUE(child.WaitStarted(kPatienceMs));
    EXPECT_TRUE(child.IsAlive());
    child.Release();
    EXPECT_TRUE(child.WaitGone(kPatienceMs));
}

struct CancelArgs {
    CHeldChild* pChild;
    HANDLE hCancel;
};

unsigned __stdcall CancelOnceStarted(void* pv)
{
    CancelArgs* pArgs = (CancelArgs*)pv;
    pArgs->pChild->WaitStarted(kPatienceMs);
    SetEvent(pArgs->hCancel);
    return 0;
}

TEST_F(RunProcessAndWaitTest, CancelEventEndsTheWaitAndLeavesTheChildRunning)
{
    CHeldChild child;
    HANDLE hCancel = CreateEventW(NULL, TRUE, FALSE, NULL);
    CancelArgs args = { &child, hCancel };
    HANDLE hThread = (HANDLE)_beginthreadex(NULL, 0, CancelOnceStarted, &args, 0, NULL);
    ASSERT_NE(nullptr, hThread);

    DWORD dwExit = 0;
    // Terminate-on-time-out is on: a cancel still must not end the child.
    DWORD dwResult = RunProcessAndWait(ChildPath().c_str(), child.Args().c_str(), hCancel, &dwExit, 120000, TRUE);
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
    CloseHandle(hCancel);

    EXPECT_EQ(RUN_TIMEOUT, dwResult);
    EXPECT_EQ(kAllOnes, dwExit);
    EXPECT_TRUE(child.IsAlive());
    child.Release();
    EXPECT_TRUE(child.WaitGone(kPatienceMs));
}

TEST_F(RunProcessAndWaitTest, ChildThatEndsBeforeTheCancelWins)
{
    HANDLE hCancel = CreateEventW(NULL, TRUE, FALSE, NULL);
    DWORD dwExit = 0;
    EXPECT_EQ(0u, RunProcessAndWait(ChildPath().c_str(), L"exit 3", hCancel, &dwExit, 60000, FALSE));
    EXPECT_EQ(3u, dwExit);
    CloseHandle(hCancel);
}

TEST_F(RunProcessAndWaitTest, TimeOutZeroReturnsAtOnceAndTheChildRunsOn)
{
    CHeldChild child;
    DWORD dwExit = 0;
    EXPECT_EQ(RUN_TIMEOUT, RunProcessAndWait(ChildPath().c_str(), child.Args().c_str(), NULL, &dwExit, 0, FALSE));
    EXPECT_EQ(kAllOnes, dwExit);
    EXPECT_TRUE(child.WaitStarted(kPatienceMs));
    EXPECT_TRUE(child.IsAlive());
    child.Release();
    EXPECT_TRUE(child.WaitGone(kPatienceMs));
}

TEST_F(RunProcessAndWaitTest, ChildWorksInTheStagingFolder)
{
    DWORD dwExit = 0;
    ASSERT_EQ(0u, RunProcessAndWait(ChildPath().c_str(), L"cwd", NULL, &dwExit, 60000, TRUE));
    ASSERT_EQ(0u, dwExit);
    std::vector<BYTE> bytes = ReadBytes(_dir + L"\\cwd.txt");
    std::wstring cwd((const wchar_t*)bytes.data(), bytes.size() / sizeof(wchar_t));
    while (!cwd.empty() && cwd.back() == L'\\')
        cwd.pop_back();
    EXPECT_EQ(0, _wcsicmp(_dir.c_str(), cwd.c_str())) << "child worked in another folder";
}

// A child that the call did not see end is handed over, whatever cut the wait short; one that
// ended is not. The handle then tells when the child has ended.
TEST_F(RunProcessAndWaitTest, ChildNotSeenToEndIsHandedOverUntilItHasEnded)
{
    const struct {
        const char* name;
        bool bHeld;            // "hold NAME", else "exit 6"
        bool bCancelled;       // the cancel event is set before the call
        DWORD dwTimeoutMs;
        BOOL bTerminate;
        DWORD dwResult;
        bool bHandedOver;
        bool bRunsOn;          // the child still runs when the call returns
    } cases[] = {
        { "ended in time", false, false, 60000, FALSE, 0, false, false },
        { "cancelled", true, true, 60000, TRUE, RUN_TIMEOUT, true, true },
        { "timed out", true, false, 0, FALSE, RUN_TIMEOUT, true, true },
        { "timed out and ended", true, false, 3000, TRUE, RUN_TIMEOUT, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHeldChild child;
        HANDLE hCancel = CreateEventW(NULL, TRUE, c.bCancelled, NULL);
        DWORD dwExit = 0;
        HANDLE hKept = INVALID_HANDLE_VALUE;
        EXPECT_EQ(c.dwResult, RunProcessAndWaitEx(ChildPath().c_str(), c.bHeld ? child.Args().c_str() : L"exit 6",
                                                  hCancel, &dwExit, c.dwTimeoutMs, c.bTerminate, &hKept));
        CloseHandle(hCancel);
        if (!c.bHandedOver) {
            EXPECT_EQ(NULL, hKept);
            EXPECT_EQ(6u, dwExit);
            continue;
        }
        ASSERT_TRUE(hKept != NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, hKept);
        if (c.bRunsOn) {
            ASSERT_TRUE(child.WaitStarted(kPatienceMs));
            EXPECT_FALSE(WaitForChildEnd(&hKept, 0)) << "a running child counted as ended";
            EXPECT_TRUE(hKept != NULL);
            EXPECT_TRUE(child.IsAlive());
            child.Release();
        }
        EXPECT_TRUE(WaitForChildEnd(&hKept, kPatienceMs));
        EXPECT_EQ(NULL, hKept) << "the handle of an ended child was kept";
        EXPECT_FALSE(child.IsAlive());
    }
    HANDLE hNone = NULL;
    EXPECT_TRUE(WaitForChildEnd(&hNone, 0));
}

}  // namespace
