// The update worker on its own thread, with real child processes in a real staging folder.
#include <gtest/gtest.h>

#include <string>

#include "../perf_clock.h"
#include "sim_notebook.h"
#include "staging.h"
#include "staging_paths.h"
#include "ui_test_support.h"
#include "update_worker.h"

#include <strsafe.h>

namespace {

// Runs UpdateThreadProc against copies of one substitute tool. SetUp steers the tools through
// environment variables, which child processes inherit, and each tool writes what it did to a
// shared log. A test sets its variables, calls Start, takes the posted result with WaitResult and
// then reads the log to see what ran.
class UpdateWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _workDir = MakeTempDir(L"uiwork");
        StringCchCopyW(g_szWorkDir, STAGING_PATH_CCH, _workDir.c_str());
        const std::wstring tool = ExeDir() + L"ui_fake_tool.exe";
        // The worker's parameter block has no paths in it here, so these staging globals must be
        // filled before Start.
        StringCchPrintfW(g_szReflashTool, STAGING_PATH_CCH, L"%s\\VeltReflash_x64.exe", _workDir.c_str());
        StringCchPrintfW(g_szInfoTool, STAGING_PATH_CCH, L"%s\\SquirrowInfo.exe", _workDir.c_str());
        StringCchPrintfW(g_szImageFile, STAGING_PATH_CCH, L"%s\\" PAYLOAD_IMAGE_NAME, _workDir.c_str());
        ASSERT_TRUE(CopyFileW(tool.c_str(), g_szReflashTool, FALSE));
        ASSERT_TRUE(CopyFileW(tool.c_str(), g_szInfoTool, FALSE));
        // An empty image is enough, since the tests look only for the tool's "image=1" in the log.
        HANDLE h = CreateFileW(g_szImageFile, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        CloseHandle(h);

        _log = _workDir + L"\\tools.log";
        SetEnvironmentVariableW(L"UITEST_LOG", _log.c_str());
        WCHAR szEvent[64] = {};
        StringCchPrintfW(szEvent, 64, L"TapverkUiWorkerRelease_%lu", GetCurrentProcessId());
        // Manual reset, so one SetEvent lets every held tool go and also any that starts later.
        // The process id in the name keeps test programs running at the same time from releasing
        // each other's tools.
        _hRelease = CreateEventW(NULL, TRUE, FALSE, szEvent);
        SetEnvironmentVariableW(L"UITEST_RELEASE_EVENT", szEvent);
        // The environment outlives a test, so settings left by an earlier one would reach this
        // test's tools. Passing NULL removes a variable.
        for (LPCWSTR name : { L"UITEST_REFLASH_EXIT", L"UITEST_REFLASH_SLEEP_MS", L"UITEST_REFLASH_HOLD",
                              L"UITEST_INFO_EXIT", L"UITEST_INFO_SLEEP_MS", L"UITEST_INFO_HOLD" })
            SetEnvironmentVariableW(name, NULL);
        SimNotebook::ResetMachine();

        // A message-only window of a predefined class gives the worker a target to post to without
        // registering a class. Its messages go to the queue of the thread that creates it, so
        // WaitResult has to run on this thread.
        _hWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, GetModuleHandleW(NULL), NULL);
        _param.hCancelEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
        _param.hThread = NULL;
        _param.hWnd = _hWnd;
    }

    void TearDown() override
    {
        // A tool still held on the event would keep its executable in use, and the folder could
        // not be removed.
        SetEvent(_hRelease);
        // Let released tools finish before their folder goes.
        WaitForTools(5000);
        CloseHandle(_hRelease);
        CloseHandle(_param.hCancelEvent);
        DestroyWindow(_hWnd);
        RemoveTree(_workDir);
    }

    void Set(LPCWSTR name, LPCWSTR value) { SetEnvironmentVariableW(name, value); }

    // Starts the worker on its own thread, as the window does.
    void Start()
    {
        // The thread works on the fixture's own block, not on a copy, so _param must stay in place
        // until the thread has ended.
        _param.hThread = CreateThread(NULL, 0, UpdateThreadProc, &_param, 0, NULL);
        ASSERT_TRUE(_param.hThread != NULL);
    }

    // The posted result, or -1 if none arrives in time.
    long long WaitResult(DWORD dwTimeoutMs = 30000)
    {
        const ULONGLONG tEnd = GetTickCount64() + dwTimeoutMs;
        while (GetTickCount64() < tEnd) {
            MSG msg;
            // The filter takes out only this notification and leaves other messages in the queue.
            if (PeekMessageW(&msg, _hWnd, WM_UPDATE_NOTIFY, WM_UPDATE_NOTIFY, PM_REMOVE)) {
                EXPECT_EQ((WPARAM)NOTIFY_UPDATE_DONE, msg.wParam);
                // The thread handle is closed only after this wait, because the exit code below is
                // read through it.
                EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(_param.hThread, 5000)) << "worker goes on after posting";
                DWORD dwExit = 99;
                GetExitCodeThread(_param.hThread, &dwExit);
                EXPECT_EQ(0u, dwExit);
                CloseHandle(_param.hThread);
                _param.hThread = NULL;
                // Going through DWORD keeps a result from turning negative: 0xFFFFFFFF comes back
                // as 4294967295, so it cannot be mistaken for the -1 of a time-out.
                return (long long)(DWORD)msg.lParam;
            }
            // With no handles to wait for, this is a pause of at most 20 ms that a newly posted
            // message cuts short.
            MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_POSTMESSAGE);
        }
        return -1;
    }

    std::string Log() const { return ReadFileUtf8(_log); }
    int Count(const char* what) const { return CountOccurrences(Log(), what); }

    // Every started tool has logged its end (or was ended by the runner).
    void WaitForTools(DWORD dwTimeoutMs)
    {
        const ULONGLONG tEnd = GetTickCount64() + dwTimeoutMs;
        // Only the reflash tool's lines are compared. With an empty log the loop ends at once (0 >
        // 0 is false); a start that never gets its end line costs the full time-out.
        while (GetTickCount64() < tEnd && Count("reflash start") > Count("reflash end"))
            Sleep(50);
    }

    // Takes the first start line of the given role, or returns 0 when there is none. The 11 is the
    // length of " start pid=", so for "info" the number is read 15 characters after the match.
    DWORD LoggedPid(const char* role) const
    {
        const std::string log = Log();
        const size_t pos = log.find(std::string(role) + " start pid=");
        return pos == std::string::npos ? 0 : (DWORD)strtoul(log.c_str() + pos + strlen(role) + 11, NULL, 10);
    }

    std::wstring _workDir;
    std::wstring _log;
    HANDLE _hRelease = NULL;
    HWND _hWnd = NULL;
    UpdateThreadParam _param = {};
};

