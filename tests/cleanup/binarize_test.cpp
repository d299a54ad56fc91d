// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleanup/binarize.h"

#include "bitmap/bitmap.h"
#include "tests/cleanup/text_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace im {
namespace {

using test::DrawPage;
using test::TextMask;

constexpr std::int32_t kWidth = 620;
constexpr std::int32_t kHeight = 880;
constexpr std::int32_t kDpi = 150;
constexpr std::int32_t kPitch = 30;

// How a bilevel page matches the ink it was drawn from.
struct TMatch {
    double InkKept = 0.0;    // share of the ink pixels that are black
    double PaperBlack = 0.0; // share of the paper pixels that are black
};

TMatch Compare(TImBitmap& page, const std::vector<std::uint8_t>& mask) {
    std::int64_t ink = 0;
    std::int64_t ink_black = 0;
    std::int64_t paper = 0;
    std::int64_t paper_black = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        const std::uint8_t* row = page.GetRow(y);
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const bool black = ((row[x >> 3] >> (7 - (x & 7))) & 1) == 0;
            if (mask[static_cast<std::size_t>(y) * kWidth + x] != 0) {
                ++ink;
                ink_black += black ? 1 : 0;
            } else {
                ++paper;
                paper_black += black ? 1 : 0;
            }
        }
    }
    return {static_cast<double>(ink_black) / static_cast<double>(ink),
            static_cast<double>(paper_black) / static_cast<double>(paper)};
}

struct PaperCase {
    const char* name;
    test::TPaper paper;
    double noise;            // levels either way
    double paper_black_most; // the share of the paper the local threshold may blacken
};

const PaperCase kPaperCases[] = {
    // The shadow of a book's spine: white paper darkening to a fifth of its brightness across
    // the page, its text as dark against it as anywhere.
    {"shadow",
     [](std::int32_t x, std::int32_t) {
         const double light = 240 - 190.0 * x / kWidth;
         return std::array<double, 3>{light, light, light};
     },
     8, 0.01},
    // Blue paper (luminance about 110) with noise: one threshold at the page's mean splits the
    // paper's own grain into black and white.
    {"blue paper",
     [](std::int32_t, std::int32_t) {
         return std::array<double, 3>{200, 110, 60};
     },
     14, 0.01},
    // A stain: yellow paper with a darker brown patch across the middle of the text; the
    // patch's edge blackens a band about a window wide on its dark side.
    {"stain",
     [](std::int32_t x, std::int32_t y) {
         const bool patch = std::abs(x - kWidth / 2) < 150 && std::abs(y - kHeight / 2) < 200;
         return patch ? std::array<double, 3>{40, 100, 140} : std::array<double, 3>{150, 235, 245};
     },
     8, 0.02},
};

class BinarizePageTest : public ::testing::TestWithParam<PaperCase> {};

// The local threshold keeps the text on every paper, where the global threshold (the bitmap's
// own conversion at the mean luminance) loses it on the same page.
TEST_P(BinarizePageTest, KeepsTheTextWhereOneThresholdLosesIt) {
    const auto mask = TextMask(kWidth, kHeight, kPitch, 21);
    TImBitmap page;
    DrawPage(page, mask, kWidth, kHeight, 0.0, GetParam().paper, 0.25, GetParam().noise, 4);
    TImBitmap global;
    ASSERT_TRUE(global.Assign(page));
    global.SetPixelFormat(pf1g);
    ASSERT_EQ(global.GetPixelFormat(), pf1g);

    ASSERT_EQ(BinarizePage(page, kDpi), TImBinarizeOutcome::Converted);
    ASSERT_EQ(page.GetPixelFormat(), pf1g);
    ASSERT_EQ(page.GetWidth(), kWidth);
    ASSERT_EQ(page.GetHeight(), kHeight);

    const TMatch local = Compare(page, mask);
    EXPECT_GT(local.InkKept, 0.9);
    EXPECT_LT(local.PaperBlack, GetParam().paper_black_most);
    const TMatch one = Compare(global, mask);
    EXPECT_TRUE(one.InkKept < 0.9 || one.PaperBlack > 0.05)
        << "the page does not show the fault: " << one.InkKept << " " << one.PaperBlack;
}

