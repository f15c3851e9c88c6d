// The simulated notebook's shutdown reasons: Wine's calls keep none, so the reasons the window
// gives are kept here, one per window, with the rules Windows applies to them.
#include "outside.h"
#include "sim_notebook.h"

#include <strsafe.h>

#include <string>
#include <vector>

namespace SimNotebook {
namespace {

struct HeldReason {
    HWND hWnd;
    std::wstring text;
};
std::vector<HeldReason> g_reasons;

// A reason goes with its window.
void ForgetGoneWindows()
{
    for (size_t i = g_reasons.size(); i-- > 0;)
        if (!IsWindow(g_reasons[i].hWnd))
            g_reasons.erase(g_reasons.begin() + (std::ptrdiff_t)i);
}

HeldReason* Find(HWND hWnd)
{
    ForgetGoneWindows();
    for (HeldReason& r : g_reasons)
        if (r.hWnd == hWnd)
            return &r;
    return NULL;
}

// Windows takes both calls only from the thread that made the window.
BOOL CalledAsWindowsAllows(HWND hWnd)
{
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (GetWindowThreadProcessId(hWnd, NULL) != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL QueryShutdownReason(HWND hWnd, LPWSTR pszReason, DWORD cchReason)
{
    const HeldReason* pReason = Find(hWnd);
    if (!pReason)
        return FALSE;
    if (pszReason && cchReason > 0)
        StringCchCopyW(pszReason, cchReason, pReason->text.c_str());
    return TRUE;
}

}  // namespace SimNotebook

namespace Outside {

BOOL ShutdownBlockReasonCreate(HWND hWnd, LPCWSTR pszReason)
{
    if (!SimNotebook::CalledAsWindowsAllows(hWnd))
        return FALSE;
    if (!pszReason) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A second reason for the same window replaces the first.
    SimNotebook::HeldReason* pReason = SimNotebook::Find(hWnd);
    if (pReason)
        pReason->text = pszReason;
    else
        SimNotebook::g_reasons.push_back({ hWnd, pszReason });
    return TRUE;
}

BOOL ShutdownBlockReasonDestroy(HWND hWnd)
{
    if (!SimNotebook::CalledAsWindowsAllows(hWnd))
        return FALSE;
    SimNotebook::ForgetGoneWindows();
    for (size_t i = 0; i < SimNotebook::g_reasons.size(); ++i) {
        if (SimNotebook::g_reasons[i].hWnd == hWnd) {
            SimNotebook::g_reasons.erase(SimNotebook::g_reasons.begin() + (std::ptrdiff_t)i);
            break;
        }
    }
    return TRUE;
}

}  // namespace Outside