std::string Utf8(const std::wstring& w)
{
    // The length -1 makes the count include the terminator: "abc" gives 4, and the string is made
    // 3 long. A failed call gives 0 and so an empty string.
    int cb = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, NULL, 0, NULL, NULL);
    std::string s(cb > 0 ? cb - 1 : 0, '\0');
    // A count of 1 is the terminator alone, which leaves nothing to convert.
    if (cb > 1)
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], cb, NULL, NULL);
    return s;
}

// One row per way an attempt can end: the power status, the two tools' exit codes, and what
// was run.
struct WorkerCase {
    const char* name;
    // FALSE makes the simulated power status call itself fail, whatever the two bytes say.
    BOOL bPowerCall;
    BYTE bAc, bBattery;
    // Text, because these go into environment variables as they are; NULL leaves the variable
    // unset.
    LPCWSTR pszReflashExit, pszInfoExit, pszInfoSleepMs;
    DWORD dwResult;
    bool bReflashRuns, bInfoRuns;
};

// Lets GoogleTest show a failing row by its name instead of dumping the bytes of the structure.
void PrintTo(const WorkerCase& c, std::ostream* os)
{
    *os << c.name;
}

const WorkerCase kWorkerCases[] = {
    { "verified", TRUE, 1, 1, L"0", L"0", NULL, 0, true, true },
    { "on_battery", TRUE, 0, 1, L"0", L"0", NULL, RUN_NO_AC_POWER, false, false },
    { "on_battery_without_battery", TRUE, 0, 128, L"0", L"0", NULL, RUN_NO_AC_POWER, false, false },
    { "no_battery", TRUE, 1, 128, L"0", L"0", NULL, RUN_NO_BATTERY, false, false },
    { "line_status_unknown", TRUE, 255, 1, L"0", L"0", NULL, 0, true, true },
    { "battery_charging_flag", TRUE, 1, 8, L"0", L"0", NULL, 0, true, true },
    // The edges of the status fields: 255 is "unknown" (the percentage is unknown with it),
    // not a set of flags with the no-battery bit; beside other flags that bit still means no
    // battery.
    { "battery_flag_unknown", TRUE, 1, 255, L"0", L"0", NULL, 0, true, true },
    { "line_and_battery_unknown", TRUE, 255, 255, L"0", L"0", NULL, 0, true, true },
    { "on_battery_flag_unknown", TRUE, 0, 255, L"0", L"0", NULL, RUN_NO_AC_POWER, false, false },
    { "no_battery_beside_charging", TRUE, 1, 128 | 8, L"0", L"0", NULL, RUN_NO_BATTERY, false, false },
    { "no_battery_beside_high", TRUE, 1, 128 | 1, L"0", L"0", NULL, RUN_NO_BATTERY, false, false },
    { "no_battery_line_unknown", TRUE, 255, 128, L"0", L"0", NULL, RUN_NO_BATTERY, false, false },
    { "critical_low_charging", TRUE, 1, 4 | 2 | 8, L"0", L"0", NULL, 0, true, true },
    { "power_status_fails", FALSE, 0, 128, L"0", L"0", NULL, 0, true, true },
    { "reflash_fails", TRUE, 1, 1, L"1", L"0", NULL, RUN_FAILED, true, false },
    { "reflash_other_code", TRUE, 1, 1, L"259", L"0", NULL, RUN_FAILED, true, false },
    { "other_build", TRUE, 1, 1, L"0", L"1", NULL, RUN_FAILED, true, true },
    { "no_touchpad", TRUE, 1, 1, L"0", L"6", NULL, RUN_FAILED, true, true },
    { "verification_hangs", TRUE, 1, 1, L"0", L"0", L"12000", RUN_TIMEOUT, true, true },
};

