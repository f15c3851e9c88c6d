// The window procedure driven in-process by the messages and keys a user and the system send.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "../perf_clock.h"

#include "app_state.h"
#include "primary_monitor.h"
#include "resource.h"
#include "sim_notebook.h"
#include "window_fixture.h"

namespace {

// The names stand in the order of the PAGE_ numbers, which serve as the index; a new page needs
// its name at the matching place.
const char* PageName(int n)
{
    static const char* names[] = { "notice", "updating", "completed", "failed", "retry" };
    return (n >= 0 && n <= 4) ? names[n] : "?";
}

// Compares a wanted state with the one read from the window. Once either side says that the window
// is gone there is nothing more to compare, so a difference shows up as "window alive" alone.
void ExpectState(const UiState& want, const UiState& got)
{
    EXPECT_EQ(want.bAlive, got.bAlive) << "window alive";
    if (!want.bAlive || !got.bAlive)
        return;
    EXPECT_STREQ(PageName(want.nPage), PageName(got.nPage));
    EXPECT_EQ(want.bYes, got.bYes) << "Yes visible";
    EXPECT_EQ(want.bNo, got.bNo) << "No visible";
    EXPECT_EQ(want.bOk, got.bOk) << "OK visible";
    EXPECT_EQ(want.bProgress, got.bProgress) << "progress bar visible";
    // With no button to take the focus, it may lie on the main window or nowhere; both pass. Any
    // other expected focus has to match exactly.
    if (want.nFocus == FOCUS_NONE)
        EXPECT_TRUE(got.nFocus == FOCUS_NONE || got.nFocus == FOCUS_WINDOW) << "focus " << got.nFocus;
    else
        EXPECT_EQ(want.nFocus, got.nFocus) << "focus";
}

// Short names for the tables: the four flags after the page are Yes, No, OK and the progress bar.
const bool Y = true, N = false;
const UiState kGone = { false, 0, N, N, N, N, FOCUS_NONE };

// Whether Windows would list a reason with the program for a shutdown it holds up, and which.
// Wine keeps no reason, so the simulated notebook's record stands in for what
// ShutdownBlockReasonQuery answers on Windows.
bool ShutdownReasonHeld(HWND hWnd, std::wstring* pText = nullptr)
{
    WCHAR sz[MAX_STR_BLOCKREASON] = {};
    if (!SimNotebook::QueryShutdownReason(hWnd, sz, MAX_STR_BLOCKREASON))
        return false;
    if (pText)
        *pText = sz;
    return true;
}

std::wstring ProgramString(UINT uId)
{
    WCHAR sz[256] = {};
    LoadStringW(GetModuleHandleW(NULL), uId, sz, 256);
    return sz;
}

TEST_F(WindowTest, CreationShowsTheNoticeWithFocusOnNoAndLaysOutTheControls)
{
    ExpectState({ true, PAGE_NOTICE, Y, Y, N, N, IDC_NO }, State());
    // WAIT_TIMEOUT says that the event exists and is not set; a missing handle would give
    // WAIT_FAILED.
    EXPECT_TRUE(WaitForSingleObject(g_UpdateParam.hCancelEvent, 0) == WAIT_TIMEOUT);
    EXPECT_EQ(_hWnd, g_UpdateParam.hWnd);
    EXPECT_EQ(NULL, g_UpdateParam.hThread);
    EXPECT_EQ((UINT_PTR)IDT_FOREGROUND, g_uTimerForeground);
    EXPECT_EQ(0u, g_uTimerUpdateTimeout);
    EXPECT_EQ(0u, g_uTimerProgressStep);

    PBRANGE range = {};
    SendMessageW(g_hProgress, PBM_GETRANGE, FALSE, (LPARAM)&range);
    EXPECT_EQ(0, range.iLow);
    // With a step of 1 and one step a second, the bar takes 300 s to fill.
    EXPECT_EQ(300, range.iHigh);
    EXPECT_EQ(1, (int)SendMessageW(g_hProgress, PBM_GETSTEP, 0, 0));
    EXPECT_EQ(IDC_YES, GetDlgCtrlID(g_hBtnYes));
    EXPECT_EQ(IDC_NO, GetDlgCtrlID(g_hBtnNo));
    EXPECT_EQ(IDC_OK, GetDlgCtrlID(g_hBtnOk));
    EXPECT_TRUE(GetWindowLongPtrW(g_hBtnYes, GWL_STYLE) & WS_TABSTOP);
    // The button type is a number in the low bits and not a flag, so it is masked out and compared
    // as a whole.
    EXPECT_EQ(BS_OWNERDRAW, GetWindowLongPtrW(g_hBtnOk, GWL_STYLE) & BS_TYPEMASK);

    // Maximised over the whole primary monitor, controls laid out from the client size.
    RECT rcClient;
    GetClientRect(_hWnd, &rcClient);
    const int cx = rcClient.right, cy = rcClient.bottom;
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), cx);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), cy);
    // The expected places depend on the client size alone. For 800 x 600 the Yes button would be
    // at 400 - 210 = 190 to 390 across and 500 to 560 down.
    const struct {
        const char* name;
        HWND h;
        RECT want;
    } layout[] = {
        { "progress", g_hProgress, { 30, cy / 2, cx - 30, cy / 2 + 100 } },
        { "yes", g_hBtnYes, { cx / 2 - 210, cy - 100, cx / 2 - 10, cy - 40 } },
        { "no", g_hBtnNo, { cx / 2 + 10, cy - 100, cx / 2 + 210, cy - 40 } },
        { "ok", g_hBtnOk, { cx / 2 - 100, cy - 100, cx / 2 + 100, cy - 40 } },
    };
    for (const auto& l : layout) {
        SCOPED_TRACE(l.name);
        const RECT rc = ChildRect(l.h);
        EXPECT_EQ(l.want.left, rc.left);
        EXPECT_EQ(l.want.top, rc.top);
        EXPECT_EQ(l.want.right, rc.right);
        EXPECT_EQ(l.want.bottom, rc.bottom);
    }
}

// Commands and keys on every page: the page, buttons and focus afterwards, the results for
// the run sequence and whether a worker was started.
struct CommandCase {
    const char* name;
    int nPage;
    enum { CMD, KEYS, CLOSE } kind;
    UINT keys[2];   // WM_COMMAND id, or up to two virtual keys; nothing for a WM_CLOSE from outside
    UiState want;
    // Expected in g_nExitCode and, when the window closes, in the quit message as well.
    int nExitCode;
    BOOL bReboot;
    // Also decides how the test waits: for a new start of the tool, or for a fixed 200 ms.
    bool bStartsWorker;
};

void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

