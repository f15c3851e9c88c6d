#include "shutdown_reason.h"

#include "app_state.h"
#include "outside.h"
#include "resource.h"

void HoldShutdownWithReason(HWND hWnd)
{
    WCHAR szReason[MAX_STR_BLOCKREASON] = {};
    if (LoadStringW(g_hInstance, IDS_SHUTDOWN_BLOCK_REASON, szReason, MAX_STR_BLOCKREASON) > 0)
        Outside::ShutdownBlockReasonCreate(hWnd, szReason);
}

void WithdrawShutdownReason(HWND hWnd)
{
    Outside::ShutdownBlockReasonDestroy(hWnd);
}
