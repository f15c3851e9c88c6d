// The window's own text fitting, watched. A program that links fit_watch.cpp gets this
// FitAndDrawText in place of the library's: the same routine, which also records what it
// chose for every text that the pages and buttons fit.
#pragma once

#include <vector>

#include "fit_check.h"

void FitWatchClear();
// The texts fitted since the last clear, the latest fitting of each text in each window, in
// the order of first fitting. Rectangles are in the main window's client area.
std::vector<FitRecord> FitWatchRecords(HWND hMain);