// The parameter interface is added here and not to the base fixture, so that plain TEST_F tests
// can go on using the base.
class WorkerResultTest : public UpdateWorkerTest, public ::testing::WithParamInterface<WorkerCase> {};

TEST_P(WorkerResultTest, ReportsOneResult)
{
    const WorkerCase& c = GetParam();
    SimNotebook::SetPowerStatus(c.bPowerCall, c.bAc, c.bBattery);
    Set(L"UITEST_REFLASH_EXIT", c.pszReflashExit);
    Set(L"UITEST_INFO_EXIT", c.pszInfoExit);
    Set(L"UITEST_INFO_SLEEP_MS", c.pszInfoSleepMs);

    const double tStart = SecondsNow();
    Start();
    EXPECT_EQ((long long)c.dwResult, WaitResult());
    const double tResult = SecondsNow();
    const std::string log = Log();
    EXPECT_EQ(c.bReflashRuns ? 1 : 0, CountOccurrences(log, "reflash start")) << log;
    EXPECT_EQ(c.bInfoRuns ? 1 : 0, CountOccurrences(log, "info start")) << log;

    // Both tools run in the staging folder with their fixed command lines; the reflash tool
    // finds the image by its bare name there.
    const std::string cwd = " cwd=" + Utf8(_workDir) + " ";
    if (c.bReflashRuns) {
        EXPECT_NE(std::string::npos, log.find("args=" BUILD_REFLASH_PARAMETERS + cwd + "image=1"))
            << log;
    }
    if (c.bInfoRuns) {
        EXPECT_NE(std::string::npos, log.find("args=/I " BUILD_TEXT(BUILD_NEW_SQUIRROW_ID) + cwd)) << log;
    }

    if (c.dwResult == RUN_TIMEOUT) {
        // The verification's five seconds: the tool was not ended sooner, and a wait ten times
        // as long would have seen it end by itself after its 12 s with exit code 0.
        EXPECT_GE(tResult - tStart, 4.8) << "the verification was ended before its five seconds";
        // The hanging verification was ended by the runner, with exit code 0.
        HANDLE hProc = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, LoggedPid("info"));
        if (hProc) {
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hProc, 2000));
            DWORD dwCode = 99;
            GetExitCodeProcess(hProc, &dwCode);
            EXPECT_EQ(0u, dwCode);
            CloseHandle(hProc);
        }
        EXPECT_EQ(0, CountOccurrences(Log(), "info end"));
    }
}

