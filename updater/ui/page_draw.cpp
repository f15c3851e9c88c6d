#include "page_draw.h"

#include "text_fit.h"
#include "ui_strings.h"

namespace {

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlack = RGB(0, 0, 0);

// Button fills: unpressed, pressed, disabled (paler, with a grey label).
const COLORREF kButtonFill = RGB(224, 224, 224);
const COLORREF kButtonPressedFill = RGB(204, 229, 255);
const COLORREF kButtonDisabledFill = RGB(240, 240, 240);
const COLORREF kButtonDisabledLabel = RGB(128, 128, 128);

// One text of a page: colour, then FitAndDrawText. The size record is shared between steps
// on purpose: a text that fits at no size leaves the values of the text before it.
void PageText(HDC hdc, LPCWSTR pszText, COLORREF cr, int nMaxPoint, UINT uFormat, SIZE* pSize, int left, int top,
              int right, int bottom)
{
    RECT rc = { left, top, right, bottom };
    SetTextColor(hdc, cr);
    FitAndDrawText(hdc, pszText, nMaxPoint, uFormat, pSize, NULL, rc);
}

void DrawOutline(HDC hdc, const RECT& rc, int nPenWidth, HBRUSH hBrush)
{
    HPEN hPen = CreatePen(PS_SOLID, nPenWidth, kBlack);
    if (!hPen)
        return;
    HGDIOBJ hOldPen = SelectObject(hdc, hPen);
    HGDIOBJ hOldBrush = hBrush ? SelectObject(hdc, hBrush) : NULL;
    Rectangle(hdc, rc.left, rc.top, rc.right, rc.bottom);
    if (hOldBrush)
        SelectObject(hdc, hOldBrush);
    SelectObject(hdc, hOldPen);
    DeleteObject(hPen);
}

// The frame around a contact text: its measured extent at (x, y), 15 pixels wider on each
// side and 5 higher above and below, not filled.
void DrawContactFrame(HDC hdc, int x, int y, SIZE sizeText)
{
    RECT rc = { 0, 0, sizeText.cx, sizeText.cy };
    OffsetRect(&rc, x, y);
    InflateRect(&rc, 15, 5);
    DrawOutline(hdc, rc, 2, (HBRUSH)GetStockObject(NULL_BRUSH));
}

void DrawNoticePage(HDC hdc, int cw, int ch)
{
    SIZE size = { 0, 0 };

    PageText(hdc, TEXT_MARK, kBlack, 18, 0, &size, 50, 50, 100, 100);
    const int L = size.cx + 55;

    PageText(hdc, TEXT_NOTICE_TITLE, kRed, 18, 0, &size, L, 50, cw - 50, 100);
    const int th = size.cy;

    PageText(hdc, TEXT_READING_REQUEST, kBlack, 18, 0, &size, L, th + 60, cw - 50, th + 160);
    const int rh = size.cy;
    const int BT = th + rh + 70;

    PageText(hdc, TEXT_QUESTION, kBlack, 18, DT_CENTER | DT_BOTTOM, &size, 30, ch - 180, cw - 30, ch - 130);
    const int qh = size.cy;
    const int BB = ch - 130 - qh - 10;

    // The box keeps the device context's default white brush.
    RECT rcBox = { L, BT, cw - 50, BB };
    DrawOutline(hdc, rcBox, 3, NULL);

    // The size of the whole notice, contact room included; no piece is drawn larger.
    const RECT N = { L + 10, BT + 10, cw - 60, BB - 10 };
    int S = 0;
    FitAndDrawText(hdc, TEXT_WHOLE_NOTICE, 24, 0, NULL, &S, N);

    PageText(hdc, TEXT_NOTICE_PIECE1, kBlack, S, 0, &size, N.left, N.top, N.right, N.bottom);
    const int h1 = size.cy;
    // Pieces 2, 3 and 4 are one line whose middle part is red: each starts where the
    // measured text before it ends.
    PageText(hdc, TEXT_NOTICE_PIECE2, kBlack, S, 0, &size, N.left, N.top + h1, N.right, N.bottom);
    const int w2 = size.cx;
    PageText(hdc, TEXT_NOTICE_PIECE3, kRed, S, 0, &size, N.left + w2, N.top + h1, N.right, N.bottom);
    const int w3 = size.cx;
    PageText(hdc, TEXT_NOTICE_PIECE4, kBlack, S, 0, &size, N.left + w2 + w3, N.top + h1, N.right, N.bottom);
    const int h4 = size.cy;
    const int E = N.top + h1 + h4;
    PageText(hdc, TEXT_NOTICE_PIECE5, kBlack, S, 0, &size, N.left, E, N.right, N.bottom);
    const int h5 = size.cy;

    const RECT K = { L + 25, E + h5 + 10, cw - 75, BB - 10 };
    PageText(hdc, TEXT_CONTACT, kBlack, S, DT_CENTER | DT_VCENTER, &size, K.left, K.top, K.right, K.bottom);
    DrawContactFrame(hdc, K.left + (K.right - K.left - size.cx) / 2, K.top + (K.bottom - K.top - size.cy) / 2, size);
}

void DrawFailedPage(HDC hdc, int cw, int ch)
{
    SIZE size = { 0, 0 };
    const int Q = ch / 4;
    const int F = cw / 5;

    PageText(hdc, TEXT_FAILURE_HEADLINE, kRed, 32, DT_CENTER, &size, 30, Q, cw - 30, Q + 160);
    const int T2 = Q + size.cy + 10;

    PageText(hdc, TEXT_SUPPORT_REQUEST, kBlack, 24, DT_CENTER, &size, 30, T2, cw - 30, T2 + 300);
    const int T3 = T2 + size.cy + 30;

    PageText(hdc, TEXT_CONTACT, kBlack, 24, DT_CENTER, &size, F, T3, cw - F, T3 + 300);
    DrawContactFrame(hdc, F + (cw - F - size.cx - F) / 2, T3, size);
    const int T4 = T3 + size.cy + 40;

    PageText(hdc, TEXT_RESTART, kRed, 32, DT_CENTER, &size, 30, T4, cw - 30, T4 + 300);
}

// The progress, completion and retry pages: one red text that ends 20 pixels above the
// progress bar, whose top is at half the height.
void DrawBarPage(HDC hdc, LPCWSTR pszText, int cw, int ch)
{
    SIZE size = { 0, 0 };
    PageText(hdc, pszText, kRed, 32, DT_CENTER | DT_BOTTOM, &size, 30, ch / 2 - 180, cw - 30, ch / 2 - 20);
}

}  // namespace