// The page prepared for recognition holds its text for one threshold too (recognition uses one):
// the paper the local threshold found is white whatever its shade, the ink kept in gray; and it
// makes nearly the same black and white page as the page it was made from.
TEST_P(BinarizePageTest, ClearedPaperLeavesOneThresholdTheText) {
    const auto mask = TextMask(kWidth, kHeight, kPitch, 21);
    TImBitmap page;
    DrawPage(page, mask, kWidth, kHeight, 0.0, GetParam().paper, 0.25, GetParam().noise, 4);
    TImBitmap direct;
    ASSERT_TRUE(direct.Assign(page));
    ASSERT_EQ(BinarizePage(direct, kDpi), TImBinarizeOutcome::Converted);

    ASSERT_TRUE(ClearPaper(page, kDpi));
    ASSERT_EQ(page.GetPixelFormat(), pf24RGB);
    ASSERT_EQ(page.GetWidth(), kWidth);
    ASSERT_EQ(page.GetHeight(), kHeight);
    TImBitmap global;
    ASSERT_TRUE(global.Assign(page));
    global.SetPixelFormat(pf1g);
    const TMatch one = Compare(global, mask);
    EXPECT_GT(one.InkKept, 0.9);
    EXPECT_LT(one.PaperBlack, GetParam().paper_black_most);

    ASSERT_EQ(BinarizePage(page, kDpi), TImBinarizeOutcome::Converted);
    std::int64_t differ = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < (kWidth + 7) / 8; ++x) {
            differ += std::popcount(static_cast<unsigned>(page.GetRow(y)[x] ^ direct.GetRow(y)[x]));
        }
    }
    EXPECT_LT(static_cast<double>(differ) / (kWidth * kHeight), 0.002);
}

INSTANTIATE_TEST_SUITE_P(Papers, BinarizePageTest, ::testing::ValuesIn(kPaperCases),
                         [](const auto& param_info) {
                             std::string name = param_info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(BinarizePageOutcomeTest, LeavesBilevelAndOtherFormatsAlone) {
    TImBitmap bilevel(16, 16, pf1g);
    ASSERT_FALSE(bilevel.IsEmpty());
    EXPECT_EQ(BinarizePage(bilevel, kDpi), TImBinarizeOutcome::AlreadyBilevel);
    TImBitmap gray(16, 16, pf8g);
    ASSERT_FALSE(gray.IsEmpty());
    EXPECT_EQ(BinarizePage(gray, kDpi), TImBinarizeOutcome::Failed);
    EXPECT_EQ(gray.GetPixelFormat(), pf8g);
}

// Pictures smaller than the window (a 3 x 3 crop, a one-row strip) take one threshold at
// mid-gray; bits past the width of the last byte stay white.
TEST(BinarizePageOutcomeTest, TinyPicturesTakeMidGray) {
    TImBitmap page(3, 1, pf24RGB);
    ASSERT_FALSE(page.IsEmpty());
    std::uint8_t* row = page.GetRow(0);
    const std::uint8_t values[9] = {20, 20, 20, 250, 250, 250, 100, 200, 120};
    std::copy(std::begin(values), std::end(values), row);
    ASSERT_EQ(BinarizePage(page, kDpi), TImBinarizeOutcome::Converted);
    ASSERT_EQ(page.GetPixelFormat(), pf1g);
    // black, white, white (luma of 100, 200, 120 as blue, green, red is 165); 5 padding bits.
    EXPECT_EQ(page.GetRow(0)[0], 0b01111111);
}

} // namespace
} // namespace im
