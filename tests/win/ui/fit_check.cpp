/*
 * Works out where a fitted block of text lies in its rectangle, and turns the records of one
 * painted page into lines that name what cannot be read. CheckPageFit takes the records in order
 * and tests size, page edges, later texts and controls in turn. It keeps nothing between calls,
 * and it compares rectangles as they are, so they must already share the main window's client
 * coordinates.
 */
#include "fit_check.h"

#include <strsafe.h>

namespace {

std::string Describe(const FitRecord& r)
{
    char sz[160];
    // A long label is cut to fit the 160 characters, and the text still ends properly.
    StringCchPrintfA(sz, 160, "%s at %d pt, (%ld, %ld, %ld, %ld)", r.strLabel.c_str(), r.nChosenPoint, r.rcText.left,
                     r.rcText.top, r.rcText.right, r.rcText.bottom);
    return sz;
}

bool Overlap(const RECT& a, const RECT& b)
{
    RECT rcBoth;
    // Right and bottom edges do not belong to a rectangle, so blocks that merely touch do not
    // overlap, and an empty one overlaps nothing.
    return IntersectRect(&rcBoth, &a, &b) != FALSE;
}

// Button labels are fitted on the button's own device context; the button already keeps
// them away from the page's texts.
bool OnPage(const FitRecord& r, HWND hMain) { return r.hWnd == hMain; }

}  // namespace

RECT PlacedTextRect(const RECT& rc, UINT uFormat, SIZE size)
{
    RECT rcText;
    // A block 40 wide in a rectangle from 0 to 100 starts at 30; one 140 wide starts at -20, which
    // the edge check can then report.
    rcText.left = (uFormat & DT_CENTER) ? rc.left + (rc.right - rc.left - size.cx) / 2 : rc.left;
    if (uFormat & DT_VCENTER)
        rcText.top = rc.top + (rc.bottom - rc.top - size.cy) / 2;
    else if (uFormat & DT_BOTTOM)
        rcText.top = rc.bottom - size.cy;
    else
        rcText.top = rc.top;
    rcText.right = rcText.left + size.cx;
    rcText.bottom = rcText.top + size.cy;
    return rcText;
}

std::vector<std::string> CheckPageFit(const std::vector<FitRecord>& records, HWND hMain, int cw, int ch,
                                      const std::vector<ControlRect>& controls)
{
    std::vector<std::string> problems;
    for (size_t i = 0; i < records.size(); ++i) {
        const FitRecord& r = records[i];
        if (r.bMeasureOnly)
            continue;
        if (r.nChosenPoint <= 0) {
            problems.push_back("cut: " + r.strLabel + " fits at no size and is not drawn");
            continue;
        }
        // No skip here: a text that is too small is still checked for its place.
        if (r.nChosenPoint < kMinReadablePoint)
            problems.push_back("below " + std::to_string(kMinReadablePoint) + " pt: " + r.strLabel + " " +
                               std::to_string(r.nChosenPoint) + " pt");
        if (r.rcText.left < 0 || r.rcText.top < 0 || r.rcText.right > cw || r.rcText.bottom > ch)
            problems.push_back("leaves the page: " + Describe(r));
        if (!OnPage(r, hMain))
            continue;
        // Starting after i reports each pair once, under the earlier text.
        for (size_t j = i + 1; j < records.size(); ++j) {
            const FitRecord& o = records[j];
            if (o.bMeasureOnly || o.nChosenPoint <= 0 || !OnPage(o, hMain))
                continue;
            if (Overlap(r.rcText, o.rcText))
                problems.push_back("overlap: " + Describe(r) + " / " + Describe(o));
        }
        for (const ControlRect& c : controls)
            if (Overlap(r.rcText, c.rc))
                problems.push_back("under a control: " + Describe(r));
    }
    return problems;
}
