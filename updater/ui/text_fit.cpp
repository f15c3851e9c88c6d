#include "text_fit.h"

#include <strsafe.h>

void FitAndDrawText(HDC hdc, LPCWSTR pszText, int nMaxPoint, UINT uFormat, SIZE* pSize, int* pnChosenPoint,
                    RECT rc)
{
    size_t cchText = 0;
    if (!pszText || FAILED(StringCchLengthW(pszText, STRSAFE_MAX_CCH, &cchText)))
        return;
    // DrawTextExW wants a writable buffer only for DT_MODIFYSTRING, which is never passed.
    LPWSTR pszDraw = const_cast<LPWSTR>(pszText);
    const int cchDraw = (int)cchText;
    const int cxSpace = rc.right - rc.left;
    const int cySpace = rc.bottom - rc.top;

    // Sizes are searched afresh at every call: a screen change needs nothing remembered.
    for (int nPoint = nMaxPoint; nPoint >= 1; --nPoint) {
        HFONT hFont = CreateFontW(-MulDiv(nPoint, GetDeviceCaps(hdc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE,
                                  FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  DEFAULT_QUALITY, 0, TEXT_FONT_FACE);
        if (!hFont)
            continue;
        HGDIOBJ hOldFont = SelectObject(hdc, hFont);

        // A zero-width measuring rectangle and no DT_WORDBREAK: lines break at line feeds only.
        RECT rcCalc = { 0, 0, 0, 0 };
        DrawTextExW(hdc, pszDraw, cchDraw, &rcCalc, uFormat | DT_CALCRECT, NULL);
        const int cxText = rcCalc.right - rcCalc.left;
        const int cyText = rcCalc.bottom - rcCalc.top;

        if (cxText < cxSpace && cyText < cySpace) {
            if (pnChosenPoint) {
                *pnChosenPoint = nPoint;
            } else {
                // Without DT_SINGLELINE DrawText ignores DT_VCENTER and DT_BOTTOM, so the top
                // of the rectangle is moved here instead.
                RECT rcDraw = rc;
                if (uFormat & DT_VCENTER)
                    rcDraw.top = rc.top + (cySpace - cyText) / 2;
                else if (uFormat & DT_BOTTOM)
                    rcDraw.top = rc.bottom - cyText;
                DrawTextExW(hdc, pszDraw, cchDraw, &rcDraw, uFormat, NULL);
            }
            if (pSize) {
                pSize->cx = cxText;
                pSize->cy = cyText;
            }
            SelectObject(hdc, hOldFont);
            DeleteObject(hFont);
            return;
        }
        SelectObject(hdc, hOldFont);
        DeleteObject(hFont);
    }
}
