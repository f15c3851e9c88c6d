// The end of a run: the restart through the command interpreter, or the outcome's message.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../import_swap.h"
#include "app_state.h"
#include "embedded_file.h"
#include "exit_path.h"
#include "process_runner.h"
#include "resource.h"
#include "spine_test_support.h"
#include "staging.h"
#include "staging_paths.h"

namespace {

// Counts message boxes this thread tries to open, and stops each one from being created, so a
// box that should not appear cannot block the test either.
int g_cBoxes = 0;

LRESULT CALLBACK CountBoxes(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_CREATEWND) {
        WCHAR szClass[32] = {};
        GetClassNameW((HWND)wParam, szClass, 32);
        if (wcscmp(szClass, L"#32770") == 0) {
            ++g_cBoxes;
            return 1;
        }
    }
    return CallNextHookEx(NULL, nCode, wParam, lParam);
}

int BoxesShownBy(DWORD dwOutcome)
{
    g_cBoxes = 0;
    HHOOK hHook = SetWindowsHookExW(WH_CBT, CountBoxes, NULL, GetCurrentThreadId());
    RestartOrShowOutcome(dwOutcome);
    UnhookWindowsHookEx(hHook);
    return g_cBoxes;
}

// The outcome's box as the exit path asks for it and as Windows keeps it. The test program's
// import of MessageBoxW is pointed at RecordBox for the while (the exit path is linked into this
// program, so its call goes through that import), which notes the call and shows the box; a CBT
// hook reads the box's window as it becomes active and closes it through its OK button.
struct ShownBox {
    int cCalls;
    HWND hOwner;
    UINT uType;
    std::wstring text, caption;
    bool bActivated;
    LONG_PTR lExStyle;
    bool bOk, bCancel;
    HWND hBox;
    bool bPressedLive;   // the late OK found the box still shown
};
ShownBox g_box;
decltype(&MessageBoxW) g_pfnRealMessageBox;

int WINAPI RecordBox(HWND hWnd, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType)
{
    ++g_box.cCalls;
    g_box.hOwner = hWnd;
    g_box.uType = uType;
    g_box.text = pszText ? pszText : L"";
    g_box.caption = pszCaption ? pszCaption : L"";
    return g_pfnRealMessageBox(hWnd, pszText, pszCaption, uType);
}

LRESULT CALLBACK ReadAndCloseBox(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_ACTIVATE) {
        HWND hBox = (HWND)wParam;
        WCHAR szClass[32] = {};
        GetClassNameW(hBox, szClass, 32);
        if (wcscmp(szClass, L"#32770") == 0 && !g_box.bActivated) {
            g_box.bActivated = true;
            g_box.lExStyle = GetWindowLongPtrW(hBox, GWL_EXSTYLE);
            g_box.bOk = GetDlgItem(hBox, IDOK) != NULL;
            g_box.bCancel = GetDlgItem(hBox, IDCANCEL) != NULL;
            g_box.hBox = hBox;
            PostMessageW(hBox, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(NULL, nCode, wParam, lParam);
}

// As ReadAndCloseBox, but OK comes a moment later, from a timer of the box's own loop: only a
// box that is still shown then gets it.
void CALLBACK PressOkLater(HWND, UINT, UINT_PTR uTimer, DWORD)
{
    KillTimer(NULL, uTimer);
    g_box.bPressedLive = IsWindow(g_box.hBox) != FALSE;
    PostMessageW(g_box.hBox, WM_COMMAND, IDOK, 0);
}

LRESULT CALLBACK ReadAndCloseBoxLater(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_ACTIVATE && !g_box.bActivated) {
        WCHAR szClass[32] = {};
        GetClassNameW((HWND)wParam, szClass, 32);
        if (wcscmp(szClass, L"#32770") == 0) {
            g_box.bActivated = true;
            g_box.hBox = (HWND)wParam;
            SetTimer(NULL, 0, 300, PressOkLater);
        }
    }
    return CallNextHookEx(NULL, nCode, wParam, lParam);
}

// RestartOrShowOutcome with its box read (and closed by OK) through the swapped import of
// MessageBoxW and a CBT hook: pfnHook is ReadAndCloseBox or ReadAndCloseBoxLater.
::testing::AssertionResult ShowAndRead(DWORD dwOutcome, HOOKPROC pfnHook)
{
    g_box = ShownBox();
    g_pfnRealMessageBox = (decltype(&MessageBoxW))(void*)GetProcAddress(GetModuleHandleW(L"user32.dll"), "MessageBoxW");
    void** pSlot = ImportSlotOf((void*)g_pfnRealMessageBox);
    if (pSlot == NULL)
        return ::testing::AssertionFailure() << "no import of MessageBoxW in the test program";
    CImportSwap swap(pSlot, (void*)RecordBox);
    HHOOK hHook = SetWindowsHookExW(WH_CBT, pfnHook, NULL, GetCurrentThreadId());
    if (hHook == NULL)
        return ::testing::AssertionFailure() << "no CBT hook";
    RestartOrShowOutcome(dwOutcome);  // returns once the box has been closed
    UnhookWindowsHookEx(hHook);
    return ::testing::AssertionSuccess();
}

std::wstring ProgramString(UINT uId)
{
    WCHAR szText[256] = {};
    LoadStringW(GetModuleHandleW(NULL), uId, szText, 256);
    return szText;
}

bool RunningOnWine()
{
    HMODULE hNtdll = GetModuleHandleW(L"ntdll.dll");
    return hNtdll && GetProcAddress(hNtdll, "wine_get_version");
}

std::string ReadText(const std::wstring& path)
{
    std::vector<BYTE> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class ExitPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_hInstance = GetModuleHandleW(NULL);
        wcscpy_s(g_szTitle, TITLE_CCH, L"Quillmore");
        g_bReboot = FALSE;
        g_szWorkDir[0] = L'\0';
    }
    void TearDown() override { g_bReboot = FALSE; }
};

