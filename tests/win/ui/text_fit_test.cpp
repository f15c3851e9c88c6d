// FitAndDrawText on real GDI: a memory device context under Wine, "Meiryo UI" mapped to the
// prefix's Japanese font.
#include <gtest/gtest.h>

#include "font_watch.h"
#include "text_fit.h"
#include "ui_test_support.h"

namespace {

const wchar_t kOneLine[] = L"ファームウェア更新 Update";
const wchar_t kTwoLines[] = L"現在、ファームウェアのアップデート中です。\nタッチパッドに触れないでください。";

RECT Rect(int l, int t, int r, int b)
{
    RECT rc = { l, t, r, b };
    return rc;
}

// The size and extent chosen for a text in a rectangle, measured only.
struct Fit {
    int nPoint;
    SIZE size;
};
Fit Measure(HDC hdc, LPCWSTR pszText, int nMax, UINT uFormat, RECT rc)
{
    Fit f = { -7, { -7, -7 } };
    FitAndDrawText(hdc, pszText, nMax, uFormat, &f.size, &f.nPoint, rc);
    return f;
}

// The text drawn by hand the way a caller expects it: the font at nPoint, DrawTextExW into rc.
void DrawReference(HDC hdc, LPCWSTR pszText, int nPoint, UINT uFormat, RECT rc)
{
    HFONT hFont = CreateFontW(-MulDiv(nPoint, GetDeviceCaps(hdc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                              FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0,
                              L"Meiryo UI");
    HGDIOBJ hOld = SelectObject(hdc, hFont);
    DrawTextExW(hdc, const_cast<LPWSTR>(pszText), -1, &rc, uFormat, NULL);
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
}

TEST(FitAndDrawText, FitTestIsStrictInBothDirections)
{
    CCanvas canvas(1600, 400);
    const Fit full = Measure(canvas.Dc(), kOneLine, 20, 0, Rect(0, 0, 1500, 300));
    ASSERT_EQ(20, full.nPoint);
    ASSERT_GT(full.size.cx, 0);
    ASSERT_GT(full.size.cy, 0);

    struct Case {
        const char* name;
        int dx, dy;   // rectangle = measured extent at 20 points plus these
        bool bFitsAt20;
    } cases[] = {
        { "width equal", 0, 1, false },
        { "height equal", 1, 0, false },
        { "both equal", 0, 0, false },
        { "one pixel more each way", 1, 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fit f = Measure(canvas.Dc(), kOneLine, 20, 0, Rect(10, 10, 10 + full.size.cx + c.dx, 10 + full.size.cy + c.dy));
        if (c.bFitsAt20) {
            EXPECT_EQ(20, f.nPoint);
            EXPECT_EQ(full.size.cx, f.size.cx);
            EXPECT_EQ(full.size.cy, f.size.cy);
        } else {
            EXPECT_GE(f.nPoint, 1);
            EXPECT_LT(f.nPoint, 20);
            EXPECT_LT(f.size.cx, full.size.cx + c.dx);
            EXPECT_LT(f.size.cy, full.size.cy + c.dy);
        }
    }
}

TEST(FitAndDrawText, ChosenSizeOnlyMeasuresAndDrawsNothing)
{
    CCanvas canvas(1200, 300);
    HGDIOBJ hFontBefore = GetCurrentObject(canvas.Dc(), OBJ_FONT);
    const RECT rc = Rect(20, 20, 1100, 280);

    const Fit f = Measure(canvas.Dc(), kTwoLines, 24, DT_CENTER, rc);
    EXPECT_EQ(24, f.nPoint);
    EXPECT_TRUE(canvas.AllPixels(RGB(255, 255, 255))) << "a measuring call drew something";

    // The drawing call reports the same extent and does draw.
    SIZE drawn = { -7, -7 };
    FitAndDrawText(canvas.Dc(), kTwoLines, 24, DT_CENTER, &drawn, NULL, rc);
    EXPECT_EQ(f.size.cx, drawn.cx);
    EXPECT_EQ(f.size.cy, drawn.cy);
    EXPECT_FALSE(canvas.AllPixels(RGB(255, 255, 255)));
    // The text has two lines: higher than one line, as wide as its wider line.
    const Fit one = Measure(canvas.Dc(), L"現在、ファームウェアのアップデート中です。", 24, 0, rc);
    EXPECT_GT(f.size.cy, one.size.cy);
    EXPECT_EQ(f.size.cx, one.size.cx);

    EXPECT_EQ(hFontBefore, GetCurrentObject(canvas.Dc(), OBJ_FONT)) << "the caller's font was not restored";
}

TEST(FitAndDrawText, NothingFitsLeavesCanvasAndOutputsAlone)
{
    struct Case {
        const char* name;
        int nMax;
        RECT rc;
        bool bMeasureOnly;
    } cases[] = {
        { "one pixel rectangle", 32, Rect(5, 5, 6, 6), false },
        { "one pixel rectangle, measuring", 32, Rect(5, 5, 6, 6), true },
        { "empty rectangle", 32, Rect(5, 5, 5, 5), false },
        { "inverted rectangle", 32, Rect(300, 200, 5, 5), false },
        { "maximum 0", 0, Rect(0, 0, 600, 200), false },
        { "maximum negative", -3, Rect(0, 0, 600, 200), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCanvas canvas(600, 200);
        SIZE size = { -7, -9 };
        int nPoint = -11;
        FitAndDrawText(canvas.Dc(), kOneLine, c.nMax, DT_CENTER | DT_VCENTER, &size, c.bMeasureOnly ? &nPoint : NULL, c.rc);
        EXPECT_TRUE(canvas.AllPixels(RGB(255, 255, 255)));
        EXPECT_EQ(-7, size.cx);
        EXPECT_EQ(-9, size.cy);
        EXPECT_EQ(-11, nPoint);
    }
}

// The text is placed vertically by moving the top of the rectangle: (height - mh) / 2 down for
// DT_VCENTER, bottom - mh for DT_BOTTOM (DT_VCENTER wins over both), the rectangle as given
// otherwise. Compared pixel for pixel with DrawTextExW into the expected rectangle.
TEST(FitAndDrawText, PlacesTextVerticallyItself)
{
    CCanvas probe(10, 10);
    const int nPoint = 20;
    const Fit two = Measure(probe.Dc(), kTwoLines, nPoint, DT_CENTER, Rect(0, 0, 1500, 800));
    ASSERT_EQ(nPoint, two.nPoint);
    const int mh = two.size.cy;

    // Height mh + 201 leaves an odd 201 pixels: half of them truncates to 100.
    const int top = 10, left = 40, right = 1040, bottom = top + mh + 201;
    struct Case {
        const char* name;
        UINT uFormat;
        int nExpectedTop;
    } cases[] = {
        { "centre", DT_CENTER | DT_VCENTER, top + 100 },
        { "bottom", DT_CENTER | DT_BOTTOM, bottom - mh },
        { "centre wins over bottom", DT_CENTER | DT_VCENTER | DT_BOTTOM, top + 100 },
        { "left and top", 0, top },
        { "horizontal centre only", DT_CENTER, top },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCanvas actual(1100, bottom + 20);
        CCanvas expected(1100, bottom + 20);
        CCanvas offByOne(1100, bottom + 20);
        FitAndDrawText(actual.Dc(), kTwoLines, nPoint, c.uFormat, NULL, NULL, Rect(left, top, right, bottom));
        DrawReference(expected.Dc(), kTwoLines, nPoint, c.uFormat, Rect(left, c.nExpectedTop, right, bottom));
        DrawReference(offByOne.Dc(), kTwoLines, nPoint, c.uFormat, Rect(left, c.nExpectedTop + 1, right, bottom));
        EXPECT_TRUE(actual.SameAs(expected));
        EXPECT_FALSE(actual.SameAs(offByOne)) << "the comparison cannot tell one pixel apart";
    }
}

TEST(FitAndDrawText, ShrinksToTheLargestSizeThatFits)
{
    CCanvas canvas(800, 200);
    // Each point size measured on its own in a wide space ...
    int cxAt[33] = {};
    for (int p = 1; p <= 32; ++p)
        cxAt[p] = Measure(canvas.Dc(), kOneLine, p, 0, Rect(0, 0, 5000, 5000)).size.cx;
    // ... and a space just wide enough for 15 points gives 15 points when the search starts at 32.
    const Fit f = Measure(canvas.Dc(), kOneLine, 32, 0, Rect(0, 0, cxAt[15] + 1, 5000));
    EXPECT_EQ(15, f.nPoint);
    EXPECT_EQ(cxAt[15], f.size.cx);
    EXPECT_LT(cxAt[15], cxAt[16]);
}

// Every paint fits each of its texts afresh, so a font left behind by a call adds up towards the
// process's GDI limit, after which no text draws. Each way through the routine: drawing and
// measuring, at the first size tried and after shrinking, and when nothing fits.
TEST(FitAndDrawText, EveryFontItCreatesIsDeselectedAndDeleted)
{
    CCanvas probe(10, 10);
    const Fit full = Measure(probe.Dc(), kOneLine, 24, DT_CENTER, Rect(0, 0, 1500, 300));
    ASSERT_EQ(24, full.nPoint);
    const RECT rcHalf = Rect(0, 0, full.size.cx / 2, 300);  // fits some sizes below the maximum
    struct Case {
        const char* name;
        RECT rc;
        bool bMeasureOnly;
    } cases[] = {
        { "drawn at the maximum", Rect(0, 0, 1500, 300), false },
        { "drawn after shrinking", rcHalf, false },
        { "measured at the maximum", Rect(0, 0, 1500, 300), true },
        { "measured after shrinking", rcHalf, true },
        { "fits at no size", Rect(0, 0, 6, 6), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCanvas canvas(1600, 400);
        HGDIOBJ hFontBefore = GetCurrentObject(canvas.Dc(), OBJ_FONT);
        SIZE size = { 0, 0 };
        int nPoint = 0;
        CFontWatch watch;
        ASSERT_TRUE(watch.Watching()) << "this program imports no CreateFontW, SelectObject or DeleteObject";
        FitAndDrawText(canvas.Dc(), kOneLine, 24, DT_CENTER, &size, c.bMeasureOnly ? &nPoint : NULL, c.rc);
        EXPECT_GT(watch.Created(), 0) << "the watch saw no font created";
        EXPECT_EQ(0, watch.Alive()) << watch.Alive() << " of " << watch.Created() << " fonts were left alive";
        EXPECT_EQ(0, watch.RefusedDeletes()) << "a font was deleted while still selected";
        EXPECT_EQ(hFontBefore, GetCurrentObject(canvas.Dc(), OBJ_FONT)) << "the caller's font was not restored";
    }
}

}  // namespace