const CommandCase kCommandCases[] = {
    { "notice_yes", PAGE_NOTICE, CommandCase::CMD, { IDC_YES }, { true, PAGE_UPDATING, N, N, N, Y, FOCUS_NONE }, 0, FALSE, true },
    { "notice_no", PAGE_NOTICE, CommandCase::CMD, { IDC_NO }, kGone, 0, FALSE, false },
    { "notice_enter_on_no", PAGE_NOTICE, CommandCase::KEYS, { VK_RETURN }, kGone, 0, FALSE, false },
    { "notice_esc", PAGE_NOTICE, CommandCase::KEYS, { VK_ESCAPE }, kGone, 0, FALSE, false },
    { "notice_tab_enter_on_yes", PAGE_NOTICE, CommandCase::KEYS, { VK_TAB, VK_RETURN }, { true, PAGE_UPDATING, N, N, N, Y, FOCUS_NONE }, 0, FALSE, true },
    { "notice_idok_command", PAGE_NOTICE, CommandCase::CMD, { IDOK }, kGone, 0, FALSE, false },
    { "updating_enter_on_window", PAGE_UPDATING, CommandCase::KEYS, { VK_RETURN }, { true, PAGE_UPDATING, N, N, N, Y, FOCUS_NONE }, 0, FALSE, false },
    { "updating_esc", PAGE_UPDATING, CommandCase::KEYS, { VK_ESCAPE }, { true, PAGE_UPDATING, N, N, N, Y, FOCUS_NONE }, 0, FALSE, false },
    { "completed_yes", PAGE_COMPLETED, CommandCase::CMD, { IDC_YES }, kGone, 0, TRUE, false },
    { "completed_enter_on_yes", PAGE_COMPLETED, CommandCase::KEYS, { VK_RETURN }, kGone, 0, TRUE, false },
    { "completed_no", PAGE_COMPLETED, CommandCase::CMD, { IDC_NO }, kGone, 0, FALSE, false },
    { "completed_tab_enter_on_no", PAGE_COMPLETED, CommandCase::KEYS, { VK_TAB, VK_RETURN }, kGone, 0, FALSE, false },
    { "completed_esc", PAGE_COMPLETED, CommandCase::KEYS, { VK_ESCAPE }, kGone, 0, FALSE, false },
    { "retry_ok", PAGE_RETRY, CommandCase::CMD, { IDC_OK }, { true, PAGE_UPDATING, N, N, N, Y, FOCUS_NONE }, 0, FALSE, true },
    { "retry_enter_on_ok", PAGE_RETRY, CommandCase::KEYS, { VK_RETURN }, { true, PAGE_UPDATING, N, N, N, Y, FOCUS_NONE }, 0, FALSE, true },
    { "retry_esc", PAGE_RETRY, CommandCase::KEYS, { VK_ESCAPE }, { true, PAGE_RETRY, N, N, Y, Y, IDC_OK }, 0, FALSE, false },
    { "failed_ok", PAGE_FAILED, CommandCase::CMD, { IDC_OK }, kGone, 0, TRUE, false },
    { "failed_enter_on_ok", PAGE_FAILED, CommandCase::KEYS, { VK_RETURN }, kGone, 0, TRUE, false },
    { "failed_esc", PAGE_FAILED, CommandCase::KEYS, { VK_ESCAPE }, { true, PAGE_FAILED, N, N, Y, N, IDC_OK }, 0, FALSE, false },
    // Closed from outside: as No wherever no reflash tool of the run may be writing.
    { "notice_close", PAGE_NOTICE, CommandCase::CLOSE, {}, kGone, 0, FALSE, false },
    { "updating_close", PAGE_UPDATING, CommandCase::CLOSE, {}, { true, PAGE_UPDATING, N, N, N, Y, FOCUS_NONE }, 0, FALSE, false },
    { "completed_close", PAGE_COMPLETED, CommandCase::CLOSE, {}, kGone, 0, FALSE, false },
    { "retry_close", PAGE_RETRY, CommandCase::CLOSE, {}, kGone, 0, FALSE, false },
    { "failed_close", PAGE_FAILED, CommandCase::CLOSE, {}, kGone, 0, FALSE, false },
};

class WindowCommandTest : public WindowTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(WindowCommandTest, LeadsToThePageOrEndOfTheTable)
{
    const CommandCase& c = GetParam();
    Reach(c.nPage);
    if (HasFatalFailure())
        return;
    const int nStartsBefore = ReflashStarts();

    if (c.kind == CommandCase::CMD) {
        SendMessageW(_hWnd, WM_COMMAND, MAKEWPARAM(c.keys[0], BN_CLICKED), 0);
    } else if (c.kind == CommandCase::CLOSE) {
        SendMessageW(_hWnd, WM_CLOSE, 0, 0);
    } else {
        for (UINT vk : c.keys)
            if (vk)
                PressKey(vk);
    }
    if (c.bStartsWorker) {
        EXPECT_TRUE(WaitReflashStarts(nStartsBefore + 1)) << "no new worker started";
    } else {
        PumpFor(_hWnd, 200);
    }

    ExpectState(c.want, State());
    EXPECT_EQ(c.nExitCode, g_nExitCode);
    EXPECT_EQ(c.bReboot, g_bReboot);
    WPARAM wQuit = 0;
    EXPECT_EQ(!c.want.bAlive, QuitSeen(&wQuit)) << "quit message";
    if (!c.want.bAlive) {
        EXPECT_EQ((WPARAM)c.nExitCode, wQuit);
        EXPECT_EQ(NULL, g_UpdateParam.hThread);
        EXPECT_EQ(NULL, g_UpdateParam.hCancelEvent);
    }
    if (c.bStartsWorker) {
        EXPECT_EQ((UINT_PTR)IDT_UPDATE_TIMEOUT, g_uTimerUpdateTimeout);
        EXPECT_EQ((UINT_PTR)IDT_PROGRESS_STEP, g_uTimerProgressStep);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, WindowCommandTest, ::testing::ValuesIn(kCommandCases),
                         [](const ::testing::TestParamInfo<CommandCase>& i) { return std::string(i.param.name); });

// The worker's result on the progress page.
struct ResultCase {
    const char* name;
    // What the worker reports when it ends, sent as the lParam of the notification.
    DWORD dwResult;
    UiState want;
    int nExitCode;
};

void PrintTo(const ResultCase& c, std::ostream* os)
{
    *os << c.name;
}

// The two power results close the window with the number of their message as the exit code. A
// value that nobody defined, 0x1234 or 1, is handled like RUN_FAILED and offers a retry, so an
// unknown result never counts as a success.
const ResultCase kResultCases[] = {
    { "verified", 0, { true, PAGE_COMPLETED, Y, Y, N, Y, IDC_YES }, 0 },
    { "timeout", RUN_TIMEOUT, { true, PAGE_FAILED, N, N, Y, N, IDC_OK }, 0 },
    { "no_ac_power", RUN_NO_AC_POWER, kGone, IDS_ERR_NO_AC_ADAPTER },
    { "no_battery", RUN_NO_BATTERY, kGone, IDS_ERR_NO_BATTERY },
    { "failed", RUN_FAILED, { true, PAGE_RETRY, N, N, Y, Y, IDC_OK }, 0 },
    { "unexpected_value", 0x1234, { true, PAGE_RETRY, N, N, Y, Y, IDC_OK }, 0 },
    { "exit_code_like_value", 1, { true, PAGE_RETRY, N, N, Y, Y, IDC_OK }, 0 },
};

class WindowResultTest : public WindowTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(WindowResultTest, MapsToPageOrMessage)
{
    const ResultCase& c = GetParam();
    GoUpdating();
    ASSERT_EQ((UINT_PTR)IDT_UPDATE_TIMEOUT, g_uTimerUpdateTimeout);
    ASSERT_EQ((UINT_PTR)IDT_PROGRESS_STEP, g_uTimerProgressStep);
    // A position apart from 0 and 300 shows both that the bar has not moved yet and that it then
    // jumps to its end.
    SendMessageW(g_hProgress, PBM_SETPOS, 17, 0);

    SendMessageW(_hWnd, WM_UPDATE_NOTIFY, NOTIFY_UPDATE_DONE, (LPARAM)c.dwResult);
    // The bar's new position is posted, not sent.
    if (c.want.bAlive) {
        EXPECT_EQ(17, ProgressPos());
        PumpFor(_hWnd, 100);
        EXPECT_EQ(300, ProgressPos());
    } else {
        PumpFor(_hWnd, 100);
    }

