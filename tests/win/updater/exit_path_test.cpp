// The end of a run: the restart through the command interpreter, or the outcome's message.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app_state.h"
#include "exit_path.h"
#include "resource.h"
#include "spine_test_support.h"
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

TEST_F(ExitPathTest, RestartRunsShutdownThroughTheSystemInterpreterAndShowsNothing)
{
    // A recording "shutdown" comes first on the path; a planted "cmd.exe" lies in the current
    // folder and must not be the interpreter that runs.
    std::wstring dir = MakeScratchDir(L"restart");
    std::wstring bin = dir + L"\\bin", cwd = dir + L"\\cwd", record = dir + L"\\record.txt";
    CreateDirectoryW(bin.c_str(), NULL);
    CreateDirectoryW(cwd.c_str(), NULL);
    std::wstring recorder = ExeDir() + L"\\record_args.exe";
    ASSERT_TRUE(CopyFileW(recorder.c_str(), (bin + L"\\shutdown.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(recorder.c_str(), (cwd + L"\\cmd.exe").c_str(), FALSE));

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
    RemoveTree(dir);
}

}  // namespace
