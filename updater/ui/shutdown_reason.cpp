#include "shutdown_reason.h"

#include "app_state.h"
#include "outside.h"
#include "resource.h"

namespace {

BOOL g_bShutdownHeld = FALSE;

}  // namespace

void HoldShutdownWithReason(HWND hWnd)
{
    g_bShutdownHeld = TRUE;
    WCHAR szReason[MAX_STR_BLOCKREASON] = {};
    if (LoadStringW(g_hInstance, IDS_SHUTDOWN_BLOCK_REASON, szReason, MAX_STR_BLOCKREASON) > 0)
        Outside::ShutdownBlockReasonCreate(hWnd, szReason);
}

void WithdrawShutdownReason(HWND hWnd)
{
    g_bShutdownHeld = FALSE;
    Outside::ShutdownBlockReasonDestroy(hWnd);
}

BOOL IsShutdownHeld()
{
    return g_bShutdownHeld;
}
