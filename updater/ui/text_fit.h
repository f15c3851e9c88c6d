// Every text of the main window is drawn at the largest size that fits its rectangle.
#pragma once

#include <windows.h>

#define TEXT_FONT_FACE L"Meiryo UI"

// Tries "Meiryo UI" from nMaxPoint points down to 1 and takes the first size at which the
// measured text is strictly narrower and strictly lower than rc. At that size it draws the
// text (placing DT_VCENTER and DT_BOTTOM itself) unless pnChosenPoint is given, in which case
// it only stores the size. pSize receives the measured extent (widest line, all lines). When
// nothing fits, nothing is drawn and neither output is written. The caller sets text colour
// and background mode.
void FitAndDrawText(HDC hdc, LPCWSTR pszText, int nMaxPoint, UINT uFormat, SIZE* pSize, int* pnChosenPoint,
                    RECT rc);