void DrawPage(HDC hdc, int nPage, int cw, int ch)
{
    SetBkMode(hdc, TRANSPARENT);
    switch (nPage) {
    case PAGE_NOTICE:
        DrawNoticePage(hdc, cw, ch);
        break;
    case PAGE_UPDATING:
        DrawBarPage(hdc, TEXT_PROGRESS, cw, ch);
        break;
    case PAGE_COMPLETED:
        DrawBarPage(hdc, TEXT_COMPLETED, cw, ch);
        break;
    case PAGE_FAILED:
        DrawFailedPage(hdc, cw, ch);
        break;
    case PAGE_RETRY:
        DrawBarPage(hdc, TEXT_RETRY, cw, ch);
        break;
    default:
        break;
    }
}

void DrawButton(const DRAWITEMSTRUCT* pDis)
{
    if (!pDis)
        return;
    HDC hdc = pDis->hDC;
    const RECT& rc = pDis->rcItem;

    // A disabled button (an OK that was taken and waits for the reflash tool) must not look as
    // if it could still be pressed: paler, with a grey label, pressed or not.
    const BOOL bDisabled = (pDis->itemState & ODS_DISABLED) != 0;
    COLORREF crFill = kButtonFill;
    if (bDisabled)
        crFill = kButtonDisabledFill;
    else if (pDis->itemState & ODS_SELECTED)
        crFill = kButtonPressedFill;
    HBRUSH hBrush = CreateSolidBrush(crFill);
    HGDIOBJ hOldBrush = hBrush ? SelectObject(hdc, hBrush) : NULL;
    if (hBrush)
        FillRect(hdc, &rc, hBrush);

    if (pDis->itemState & ODS_FOCUS) {
        HPEN hPen = CreatePen(PS_SOLID, 3, RGB(0, 102, 204));
        if (hPen) {
            HGDIOBJ hOldPen = SelectObject(hdc, hPen);
            Rectangle(hdc, rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1);
            SelectObject(hdc, hOldPen);
            DeleteObject(hPen);
        }
    }

    if (hOldBrush)
        SelectObject(hdc, hOldBrush);
    if (hBrush)
        DeleteObject(hBrush);
    SetBkMode(hdc, TRANSPARENT);

    LPCWSTR pszLabel = NULL;
    switch (pDis->CtlID) {
    case IDC_YES:
        pszLabel = TEXT_BUTTON_YES;
        break;
    case IDC_NO:
        pszLabel = TEXT_BUTTON_NO;
        break;
    case IDC_OK:
        pszLabel = TEXT_BUTTON_OK;
        break;
    default:
        break;
    }
    // The label keeps the text colour the device context has, except on a disabled button.
    if (pszLabel) {
        const COLORREF crOld = bDisabled ? SetTextColor(hdc, kButtonDisabledLabel) : CLR_INVALID;
        FitAndDrawText(hdc, pszLabel, 14, DT_CENTER | DT_VCENTER, NULL, NULL, rc);
        if (crOld != CLR_INVALID)
            SetTextColor(hdc, crOld);
    }
}
