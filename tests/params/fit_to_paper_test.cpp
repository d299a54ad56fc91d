#include "params/fit_to_paper.h"

#include <gtest/gtest.h>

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