    ExpectState(c.want, State());
    EXPECT_EQ(c.nExitCode, g_nExitCode);
    // No result chooses a restart by itself; that takes a button on the page that follows.
    EXPECT_FALSE(g_bReboot);
    // The attempt is over, so neither its time-out nor its step timer may go on.
    EXPECT_EQ(0u, g_uTimerUpdateTimeout);
    EXPECT_EQ(0u, g_uTimerProgressStep);
    WPARAM wQuit = 0;
    EXPECT_EQ(!c.want.bAlive, QuitSeen(&wQuit));
    if (!c.want.bAlive) {
        EXPECT_EQ((WPARAM)c.nExitCode, wQuit);
    }
}

INSTANTIATE_TEST_SUITE_P(Results, WindowResultTest, ::testing::ValuesIn(kResultCases),
                         [](const ::testing::TestParamInfo<ResultCase>& i) { return std::string(i.param.name); });

TEST_F(WindowTest, RetryBudgetIsOneRepeatAfterAFailure)
{
    if (UnderSoftwareEmulation())
        GTEST_SKIP() << "the bar's 1 s step timer races the key press's pump under emulation";
    GoPageWithResult(RUN_FAILED);
    ExpectState({ true, PAGE_RETRY, N, N, Y, Y, IDC_OK }, State());
    // The counter starts at 1 and falls with each failure. At 0 the retry page is still shown; the
    // second failure takes it to -1 and leads to the failure page.
    EXPECT_EQ(0, g_nRetryLeft);

    PressKey(VK_RETURN);
    // A repeated attempt starts with the bar where the first one left it. Read before the
    // tool has started: on a slow machine the bar's step timer, which wraps a full bar, may
    // already have fired by then.
    EXPECT_EQ(300, ProgressPos());
    // Counts the starts since the test began, the first attempt included.
    ASSERT_TRUE(WaitReflashStarts(2));
    ExpectState({ true, PAGE_UPDATING, N, N, N, Y, FOCUS_NONE }, State());

    SendMessageW(_hWnd, WM_UPDATE_NOTIFY, NOTIFY_UPDATE_DONE, RUN_FAILED);
    PumpFor(_hWnd, 50);
    ExpectState({ true, PAGE_FAILED, N, N, Y, N, IDC_OK }, State());
    EXPECT_EQ(-1, g_nRetryLeft);

    PressKey(VK_RETURN);
    EXPECT_FALSE(IsWindow(_hWnd));
    EXPECT_TRUE(g_bReboot);
    EXPECT_EQ(0, g_nExitCode);
}

TEST_F(WindowTest, ATimeoutIsNeverRepeated)
{
    GoPageWithResult(RUN_TIMEOUT);
    ExpectState({ true, PAGE_FAILED, N, N, Y, N, IDC_OK }, State());
    // The counter is untouched, so the failure page comes although a repeat was left.
    EXPECT_EQ(1, g_nRetryLeft);
}

// The reflash tool fails just as the update times out: the worker has posted RUN_FAILED and
// ended, and the time-out is handled before that result. The cancel event, which stays set,
// would cut a second attempt's wait at once and leave its tool running unwatched, so the
// failure is taken as the time-out's: the failure page, and its OK restarts.
TEST_F(WindowTest, AFailureArrivingAfterTheTimeOutEndsOnTheFailurePageWithoutAnotherAttempt)
{
    SetEnvironmentVariableW(L"UITEST_REFLASH_EXIT", L"1");
    GoUpdating();
    ASSERT_FALSE(HasFatalFailure());
    HANDLE hWorker = NULL;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_UpdateParam.hThread, GetCurrentProcess(), &hWorker, SYNCHRONIZE,
                                FALSE, 0));
    SetEvent(s_hRelease);   // the tool exits with 1
    // No pumping meanwhile: the worker's result waits in the queue.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hWorker, 20000));
    CloseHandle(hWorker);
    SendMessageW(_hWnd, WM_TIMER, IDT_UPDATE_TIMEOUT, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_UpdateParam.hCancelEvent, 0));

    PumpFor(_hWnd, 100);
    ExpectState({ true, PAGE_FAILED, N, N, Y, N, IDC_OK }, State());
    EXPECT_FALSE(ShutdownReasonHeld(_hWnd)) << "the worker saw its tool end";
    PressKey(VK_RETURN);
    EXPECT_FALSE(IsWindow(_hWnd));
    EXPECT_TRUE(g_bReboot);
    EXPECT_EQ(0, g_nExitCode);
    EXPECT_EQ(1, ReflashStarts());
}

// The same rule where attempts start: with the cancel event set, OK on the retry page shows
// the failure page and starts no worker.
TEST_F(WindowTest, NoAttemptStartsWhileTheCancelEventIsSet)
{
    Reach(PAGE_RETRY);
    if (HasFatalFailure())
        return;
    SetEvent(g_UpdateParam.hCancelEvent);
    const int nStarts = ReflashStarts();
    SendMessageW(_hWnd, WM_COMMAND, IDC_OK, 0);
    EXPECT_EQ(0u, g_uTimerUpdateTimeout);
    EXPECT_EQ(0u, g_uTimerProgressStep);
    PumpFor(_hWnd, 300);
    ExpectState({ true, PAGE_FAILED, N, N, Y, N, IDC_OK }, State());
    EXPECT_EQ(nStarts, ReflashStarts());
    EXPECT_EQ(0u, g_uTimerUpdateTimeout);
    EXPECT_FALSE(g_bReboot);
}

// The real worker reports the failures itself: the stand-in reflash tool exits with 1 twice.
TEST_F(WindowTest, TwoFailingFlashesEndInTheFailurePageAndARestart)
{
    SetEnvironmentVariableW(L"UITEST_REFLASH_HOLD", NULL);
    SetEnvironmentVariableW(L"UITEST_REFLASH_EXIT", L"1");
    // The focus starts on No; Tab moves it to Yes.
    PressKey(VK_TAB);
    PressKey(VK_RETURN);   // Yes
    ASSERT_TRUE(PumpUntil(_hWnd, [] { return g_nPage == PAGE_RETRY; }, 20000));
    ExpectState({ true, PAGE_RETRY, N, N, Y, Y, IDC_OK }, State());
    PressKey(VK_RETURN);   // OK
    ASSERT_TRUE(PumpUntil(_hWnd, [] { return g_nPage == PAGE_FAILED; }, 20000));
    ExpectState({ true, PAGE_FAILED, N, N, Y, N, IDC_OK }, State());
    EXPECT_EQ(2, ReflashStarts());
    EXPECT_EQ(0, CountOccurrences(ReadFileUtf8(s_log), "info start")) << "verification after a failed flash";
    PressKey(VK_RETURN);   // OK: restart
    EXPECT_FALSE(IsWindow(_hWnd));
    EXPECT_TRUE(g_bReboot);
}

// The real worker finds the notebook unplugged or without battery.
struct PowerCase {
    const char* name;
    // Values as in SYSTEM_POWER_STATUS: AC 0 is unplugged and 1 plugged in, and battery 128 means
    // that there is none.
    BYTE bAc, bBattery;
    int nExitCode;
};

void PrintTo(const PowerCase& c, std::ostream* os)
{
    *os << c.name;
}
const PowerCase kPowerCases[] = {
    { "on_battery", 0, 1, IDS_ERR_NO_AC_ADAPTER },
    { "no_battery", 1, 128, IDS_ERR_NO_BATTERY },
};

