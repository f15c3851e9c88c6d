// What the window's text fitting chose for each text of a page, and the check that the page
// can be read: every text drawn at a readable size, inside the page, clear of the other texts
// and of the controls that would cover it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct FitRecord {
    std::string strLabel;   // which text, in the words of the pages' table ("notice title", ...)
    HWND hWnd;              // window whose device context the text was fitted on
    int nMaxPoint;
    UINT uFormat;
    RECT rc;                // the rectangle the page gave, in the main window's client area
    int nChosenPoint;       // 0 when the text fits at no size and so is not drawn
    SIZE size;              // extent measured at the chosen size
    bool bMeasureOnly;      // the page asked for the size only (the whole notice)
    RECT rcText;            // where the measured block lies, placed as the fitting places it
};

struct ControlRect {
    HWND hWnd;
    RECT rc;                // visible child control, in the main window's client area
};

// The smallest size a user can be expected to read on these screens.
const int kMinReadablePoint = 9;

// The problems of one painted page, one line each ("below 9 pt: ...", "cut: ...",
// "leaves the page: ...", "overlap: ...", "under a control: ..."); empty when there are none.
// hMain is the window whose client area of cw x ch pixels is the page.
std::vector<std::string> CheckPageFit(const std::vector<FitRecord>& records, HWND hMain, int cw, int ch,
                                      const std::vector<ControlRect>& controls);

// The block of mw x mh that the fitting draws in rc with uFormat: DT_CENTER centres the widest
// line, DT_VCENTER and DT_BOTTOM move the top as the fitting itself does.
RECT PlacedTextRect(const RECT& rc, UINT uFormat, SIZE size);
