// The simulated notebook's posts and message loop: Windows may fail either (a post to a full
// queue, a loop whose call fails), Wine never does, so the failures are played here.
#include "outside.h"
#include "sim_notebook.h"

namespace SimNotebook {
namespace {

// Set by the test's thread, read by the window's and the worker's.
volatile LONG g_cPostFails = 0;
volatile LONG g_uFailedMsg = 0;
volatile LONG_PTR g_wFailedParam = 0;
volatile LONG g_cLoopFails = 0;

// TRUE once for each failure still owed.
BOOL TakeFailure(volatile LONG* pcFails)
{
    for (;;) {
        LONG c = *pcFails;
        if (c <= 0)
            return FALSE;
        if (InterlockedCompareExchange(pcFails, c - 1, c) == c)
            return TRUE;
    }
}

}  // namespace

void FailPosts(UINT uMsg, WPARAM wParam, LONG cFails)
{
    InterlockedExchange(&g_cPostFails, 0);
    g_uFailedMsg = (LONG)uMsg;
    g_wFailedParam = (LONG_PTR)wParam;
    InterlockedExchange(&g_cPostFails, cFails);
}

void FailMessageLoop(LONG cFails)
{
    InterlockedExchange(&g_cLoopFails, cFails);
}

}  // namespace SimNotebook

namespace Outside {

BOOL PostMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if ((LONG)uMsg == SimNotebook::g_uFailedMsg && (LONG_PTR)wParam == SimNotebook::g_wFailedParam &&
        SimNotebook::TakeFailure(&SimNotebook::g_cPostFails)) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    return ::PostMessageW(hWnd, uMsg, wParam, lParam);
}

BOOL GetMessageW(LPMSG pMsg, HWND hWnd, UINT uMsgFilterMin, UINT uMsgFilterMax)
{
    if (SimNotebook::TakeFailure(&SimNotebook::g_cLoopFails)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return ::GetMessageW(pMsg, hWnd, uMsgFilterMin, uMsgFilterMax);
}

}  // namespace Outside
