// Creation of the main window when a control cannot be made: the progress bar's class is taken
// away from this process before the window is created.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "app_state.h"
#include "main_window.h"

namespace {

bool QuitQueued(WPARAM* pwCode)
{
    MSG msg;
    if (!PeekMessageW(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE))
        return false;
    *pwCode = msg.wParam;
    return true;
}

TEST(MainWindowCreation, FailsWithoutItsControlsAndLeavesNoQuitMessage)
{
    g_hInstance = GetModuleHandleW(NULL);
    WNDCLASSEXW progress;
    ZeroMemory(&progress, sizeof(progress));
    progress.cbSize = sizeof(progress);
    ASSERT_TRUE(GetClassInfoExW(NULL, PROGRESS_CLASSW, &progress));
    ASSERT_TRUE(UnregisterClassW(PROGRESS_CLASSW, progress.hInstance));
    ASSERT_FALSE(GetClassInfoExW(NULL, PROGRESS_CLASSW, &progress));

    // No progress bar: creation fails. The run sequence then shows its launch failure message,
    // which a quit message left in the queue would close before anyone could read it. (Windows
    // sends WM_DESTROY after a failed WM_CREATE, Wine does not; either way no quit may be
    // queued, and what WM_CREATE obtained is released.)
    g_nExitCode = 0;
    EXPECT_EQ(NULL, CreateMainWindow(g_hInstance));
    WNDCLASSEXW wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.cbSize = sizeof(wc);
    EXPECT_TRUE(GetClassInfoExW(g_hInstance, MAIN_WINDOW_CLASS, &wc)) << "the class itself was not registered";
    WPARAM wQuit = 0;
    EXPECT_FALSE(QuitQueued(&wQuit));
    EXPECT_EQ(NULL, g_UpdateParam.hCancelEvent) << "the cancel event was not released";
    EXPECT_EQ(0u, g_uTimerForeground);
}

}  // namespace