class WindowPowerTest : public WindowTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(WindowPowerTest, ClosesTheWindowWithItsMessageWithoutStartingTheReflashTool)
{
    const PowerCase& c = GetParam();
    SimNotebook::SetPowerStatus(TRUE, c.bAc, c.bBattery);
    // The bare id is enough, because BN_CLICKED, the upper half of wParam, is 0.
    SendMessageW(_hWnd, WM_COMMAND, IDC_YES, 0);
    EXPECT_TRUE(PumpUntil(_hWnd, [] { return QuitSeen(); }, 20000));
    WPARAM wQuit = 0;
    // The loop only learns that the quit message has come; this call fetches its exit code.
    QuitSeen(&wQuit);
    EXPECT_EQ((WPARAM)c.nExitCode, wQuit);
    EXPECT_EQ(c.nExitCode, g_nExitCode);
    EXPECT_FALSE(g_bReboot);
    EXPECT_FALSE(IsWindow(_hWnd));
    EXPECT_EQ(0, ReflashStarts());
}

INSTANTIATE_TEST_SUITE_P(Power, WindowPowerTest, ::testing::ValuesIn(kPowerCases),
                         [](const ::testing::TestParamInfo<PowerCase>& i) { return std::string(i.param.name); });

TEST_F(WindowTest, TimersDuringAnAttempt)
{
    GoUpdating();
    SendMessageW(g_hProgress, PBM_SETPOS, 40, 0);
    // A timer message sent by hand runs the handler at once, without waiting for the clock.
    SendMessageW(_hWnd, WM_TIMER, IDT_PROGRESS_STEP, 0);
    EXPECT_EQ(41, ProgressPos());
    // 0 is also what the timer variables hold while a timer is stopped, so a message with this id
    // must not be taken for one of them.
    SendMessageW(_hWnd, WM_TIMER, 0, 0);
    EXPECT_EQ(41, ProgressPos());
    EXPECT_EQ(PAGE_UPDATING, g_nPage);

    // The update time-out cancels the worker; its RUN_TIMEOUT brings the failure page.
    SendMessageW(_hWnd, WM_TIMER, IDT_UPDATE_TIMEOUT, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_UpdateParam.hCancelEvent, 0));
    EXPECT_EQ(0u, g_uTimerUpdateTimeout);
    EXPECT_EQ(0u, g_uTimerProgressStep);
    // The time-out only signals the worker. The page changes later, when the worker's result
    // arrives as a message.
    EXPECT_EQ(PAGE_UPDATING, g_nPage);
    // Windows may still deliver a timer message that was queued before the timer was stopped, so
    // the handler has to ignore it.
    SendMessageW(_hWnd, WM_TIMER, IDT_PROGRESS_STEP, 0);
    EXPECT_EQ(41, ProgressPos()) << "a stopped step timer still stepped";

    ASSERT_TRUE(PumpUntil(_hWnd, [] { return g_nPage == PAGE_FAILED; }, 10000));
    PumpFor(_hWnd, 50);
    ExpectState({ true, PAGE_FAILED, N, N, Y, N, IDC_OK }, State());
    // A timed-out attempt fills the bar too, although the failure page hides it.
    EXPECT_EQ(300, ProgressPos());
    // The reflash tool was left running: only the wait for it ended.
    EXPECT_EQ(0, CountOccurrences(ReadFileUtf8(s_log), "reflash end"));
}

TEST_F(WindowTest, ProgressStepsOnItsOwnTimer)
{
    GoUpdating();
    const int nStart = ProgressPos();
    // Here the real timer has to fire: two steps at one a second fit well within the 10 s. The
    // count is relative, as a step may have come before the first reading.
    EXPECT_TRUE(PumpUntil(_hWnd, [&] { return ProgressPos() >= nStart + 2; }, 10000));
}

TEST_F(WindowTest, ForegroundTimerTakesTheForegroundBack)
{
    if (UnderSoftwareEmulation())
        GTEST_SKIP() << "the window's own 500 ms foreground timer races the test's steps under emulation";
    // A topmost window covers the one under test. It belongs to the same process, so the test may
    // give it the foreground.
    HWND hOther = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, NULL,
                                  NULL, GetModuleHandleW(NULL), NULL);
    ASSERT_TRUE(hOther != NULL);
    SetForegroundWindow(hOther);
    PumpFor(NULL, 50);
    ASSERT_EQ(hOther, GetForegroundWindow());
    // Checks the handler directly; the second half of the test then waits for the real timer to do
    // the same.
    SendMessageW(_hWnd, WM_TIMER, IDT_FOREGROUND, 0);
    EXPECT_EQ(_hWnd, GetForegroundWindow());

    SetForegroundWindow(hOther);
    EXPECT_TRUE(PumpUntil(_hWnd, [&] { return GetForegroundWindow() == _hWnd; }, 5000)) << "the 500 ms timer";
    DestroyWindow(hOther);
}

// The times at which the message loop took the foreground timer's messages for the window.
HWND g_hTimerWindow;
std::vector<double> g_foregroundTicks;

LRESULT CALLBACK NoteForegroundTick(int nCode, WPARAM wParam, LPARAM lParam)
{
    const MSG* pMsg = (const MSG*)lParam;
    if (nCode == HC_ACTION && wParam == PM_REMOVE && pMsg->message == WM_TIMER && pMsg->hwnd == g_hTimerWindow &&
        pMsg->wParam == IDT_FOREGROUND)
        g_foregroundTicks.push_back(SecondsNow());
    return CallNextHookEx(NULL, nCode, wParam, lParam);
}

// The period as the loop sees it, over two periods in a row: a timer's message comes no sooner
// than its period and a busy loop only takes it later, so the bound is generous above but tells
// 500 ms from ten times (or a tenth of) that.
TEST_F(WindowTest, ForegroundTimerRunsEveryHalfSecond)
{
    g_hTimerWindow = _hWnd;
    g_foregroundTicks.clear();
    HHOOK hHook = SetWindowsHookExW(WH_GETMESSAGE, NoteForegroundTick, NULL, GetCurrentThreadId());
    ASSERT_TRUE(hHook != NULL);
    PumpUntil(_hWnd, [] { return g_foregroundTicks.size() >= 3; }, 8000);
    UnhookWindowsHookEx(hHook);
    ASSERT_GE(g_foregroundTicks.size(), 3u) << "the foreground timer came fewer than three times in 8 s";
    const double dPeriod = (g_foregroundTicks[2] - g_foregroundTicks[0]) / 2;
    EXPECT_GE(dPeriod, 0.4) << "period " << dPeriod << " s";
    EXPECT_LT(dPeriod, 2.5) << "period " << dPeriod << " s";
}