TEST_F(ExitPathTest, OutcomeMessageIsShownOnlyWhenThereIsOneToShow)
{
    EXPECT_EQ(1, BoxesShownBy(IDS_INFO_UPDATE_NOT_NEEDED));  // the test program has this string
    EXPECT_EQ(0, BoxesShownBy(0));
    EXPECT_EQ(0, BoxesShownBy(IDS_ERR_NEED_ADMIN));          // ... but not this one
}

// The box must stand above the topmost full-screen window that the run may have shown, so that
// the user sees how the run ended: no owner, the outcome's text under the title, MB_OK and
// MB_TOPMOST, which on Windows makes the box a WS_EX_TOPMOST window. Wine 8 ignores MB_TOPMOST
// (its box has no WS_EX_TOPMOST): there the flags the exit path passed are what the test sees.
TEST_F(ExitPathTest, OutcomeMessageIsATopmostBoxWithOnlyOk)
{
    ASSERT_TRUE(ShowAndRead(IDS_INFO_UPDATE_NOT_NEEDED, ReadAndCloseBox));
    ASSERT_EQ(1, g_box.cCalls);
    EXPECT_EQ(NULL, g_box.hOwner);
    EXPECT_EQ((UINT)(MB_OK | MB_TOPMOST), g_box.uType) << "flags 0x" << std::hex << g_box.uType;
    WCHAR szText[256] = {};
    LoadStringW(g_hInstance, IDS_INFO_UPDATE_NOT_NEEDED, szText, 256);
    EXPECT_TRUE(g_box.text == szText);
    EXPECT_TRUE(g_box.caption == L"Quillmore");

    ASSERT_TRUE(g_box.bActivated);
    EXPECT_TRUE(g_box.bOk);
    EXPECT_FALSE(g_box.bCancel);
    if (!RunningOnWine()) {
        EXPECT_TRUE(g_box.lExStyle & WS_EX_TOPMOST) << "extended style 0x" << std::hex << g_box.lExStyle;
    }
}

