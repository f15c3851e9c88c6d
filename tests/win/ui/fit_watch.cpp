/*
 * Takes the place of the library's FitAndDrawText, runs the same routine and notes its choice for
 * each text in a global list. A call measures, draws as the caller asked, and then stores the
 * placed block. FitWatchRecords hands out a copy in main window coordinates. FitWatchClear has to
 * come before a page is painted, or the records of earlier pages stay in the list. No lock guards
 * the list, so painting and reading belong on one thread.
 */
#include "fit_watch.h"

#include "ui_strings.h"

#include <wchar.h>

// The routine exactly as the window is built with, under another name, so that the watching
// FitAndDrawText below can call it; the library's object is then not linked in.
#define FitAndDrawText FitAndDrawTextAsBuilt
#include "text_fit.cpp"
#undef FitAndDrawText

namespace {

struct Label {
    LPCWSTR pszText;
    const char* pszLabel;
};
// A text without a row here is recorded as "unknown text", and two of those in one window would
// replace each other.
const Label kLabels[] = {
    { TEXT_MARK, "mark" },
    { TEXT_NOTICE_TITLE, "notice title" },
    { TEXT_READING_REQUEST, "reading request" },
    { TEXT_QUESTION, "question" },
    { TEXT_WHOLE_NOTICE, "whole notice" },
    { TEXT_NOTICE_PIECE1, "notice piece 1" },
    { TEXT_NOTICE_PIECE2, "notice piece 2" },
    { TEXT_NOTICE_PIECE3, "notice piece 3" },
    { TEXT_NOTICE_PIECE4, "notice piece 4" },
    { TEXT_NOTICE_PIECE5, "notice piece 5" },
    { TEXT_CONTACT, "contact text" },
    { TEXT_PROGRESS, "progress text" },
    { TEXT_COMPLETED, "completion text" },
    { TEXT_FAILURE_HEADLINE, "failure headline" },
    { TEXT_SUPPORT_REQUEST, "support request" },
    { TEXT_RESTART, "restart announcement" },
    { TEXT_RETRY, "retry text" },
    { TEXT_BUTTON_YES, "Yes button" },
    { TEXT_BUTTON_NO, "No button" },
    { TEXT_BUTTON_OK, "OK button" },
};

std::string LabelOf(LPCWSTR pszText)
{
    for (const Label& l : kLabels)
        if (wcscmp(l.pszText, pszText) == 0)
            return l.pszLabel;
    return "unknown text";
}

std::vector<FitRecord> g_Records;

}  // namespace

void FitAndDrawText(HDC hdc, LPCWSTR pszText, int nMaxPoint, UINT uFormat, SIZE* pSize, int* pnChosenPoint, RECT rc)
{
    FitRecord r;
    r.strLabel = pszText ? LabelOf(pszText) : "no text";
    r.hWnd = WindowFromDC(hdc);
    r.nMaxPoint = nMaxPoint;
    r.uFormat = uFormat;
    r.rc = rc;
    r.nChosenPoint = 0;
    r.size.cx = r.size.cy = 0;
    // A caller that wants the chosen size back is asking for a measurement.
    r.bMeasureOnly = pnChosenPoint != NULL;
    // Measuring first draws nothing; the caller's own call then does exactly what it asked.
    FitAndDrawTextAsBuilt(hdc, pszText, nMaxPoint, uFormat, &r.size, &r.nChosenPoint, rc);
    FitAndDrawTextAsBuilt(hdc, pszText, nMaxPoint, uFormat, pSize, pnChosenPoint, rc);
    r.rcText = PlacedTextRect(rc, uFormat, r.size);

    // A repaint replaces the earlier record; a second one would make the text overlap itself.
    for (FitRecord& old : g_Records)
        if (old.strLabel == r.strLabel && old.hWnd == r.hWnd) {
            old = r;
            return;
        }
    g_Records.push_back(r);
}

void FitWatchClear() { g_Records.clear(); }

std::vector<FitRecord> FitWatchRecords(HWND hMain)
{
    std::vector<FitRecord> records = g_Records;
    // Changes the copy only, so asking twice does not shift the rectangles twice.
    for (FitRecord& r : records)
        if (r.hWnd && r.hWnd != hMain) {
            // Treats the rectangle as its two corner points.
            MapWindowPoints(r.hWnd, hMain, (POINT*)&r.rc, 2);
            MapWindowPoints(r.hWnd, hMain, (POINT*)&r.rcText, 2);
        }
    return records;
}
