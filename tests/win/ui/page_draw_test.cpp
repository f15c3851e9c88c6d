// The pages and buttons drawn on real GDI into a white canvas of the screen's size, read back
// pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "page_draw.h"
#include "ui_test_support.h"

namespace {

struct Box {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;   // inclusive pixel bounds
    bool Empty() const { return right < 0; }
    void Add(int x, int y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
};

template <typename Pred>
Box InkBox(const CCanvas& c, int x0, int y0, int x1, int y1, Pred isInk)
{
    Box b;
    c.Flush();
    for (int y = std::max(0, y0); y <= std::min(c.Height() - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(c.Width() - 1, x1); ++x)
            if (isInk(c.Pixel(x, y)))
                b.Add(x, y);
    return b;
}

struct Screen {
    int cw, ch;
};
const Screen kScreens[] = { { 1920, 1080 }, { 1366, 768 }, { 1024, 768 } };

std::string Name(const Screen& s)
{
    return std::to_string(s.cw) + "x" + std::to_string(s.ch);
}

void PrintTo(const Screen& s, std::ostream* os)
{
    *os << Name(s);
}

// The longest run of dark pixels in one row, between x0 and x1.
struct Run {
    int x = 0, len = 0;
};
Run LongestDarkRun(const CCanvas& c, int y, int x0, int x1)
{
    Run best, cur;
    c.Flush();
    for (int x = x0; x <= x1; ++x) {
        if (IsDarkInk(c.Pixel(x, y))) {
            if (cur.len == 0)
                cur.x = x;
            ++cur.len;
            if (cur.len > best.len)
                best = cur;
        } else {
            cur.len = 0;
        }
    }
    return best;
}

// The 2-pixel frame around the contact text: the rows below yFrom whose longest dark run is
// at least 100 pixels and shorter than maxLen. Returns the frame's outer pixel bounds.
Box FindFrame(const CCanvas& c, int yFrom, int yTo, int maxLen)
{
    Box frame;
    for (int y = yFrom; y <= yTo; ++y) {
        Run r = LongestDarkRun(c, y, 0, c.Width() - 1);
        if (r.len >= 100 && r.len < maxLen) {
            frame.Add(r.x, y);
            frame.Add(r.x + r.len - 1, y);
        }
    }
    return frame;
}

// The text's ink inside a frame sits 15 pixels from the frame at the sides and 5 above and
// below its measured extent: the ink lies a little inside the extent, never outside it.
void ExpectFrameMargins(const CCanvas& c, const Box& frame)
{
    ASSERT_FALSE(frame.Empty()) << "no frame found";
    // Inner edges of a 2-pixel pen centred on the rectangle's outline.
    const int innerLeft = frame.left + 2, innerRight = frame.right - 2;
    const int innerTop = frame.top + 2, innerBottom = frame.bottom - 2;
    const Box ink = InkBox(c, innerLeft, innerTop, innerRight, innerBottom, IsDarkInk);
    ASSERT_FALSE(ink.Empty()) << "no text inside the frame";
    const int ml = ink.left - innerLeft, mr = innerRight - ink.right;
    const int mt = ink.top - innerTop, mb = innerBottom - ink.bottom;
    // The text starts at the left of its first cell; the contact's last character "）" leaves
    // the right part of its cell blank, so the right margin may be up to half a character more.
    const int em = (ink.bottom - ink.top + 1) / 2;
    EXPECT_GE(ml, 13);
    EXPECT_LE(ml, 20);
    EXPECT_GE(mr, 13);
    EXPECT_LE(mr, 20 + em * 2 / 3);
    EXPECT_GE(mt, 3);
    EXPECT_LE(mt, 14);
    EXPECT_GE(mb, 3);
    EXPECT_LE(mb, 14);
}

class PageOnScreen : public ::testing::TestWithParam<Screen> {};

TEST_P(PageOnScreen, NoticeRedPartContinuesTheBlackLine)
{
    const Screen s = GetParam();
    CCanvas c(s.cw, s.ch);
    DrawPage(c.Dc(), PAGE_NOTICE, s.cw, s.ch);

    // The title is red too, above y 100; below it only the middle of notice item 2 is red.
    const Box red = InkBox(c, 0, 100, s.cw - 1, s.ch - 1, IsRedInk);
    ASSERT_FALSE(red.Empty());
    const int em = red.bottom - red.top + 1;
    EXPECT_LT(em, 60) << "the red part spans more than one line";

    const Box before = InkBox(c, 0, red.top, red.left - 1, red.bottom, IsDarkInk);
    const Box inside = InkBox(c, red.left, red.top, red.right, red.bottom, IsDarkInk);
    const Box after = InkBox(c, red.right + 1, red.top, s.cw - 1, red.bottom, IsDarkInk);
    ASSERT_FALSE(before.Empty()) << "no black text before the red part on its line";
    ASSERT_FALSE(after.Empty()) << "no black text after the red part on its line";
    EXPECT_TRUE(inside.Empty()) << "black text overlaps the red part";
    // "、" ends the black part and leaves the rest of its cell blank; "タ" starts the red part
    // at the left of its cell: the gap is less than one character.
    EXPECT_LT(red.left - before.right, em * 3 / 2) << "gap before the red part";
    EXPECT_LT(after.left - red.right, em * 3 / 2) << "gap after the red part";
    // All three parts share the line.
    EXPECT_LT(std::abs(before.bottom - red.bottom), em / 2);
    EXPECT_LT(std::abs(after.bottom - red.bottom), em / 2);
}

TEST_P(PageOnScreen, NoticeContactFrameSitsAroundItsText)
{
    const Screen s = GetParam();
    CCanvas c(s.cw, s.ch);
    DrawPage(c.Dc(), PAGE_NOTICE, s.cw, s.ch);
    // Below the red line, and shorter than the box (whose width is most of the screen).
    const Box red = InkBox(c, 0, 100, s.cw - 1, s.ch - 1, IsRedInk);
    const Box frame = FindFrame(c, red.bottom + 1, s.ch - 1, s.cw - 200 - 200);
    ExpectFrameMargins(c, frame);
}

TEST_P(PageOnScreen, FailedPageContactFrameSitsAroundItsText)
{
    const Screen s = GetParam();
    CCanvas c(s.cw, s.ch);
    DrawPage(c.Dc(), PAGE_FAILED, s.cw, s.ch);
    const Box frame = FindFrame(c, s.ch / 4, s.ch - 1, s.cw);
    ExpectFrameMargins(c, frame);
    EXPECT_LE(std::abs((frame.left + frame.right) / 2 - s.cw / 2), 2) << "frame not centred";
    EXPECT_GE(frame.left, s.cw / 5 - 17);
    EXPECT_LE(frame.right, s.cw - s.cw / 5 + 17);

    // Headline above, restart announcement below the frame, both red and centred.
    const Box head = InkBox(c, 0, 0, s.cw - 1, frame.top - 1, IsRedInk);
    const Box tail = InkBox(c, 0, frame.bottom + 1, s.cw - 1, s.ch - 1, IsRedInk);
    ASSERT_FALSE(head.Empty());
    ASSERT_FALSE(tail.Empty());
    EXPECT_GE(head.top, s.ch / 4);
    EXPECT_GE(tail.top, frame.bottom - 5 + 40);
    // Centred by extent; "。" at a line's end leaves part of its cell blank.
    EXPECT_LE(std::abs((head.left + head.right) / 2 - s.cw / 2), 25);
    EXPECT_LE(std::abs((tail.left + tail.right) / 2 - s.cw / 2), 25);
}

TEST_P(PageOnScreen, BarPagesEndTwentyPixelsAboveTheBar)
{
    const Screen s = GetParam();
    for (int nPage : { PAGE_UPDATING, PAGE_COMPLETED, PAGE_RETRY }) {
        SCOPED_TRACE(nPage);
        CCanvas c(s.cw, s.ch);
        DrawPage(c.Dc(), nPage, s.cw, s.ch);
        const Box red = InkBox(c, 0, 0, s.cw - 1, s.ch - 1, IsRedInk);
        ASSERT_FALSE(red.Empty());
        EXPECT_TRUE(InkBox(c, 0, 0, s.cw - 1, s.ch - 1, IsDarkInk).Empty()) << "black ink on a red page";
        EXPECT_LT(red.bottom, s.ch / 2 - 20);
        EXPECT_GT(red.bottom, s.ch / 2 - 20 - 16) << "text does not end at the bottom of its space";
        EXPECT_GE(red.top, s.ch / 2 - 180);
        EXPECT_GE(red.left, 30);
        EXPECT_LE(red.right, s.cw - 30);
        EXPECT_LE(std::abs((red.left + red.right) / 2 - s.cw / 2), 25) << "not centred";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PageOnScreen, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& i) { return Name(i.param); });

TEST(PageDraw, PageOutsideTheRangeDrawsNothing)
{
    for (int nPage : { -1, 5, 1000 }) {
        CCanvas c(800, 600);
        DrawPage(c.Dc(), nPage, 800, 600);
        EXPECT_TRUE(c.AllPixels(RGB(255, 255, 255))) << nPage;
    }
}

// Buttons: the fill by pressed and disabled state, the focus border 1 pixel inside the edge, the
// label by id, black or (disabled) grey.
struct ButtonCase {
    const char* name;
    UINT uId;
    UINT uState;
    COLORREF crFill;
    bool bBorder;
    bool bLabel;
    bool bGreyLabel = false;
};

void PrintTo(const ButtonCase& c, std::ostream* os)
{
    *os << c.name;
}

const COLORREF kGrey = RGB(224, 224, 224), kLightBlue = RGB(204, 229, 255), kBorder = RGB(0, 102, 204);
const COLORREF kPale = RGB(240, 240, 240);
const ButtonCase kButtonCases[] = {
    { "yes", IDC_YES, 0, kGrey, false, true },
    { "no_focused", IDC_NO, ODS_FOCUS, kGrey, true, true },
    { "ok_pressed", IDC_OK, ODS_SELECTED, kLightBlue, false, true },
    { "ok_pressed_focused", IDC_OK, ODS_SELECTED | ODS_FOCUS, kLightBlue, true, true },
    { "yes_hot_looks_plain", IDC_YES, ODS_HOTLIGHT, kGrey, false, true },
    { "ok_disabled", IDC_OK, ODS_DISABLED, kPale, false, true, true },
    { "ok_disabled_while_pressed", IDC_OK, ODS_DISABLED | ODS_SELECTED, kPale, false, true, true },
    { "no_disabled_hot", IDC_NO, ODS_DISABLED | ODS_HOTLIGHT, kPale, false, true, true },
    { "unknown_id", 1003, ODS_FOCUS, kGrey, true, false },
    { "unknown_id_plain", 7, 0, kGrey, false, false },
};

class ButtonDraw : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ButtonDraw, FillBorderAndLabel)
{
    const ButtonCase& b = GetParam();
    CCanvas c(200, 60);
    c.Fill(RGB(255, 0, 255));
    DRAWITEMSTRUCT dis;
    ZeroMemory(&dis, sizeof(dis));
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = b.uId;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = b.uState;
    dis.hDC = c.Dc();
    SetRect(&dis.rcItem, 0, 0, 200, 60);
    DrawButton(&dis);
    c.Flush();