TEST_F(ExitPathTest, RestartRunsShutdownThroughTheSystemInterpreterAndShowsNothing)
{
    // The system folder's shutdown.exe is the recorder in the test prefix. Copies of it lie
    // where a downloads folder would put them: "cmd.exe" and "shutdown.com" (which the
    // interpreter tries before .exe) in the current folder, "shutdown.com" first on PATH. Each
    // records under its own name; only the system folder's may run.
    std::wstring dir = MakeScratchDir(L"restart");
    std::wstring bin = dir + L"\\bin", cwd = dir + L"\\cwd", record = dir + L"\\record.txt";
    CreateDirectoryW(bin.c_str(), NULL);
    CreateDirectoryW(cwd.c_str(), NULL);
    std::wstring recorder = ExeDir() + L"\\record_args.exe";
    WCHAR szSystem[MAX_PATH] = {};
    GetSystemDirectoryW(szSystem, MAX_PATH);
    ASSERT_EQ(ReadText(recorder), ReadText(std::wstring(szSystem) + L"\\shutdown.exe"))
        << "the prefix's shutdown.exe is not the recorder: run scripts/make-prefix.sh";
    ASSERT_TRUE(CopyFileW(recorder.c_str(), (bin + L"\\shutdown.com").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(recorder.c_str(), (cwd + L"\\cmd.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(recorder.c_str(), (cwd + L"\\shutdown.com").c_str(), FALSE));

    WCHAR szOldPath[8192] = {}, szOldCwd[MAX_PATH] = {};
    GetEnvironmentVariableW(L"PATH", szOldPath, 8192);
    GetCurrentDirectoryW(MAX_PATH, szOldCwd);
    SetEnvironmentVariableW(L"PATH", (bin + L";" + szOldPath).c_str());
    SetEnvironmentVariableW(L"TAPVERK_TEST_RECORD", record.c_str());
    SetCurrentDirectoryW(cwd.c_str());

    g_bReboot = TRUE;
    int cBoxes = BoxesShownBy(IDS_INFO_UPDATE_NOT_NEEDED);

    SetCurrentDirectoryW(szOldCwd);
    SetEnvironmentVariableW(L"PATH", szOldPath);
    EXPECT_EQ(0, cBoxes);

    std::string text;
    for (int i = 0; i < 300 && text.find('\n') == std::string::npos; ++i) {
        Sleep(100);
        text = ReadText(record);
    }
    SetEnvironmentVariableW(L"TAPVERK_TEST_RECORD", NULL);
    EXPECT_EQ("shutdown.exe|/r /f /t 0\n", text);
    Sleep(500);  // anything else the interpreter might start would show up here
    EXPECT_EQ(text, ReadText(record));

    // Called by itself, it says that it started the interpreter, which it does not wait for.
    SetEnvironmentVariableW(L"PATH", (bin + L";" + szOldPath).c_str());
    SetEnvironmentVariableW(L"TAPVERK_TEST_RECORD", record.c_str());
    EXPECT_EQ((DWORD)RESTART_STARTED, StartRestart());
    SetEnvironmentVariableW(L"PATH", szOldPath);
    for (int i = 0; i < 300 && ReadText(record).size() < 2 * text.size(); ++i)
        Sleep(100);
    SetEnvironmentVariableW(L"TAPVERK_TEST_RECORD", NULL);
    EXPECT_EQ(text + text, ReadText(record));
    RemoveTree(dir);
}

// The window's end leaves a quit message in the queue when the run's loop did not take it (the
// loop failed). The box's own loop would end at it at once, before anyone could read the box:
// the exit path removes it first, so the box is still up when OK comes a moment later.
TEST_F(ExitPathTest, AQuitMessageLeftInTheQueueDoesNotCloseTheBox)
{
    PostQuitMessage(0);
    ASSERT_TRUE(ShowAndRead(IDS_INFO_UPDATE_NOT_NEEDED, ReadAndCloseBoxLater));
    EXPECT_EQ(1, g_box.cCalls);
    EXPECT_TRUE(g_box.bActivated);
    EXPECT_TRUE(g_box.bPressedLive) << "the box had gone before its OK";
    MSG msg;
    while (PeekMessageW(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// A restart whose command interpreter reports a failure (here the system folder's shutdown,
// the recorder, cannot write its record and exits 1, as a shutdown that may not restart does):
// the user is told that the update has ended and that Windows must be restarted, whatever the
// run's own outcome, in the topmost box. A restart that cannot be started at all (no
// interpreter, one that a policy disables) takes the same road; the whole run's restart test
// shows it.
TEST_F(ExitPathTest, RestartThatFailsAsksTheUserToRestart)
{
    std::wstring dir = MakeScratchDir(L"restartfails");
    SetEnvironmentVariableW(L"TAPVERK_TEST_RECORD", (dir + L"\\absent\\record.txt").c_str());
    EXPECT_EQ((DWORD)RESTART_FAILED, StartRestart());
    for (DWORD dwOutcome : { (DWORD)0, (DWORD)IDS_INFO_UPDATE_NOT_NEEDED }) {
        SCOPED_TRACE(dwOutcome);
        g_bReboot = TRUE;
        ASSERT_TRUE(ShowAndRead(dwOutcome, ReadAndCloseBox));
        EXPECT_EQ(1, g_box.cCalls);
        EXPECT_TRUE(g_box.text == ProgramString(IDS_INFO_RESTART_NEEDED));
        EXPECT_EQ((UINT)(MB_OK | MB_TOPMOST), g_box.uType);
        EXPECT_TRUE(g_box.caption == L"Quillmore");
    }
    SetEnvironmentVariableW(L"TAPVERK_TEST_RECORD", NULL);
    RemoveTree(dir);
}

// The policy "Prevent access to the command prompt" (DisableCMD 1), which many managed notebooks
// have, stops the interpreter before it runs anything; how it then ends is not documented, so
// the policy itself counts: no interpreter is started, and the restart has failed. Wine's cmd
// knows no such policy. The user's part of the registry is this process's own key for the
// while (RegOverridePredefKey), so no other test sees the policy.
TEST_F(ExitPathTest, ACommandPromptDisabledByPolicyIsARestartThatFailed)
{
    std::wstring dir = MakeScratchDir(L"policy");
    std::wstring record = dir + L"\\record.txt";
    WCHAR szKey[64] = {};
    swprintf_s(szKey, 64, L"Software\\TapverkExitPathTest%lu", GetCurrentProcessId());
    HKEY hUser = NULL, hPolicy = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, szKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &hUser, NULL));
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(hUser, L"Software\\Policies\\Microsoft\\Windows\\System", 0, NULL, 0,
                                             KEY_SET_VALUE, NULL, &hPolicy, NULL));
    const DWORD dwDisabled = 1;
    RegSetValueExW(hPolicy, L"DisableCMD", 0, REG_DWORD, (const BYTE*)&dwDisabled, sizeof(dwDisabled));
    RegCloseKey(hPolicy);
    SetEnvironmentVariableW(L"TAPVERK_TEST_RECORD", record.c_str());
    ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, hUser));

    DWORD dwRestart = StartRestart();

    RegOverridePredefKey(HKEY_CURRENT_USER, NULL);
    RegCloseKey(hUser);
    RegDeleteTreeW(HKEY_CURRENT_USER, szKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, szKey);
    EXPECT_EQ((DWORD)RESTART_FAILED, dwRestart);
    Sleep(1000);  // an interpreter wrongly started would have recorded its shutdown by now
    SetEnvironmentVariableW(L"TAPVERK_TEST_RECORD", NULL);
    EXPECT_FALSE(PathExists(record)) << ReadText(record);
    RemoveTree(dir);
}

const DWORD kPatienceMs = 20000;  // a generous bound for a child to start or end under Wine

// A reflash tool of this run that still runs: the staged firmware ID tool of the test payload
// (runner_child.exe), started from the staging folder and held there, its handle kept by the
// run as the worker hands it over.
class CRunningTool {
public:
    CRunningTool()
    {
        DWORD dwExit = 0;
        RunOptions options(0, FALSE);
        options.pStillRunning = &g_ReflashProcess;
        RunProcessWithOptions(g_szInfoTool, _child.Args().c_str(), options, &dwExit);
        if (g_ReflashProcess.IsHeld())
            DuplicateHandle(GetCurrentProcess(), g_ReflashProcess.Get(), GetCurrentProcess(), &_hProcess, SYNCHRONIZE,
                            FALSE, 0);
    }
    ~CRunningTool()
    {
        _child.Release();
        if (_hProcess)
            CloseHandle(_hProcess);
    }
    bool Started() { return g_ReflashProcess.IsHeld() && _hProcess != NULL && _child.WaitStarted(kPatienceMs); }
    bool IsAlive() { return _child.IsAlive(); }
    // The child's mutex goes with its last thread; its process is signalled a moment later
    // (long enough to see under emulation), and only then has it ended for the exit path.
    bool End()
    {
        _child.Release();
        return _child.WaitGone(kPatienceMs) && WaitForSingleObject(_hProcess, kPatienceMs) == WAIT_OBJECT_0;
    }

private:
    CHeldChild _child;
    HANDLE _hProcess = NULL;   // our own copy: the run's handle is closed by whoever sees the end
};

class FlashExitTest : public ExitPathTest {
protected:
    void SetUp() override
    {
        ExitPathTest::SetUp();
        ASSERT_EQ(0u, StagePayload(GetModuleHandleW(NULL)));
        ReleaseEmbeddedFiles();
        _dir = g_szWorkDir;
    }
    void TearDown() override
    {
        g_ReflashProcess.Close();
        DeleteStagedFiles();
        RemoveStagingFolder();
        RemoveTree(_dir);
        ExitPathTest::TearDown();
    }
    std::wstring _dir;
};

// Nothing that the running tool may use is pulled from under it; the files that the run held
// are let go, and all goes once the tool has ended.
TEST_F(FlashExitTest, StagedFilesStayWhileTheReflashToolRunsAndGoOnceItHasEnded)
{
    CRunningTool tool;
    ASSERT_TRUE(tool.Started());
    const std::vector<std::wstring> staged = ListFolder(_dir);
    const std::wstring image = g_szImageFile;

    RemoveStagedPayload(500);
    EXPECT_TRUE(tool.IsAlive());
    EXPECT_EQ(staged, ListFolder(_dir));
    EXPECT_TRUE(g_ReflashProcess.IsHeld());
    HANDLE hImage =
        CreateFileW(image.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL);
    EXPECT_NE(INVALID_HANDLE_VALUE, hImage) << "the run still holds the staged files";
    if (hImage != INVALID_HANDLE_VALUE)
        CloseHandle(hImage);

    ASSERT_TRUE(tool.End());
    RemoveStagedPayload(kPatienceMs);
    EXPECT_EQ(NULL, g_ReflashProcess.Get());
    EXPECT_FALSE(PathExists(_dir));
    EXPECT_EQ(L'\0', g_szWorkDir[0]);
}

DWORD WINAPI EndToolSoon(LPVOID pTool)
{
    Sleep(1000);
    ((CRunningTool*)pTool)->End();
    return 0;
}

// The exit path waits for a tool that ends within its time: the files go when it has ended.
TEST_F(FlashExitTest, ToolEndingDuringTheWaitIsWaitedFor)
{
    CRunningTool tool;
    ASSERT_TRUE(tool.Started());
    HANDLE hRelease = CreateThread(NULL, 0, EndToolSoon, &tool, 0, NULL);
    ASSERT_TRUE(hRelease != NULL);
    RemoveStagedPayload(kPatienceMs);
    EXPECT_FALSE(tool.IsAlive());
    EXPECT_EQ(NULL, g_ReflashProcess.Get());
    EXPECT_FALSE(PathExists(_dir));
    WaitForSingleObject(hRelease, INFINITE);
    CloseHandle(hRelease);
}

// With the restart chosen, no restart starts while the tool runs; once it has ended, it does.
TEST_F(FlashExitTest, NoRestartWhileTheReflashToolRuns)
{
    // The system folder's shutdown.exe is the recorder in the test prefix.
    std::wstring record = _dir + L"-record.txt";
    SetEnvironmentVariableW(L"TAPVERK_TEST_RECORD", record.c_str());

    CRunningTool tool;
    ASSERT_TRUE(tool.Started());
    g_bReboot = TRUE;
    EXPECT_EQ(0, BoxesShownBy(IDS_INFO_UPDATE_NOT_NEEDED));
    Sleep(3000);  // a restart wrongly started would have recorded itself by now
    EXPECT_FALSE(PathExists(record)) << "restart while the reflash tool ran: " << ReadText(record);
    EXPECT_TRUE(tool.IsAlive());

    ASSERT_TRUE(tool.End());
    EXPECT_EQ(0, BoxesShownBy(IDS_INFO_UPDATE_NOT_NEEDED));
    std::string text;
    for (int i = 0; i < 300 && text.find('\n') == std::string::npos; ++i) {
        Sleep(100);
        text = ReadText(record);
    }
    EXPECT_EQ("shutdown.exe|/r /f /t 0\n", text);
    EXPECT_EQ(NULL, g_ReflashProcess.Get());

    SetEnvironmentVariableW(L"TAPVERK_TEST_RECORD", NULL);
    DeleteFileW(record.c_str());
}

}  // namespace
