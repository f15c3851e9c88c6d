// Benchmark, not a test: one full paint of the notice page (white background and DrawPage)
// into a 32-bit DIB of 1920x1080 and of 3840x2160. Prints the median and the fastest of 15
// paints after one warm-up paint, in milliseconds.
#include <windows.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "page_draw.h"

int wmain()
{
    const SIZE sizes[] = { { 1920, 1080 }, { 3840, 2160 } };
    for (const SIZE& s : sizes) {
        BITMAPINFO bmi;
        ZeroMemory(&bmi, sizeof(bmi));
        bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
        bmi.bmiHeader.biWidth = s.cx;
        bmi.bmiHeader.biHeight = -s.cy;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        HDC hdc = CreateCompatibleDC(NULL);
        void* pv = NULL;
        HBITMAP hbm = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &pv, NULL, 0);
        HGDIOBJ hOld = SelectObject(hdc, hbm);
        RECT rc = { 0, 0, s.cx, s.cy };
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        std::vector<double> ms;
        for (int i = 0; i < 16; ++i) {
            LARGE_INTEGER t0, t1;
            QueryPerformanceCounter(&t0);
            FillRect(hdc, &rc, (HBRUSH)GetStockObject(WHITE_BRUSH));
            DrawPage(hdc, PAGE_NOTICE, s.cx, s.cy);
            GdiFlush();
            QueryPerformanceCounter(&t1);
            if (i > 0)
                ms.push_back((double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)f.QuadPart);
        }
        std::sort(ms.begin(), ms.end());
        printf("notice page %ldx%ld: median %.1f ms, fastest %.1f ms\n", s.cx, s.cy, ms[ms.size() / 2], ms[0]);
        SelectObject(hdc, hOld);
        DeleteObject(hbm);
        DeleteDC(hdc);
    }
    return 0;
}
