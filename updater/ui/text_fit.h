// Every text of the main window is drawn at the largest size that fits its rectangle.
#pragma once

#include <windows.h>

#define TEXT_FONT_FACE L"Meiryo UI"

// Draws the text in "Meiryo UI" at the largest size from nMaxPoint down that fits strictly
// inside rc (placing DT_VCENTER and DT_BOTTOM itself, which DrawText does only for one line),
// or with pnChosenPoint only stores that size. When nothing fits, nothing is drawn and neither
// output is written. The caller sets text colour and background mode.
void FitAndDrawText(HDC hdc, LPCWSTR pszText, int nMaxPoint, UINT uFormat, SIZE* pSize, int* pnChosenPoint,
                    RECT rc);