// The row names become part of the test names, so each must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Attempts, WorkerResultTest, ::testing::ValuesIn(kWorkerCases),
                         [](const ::testing::TestParamInfo<WorkerCase>& i) { return std::string(i.param.name); });

// A cancel is reported with the same code as a time-out, RUN_TIMEOUT. What sets this case apart is
// that the reflash tool lives on and no verification follows.
TEST_F(UpdateWorkerTest, CancelDuringTheReflashEndsTheWaitAndLeavesTheToolRunning)
{
    Set(L"UITEST_REFLASH_HOLD", L"1");
    Start();
    const ULONGLONG tEnd = GetTickCount64() + 20000;
    // The cancel has to come while the tool runs; set earlier, it would not test a wait that is
    // cut off.
    while (Count("reflash start") == 0 && GetTickCount64() < tEnd)
        Sleep(20);
    ASSERT_EQ(1, Count("reflash start"));
    // Opened while the tool is held, the handle keeps referring to this very process even after it
    // ends.
    HANDLE hTool = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, LoggedPid("reflash"));
    ASSERT_TRUE(hTool != NULL);

    SetEvent(_param.hCancelEvent);
    EXPECT_EQ((long long)RUN_TIMEOUT, WaitResult(10000));
    // A wait of 0 ms only asks for the state: WAIT_TIMEOUT means that the process still runs.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(hTool, 0)) << "the reflash tool was ended";
    EXPECT_EQ(0, Count("info start")) << "verification after a cancelled flash";

    SetEvent(_hRelease);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hTool, 20000));
    CloseHandle(hTool);
}

// The window must be able to hold back a restart until the tool it cut off has ended: the
// worker hands over the handle of that tool, and of no tool that ended.
TEST_F(UpdateWorkerTest, HandsOverTheReflashToolOnlyWhenItStoppedWaitingBeforeTheEnd)
{
    // The block starts with a handle already in it, so an empty one after the run proves that the
    // worker cleared it. The test's own process serves because it cannot end meanwhile.
    _param.ReflashProcess.Attach(OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId()));
    Start();
    EXPECT_EQ(0, WaitResult());
    EXPECT_EQ(NULL, _param.ReflashProcess.Get()) << "handed over a tool that had ended";

    Set(L"UITEST_REFLASH_HOLD", L"1");
    Start();
    const ULONGLONG tEnd = GetTickCount64() + 20000;
    // The log still holds the start line of the first run, so the second tool is there only when
    // the count reaches 2.
    while (Count("reflash start") < 2 && GetTickCount64() < tEnd)
        Sleep(20);
    ASSERT_EQ(2, Count("reflash start"));
    SetEvent(_param.hCancelEvent);
    EXPECT_EQ((long long)RUN_TIMEOUT, WaitResult(10000));
    ASSERT_TRUE(_param.ReflashProcess.IsHeld());
    const std::string log = Log();
    // The search runs from the end because LoggedPid would return the first run's tool. The 18 is
    // the length of "reflash start pid=".
    const DWORD dwPid = (DWORD)strtoul(log.c_str() + log.rfind("reflash start pid=") + 18, NULL, 10);
    EXPECT_EQ(dwPid, GetProcessId(_param.ReflashProcess.Get()));
    EXPECT_FALSE(_param.ReflashProcess.WaitForEnd(0)) << "the tool was ended";

    SetEvent(_hRelease);
    EXPECT_TRUE(_param.ReflashProcess.WaitForEnd(20000));
}

