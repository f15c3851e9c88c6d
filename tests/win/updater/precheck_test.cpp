// The version pre-check: how the firmware ID tool's run maps to the run's outcome, and real
// runs of a stand-in tool (runner_child.exe answers the pre-check as TAPVERK_TEST_CHILD says).
#include <gtest/gtest.h>

#include <windows.h>

#include "../perf_clock.h"
#include "process_runner.h"
#include "resource.h"
#include "spine_test_support.h"
#include "staging_paths.h"
#include "version_precheck.h"

namespace {

// Only the two RUN_TIMEOUT rows depend on bNotListed: FALSE gives IDS_ERR_LAUNCH_FAILED, TRUE
// gives 0. For the other run results the table expects the same outcome with either flag, so a
// finished run is judged by its exit code alone.
TEST(VersionPreCheck, OutcomeOfEveryKindOfToolRun)
{
    struct Row {
        DWORD dwRunResult;
        DWORD dwExitCode;
        BOOL bNotListed;
        DWORD dwOutcome;
    } rows[] = {
        { 0, 0, FALSE, 0 },                                   // installed build is the one replaced
        { 0, 6, FALSE, 0 },                                   // no touchpad found
        { 0, 0, TRUE, 0 },
        { 0, 6, TRUE, 0 },
        { 0, 1, FALSE, IDS_INFO_UPDATE_NOT_NEEDED },          // another build
        { 0, 1, TRUE, IDS_INFO_UPDATE_NOT_NEEDED },
        { 0, 2, FALSE, IDS_INFO_UPDATE_NOT_NEEDED },          // the tool's own error codes
        { 0, 3, FALSE, IDS_INFO_UPDATE_NOT_NEEDED },
        { 0, 4, FALSE, IDS_INFO_UPDATE_NOT_NEEDED },
        { 0, 7, FALSE, IDS_INFO_UPDATE_NOT_NEEDED },
        { 0, 10, FALSE, IDS_INFO_UPDATE_NOT_NEEDED },
        { 0, 11, FALSE, IDS_INFO_UPDATE_NOT_NEEDED },
        { 0, 0xC0000005, FALSE, IDS_INFO_UPDATE_NOT_NEEDED },  // the tool crashed
        { RUN_FAILED, 0xFFFFFFFF, FALSE, IDS_ERR_LAUNCH_FAILED },
        { RUN_FAILED, 0xFFFFFFFF, TRUE, IDS_ERR_LAUNCH_FAILED },
        { RUN_TIMEOUT, 0xFFFFFFFF, FALSE, IDS_ERR_LAUNCH_FAILED },  // ten minutes were not enough
        { RUN_TIMEOUT, 0xFFFFFFFF, TRUE, 0 },                    // hung looking for a touchpad
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.dwOutcome, PreCheckOutcome(row.dwRunResult, row.dwExitCode, row.bNotListed))
            << "run result 0x" << std::hex << row.dwRunResult << ", exit code " << std::dec << row.dwExitCode
            << (row.bNotListed ? ", touchpad not listed" : "");
}

// Points the process-wide staging paths at a scratch folder and at runner_child.exe, so that
// RunVersionPreCheck starts the child without StagePayload having run.
class VersionPreCheckRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        _dir = MakeScratchDir(L"precheck");
        wcscpy_s(g_szWorkDir, STAGING_PATH_CCH, _dir.c_str());
        wcscpy_s(g_szInfoTool, STAGING_PATH_CCH, ChildPath().c_str());
    }
    void TearDown() override
    {
        // The variable and both paths outlive the fixture, so they are cleared here or the next
        // test in this process would inherit them.
        SetEnvironmentVariableW(L"TAPVERK_TEST_CHILD", NULL);
        g_szWorkDir[0] = L'\0';
        g_szInfoTool[0] = L'\0';
        RemoveTree(_dir);
    }
    DWORD RunWith(const std::wstring& behaviour, BOOL bNotListed)
    {
        // Must be set before the call, because the child reads it from the environment it inherits
        // at its start.
        SetEnvironmentVariableW(L"TAPVERK_TEST_CHILD", behaviour.c_str());
        return RunVersionPreCheck(bNotListed);
    }
    std::wstring _dir;
};

TEST_F(VersionPreCheckRun, ToolAnswersDecideTheOutcome)
{
    EXPECT_EQ(0u, RunWith(L"exit 0", FALSE));
    EXPECT_EQ(0u, RunWith(L"exit 6", FALSE));
    EXPECT_EQ((DWORD)IDS_INFO_UPDATE_NOT_NEEDED, RunWith(L"exit 1", FALSE));
    EXPECT_EQ((DWORD)IDS_INFO_UPDATE_NOT_NEEDED, RunWith(L"exit 10", TRUE));
}

TEST_F(VersionPreCheckRun, MissingToolGives135)
{
    // Replaces the path from SetUp with one in the empty scratch folder. "exit 0" is then never
    // acted on, and an unlisted touchpad does not excuse a tool that cannot be started.
    wcscpy_s(g_szInfoTool, STAGING_PATH_CCH, (_dir + L"\\SquirrowInfo.exe").c_str());
    EXPECT_EQ((DWORD)IDS_ERR_LAUNCH_FAILED, RunWith(L"exit 0", FALSE));
    EXPECT_EQ((DWORD)IDS_ERR_LAUNCH_FAILED, RunWith(L"exit 0", TRUE));
}

// When a held child signals that it runs, noted on a thread of its own while the test's thread
// waits in the pre-check.
struct StartWatch {
    CHeldChild* pChild;
    double tStarted;  // 0 until the child has signalled
};

DWORD WINAPI WatchStart(LPVOID pParam)
{
    StartWatch* pWatch = (StartWatch*)pParam;
    if (pWatch->pChild->WaitStarted(60000))
        pWatch->tStarted = SecondsNow();
    return 0;
}

// The two seconds are measured with room for a loaded machine, but the bound must tell them from
// a tenth or ten times as much: the wait lasts at least its time-out from the call, and ends
// well before 20 s counted from the moment the tool had started.
TEST_F(VersionPreCheckRun, HungToolIsEndedAfterTwoSecondsWhenNoTouchpadIsListed)
{
    CHeldChild child;
    StartWatch watch = { &child, 0 };
    HANDLE hWatch = CreateThread(NULL, 0, WatchStart, &watch, 0, NULL);
    ASSERT_TRUE(hWatch != NULL);
    const double tCall = SecondsNow();
    EXPECT_EQ(0u, RunWith(child.Args(), TRUE));
    const double tReturn = SecondsNow();
    WaitForSingleObject(hWatch, 60000);
    CloseHandle(hWatch);

    EXPECT_TRUE(child.WaitGone(20000)) << "the tool was left running";
    ASSERT_NE(0.0, watch.tStarted) << "the tool never ran";
    EXPECT_GE(tReturn - tCall, 1.8) << "the tool was ended before its two seconds";
    EXPECT_LT(tReturn - watch.tStarted, 10.0) << "the tool was given far more than two seconds";
}

}  // namespace
