// For the probes that wait from outside for a window of the program under test: a dialog box
// nobody waits for (an error box of the shell or of Wine, a message box under another caption,
// or any box while a page is awaited) means that the window will not come, so the wait ends at
// once and names the box instead of running to its time-out.
#pragma once

#include <windows.h>

// Exit code of a probe that met such a box.
#define PROBE_UNEXPECTED_BOX 3

// Looks for a visible dialog box whose caption is not pszExpectedCaption (NULL: any box). On
// finding one, prints "unexpected box '<caption>': <text>" as UTF-8 on standard output, asks
// the box to close (WM_CLOSE, so that no button of an unknown question is pressed) and returns
// TRUE.
BOOL ReportUnexpectedBox(LPCWSTR pszExpectedCaption);
