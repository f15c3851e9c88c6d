// The reason Windows is given for the shutdown the window holds up while a reflash tool of this
// run may be writing. Refusing WM_QUERYENDSESSION alone only holds a shutdown up: Windows then
// lists the program without a reason, and one click on "shut down anyway" would cut the tool
// off mid-write. Both calls on the window's own thread, as Windows requires.
#pragma once

#include <windows.h>

// Gives Windows the string table's reason for hWnd (replacing one given before). Nothing is
// given when the text cannot be loaded.
void HoldShutdownWithReason(HWND hWnd);

// Withdraws the reason, if one was given.
void WithdrawShutdownReason(HWND hWnd);

// Whether the window holds a shutdown up for a reflash tool that may be writing: from
// HoldShutdownWithReason until WithdrawShutdownReason, whether or not the reason's text could
// be given.
BOOL IsShutdownHeld();