class WindowShutdownTest : public WindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(WindowShutdownTest, IsRefusedOnEveryPage)
{
    const int nPage = GetParam();
    Reach(nPage);
    // Answering 0 refuses the end of the session. A shutdown is asked first, then a logoff.
    EXPECT_EQ(0, SendMessageW(_hWnd, WM_QUERYENDSESSION, 0, 0));
    EXPECT_EQ(0, SendMessageW(_hWnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    EXPECT_TRUE(IsWindow(_hWnd));
    EXPECT_EQ(nPage, g_nPage);
}

INSTANTIATE_TEST_SUITE_P(Pages, WindowShutdownTest,
                         ::testing::Values(PAGE_NOTICE, PAGE_UPDATING, PAGE_COMPLETED, PAGE_RETRY, PAGE_FAILED),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(PageName(i.param)); });

TEST_F(WindowTest, OnlyAMaximisedSizeMovesTheControls)
{
    HWND controls[] = { g_hProgress, g_hBtnYes, g_hBtnNo, g_hBtnOk };
    RECT before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = ChildRect(controls[i]);

    for (WPARAM type : { SIZE_RESTORED, SIZE_MINIMIZED, SIZE_MAXSHOW, SIZE_MAXHIDE }) {
        SCOPED_TRACE(type);
        // The message claims a size that the window does not have, so a layout done for the wrong
        // type would show up as moved controls.
        EXPECT_EQ(0, SendMessageW(_hWnd, WM_SIZE, type, MAKELPARAM(800, 600)));
        for (int i = 0; i < 4; ++i) {
            const RECT rc = ChildRect(controls[i]);
            EXPECT_TRUE(EqualRect(&before[i], &rc)) << "control " << i << " moved";
        }
    }

    SendMessageW(_hWnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(800, 600));
    // The layout for 800 x 600 as plain numbers: the middle is 400, so No runs from 410 to 610 and
    // OK from 300 to 500; the bar starts at half the height, 300, and is 100 high.
    const RECT want[4] = { { 30, 300, 770, 400 }, { 190, 500, 390, 560 }, { 410, 500, 610, 560 }, { 300, 500, 500, 560 } };
    for (int i = 0; i < 4; ++i) {
        const RECT rc = ChildRect(controls[i]);
        EXPECT_TRUE(EqualRect(&want[i], &rc)) << "control " << i << " at " << rc.left << "," << rc.top << "," << rc.right
                                              << "," << rc.bottom;
    }
}

// Counts the moves and resizes of one window, as its window procedure is told about them.
HWND g_hWatched = NULL;
// Counts calls that changed the place or the size; one that changed both counts once.
int g_cMoves = 0;
// A hook of this kind sees each sent message before the window procedure does, so the window needs
// no change to be watched.
LRESULT CALLBACK CountMoves(int nCode, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* p = (const CWPSTRUCT*)lParam;
    if (nCode == HC_ACTION && p->hwnd == g_hWatched && p->message == WM_WINDOWPOSCHANGED) {
        const WINDOWPOS* wp = (const WINDOWPOS*)p->lParam;
        // With both flags set, only the stacking order or the activation changed, as happens when
        // the window takes the foreground; that is no move.
        if (!(wp->flags & SWP_NOMOVE) || !(wp->flags & SWP_NOSIZE))
            ++g_cMoves;
    }
    return CallNextHookEx(NULL, nCode, wParam, lParam);
}

TEST_F(WindowTest, ABurstOfDisplayChangesGivesOneMoveASecondAfterTheLast)
{
    // Starts away from the full screen, because a move to the place the window already has would
    // be reported as no move at all.
    SetWindowPos(_hWnd, NULL, 10, 10, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    PumpFor(_hWnd, 50);
    g_hWatched = _hWnd;
    g_cMoves = 0;
    // The hook covers this thread only, so no module handle is needed.
    HHOOK hHook = SetWindowsHookExW(WH_CALLWNDPROC, CountMoves, NULL, GetCurrentThreadId());
    ASSERT_TRUE(hHook != NULL);

    // The place Windows would suggest after a DPI change. The window must not take it: that would
    // count as an early move.
    RECT rcSuggested = { 5, 5, 105, 105 };
    // The three changes come about 400 ms apart, less than the second of delay, so each one starts
    // the wait again. The move is due about 1800 ms after the first change, not 1000.
    EXPECT_EQ(0, SendMessageW(_hWnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768)));
    PumpFor(_hWnd, 400);
    EXPECT_EQ(0, SendMessageW(_hWnd, WM_DPICHANGED, MAKEWPARAM(120, 120), (LPARAM)&rcSuggested));
    PumpFor(_hWnd, 400);
    EXPECT_EQ(0, SendMessageW(_hWnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768)));
    // Read after the timer was set, so the timer may be due slightly less than a second from here;
    // looking for 900 ms leaves room for that.
    const ULONGLONG tLast = GetTickCount64();
    EXPECT_EQ((UINT_PTR)IDT_DISPLAY_CHANGE, g_uTimerDisplayChange);

    // Timers never fire early, so nothing moves in the 900 ms after the last change.
    PumpUntil(_hWnd, [&] { return g_cMoves > 0 || GetTickCount64() >= tLast + 900; }, 5000);
    EXPECT_EQ(0, g_cMoves) << "moved before a second had passed since the last change";
    EXPECT_TRUE(PumpUntil(_hWnd, [] { return g_cMoves > 0; }, 10000));
    // Long enough for a second timer, left over from an earlier change, to show itself as another
    // move.
    PumpFor(_hWnd, 1500);
    UnhookWindowsHookEx(hHook);