TEST_F(UpdateWorkerTest, WithoutParameterBlockOrWindowNothingRuns)
{
    EXPECT_EQ(0u, UpdateThreadProc(NULL));
    // With a valid cancel event, the window is the thing this block lacks that the other tests
    // provide.
    UpdateThreadParam noWindow = {};
    noWindow.hCancelEvent = _param.hCancelEvent;
    EXPECT_EQ(0u, UpdateThreadProc(&noWindow));
    // Gives a wrongly started tool time to write to the log before it is checked.
    Sleep(300);
    EXPECT_EQ("", Log());
    MSG msg;
    // Without a window the filter covers this thread's whole queue, including a message posted to
    // a NULL window.
    EXPECT_FALSE(PeekMessageW(&msg, NULL, WM_UPDATE_NOTIFY, WM_UPDATE_NOTIFY, PM_REMOVE));
}

}  // namespace

// The worker with the substitute reflash tool and the real SquirrowInfo on the simulated
// touchpad (the substitute VeltCom.dll registered in the test prefix): the flash changes the
// touchpad's build in the scenario file, the verification reads it back.
class RealToolsWorkerTest : public ::testing::Test {
protected:
    // Wine maps drive Z: to the Unix root, so "/a/b.exe" becomes "Z:\a\b.exe". Characters are
    // widened one by one, which suits ASCII paths only.
    static std::wstring WinPath(const char* pszUnix)
    {
        std::wstring w = L"Z:";
        for (const char* p = pszUnix; *p; ++p)
            w += (*p == '/') ? L'\\' : (wchar_t)*p;
        return w;
    }

