// What each page of the main window and each of its buttons looks like.
#pragma once

#include <windows.h>

// Pages of the main window (g_nPage).
#define PAGE_NOTICE    0
#define PAGE_UPDATING  1
#define PAGE_COMPLETED 2
#define PAGE_FAILED    3
#define PAGE_RETRY     4

// Control ids of the owner-drawn buttons.
#define IDC_YES 1000
// winuser.h names the "slashed circle" cursor IDC_NO; the window uses no cursor of that name.
#undef IDC_NO
#define IDC_NO  1001
#define IDC_OK  1002

// Draws page nPage into a client area of cw x ch pixels whose white background is already
// painted; a page outside 0..4 draws nothing. Every rectangle is computed afresh from the
// client size, every text sized by FitAndDrawText.
void DrawPage(HDC hdc, int nPage, int cw, int ch);

// Draws one owner-drawn button for WM_DRAWITEM; a null pointer is ignored.
void DrawButton(const DRAWITEMSTRUCT* pDis);