    EXPECT_EQ(1, g_cMoves);
    EXPECT_EQ(0u, g_uTimerDisplayChange);
    RECT rc;
    GetWindowRect(_hWnd, &rc);
    // The point (0, 0) lies on the primary monitor.
    HMONITOR hPrimary = MonitorFromPoint({ 0, 0 }, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO mi;
    ZeroMemory(&mi, sizeof(mi));
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(hPrimary, &mi);
    // The whole monitor and not the work area, so the taskbar is covered as well.
    EXPECT_TRUE(EqualRect(&mi.rcMonitor, &rc)) << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
}

// Monitors Wine cannot show (played by the simulated notebook): a second monitor that reports
// first, none marked primary, one whose information cannot be read.
TEST_F(WindowTest, DisplayChangeMovesTheWindowOntoThePrimaryMonitor)
{
    const RECT rcSecond = { 1920, 0, 3200, 1024 };
    const RECT rcPrimary = { 0, 0, 1280, 800 };
    const RECT rcStart = { 10, 10, 410, 310 };
    const struct {
        const char* name;
        std::vector<SimNotebook::SimMonitor> monitors;
        RECT want;
        int nVisited;
    } cases[] = {
        { "second reports first", { { FALSE, FALSE, rcSecond }, { FALSE, TRUE, rcPrimary }, { FALSE, FALSE, rcSecond } }, rcPrimary, 2 },
        { "no primary", { { FALSE, FALSE, rcSecond }, { FALSE, FALSE, rcPrimary } }, rcStart, 2 },
        { "information fails", { { TRUE, TRUE, rcSecond }, { FALSE, TRUE, rcPrimary } }, rcPrimary, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetWindowPos(_hWnd, NULL, rcStart.left, rcStart.top, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
        SimNotebook::SetMonitors(c.monitors.data(), (UINT)c.monitors.size());
        SendMessageW(_hWnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 800));
        SendMessageW(_hWnd, WM_TIMER, IDT_DISPLAY_CHANGE, 0);
        RECT rc;
        GetWindowRect(_hWnd, &rc);
        EXPECT_TRUE(EqualRect(&c.want, &rc)) << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
        EXPECT_EQ((UINT)c.nVisited, SimNotebook::MonitorVisits());
        EXPECT_EQ(0u, g_uTimerDisplayChange);
    }
    SimNotebook::ClearMonitors();
}

TEST_F(WindowTest, DestroyingDuringAnAttemptCancelsAndWaitsForTheWorker)
{
    GoUpdating();
    HANDLE hThread = NULL;
    // The window closes its own thread handle, so the test needs another one to see afterwards
    // that the thread has ended.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_UpdateParam.hThread, GetCurrentProcess(), &hThread, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    g_nExitCode = 0;
    DestroyWindow(_hWnd);
    // DestroyWindow returned: the worker has ended, the quit message is queued, all is released.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hThread, 0));
    CloseHandle(hThread);
    EXPECT_EQ(NULL, g_UpdateParam.hThread);
    EXPECT_EQ(NULL, g_UpdateParam.hCancelEvent);
    EXPECT_EQ(0u, g_uTimerUpdateTimeout);
    EXPECT_EQ(0u, g_uTimerProgressStep);
    EXPECT_EQ(0u, g_uTimerForeground);
    MSG msg;
    // Takes the quit message straight from the queue, without running any other message first.
    ASSERT_TRUE(PeekMessageW(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(0u, msg.wParam);
    // The worker's own result went with the window; the reflash tool itself runs on.
    EXPECT_EQ(0, CountOccurrences(ReadFileUtf8(s_log), "reflash end"));
}

// The update time-out cut the wait for a reflash tool that still writes the touchpad. The
// failure page looks as always; a pressed OK shows at once that it was taken (greyed, the wait
// cursor), waits for the tool's end, and only then sets the restart and closes the window. An
// OK pressed after the end acts at once.
struct OutlastCase {
    const char* name;
    bool bOkWhileRunning;   // OK pressed while the tool runs
};

void PrintTo(const OutlastCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlashOutlastTest : public WindowTest, public ::testing::WithParamInterface<OutlastCase> {
protected:
    // The failure page after the update time-out, the stand-in reflash tool still held.
    void TimeOutWhileTheToolRuns()
    {
        GoUpdating();
        ASSERT_FALSE(HasFatalFailure());
        SendMessageW(_hWnd, WM_TIMER, IDT_UPDATE_TIMEOUT, 0);
        ASSERT_TRUE(PumpUntil(_hWnd, [] { return g_nPage == PAGE_FAILED; }, 10000));
        PumpFor(_hWnd, 50);
        ExpectState({ true, PAGE_FAILED, N, N, Y, N, IDC_OK }, State());
        ASSERT_TRUE(g_ReflashProcess.IsHeld()) << "the run let go of the reflash tool";
        // The process id that the tool wrote to its log shows that the handle belongs to this very
        // process.
        EXPECT_EQ(LoggedReflashPid(), GetProcessId(g_ReflashProcess.Get()));
        EXPECT_EQ(0, CountOccurrences(ReadFileUtf8(s_log), "reflash end"));
    }
    DWORD LoggedReflashPid() const
    {
        const std::string log = ReadFileUtf8(s_log);
        const size_t pos = log.find("reflash start pid=");
        // 18 is the length of "reflash start pid=", and the number ends at the space after it. The
        // first start in the log counts, so this suits tests with one attempt. 0 means that no
        // start was logged.
        return pos == std::string::npos ? 0 : (DWORD)strtoul(log.c_str() + pos + 18, NULL, 10);
    }
    // Lets the held tool end and waits until the process has gone.
    void EndTheTool()
    {
        // Opened before the tool is let go: once it has ended, its id may no longer lead to a
        // process.
        HANDLE hTool = OpenProcess(SYNCHRONIZE, FALSE, LoggedReflashPid());
        SetEvent(s_hRelease);
        // Checked after the release, so that the tool is freed even when it could not be opened.
        ASSERT_TRUE(hTool != NULL);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hTool, 20000));
        CloseHandle(hTool);
    }
};

class WindowOutlastOkTest : public FlashOutlastTest {};

TEST_P(WindowOutlastOkTest, RestartsOnlyOnceTheReflashToolHasEnded)
{
    const OutlastCase& c = GetParam();
    TimeOutWhileTheToolRuns();
    if (HasFatalFailure())
        return;

    if (c.bOkWhileRunning) {
        // Puts the arrow up first, so that the wait cursor found below must have come from the
        // window.
        SetCursor(LoadCursorW(NULL, IDC_ARROW));
        PressKey(VK_RETURN);
        // Taken at once, without a mouse move: greyed, the focus on the window, the wait cursor.
        EXPECT_FALSE(IsWindowEnabled(g_hBtnOk));
        EXPECT_EQ(FOCUS_WINDOW, Focus());
        // The system's cursors are shared, so loading one again gives the same handle and the two
        // can be compared.
        EXPECT_EQ(LoadCursorW(NULL, IDC_WAIT), GetCursor());
        // Further presses, as a command or as a key, must neither close the window nor choose the
        // restart while the first one waits.
        SendMessageW(_hWnd, WM_COMMAND, IDC_OK, 0);
        PressKey(VK_RETURN);
        // Two rounds of the watch timer, so that it has looked at the running tool and still
        // waited.
        PumpFor(_hWnd, 2 * REFLASH_WATCH_MS);
        ExpectState({ true, PAGE_FAILED, N, N, Y, N, FOCUS_WINDOW }, State());
        EXPECT_FALSE(IsWindowEnabled(g_hBtnOk));
        EXPECT_FALSE(g_bReboot);
        EXPECT_FALSE(QuitSeen());
        EXPECT_EQ(0, CountOccurrences(ReadFileUtf8(s_log), "reflash end"));
        EXPECT_EQ(0, SendMessageW(_hWnd, WM_QUERYENDSESSION, 0, 0));
        // The wait cursor stays while the mouse moves.
        SetCursor(LoadCursorW(NULL, IDC_ARROW));
        // TRUE says that the message is dealt with, which keeps the default handling from putting
        // the arrow back over the greyed button.
        EXPECT_TRUE(SendMessageW(_hWnd, WM_SETCURSOR, (WPARAM)g_hBtnOk, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
        EXPECT_EQ(LoadCursorW(NULL, IDC_WAIT), GetCursor());
        EndTheTool();
        EXPECT_TRUE(PumpUntil(_hWnd, [&] { return !IsWindow(_hWnd); }, 10000)) << "the waiting OK never acted";
    } else {
        // With no OK waiting the window leaves the cursor to the default handling.
        EXPECT_FALSE(SendMessageW(_hWnd, WM_SETCURSOR, (WPARAM)g_hBtnOk, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
        EXPECT_TRUE(IsWindowEnabled(g_hBtnOk));
        EndTheTool();
        // The end of the tool alone changes nothing: without a pressed OK the page stays and no
        // restart is chosen.
        PumpFor(_hWnd, 2 * REFLASH_WATCH_MS);
        ExpectState({ true, PAGE_FAILED, N, N, Y, N, IDC_OK }, State());
        PressKey(VK_RETURN);
        EXPECT_FALSE(IsWindow(_hWnd));
    }
    EXPECT_TRUE(g_bReboot);
    EXPECT_EQ(0, g_nExitCode);
    // The tool has ended, so its handle is let go and the exit path has nothing left to consider.
    EXPECT_EQ(NULL, g_ReflashProcess.Get());
    EXPECT_EQ(0u, g_uTimerReflashWatch);
    // Starts at 1, so that the 0 checked below can only come from the quit message.
    WPARAM wQuit = 1;
    EXPECT_TRUE(QuitSeen(&wQuit));
    EXPECT_EQ(0u, wQuit);
}

const OutlastCase kOutlastOkCases[] = {
    { "pressed_while_the_tool_runs", true },
    { "pressed_after_the_tool_ended", false },
};
INSTANTIATE_TEST_SUITE_P(Outlast, WindowOutlastOkTest, ::testing::ValuesIn(kOutlastOkCases),
                         [](const ::testing::TestParamInfo<OutlastCase>& i) { return std::string(i.param.name); });

// A reflash tool that never ends: a pressed OK waits for it g_dwFlashEndWaitMs (the tests' short
// wait) and no longer; then the window closes without a restart, the tool still held, so that
// the exit path leaves it its files, but given up on, so that the exit path does not wait for
// it again. A handle that cannot be waited on counts the same, at once.
class WindowOutlastBoundTest : public FlashOutlastTest {};

TEST_F(WindowOutlastBoundTest, ClosesWithoutRestartWhenTheToolOutlastsTheWait)
{
    TimeOutWhileTheToolRuns();
    if (HasFatalFailure())
        return;
    // Taken before the key, so the measured time can only be longer than the window's own wait and
    // the lower limit holds on a slow machine.
    const ULONGLONG tOk = GetTickCount64();
    PressKey(VK_RETURN);
    EXPECT_FALSE(IsWindowEnabled(g_hBtnOk));
    // The extra 60 s are slack for a slow machine, not part of the expected wait.
    ASSERT_TRUE(PumpUntil(_hWnd, [&] { return !IsWindow(_hWnd); }, g_dwFlashEndWaitMs + 60000))
        << "the wait for the tool has no end";
    EXPECT_GE(GetTickCount64() - tOk, (ULONGLONG)g_dwFlashEndWaitMs) << "gave up before the wait was over";
    EXPECT_FALSE(g_bReboot);
    EXPECT_EQ(0, g_nExitCode);
    EXPECT_EQ(0u, g_uTimerReflashWatch);
    WPARAM wQuit = 1;
    EXPECT_TRUE(QuitSeen(&wQuit));
    EXPECT_EQ(0u, wQuit);
    EXPECT_EQ(0, CountOccurrences(ReadFileUtf8(s_log), "reflash end"));
    ASSERT_TRUE(g_ReflashProcess.IsHeld()) << "the exit path would not know of the running tool";
    EXPECT_EQ(LoggedReflashPid(), GetProcessId(g_ReflashProcess.Get()));
    const ULONGLONG tLook = GetTickCount64();
    // Asks for up to two minutes but must come back early with CHILD_RUNNING, since the tool has
    // been given up on. The limit of 60 s below tells that apart from a wait that was really
    // carried out.
    EXPECT_EQ((DWORD)CHILD_RUNNING, g_ReflashProcess.Wait(120000));
    EXPECT_LT(GetTickCount64() - tLook, 60000u) << "the exit path would wait once more for the tool";
}

TEST_F(WindowOutlastBoundTest, ClosesWithoutRestartAtOnceWhenTheToolCannotBeWatched)
{
    Reach(PAGE_FAILED);
    if (HasFatalFailure())
        return;
    // A handle the wait is refused on: whether the tool still runs cannot be told.
    HANDLE hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    HANDLE hNoWait = NULL;
    // The copy has the right to set the event but not SYNCHRONIZE, so a wait on it fails at once.
    // It stays valid when the original is closed.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), hEvent, GetCurrentProcess(), &hNoWait, EVENT_MODIFY_STATE, FALSE, 0));
    CloseHandle(hEvent);
    g_ReflashProcess.Attach(hNoWait);
    PressKey(VK_RETURN);
    // Gone as soon as the key is handled, with no time spent on the watch timer.
    EXPECT_FALSE(IsWindow(_hWnd));
    EXPECT_FALSE(g_bReboot);
    EXPECT_EQ(0, g_nExitCode);
    EXPECT_EQ(0u, g_uTimerReflashWatch);
}

// Asked to close from outside while the reflash tool writes, on the progress page or with an
// OK waiting: the window stays where it was, the shutdown still held up.
// Ended all the same (the session ends, the window is destroyed): no restart is chosen, and the
// tool's handle stays with the run for the exit path.
class WindowOutlastCloseTest : public FlashOutlastTest {};

TEST_P(WindowOutlastCloseTest, RefusesACloseAndLeavesTheRunningToolToTheExitPathWhenEnded)
{
    const OutlastCase& c = GetParam();
    if (c.bOkWhileRunning) {
        TimeOutWhileTheToolRuns();
        if (HasFatalFailure())
            return;
        SendMessageW(_hWnd, WM_COMMAND, IDC_OK, 0);
        ASSERT_EQ((UINT_PTR)IDT_REFLASH_WATCH, g_uTimerReflashWatch);
    } else {
        GoUpdating();
        if (HasFatalFailure())
            return;
    }
    const int nPage = g_nPage;
    EXPECT_EQ(0, SendMessageW(_hWnd, WM_CLOSE, 0, 0));
    PumpFor(_hWnd, 100);
    ASSERT_TRUE(IsWindow(_hWnd)) << "a close from outside ended the window under a running tool";
    EXPECT_EQ(nPage, g_nPage);
    EXPECT_TRUE(ShutdownReasonHeld(_hWnd));
    EXPECT_EQ(c.bOkWhileRunning ? (UINT_PTR)IDT_REFLASH_WATCH : 0u, g_uTimerReflashWatch);
    EXPECT_FALSE(QuitSeen());

    DestroyWindow(_hWnd);
    EXPECT_FALSE(IsWindow(_hWnd));
    EXPECT_FALSE(g_bReboot);
    EXPECT_EQ(0u, g_uTimerReflashWatch);
    ASSERT_TRUE(g_ReflashProcess.IsHeld()) << "the exit path would not know of the running tool";
    EXPECT_EQ(LoggedReflashPid(), GetProcessId(g_ReflashProcess.Get()));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(g_ReflashProcess.Get(), 0));
}

// Windows lists the reason with the program for a shutdown that the window holds up exactly while
// a reflash tool of this run may be writing: from the start of an attempt until the window sees
// the tool end. (On Windows the reason is what makes "shut down anyway" a warned choice; a
// refusal alone only holds the shutdown up.)
class WindowShutdownReasonTest : public FlashOutlastTest {
protected:
    void ExpectReason(const char* pszWhere)
    {
        std::wstring text;
        EXPECT_TRUE(ShutdownReasonHeld(_hWnd, &text)) << pszWhere << ": no reason while the tool may write";
        EXPECT_EQ(ProgramString(IDS_SHUTDOWN_BLOCK_REASON), text) << pszWhere;
        EXPECT_EQ(0, SendMessageW(_hWnd, WM_QUERYENDSESSION, 0, 0)) << pszWhere;
    }
    void ExpectNoReason(const char* pszWhere)
    {
        EXPECT_TRUE(IsWindow(_hWnd)) << pszWhere;
        EXPECT_FALSE(ShutdownReasonHeld(_hWnd)) << pszWhere << ": a reason with no tool writing";
        EXPECT_EQ(0, SendMessageW(_hWnd, WM_QUERYENDSESSION, 0, 0)) << pszWhere;
    }
};

TEST_F(WindowShutdownReasonTest, IsGivenForEachAttemptAndWithdrawnWhenTheWorkerSeesItsToolEnd)
{
    ASSERT_FALSE(ProgramString(IDS_SHUTDOWN_BLOCK_REASON).empty()) << "the test program lacks the string table";
    ExpectNoReason("notice");

    // The first flash fails: the worker sees its tool exit with 1.
    SetEnvironmentVariableW(L"UITEST_REFLASH_EXIT", L"1");
    GoUpdating();
    ASSERT_FALSE(HasFatalFailure());
    ExpectReason("first attempt");
    SetEvent(s_hRelease);
    ASSERT_TRUE(PumpUntil(_hWnd, [] { return g_nPage == PAGE_RETRY; }, 20000));
    ExpectNoReason("retry page");

    // The second one is verified.
    ResetEvent(s_hRelease);
    SetEnvironmentVariableW(L"UITEST_REFLASH_EXIT", L"0");
    SetEnvironmentVariableW(L"UITEST_INFO_EXIT", L"0");
    PressKey(VK_RETURN);
    ExpectReason("OK on the retry page");
    ASSERT_TRUE(WaitReflashStarts(2));
    ExpectReason("second attempt");
    SetEvent(s_hRelease);
    ASSERT_TRUE(PumpUntil(_hWnd, [] { return g_nPage == PAGE_COMPLETED; }, 20000));
    ExpectNoReason("completion page");
}

TEST_F(WindowShutdownReasonTest, StaysAfterTheTimeOutUntilTheWaitingOkSeesTheToolEnd)
{
    TimeOutWhileTheToolRuns();
    if (HasFatalFailure())
        return;
    ExpectReason("failure page, the tool still running");
    PressKey(VK_RETURN);
    ASSERT_EQ((UINT_PTR)IDT_REFLASH_WATCH, g_uTimerReflashWatch);
    PumpFor(_hWnd, 2 * REFLASH_WATCH_MS);
    ExpectReason("OK waiting for the tool");
    // The window closes with the restart once it sees the tool end; the reason goes with it.
    EndTheTool();
    EXPECT_TRUE(PumpUntil(_hWnd, [&] { return !IsWindow(_hWnd); }, 10000));
    EXPECT_TRUE(g_bReboot);
}

const OutlastCase kOutlastCloseCases[] = {
    { "on_the_progress_page", false },
    { "with_ok_waiting_on_the_failure_page", true },
};
INSTANTIATE_TEST_SUITE_P(Outlast, WindowOutlastCloseTest, ::testing::ValuesIn(kOutlastCloseCases),
                         [](const ::testing::TestParamInfo<OutlastCase>& i) { return std::string(i.param.name); });

// A post that Windows refuses (a full queue; Wine never refuses one, the simulated notebook's
// seam plays it): the window's own post that starts the worker, and the worker's post of its
// result, lost once each. The page still moves on: the worker starts at once, a result is taken
// from the worker's block once its thread has ended (the progress step sees it), and the
// update time-out ends the progress page even when the report of the cancelled worker is lost.
struct LostPostCase {
    const char* name;
    WPARAM wLost;         // NOTIFY_START_UPDATE or NOTIFY_UPDATE_DONE
    bool bHold;           // the reflash tool waits to be released
    bool bTimeOut;        // the update time-out comes while it waits
    int nPage;            // the page the window must reach
};

void PrintTo(const LostPostCase& c, std::ostream* os)
{
    *os << c.name;
}

const LostPostCase kLostPostCases[] = {
    { "start_of_the_worker", NOTIFY_START_UPDATE, false, false, PAGE_COMPLETED },
    { "result_of_a_flash", NOTIFY_UPDATE_DONE, false, false, PAGE_COMPLETED },
    { "result_after_the_time_out", NOTIFY_UPDATE_DONE, true, true, PAGE_FAILED },
};

class WindowLostPostTest : public WindowTest, public ::testing::WithParamInterface<LostPostCase> {
protected:
    void TearDown() override
    {
        SimNotebook::FailPosts(0, 0, 0);
        WindowTest::TearDown();
    }
};

TEST_P(WindowLostPostTest, StillReachesThePage)
{
    const LostPostCase& c = GetParam();
    SetEnvironmentVariableW(L"UITEST_REFLASH_HOLD", c.bHold ? L"1" : NULL);
    SimNotebook::FailPosts(WM_UPDATE_NOTIFY, c.wLost, 1);
    SendMessageW(_hWnd, WM_COMMAND, IDC_YES, 0);
    ASSERT_TRUE(WaitReflashStarts(1)) << "no worker ran the reflash tool";
    if (c.bTimeOut)
        SendMessageW(_hWnd, WM_TIMER, IDT_UPDATE_TIMEOUT, 0);
    // Generous: the step timer looks once a second, the time-out's grace lasts five.
    ASSERT_TRUE(PumpUntil(_hWnd, [&] { return g_nPage == c.nPage; }, 30000)) << "page " << PageName(g_nPage);
    PumpFor(_hWnd, 100);
    EXPECT_EQ(0u, g_uTimerUpdateTimeout);
    EXPECT_EQ(0u, g_uTimerProgressStep);
    EXPECT_EQ(300, ProgressPos());
    EXPECT_EQ(1, ReflashStarts());
    if (c.nPage == PAGE_COMPLETED)
        ExpectState({ true, PAGE_COMPLETED, Y, Y, N, Y, IDC_YES }, State());
    else
        ExpectState({ true, PAGE_FAILED, N, N, Y, N, IDC_OK }, State());
    EXPECT_FALSE(QuitSeen());
}

INSTANTIATE_TEST_SUITE_P(LostPost, WindowLostPostTest, ::testing::ValuesIn(kLostPostCases),
                         [](const ::testing::TestParamInfo<LostPostCase>& i) { return std::string(i.param.name); });

// The run's message loop failing (GetMessageW -1, played by the seam): the window is closed as
// its end closes it, and the loop returns the outcome to show. After a verified flash that is
// the request to restart Windows (no restart the user did not choose); otherwise 135, or the
// window's own exit code.
struct LoopFailureCase {
    const char* name;
    int nPage;            // reached first (PAGE_UPDATING: a worker whose tool ends as below)
    const wchar_t* pszReflashExit;  // the held tool's exit code, released before the loop runs
    DWORD dwOutcome;
};

void PrintTo(const LoopFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

const LoopFailureCase kLoopFailureCases[] = {
    { "on_the_notice", PAGE_NOTICE, NULL, IDS_ERR_LAUNCH_FAILED },
    { "on_the_completion_page", PAGE_COMPLETED, NULL, IDS_INFO_RESTART_NEEDED },
    { "on_the_failure_page", PAGE_FAILED, NULL, IDS_ERR_LAUNCH_FAILED },
    { "while_a_flash_succeeds", PAGE_UPDATING, L"0", IDS_INFO_RESTART_NEEDED },
    { "while_a_flash_fails", PAGE_UPDATING, L"1", IDS_ERR_LAUNCH_FAILED },
};

class WindowLoopFailureTest : public WindowTest, public ::testing::WithParamInterface<LoopFailureCase> {
protected:
    void TearDown() override
    {
        SimNotebook::FailMessageLoop(0);
        WindowTest::TearDown();
    }
};

TEST_P(WindowLoopFailureTest, StillGivesTheOutcome)
{
    const LoopFailureCase& c = GetParam();
    if (c.pszReflashExit)
        SetEnvironmentVariableW(L"UITEST_REFLASH_EXIT", c.pszReflashExit);
    Reach(c.nPage);
    if (HasFatalFailure())
        return;
    if (c.nPage == PAGE_UPDATING) {
        // The worker ends with its result while nothing pumps: the result is not taken yet.
        HANDLE hWorker = NULL;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_UpdateParam.hThread, GetCurrentProcess(), &hWorker,
                                    SYNCHRONIZE, FALSE, 0));
        SetEvent(s_hRelease);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hWorker, 20000));
        CloseHandle(hWorker);
    }
    SimNotebook::FailMessageLoop(1);
    EXPECT_EQ(c.dwOutcome, RunMainWindowLoop(_hWnd));
    EXPECT_FALSE(IsWindow(_hWnd));
    EXPECT_FALSE(g_bReboot);
    EXPECT_EQ(NULL, g_UpdateParam.hThread);
    // The window's end has left its quit message; the exit path's box removes it before it
    // shows (ExitPathTest.AQuitMessageLeftInTheQueueDoesNotCloseTheBox).
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
}

INSTANTIATE_TEST_SUITE_P(LoopFailure, WindowLoopFailureTest, ::testing::ValuesIn(kLoopFailureCases),
                         [](const ::testing::TestParamInfo<LoopFailureCase>& i) { return std::string(i.param.name); });

}  // namespace