    void SetUp() override
    {
        // The verification's 5 s time-out is the program's own; under emulation starting the
        // firmware ID tool alone can take longer. The stand-in tools cover the results there.
        if (UnderSoftwareEmulation())
            GTEST_SKIP() << "process starts under software emulation outlast the 5 s verification";
        _workDir = MakeTempDir(L"uireal");
        StringCchCopyW(g_szWorkDir, STAGING_PATH_CCH, _workDir.c_str());
        SYSTEM_INFO si = {};
        // Reports the machine's own architecture even to a 32-bit test program, so the tools
        // copied below match the payload choice.
        GetNativeSystemInfo(&si);
        PayloadChoice choice;
        ChoosePayload(si.wProcessorArchitecture, &choice);
        const bool b64 = IsNative64Bit(si.wProcessorArchitecture) != FALSE;
        StringCchPrintfW(g_szReflashTool, STAGING_PATH_CCH, L"%s\\%s", _workDir.c_str(), choice.pszReflashToolName);
        StringCchPrintfW(g_szInfoTool, STAGING_PATH_CCH, L"%s\\%s", _workDir.c_str(), PAYLOAD_INFOTOOL_NAME);
        StringCchPrintfW(g_szImageFile, STAGING_PATH_CCH, L"%s\\%s", _workDir.c_str(), PAYLOAD_IMAGE_NAME);
        ASSERT_TRUE(CopyFileW(WinPath(b64 ? UI_TEST_REFLASH_TOOL_X64 : UI_TEST_REFLASH_TOOL_X86).c_str(), g_szReflashTool, FALSE));
        ASSERT_TRUE(CopyFileW(WinPath(b64 ? UI_TEST_INFO_TOOL_X64 : UI_TEST_INFO_TOOL_X86).c_str(), g_szInfoTool, FALSE));
        ASSERT_TRUE(CopyFileW(WinPath(UI_TEST_IMAGE).c_str(), g_szImageFile, FALSE));
        _scenario = _workDir + L"\\touchpad.ini";
        _apiLog = _workDir + L"\\veltcom.log";
        SetEnvironmentVariableW(L"VELTSIM_SCENARIO", _scenario.c_str());
        SimNotebook::ResetMachine();
        _hWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, GetModuleHandleW(NULL), NULL);
        _param.hCancelEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
        _param.hWnd = _hWnd;
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown after a skip in SetUp too, when none of these objects exist
        // yet.
        if (_workDir.empty())
            return;   // skipped
        SetEnvironmentVariableW(L"VELTSIM_SCENARIO", NULL);
        CloseHandle(_param.hCancelEvent);
        // Only a test that has not closed the thread itself leaves a handle here, so whoever
        // closes it must also set the field to NULL.
        if (_param.hThread)
            CloseHandle(_param.hThread);
        DestroyWindow(_hWnd);
        RemoveTree(_workDir);
    }

    // One touchpad with the build this package replaces; extra lines for the API, the device
    // and the reflash tool.
    void Scenario(const char* pszApi, const char* pszDevice, const char* pszReflash)
    {
        // The pieces are joined without separators, so each non-empty one must end in a line break
        // or the next section header would be lost.
        std::string text = "[api]\r\nlog=" + Utf8(_apiLog) + "\r\n" + pszApi +
                           "[device0]\r\nbuild=" BUILD_TEXT(BUILD_OLD_RAW_BUILD) "\r\n" +
                           pszDevice + "[reflash]\r\n" + pszReflash;
        // CREATE_ALWAYS drops the run count and the build that an earlier row left in the file.
        HANDLE h = CreateFileW(_scenario.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        DWORD cb = 0;
        WriteFile(h, text.data(), (DWORD)text.size(), &cb, NULL);
        CloseHandle(h);
    }

    UINT Ini(LPCWSTR pszSection, LPCWSTR pszKey) const
    {
        // A missing key or file reads as 0, which the polling loops take as "not yet".
        return GetPrivateProfileIntW(pszSection, pszKey, 0, _scenario.c_str());
    }

    // Leaves the thread handle open in _param; the caller waits for the thread and closes it.
    long long Run(DWORD dwTimeoutMs = 60000)
    {
        _param.hThread = CreateThread(NULL, 0, UpdateThreadProc, &_param, 0, NULL);
        EXPECT_TRUE(_param.hThread != NULL);
        return WaitPosted(dwTimeoutMs);
    }

    long long WaitPosted(DWORD dwTimeoutMs)
    {
        const ULONGLONG tEnd = GetTickCount64() + dwTimeoutMs;
        while (GetTickCount64() < tEnd) {
            MSG msg;
            if (PeekMessageW(&msg, _hWnd, WM_UPDATE_NOTIFY, WM_UPDATE_NOTIFY, PM_REMOVE))
                return (long long)(DWORD)msg.lParam;
            MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_POSTMESSAGE);
        }
        return -1;
    }

    // The API log exists only once something has used the touchpad API, so it must be deleted
    // between attempts.
    bool Verified() const { return !ReadFileUtf8(_apiLog).empty(); }

    std::wstring _workDir, _scenario, _apiLog;
    HWND _hWnd = NULL;
    UpdateThreadParam _param = {};
};

