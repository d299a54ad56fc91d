// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleanup/downsample.h"

#include "bitmap/bitmap.h"
#include "tests/support/page_bitmaps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace im {
namespace {

bool IsBlack(TImBitmap& bilevel, int x, int y) {
    return (bilevel.GetRow(y)[x / 8] & (0x80 >> (x % 8))) == 0;
}

struct SizeCase {
    std::int32_t SourceW, SourceH, W, H;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.SourceW << "x" << c.SourceH << "->" << c.W << "x" << c.H;
}

// Whole, fractional and uneven factors, and a side left as it is.
constexpr SizeCase kSizes[] = {
    {600, 400, 300, 200},  // 2
    {450, 300, 300, 200},  // 1.5
    {1000, 700, 271, 190}, // about 3.7, each side its own factor
    {97, 61, 97, 20},      // one side kept
    {50, 50, 1, 1},        // down to one pixel
};

class DownsampleSizeTest : public ::testing::TestWithParam<SizeCase> {};

// A flat colour stays that colour exactly (linear light there and back), a gray one stays gray;
// a flat black-and-white picture stays as it was.
TEST_P(DownsampleSizeTest, FlatPicturesKeepTheirValue) {
    const SizeCase c = GetParam();
    auto colour = test::MakeColorBitmap(c.SourceW, c.SourceH, [](int, int, std::uint8_t* rgb) {
        rgb[0] = 200;
        rgb[1] = 17;
        rgb[2] = 90;
    });
    TImBitmap small;
    ASSERT_TRUE(Downsample(*colour, c.W, c.H, small));
    ASSERT_EQ(small.GetWidth(), c.W);
    ASSERT_EQ(small.GetHeight(), c.H);
    ASSERT_EQ(small.GetPixelFormat(), pf24RGB);
    for (int y = 0; y < c.H; ++y) {
        for (int x = 0; x < c.W; ++x) {
            const std::uint8_t* bgr = small.GetRow(y) + 3 * x;
            ASSERT_EQ(bgr[2], 200) << x << "," << y;
            ASSERT_EQ(bgr[1], 17) << x << "," << y;
            ASSERT_EQ(bgr[0], 90) << x << "," << y;
        }
    }
    for (const bool white : {true, false}) {
        auto bilevel = test::MakeGrayBitmap(c.SourceW, c.SourceH, [&](int, int) { return white; });
        ASSERT_TRUE(Downsample(*bilevel, c.W, c.H, small));
        ASSERT_EQ(small.GetPixelFormat(), pf1g);
        for (int y = 0; y < c.H; ++y) {
            for (int x = 0; x < c.W; ++x) {
                ASSERT_EQ(IsBlack(small, x, y), !white) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DownsampleSizeTest, ::testing::ValuesIn(kSizes));

// Averages are taken in linear light: black and white pixels in equal parts make the sRGB
// sample of half the light (188), not the mean of the samples (128). Edge pixels count by the
// share they cover: from 3 pixels black, white, white to 2, the first covers black and half a
// white, a third of the light (156); gray stays gray.
TEST(DownsampleLightTest, LinearLightAndPartialPixels) {
    auto checker = test::MakeColorBitmap(64, 64, [](int x, int y, std::uint8_t* rgb) {
        rgb[0] = rgb[1] = rgb[2] = (x + y) % 2 == 0 ? 0 : 255;
    });
    TImBitmap small;
    ASSERT_TRUE(Downsample(*checker, 32, 32, small));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t* bgr = small.GetRow(y) + 3 * x;
            ASSERT_EQ(bgr[0], 188);
            ASSERT_EQ(bgr[1], 188);
            ASSERT_EQ(bgr[2], 188);
        }
    }
    auto row = test::MakeColorBitmap(
        3, 1, [](int x, int, std::uint8_t* rgb) { rgb[0] = rgb[1] = rgb[2] = x == 0 ? 0 : 255; });
    ASSERT_TRUE(Downsample(*row, 2, 1, small));
    EXPECT_EQ(small.GetRow(0)[0], 156);
    EXPECT_EQ(small.GetRow(0)[2], 156);
    EXPECT_EQ(small.GetRow(0)[3], 255);
}

// A line one pixel wide survives any factor in a black-and-white picture, across and down,
// wherever it falls between the pixels made; a picture without ink stays without.
TEST(DownsampleBilevelTest, ThinLinesSurvive) {
    for (const int factor_percent : {150, 200, 333, 400, 800}) {
        for (const int at : {0, 1, 2, 5, 7}) {
            const int size = 800;
            const int line = 400 + at;
            auto picture = test::MakeGrayBitmap(
                size, size, [&](int x, int y) { return x != line && y != line; });
            const int reduced = size * 100 / factor_percent;
            TImBitmap small;
            ASSERT_TRUE(Downsample(*picture, reduced, reduced, small));
            int black_columns = 0;
            for (int x = 0; x < reduced; ++x) {
                black_columns += IsBlack(small, x, reduced / 4) ? 1 : 0;
            }
            // At most the two pixels the line falls between, never none.
            EXPECT_GE(black_columns, 1) << factor_percent << " " << at;
            EXPECT_LE(black_columns, 2) << factor_percent << " " << at;
            int black_rows = 0;
            for (int y = 0; y < reduced; ++y) {
                black_rows += IsBlack(small, reduced / 4, y) ? 1 : 0;
            }
            EXPECT_GE(black_rows, 1) << factor_percent << " " << at;
            EXPECT_LE(black_rows, 2) << factor_percent << " " << at;
        }
    }
    // Scattered ink below the share stays white: one pixel in 16 at a factor of 4 (a share of
    // 1/8 would make it black).
    auto sparse =
        test::MakeGrayBitmap(64, 64, [](int x, int y) { return x % 4 != 0 || y % 4 != 0; });
    TImBitmap small;
    ASSERT_TRUE(Downsample(*sparse, 16, 16, small));
    int black = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            black += IsBlack(small, x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(black, 0);
}

// What cannot be reduced is refused, the source untouched.
TEST(DownsampleRefusalTest, BadSizesAndFormats) {
    auto picture = test::MakeColorBitmap(
        10, 10, [](int, int, std::uint8_t* rgb) { rgb[0] = rgb[1] = rgb[2] = 7; });
    TImBitmap target;
    EXPECT_FALSE(Downsample(*picture, 11, 10, target));
    EXPECT_FALSE(Downsample(*picture, 10, 0, target));
    EXPECT_FALSE(Downsample(*picture, -1, 5, target));
    TImBitmap palette(10, 10, pf8p);
    EXPECT_FALSE(Downsample(palette, 5, 5, target));
    TImBitmap empty;
    EXPECT_FALSE(Downsample(empty, 1, 1, target));
    EXPECT_EQ(picture->GetWidth(), 10);
    EXPECT_EQ(picture->GetRow(3)[4], 7);
}

} // namespace
} // namespace im
