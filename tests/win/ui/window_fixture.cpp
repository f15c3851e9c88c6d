/*
 * Puts a real main window on the test thread and drives it through its pages. The suite stages the
 * tools, the log and the release event once; each test then resets the window's globals and
 * creates a new window. GoUpdating clicks Yes and waits until a real worker has started the
 * reflash tool, which stays held on the event. The pages after that are reached by sending the
 * window a result directly, so they do not depend on how the tool ends. State and Focus turn the
 * window into plain values to compare.
 */
#include "window_fixture.h"

#include <commctrl.h>
#include <strsafe.h>

#include "app_state.h"
#include "sim_notebook.h"
#include "staging.h"
#include "staging_paths.h"

std::wstring WindowTest::s_workDir;
std::wstring WindowTest::s_log;
HANDLE WindowTest::s_hRelease = NULL;

void WindowTest::SetUpTestSuite()
{
    INITCOMMONCONTROLSEX icc = { sizeof(icc), ICC_WIN95_CLASSES };
    // Registers the progress bar's class, without which the main window cannot be created.
    InitCommonControlsEx(&icc);
    g_hInstance = GetModuleHandleW(NULL);

    // The staged files: the stand-in tool under both names and an image file.
    s_workDir = MakeTempDir(L"uiwin");
    StringCchCopyW(g_szWorkDir, STAGING_PATH_CCH, s_workDir.c_str());
    const std::wstring tool = ExeDir() + L"ui_fake_tool.exe";
    StringCchPrintfW(g_szReflashTool, STAGING_PATH_CCH, L"%s\\VeltReflash_x64.exe", s_workDir.c_str());
    StringCchPrintfW(g_szInfoTool, STAGING_PATH_CCH, L"%s\\SquirrowInfo.exe", s_workDir.c_str());
    StringCchPrintfW(g_szImageFile, STAGING_PATH_CCH, L"%s\\" PAYLOAD_IMAGE_NAME, s_workDir.c_str());
    CopyFileW(tool.c_str(), g_szReflashTool, FALSE);
    CopyFileW(tool.c_str(), g_szInfoTool, FALSE);
    HANDLE h = CreateFileW(g_szImageFile, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    CloseHandle(h);

    s_log = s_workDir + L"\\tools.log";
    WCHAR szEvent[64] = {};
    StringCchPrintfW(szEvent, 64, L"TapverkUiTestRelease_%lu", GetCurrentProcessId());
    // Manual reset: once set, it stays set for every tool until SetUp resets it for the next test.
    s_hRelease = CreateEventW(NULL, TRUE, FALSE, szEvent);
    SetEnvironmentVariableW(L"UITEST_RELEASE_EVENT", szEvent);
    SetEnvironmentVariableW(L"UITEST_LOG", s_log.c_str());
}

void WindowTest::TearDownTestSuite()
{
    SetEvent(s_hRelease);
    // Released tools need a moment to exit; a running executable cannot be deleted with the
    // folder.
    Sleep(500);
    CloseHandle(s_hRelease);
    RemoveTree(s_workDir);
}

void WindowTest::SetUp()
{
    ResetEvent(s_hRelease);
    // ReflashStarts counts lines in this file, so each test has to begin without it.
    DeleteFileW(s_log.c_str());
    SetEnvironmentVariableW(L"UITEST_REFLASH_HOLD", L"1");
    SetEnvironmentVariableW(L"UITEST_REFLASH_EXIT", NULL);
    SetEnvironmentVariableW(L"UITEST_INFO_EXIT", NULL);
    SimNotebook::ResetMachine();

    // The window's globals as a fresh process has them.
    g_nPage = PAGE_NOTICE;
    g_nRetryLeft = 1;
    g_nExitCode = 0;
    g_bReboot = FALSE;
    g_UpdateParam.hCancelEvent = g_UpdateParam.hThread = NULL;
    g_UpdateParam.hWnd = NULL;
    g_UpdateParam.ReflashProcess.Close();
    g_hProgress = g_hBtnYes = g_hBtnNo = g_hBtnOk = NULL;
    g_uTimerUpdateTimeout = g_uTimerProgressStep = g_uTimerForeground = g_uTimerDisplayChange = 0;
    g_uTimerReflashWatch = 0;
    g_ReflashProcess.Close();
    ResetQuit();
    // Comes last, since the new window starts from the globals set above.
    CreateMainWindow();
}

void WindowTest::TearDown()
{
    // A test may have closed the window itself.
    if (_hWnd && IsWindow(_hWnd))
        DestroyWindow(_hWnd);
    SetEvent(s_hRelease);
    PumpFor(NULL, 50);
    _hWnd = NULL;
}

void WindowTest::CreateMainWindow()
{
    // The leading :: picks the program's function; without it the method would call itself.
    _hWnd = ::CreateMainWindow(g_hInstance);
    ASSERT_TRUE(_hWnd != NULL);
    PumpFor(_hWnd, 100);
}

bool WindowTest::Visible(HWND h)
{
    // Reads the control's own style bit. IsWindowVisible would also depend on whether the main
    // window is shown.
    return h && (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
}

int WindowTest::Focus() const
{
    HWND h = GetFocus();
    if (!h)
        return FOCUS_NONE;
    if (h == _hWnd)
        return FOCUS_WINDOW;
    if (h == g_hBtnYes)
        return IDC_YES;
    if (h == g_hBtnNo)
        return IDC_NO;
    if (h == g_hBtnOk)
        return IDC_OK;
    // Focus on some other window; distinct from FOCUS_NONE (0) and FOCUS_WINDOW (-1).
    return -2;
}

UiState WindowTest::State() const
{
    UiState s;
    // The control handles keep their old values after the window is destroyed, so the checks below
    // are tied to this.
    s.bAlive = IsWindow(_hWnd) != FALSE;
    s.nPage = g_nPage;
    s.bYes = s.bAlive && Visible(g_hBtnYes);
    s.bNo = s.bAlive && Visible(g_hBtnNo);
    s.bOk = s.bAlive && Visible(g_hBtnOk);
    s.bProgress = s.bAlive && Visible(g_hProgress);
    s.nFocus = s.bAlive ? Focus() : FOCUS_NONE;
    return s;
}

RECT WindowTest::ChildRect(HWND hChild) const
{
    RECT rc = {};
    GetWindowRect(hChild, &rc);
    // Maps both corners at once: with the client area at screen (100, 50), a child at (110, 70)
    // comes out at (10, 20).
    MapWindowPoints(NULL, _hWnd, (LPPOINT)&rc, 2);
    return rc;
}

int WindowTest::ProgressPos() const
{
    return (int)SendMessageW(g_hProgress, PBM_GETPOS, 0, 0);
}

int WindowTest::ReflashStarts() const
{
    return CountOccurrences(ReadFileUtf8(s_log), "reflash start");
}

bool WindowTest::WaitReflashStarts(int n, DWORD dwTimeoutMs)
{
    // Pumps messages while waiting, so the window stays responsive.
    return PumpUntil(_hWnd, [&] { return ReflashStarts() >= n; }, dwTimeoutMs);
}

void WindowTest::GoUpdating()
{
    // Taken before the click, so on a retry the earlier start is not mistaken for the new one.
    const int n = ReflashStarts();
    SendMessageW(_hWnd, WM_COMMAND, IDC_YES, 0);
    ASSERT_TRUE(WaitReflashStarts(n + 1)) << "no worker ran the reflash tool";
}

void WindowTest::GoPageWithResult(DWORD dwResult)
{
    GoUpdating();
    SendMessageW(_hWnd, WM_UPDATE_NOTIFY, NOTIFY_UPDATE_DONE, (LPARAM)dwResult);
    PumpFor(_hWnd, 50);
}

void WindowTest::Reach(int nPage)
{
    switch (nPage) {
    case PAGE_UPDATING:
        GoUpdating();
        break;
    case PAGE_COMPLETED:
        GoPageWithResult(0);
        break;
    case PAGE_RETRY:
        GoPageWithResult(RUN_FAILED);
        break;
    case PAGE_FAILED:
        GoPageWithResult(RUN_TIMEOUT);
        break;
    // The notice page needs no step; the check below confirms that the window is on it.
    default:
        break;
    }
    ASSERT_EQ(nPage, g_nPage);
}

void WindowTest::PressKey(UINT vk)
{
    HWND hTarget = GetFocus();
    if (!hTarget)
        hTarget = _hWnd;
    // Posted, not sent, so the keys pass through the message loop. Without a focused control they
    // go to the main window.
    PostMessageW(hTarget, WM_KEYDOWN, vk, 1);
    PostMessageW(hTarget, WM_KEYUP, vk, 0xC0000001);
    PumpFor(_hWnd, 100);
}