TEST_F(RealToolsWorkerTest, EachWayAnAttemptEnds)
{
    // In the two rows where only the verification fails, the result is RUN_FAILED although the
    // touchpad already has the new build.
    const struct {
        const char* name;
        const char *pszApi, *pszDevice, *pszReflash;
        BYTE bAc, bBattery;
        DWORD dwResult;
        UINT nRuns;        // reflash tool starts
        bool bVerified;    // SquirrowInfo used the touchpad API
        UINT nBuildAfter;  // raw build of the touchpad afterwards
    } cases[] = {
        { "new firmware verified", "", "", "exit=0\r\n", 1, 1, 0, 1, true, BUILD_NEW_RAW_BUILD },
        { "reflash tool fails", "", "", "exit=1\r\n", 1, 1, RUN_FAILED, 1, false, BUILD_OLD_RAW_BUILD },
        { "build cannot be read", "", "build_fails=1\r\n", "exit=0\r\n", 1, 1, RUN_FAILED, 1, true, BUILD_NEW_RAW_BUILD },
        { "no touchpad found", "find_fails=1\r\n", "", "exit=0\r\n", 1, 1, RUN_FAILED, 1, true, BUILD_NEW_RAW_BUILD },
        { "on battery", "", "", "exit=0\r\n", 0, 1, RUN_NO_AC_POWER, 0, false, BUILD_OLD_RAW_BUILD },
        { "no battery", "", "", "exit=0\r\n", 1, 128, RUN_NO_BATTERY, 0, false, BUILD_OLD_RAW_BUILD },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(_apiLog.c_str());
        Scenario(c.pszApi, c.pszDevice, c.pszReflash);
        SimNotebook::SetPowerStatus(TRUE, c.bAc, c.bBattery);
        EXPECT_EQ((long long)c.dwResult, Run());
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(_param.hThread, 5000));
        CloseHandle(_param.hThread);
        _param.hThread = NULL;
        EXPECT_EQ(c.nRuns, Ini(L"reflash", L"runs"));
        EXPECT_EQ(c.bVerified, Verified());
        WCHAR szBuild[32] = {};
        // Base 0 accepts the build both as decimal and as 0x hexadecimal text.
        GetPrivateProfileStringW(L"device0", L"build", L"", szBuild, 32, _scenario.c_str());
        EXPECT_EQ(c.nBuildAfter, wcstoul(szBuild, NULL, 0));
    }
}

TEST_F(RealToolsWorkerTest, CancelDuringTheFlashLeavesTheToolToFinish)
{
    Scenario("", "", "exit=0\r\nduration_ms=4000\r\n");
    // Started by hand, because Run would block until the result and leave no moment to cancel.
    _param.hThread = CreateThread(NULL, 0, UpdateThreadProc, &_param, 0, NULL);
    ASSERT_TRUE(_param.hThread != NULL);
    // The tool rewrites the scenario file while it runs, and a read in the middle of a rewrite
    // finds nothing: what the wait saw is what counts, not a second read.
    const ULONGLONG tEnd = GetTickCount64() + 20000;
    UINT nRuns = 0;
    while ((nRuns = Ini(L"reflash", L"runs")) == 0 && GetTickCount64() < tEnd)
        Sleep(20);
    ASSERT_EQ(1u, nRuns);

    SetEvent(_param.hCancelEvent);
    EXPECT_EQ((long long)RUN_TIMEOUT, WaitPosted(3000)) << "the cancel did not end the wait at once";
    EXPECT_FALSE(Verified());
    // The tool was not ended: it finishes its flash on its own.
    const ULONGLONG tFlash = GetTickCount64() + 30000;
    UINT nBuild = 0;
    // A read that falls into a rewrite gives 0, which is not the new build, so the loop simply
    // tries again.
    while ((nBuild = Ini(L"device0", L"build")) != (UINT)BUILD_NEW_RAW_BUILD && GetTickCount64() < tFlash)
        Sleep(100);
    EXPECT_EQ((UINT)BUILD_NEW_RAW_BUILD, nBuild);
}
