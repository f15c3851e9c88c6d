// The readability check of a painted page, on records made up for each fault it must find.
#include <gtest/gtest.h>

#include "fit_check.h"

namespace {

// Made-up handles: the check only compares them, so no such windows need to exist.
const HWND kMain = (HWND)(INT_PTR)0x100;
const HWND kButton = (HWND)(INT_PTR)0x200;

// Builds a record whose given rectangle and measured size both follow from rcText. The check reads
// neither of them, nor the largest size and the format; they are set so that no field stays
// undefined.
FitRecord Text(const char* pszLabel, int nPoint, RECT rcText, HWND hWnd = kMain)
{
    FitRecord r;
    r.strLabel = pszLabel;
    r.hWnd = hWnd;
    r.nMaxPoint = 32;
    r.uFormat = 0;
    r.rc = rcText;
    r.nChosenPoint = nPoint;
    r.size.cx = rcText.right - rcText.left;
    r.size.cy = rcText.bottom - rcText.top;
    r.bMeasureOnly = false;
    r.rcText = rcText;
    return r;
}

struct Case {
    const char* pszName;
    std::vector<FitRecord> records;
    std::vector<ControlRect> controls;
    std::vector<std::string> expected;   // exactly these problems, in this order
};

// googletest calls this to name the case in its messages instead of dumping the bytes of the
// struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.pszName;
}

class CheckPageFitCase : public ::testing::TestWithParam<Case> {};

TEST_P(CheckPageFitCase, FindsExactlyTheProblems)
{
    const Case& c = GetParam();
    // Compares the whole list on a page of 1000 x 800, so a missing, an extra or a reordered
    // problem fails.
    EXPECT_EQ(CheckPageFit(c.records, kMain, 1000, 800, c.controls), c.expected);
}

// Works on its own copy, so it can wrap a Text call inside the table.
FitRecord MeasureOnly(FitRecord r)
{
    r.bMeasureOnly = true;
    return r;
}

const ControlRect kBar = { (HWND)(INT_PTR)0x300, { 30, 400, 970, 500 } };

// Several cases sit right on a limit. In Readable the body is exactly 9 pt and starts at 80, where
// the title ends; the button label lies on its button without a report, as it belongs to another
// window. The two overlapping texts share the single pixel (99, 29), and the progress text reaches
// one row into the bar, 401 against 400. The names become part of the test names, so they hold
// letters only.
INSTANTIATE_TEST_SUITE_P(
    Pages, CheckPageFitCase,
    ::testing::Values(
        Case{ "Readable",
              { Text("title", 18, { 50, 50, 400, 80 }), Text("body", 9, { 50, 80, 400, 390 }),
                Text("Yes button", 14, { 420, 700, 480, 730 }, kButton) },
              { kBar, { kButton, { 390, 680, 590, 740 } } },
              {} },
        Case{ "TouchingEdgesDoNotOverlap",
              { Text("piece 2", 12, { 10, 10, 100, 30 }), Text("piece 3", 12, { 100, 10, 200, 30 }) }, {}, {} },
        Case{ "SmallSize",
              { Text("body", 8, { 50, 80, 400, 390 }) }, {}, { "below 9 pt: body 8 pt" } },
        Case{ "NotDrawn",
              { Text("title", 0, { 0, 0, 0, 0 }) }, {}, { "cut: title fits at no size and is not drawn" } },
        Case{ "OffThePage",
              { Text("announcement", 32, { 100, 780, 300, 830 }) }, {},
              { "leaves the page: announcement at 32 pt, (100, 780, 300, 830)" } },
        Case{ "TwoTextsOverlap",
              { Text("a", 12, { 0, 0, 100, 30 }), Text("b", 12, { 99, 29, 200, 60 }) }, {},
              { "overlap: a at 12 pt, (0, 0, 100, 30) / b at 12 pt, (99, 29, 200, 60)" } },
        Case{ "UnderTheBar",
              { Text("progress", 20, { 30, 350, 900, 401 }) }, { kBar },
              { "under a control: progress at 20 pt, (30, 350, 900, 401)" } },
        Case{ "MeasureOnlyIsNotAText",
              { MeasureOnly(Text("whole notice", 5, { 0, 0, 2000, 2000 })), Text("piece", 12, { 10, 10, 50, 50 }) },
              {}, {} },
        Case{ "ButtonLabelIsNotAPageText",
              { Text("question", 12, { 300, 650, 700, 690 }), Text("OK button", 14, { 400, 660, 600, 690 }, kButton) },
              {}, {} }),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.pszName); });

}  // namespace
