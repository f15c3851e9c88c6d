// A real main window in the test process, created the way the run sequence creates it, with
// the stand-in tools staged so that an attempt starts a real worker that waits until released.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "main_window.h"
#include "ui_test_support.h"

// Control ids as the tests name the focus; the window itself and no focus get their own.
#define FOCUS_NONE   0
#define FOCUS_WINDOW (-1)

struct UiState {
    bool bAlive;
    int nPage;
    bool bYes, bNo, bOk, bProgress;
    int nFocus;
};

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    void CreateMainWindow();
    UiState State() const;
    int Focus() const;
    static bool Visible(HWND h);
    RECT ChildRect(HWND hChild) const;   // in client coordinates of the main window
    int ProgressPos() const;

    // Pages reached the way a user reaches them; the real worker stays in the reflash tool.
    void GoUpdating();
    void GoPageWithResult(DWORD dwResult);
    void Reach(int nPage);

    void PressKey(UINT vk);
    int ReflashStarts() const;
    bool WaitReflashStarts(int n, DWORD dwTimeoutMs = 20000);

    HWND _hWnd = NULL;
    static std::wstring s_workDir;
    static std::wstring s_log;
    static HANDLE s_hRelease;
};
