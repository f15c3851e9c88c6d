// The main window's class name: a second copy of the program, the whole-run scripts and the
// benchmarks find the window by it, so it is spelled here only (the scripts read this line).
#pragma once

#define MAIN_WINDOW_CLASS L"Orvikel_Quillmore_20160204_WndClass"