    EXPECT_EQ(b.crFill, c.Pixel(10, 10));
    EXPECT_EQ(b.crFill, c.Pixel(189, 49));
    for (POINT pt : { POINT{ 1, 30 }, POINT{ 198, 30 }, POINT{ 100, 1 }, POINT{ 100, 58 } })
        EXPECT_EQ(b.bBorder ? kBorder : b.crFill, c.Pixel(pt.x, pt.y)) << pt.x << "," << pt.y;
    if (b.bBorder) {
        EXPECT_EQ(b.crFill, c.Pixel(5, 30)) << "border wider than 3 pixels";
    }
    // The label in the middle: in the device context's own text colour (black), or grey on a
    // disabled button, with no black ink at all. Grey ink: the label's grey and its edges
    // blended into the fill, darker than the fill and not black.
    const Box dark = InkBox(c, 4, 4, 195, 55, IsDarkInk);
    const Box grey = InkBox(c, 4, 4, 195, 55, [](COLORREF p) {
        return GetRValue(p) == GetGValue(p) && GetGValue(p) == GetBValue(p) && GetRValue(p) >= 110 &&
               GetRValue(p) <= 160;
    });
    const Box& label = b.bGreyLabel ? grey : dark;
    EXPECT_EQ(b.bLabel, !label.Empty());
    if (b.bGreyLabel) {
        EXPECT_TRUE(dark.Empty()) << "black ink on a disabled button";
    }
    if (b.bLabel) {
        EXPECT_LE(std::abs((label.left + label.right) / 2 - 100), 3);
        EXPECT_LE(std::abs((label.top + label.bottom) / 2 - 30), 6);
    }
    EXPECT_EQ(TRANSPARENT, GetBkMode(c.Dc()));
    EXPECT_EQ(RGB(0, 0, 0), GetTextColor(c.Dc())) << "the label's colour was left in the device context";
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonDraw, ::testing::ValuesIn(kButtonCases),
                         [](const ::testing::TestParamInfo<ButtonCase>& i) { return std::string(i.param.name); });

TEST(ButtonDraw, LabelsDifferByButtonAndNullIsIgnored)
{
    CCanvas yes(200, 60), no(200, 60), ok(200, 60);
    CCanvas* canvases[] = { &yes, &no, &ok };
    const UINT ids[] = { IDC_YES, IDC_NO, IDC_OK };
    for (int i = 0; i < 3; ++i) {
        DRAWITEMSTRUCT dis;
        ZeroMemory(&dis, sizeof(dis));
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = ids[i];
        dis.hDC = canvases[i]->Dc();
        SetRect(&dis.rcItem, 0, 0, 200, 60);
        DrawButton(&dis);
    }
    EXPECT_FALSE(yes.SameAs(no));
    EXPECT_FALSE(yes.SameAs(ok));
    EXPECT_FALSE(no.SameAs(ok));
    DrawButton(NULL);
}

}  // namespace
