// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/fit_to_paper.h"

#include <gtest/gtest.h>

#include <ostream>

namespace im {
namespace {

struct FitCase {
    std::int32_t w, h, paper_w, paper_h, printed_w, printed_h;
};

// A4 is 595 × 842 points; each row pins one rounding trap of the placement rule.
constexpr FitCase kCases[] = {
    {1000, 800, 595, 842, 594, 475},      // width fills the paper yet lands one point short
    {4000, 3000, 595, 842, 594, 446},     // a 12-megapixel photo: also one point short
    {2480, 3508, 595, 842, 595, 841},     // A4 scan at 300 dpi: width exact, height truncated
    {800, 1000, 595, 842, 595, 743},      // portrait: the width decides
    {1, 1, 595, 842, 595, 595},           // one pixel fills the width
    {0, 800, 595, 842, 0, 0},             // an empty side prints nothing
    {800, 0, 595, 842, 0, 0},             // likewise for the height
    {1, 100000, 595, 842, 1, 842},        // a side truncated to 0 becomes 1
    {612, 1008, 612, 1008, 612, 1008},    // Legal at one pixel per point: exact
    {1000, 1500, 595, 842, 561, 842},     // height decides
    {100, 100, 595, 842, 595, 595},       // upscaling
    {3000, 4000, 2384, 3370, 2383, 3178}, // A0: the filling side is one point short too
};

class FitToPaperTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitToPaperTest, MatchesReferenceSizes) {
    const FitCase& c = GetParam();
    const TPrintedSize printed = FitToPaper(c.w, c.h, c.paper_w, c.paper_h);
    EXPECT_EQ(printed.Width, c.printed_w) << c.w << " x " << c.h;
    EXPECT_EQ(printed.Height, c.printed_h) << c.w << " x " << c.h;
}

INSTANTIATE_TEST_SUITE_P(Paper, FitToPaperTest, ::testing::ValuesIn(kCases));

// The reason the products use extended precision: in double the first row gives 595.
TEST(FitToPaperPrecisionTest, DoubleProductWouldNotTruncate) {
    const double f = 595.0 / 1000.0;
    EXPECT_EQ(static_cast<int>(1000 * f), 595);
    EXPECT_EQ(FitToPaper(1000, 800, 595, 842).Width, 594);
}

} // namespace
} // namespace im

namespace im {

// Failures show the placement in words.
void PrintTo(const TImPagePlacement& p, std::ostream* out) {
    *out << "paper " << p.PaperWidth << " x " << p.PaperHeight << ", " << p.Width << " x "
         << p.Height << " at " << p.Left << ", " << p.Top;
}

namespace {

// The default layout is the writers' own placement, for every paper and picture of the table.
TEST(PlacePictureTest, DefaultLayoutIsTheWritersPlacement) {
    for (const FitCase& c : kCases) {
        if (c.w == 0 || c.h == 0) { continue; }
        EXPECT_EQ(PlacePicture(c.w, c.h, 300, 300, c.paper_w, c.paper_h, {}),
                  PlaceTopLeft(c.w, c.h, c.paper_w, c.paper_h))
            << c.w << " x " << c.h;
        EXPECT_EQ(PlaceTopLeft(c.w, c.h, c.paper_w, c.paper_h),
                  (TImPagePlacement{c.paper_w, c.paper_h, 0, 0, c.printed_w, c.printed_h}));
    }
}

TEST(PlacePictureTest, LayoutsGiveTheirPaperAndPlace) {
    struct TCase {
        const char* Name;
        std::int32_t W, H, DpiX, DpiY, PaperW, PaperH;
        TImPageLayout Layout;
        TImPagePlacement Expected;
    };
    using enum TImOrientation;
    // One case a line.
    // clang-format off
    const TCase cases[] = {
        // The picture's size: 2480 × 3508 at 300 dpi is A4 rounded; 0 dpi is 72.
        {"picture size", 2480, 3508, 300, 300, 595, 842, {true}, {595, 842, 0, 0, 595, 842}},
        {"no resolution", 640, 480, 0, 0, 595, 842, {true}, {640, 480, 0, 0, 640, 480}},
        {"wide pixels", 200, 100, 100, 50, 595, 842, {true}, {144, 144, 0, 0, 144, 144}},
        {"tiny", 1, 1, 600, 600, 595, 842, {true}, {1, 1, 0, 0, 1, 1}},
        {"with margins", 640, 480, 72, 72, 595, 842, {true, AsGiven, 28}, {696, 536, 28, 28, 640, 480}},
        // 100,000 pixels at 72 dpi pass 14,400 points: scaled down as a whole.
        {"too large", 100000, 50000, 72, 72, 595, 842, {true}, {14400, 7200, 0, 0, 14400, 7200}},
        // Orientation turns the paper, not the picture.
        {"landscape", 1000, 800, 300, 300, 595, 842, {false, Landscape}, {842, 595, 0, 0, 743, 595}},
        {"portrait of ledger", 1000, 800, 300, 300, 1224, 792, {false, Portrait}, {792, 1224, 0, 0, 792, 633}},
        {"auto, wide picture", 1000, 800, 300, 300, 595, 842, {false, Automatic}, {842, 595, 0, 0, 743, 595}},
        {"auto, tall picture", 800, 1000, 300, 300, 842, 595, {false, Automatic}, {595, 842, 0, 0, 595, 743}},
        {"auto, square picture", 800, 800, 300, 300, 595, 842, {false, Automatic}, {595, 842, 0, 0, 595, 595}},
        // Margins shrink the room; centring splits what is left, rounding down.
        {"margin", 1000, 800, 300, 300, 595, 842, {false, AsGiven, 36}, {595, 842, 36, 36, 523, 418}},
        {"centre", 1000, 800, 300, 300, 595, 842, {false, AsGiven, 0, true}, {595, 842, 0, 183, 594, 475}},
        {"centre in margins", 1000, 800, 300, 300, 595, 842, {false, AsGiven, 36, true}, {595, 842, 36, 212, 523, 418}},
        // A margin wider than half the paper leaves one point.
        {"margin too wide", 10, 10, 300, 300, 100, 50, {false, AsGiven, 40}, {100, 50, 24, 24, 2, 2}},
    };
    // clang-format on
    for (const TCase& c : cases) {
        EXPECT_EQ(PlacePicture(c.W, c.H, c.DpiX, c.DpiY, c.PaperW, c.PaperH, c.Layout), c.Expected)
            << c.Name;
    }
}

} // namespace
} // namespace im
