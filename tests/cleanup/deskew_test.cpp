// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleanup/deskew.h"

#include "bitmap/bitmap.h"
#include "tests/cleanup/text_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <cmath>

namespace im {
namespace {

using test::DrawPage;
using test::TextMask;
using test::WhitePaper;

// Half an A4 page at 150 dpi, lines of 10-point text: lines long enough to hold a slope of a
// tenth of a degree (1240 pixels rise 2 in that).
constexpr std::int32_t kWidth = 1240;
constexpr std::int32_t kHeight = 880;
constexpr std::int32_t kDpi = 150;
constexpr std::int32_t kPitch = 30;

struct SkewCase {
    double degrees;
    std::int32_t dpi;
};

// Slopes either way across the searched range, at the resolution the page claims and with none
// named (then the resolution is taken from the width).
constexpr SkewCase kSkewCases[] = {
    {-4.75, kDpi}, // near the end of the sweep
    {-2.3, kDpi},  // between two sweep steps
    {-0.35, kDpi}, // small, yet worth a turn
    {0.6, kDpi},
    {1.25, kDpi},
    {3.9, kDpi},
    {2.0, 0}, // unknown resolution: 1240 pixels wide is taken for 150 dpi
    // The same text said to be 300 dpi: the sweep then runs on the picture reduced twice.
    {-3.2, 300},
};

class FindSkewTest : public ::testing::TestWithParam<SkewCase> {};

TEST_P(FindSkewTest, FindsTheAngleWithinATenthOfADegree) {
    const auto mask = TextMask(kWidth, kHeight, kPitch, 7);
    TImBitmap page;
    DrawPage(page, mask, kWidth, kHeight, GetParam().degrees, WhitePaper(), 0.1, 12, 3);
    const TImSkew skew = FindSkew(page, GetParam().dpi);
    EXPECT_TRUE(skew.Clear) << "confidence " << skew.Confidence;
    EXPECT_NEAR(skew.Degrees, GetParam().degrees, 0.1);
}

INSTANTIATE_TEST_SUITE_P(TurnedTextPages, FindSkewTest, ::testing::ValuesIn(kSkewCases));

// The share of the straight mask's ink rows that the page's dark pixels fill: a straight page
// has its ink in the mask's rows, a turned one smears it across the gaps between lines.
double InkOutsideLines(TImBitmap& page, const std::vector<std::uint8_t>& mask) {
    std::int64_t dark = 0;
    std::int64_t outside = 0;
    for (std::int32_t y = 0; y < page.GetHeight(); ++y) {
        bool line = false;
        for (std::int32_t x = 0; x < kWidth && !line; ++x) {
            line = mask[static_cast<std::size_t>(y) * kWidth + x] != 0;
        }
        for (std::int32_t x = 0; x < page.GetWidth(); ++x) {
            if (page.GetPixelRGB(x, y)[1] < 128) {
                ++dark;
                outside += line ? 0 : 1;
            }
        }
    }
    return dark == 0 ? 1.0 : static_cast<double>(outside) / static_cast<double>(dark);
}

TEST(DeskewPageTest, TurnsATurnedPageStraight) {
    const auto mask = TextMask(kWidth, kHeight, kPitch, 7);
    TImBitmap page;
    DrawPage(page, mask, kWidth, kHeight, 2.5, WhitePaper(), 0.1, 12, 3);
    const double before = InkOutsideLines(page, mask);
    const TImDeskewResult result = DeskewPage(page, kDpi);
    ASSERT_EQ(result.Outcome, TImDeskewOutcome::Turned);
    EXPECT_NEAR(result.Degrees, 2.5, 0.1);
    EXPECT_EQ(page.GetWidth(), kWidth);
    EXPECT_EQ(page.GetHeight(), kHeight);
    EXPECT_EQ(page.GetPixelFormat(), pf24RGB);
    const double after = InkOutsideLines(page, mask);
    EXPECT_GT(before, 0.1);
    EXPECT_LT(after, 0.02) << "before " << before;
    // The corners turned in are paper, not black.
    EXPECT_GT(page.GetPixelRGB(0, 0)[1], 200);
    EXPECT_GT(page.GetPixelRGB(kWidth - 1, kHeight - 1)[1], 200);
}

TEST(DeskewPageTest, TurnsABlackAndWhitePageAndKeepsItBilevel) {
    const auto mask = TextMask(kWidth, kHeight, kPitch, 11);
    TImBitmap page;
    DrawPage(page, mask, kWidth, kHeight, -1.5, WhitePaper(), 0.0, 0, 3);
    page.SetPixelFormat(pf1g);
    ASSERT_EQ(page.GetPixelFormat(), pf1g);
    const TImDeskewResult result = DeskewPage(page, kDpi);
    ASSERT_EQ(result.Outcome, TImDeskewOutcome::Turned);
    EXPECT_NEAR(result.Degrees, -1.5, 0.1);
    EXPECT_EQ(page.GetPixelFormat(), pf1g);
    EXPECT_LT(InkOutsideLines(page, mask), 0.02);
}

TEST(DeskewPageTest, LeavesAStraightPageAlone) {
    const auto mask = TextMask(kWidth, kHeight, kPitch, 5);
    TImBitmap page;
    DrawPage(page, mask, kWidth, kHeight, 0.0, WhitePaper(), 0.1, 12, 3);
    TImBitmap original;
    ASSERT_TRUE(original.Assign(page));
    const TImDeskewResult result = DeskewPage(page, kDpi);
    EXPECT_EQ(result.Outcome, TImDeskewOutcome::Straight) << result.Degrees;
    test::ExpectSamePixels(page, original);
}

// Pages without text lines: nothing on them has a slope to measure, and they keep every pixel.
struct NoTextCase {
    const char* name;
    test::TPaper paper;
};

std::array<double, 3> Grey(double value) { return {value, value, value}; }

const NoTextCase kNoTextCases[] = {
    // Paper with scanner noise only.
    {"blank", [](std::int32_t, std::int32_t) { return Grey(240); }},
    // A photograph's soft shapes: overlapping round blobs and gradients in colour.
    {"photo",
     [](std::int32_t x, std::int32_t y) {
         const double u = x / 60.0;
         const double v = y / 45.0;
         const double light = 128 + 60 * std::sin(u) * std::cos(v) + 40 * std::sin(0.7 * u + v);
         const double blob = std::hypot(x - 600.0, y - 420.0) < 150 ? -70 : 0;
         return std::array<double, 3>{light + blob, light * 0.8, 200 - light / 2};
     }},
};

class DeskewNoTextTest : public ::testing::TestWithParam<NoTextCase> {};

TEST_P(DeskewNoTextTest, LeavesThePageAsItIs) {
    const std::vector<std::uint8_t> nothing(static_cast<std::size_t>(kWidth) * kHeight, 0);
    TImBitmap page;
    DrawPage(page, nothing, kWidth, kHeight, 0.0, GetParam().paper, 0.1, 10, 9);
    TImBitmap original;
    ASSERT_TRUE(original.Assign(page));
    const TImDeskewResult result = DeskewPage(page, kDpi);
    EXPECT_EQ(result.Outcome, TImDeskewOutcome::NoClearAngle) << result.Degrees;
    test::ExpectSamePixels(page, original);
}

INSTANTIATE_TEST_SUITE_P(Pages, DeskewNoTextTest, ::testing::ValuesIn(kNoTextCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(DeskewPageTest, RefusesOtherFormats) {
    TImBitmap page(40, 40, pf8g);
    ASSERT_FALSE(page.IsEmpty());
    EXPECT_EQ(DeskewPage(page, kDpi).Outcome, TImDeskewOutcome::Failed);
    EXPECT_EQ(page.GetPixelFormat(), pf8g);
}

// Pictures smaller than the search can measure (a stamp-sized scan) are said to have no slope.
TEST(DeskewPageTest, TinyPictureHasNoClearAngle) {
    TImBitmap page(3, 2, pf24RGB);
    ASSERT_FALSE(page.IsEmpty());
    page.Fill(0);
    EXPECT_EQ(DeskewPage(page, kDpi).Outcome, TImDeskewOutcome::NoClearAngle);
}

} // namespace
} // namespace im
