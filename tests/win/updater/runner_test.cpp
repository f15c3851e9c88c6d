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
        // A handle held from before is let go by the call, not kept or leaked into the result.
        CChildProcess kept;
        kept.Attach(OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId()));
        ASSERT_TRUE(kept.IsHeld());
        RunOptions options(c.dwTimeoutMs, c.bTerminate);
        options.hCancelEvent = hCancel;
        options.pStillRunning = &kept;
        EXPECT_EQ(c.dwResult, RunProcessWithOptions(ChildPath().c_str(), c.bHeld ? child.Args().c_str() : L"exit 6",
                                                    options, &dwExit));
        CloseHandle(hCancel);
        if (!c.bHandedOver) {
            EXPECT_EQ(NULL, kept.Get());
            EXPECT_EQ(6u, dwExit);
            continue;
        }
        ASSERT_TRUE(kept.IsHeld());
        ASSERT_NE(GetCurrentProcessId(), GetProcessId(kept.Get()));
        if (c.bRunsOn) {
            ASSERT_TRUE(child.WaitStarted(kPatienceMs));
            EXPECT_EQ((DWORD)CHILD_RUNNING, kept.Wait(0)) << "a running child counted as ended";
            EXPECT_TRUE(kept.IsHeld());
            EXPECT_TRUE(child.IsAlive());
            child.Release();
        }
        EXPECT_TRUE(kept.WaitForEnd(kPatienceMs));
        EXPECT_EQ(NULL, kept.Get()) << "the handle of an ended child was kept";
        EXPECT_FALSE(child.IsAlive());
    }
    CChildProcess none;
    EXPECT_TRUE(none.WaitForEnd(0));
}

// The owner hands its handle on whole, and a child given up on is only looked at, never waited
// for again; a handle that cannot be waited on is told apart from a child that still runs.
TEST(ChildProcessTest, HandsOnGivesUpAndTellsAnUnwatchableHandle)
{
    CHeldChild child;
    CChildProcess first;
    DWORD dwExit = 0;
    RunOptions options(0, FALSE);
    options.pStillRunning = &first;
    EXPECT_EQ(RUN_TIMEOUT, RunProcessWithOptions(ChildPath().c_str(), child.Args().c_str(), options, &dwExit));
    ASSERT_TRUE(first.IsHeld());
    ASSERT_TRUE(child.WaitStarted(kPatienceMs));
    const HANDLE hChild = first.Get();

    CChildProcess second;
    second.TakeFrom(first);
    EXPECT_FALSE(first.IsHeld());
    EXPECT_EQ(hChild, second.Get());
    second.GiveUp();
    const ULONGLONG tStart = GetTickCount64();
    EXPECT_EQ((DWORD)CHILD_RUNNING, second.Wait(60000));
    EXPECT_LT(GetTickCount64() - tStart, 30000u) << "waited for a child that was given up on";

    CChildProcess third;
    third.TakeFrom(second);
    EXPECT_EQ((DWORD)CHILD_RUNNING, third.Wait(60000)) << "given up on, yet waited for once handed on";
    child.Release();
    EXPECT_TRUE(child.WaitGone(kPatienceMs));
    for (int i = 0; i < 200 && third.IsHeld(); ++i) {
        third.Wait(0);
        Sleep(100);
    }
    EXPECT_FALSE(third.IsHeld()) << "a child given up on was not seen to end";

    // A handle that is no process cannot be waited on.
    HANDLE hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    HANDLE hNoSync = NULL;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), hEvent, GetCurrentProcess(), &hNoSync, EVENT_MODIFY_STATE, FALSE, 0));
    CloseHandle(hEvent);
    CChildProcess unwatchable;
    unwatchable.Attach(hNoSync);
    EXPECT_EQ((DWORD)CHILD_UNWATCHABLE, unwatchable.Wait(0));
    EXPECT_TRUE(unwatchable.IsHeld());
}

}  // namespace
