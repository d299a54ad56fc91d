// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/color_rules.h"

#include "bitmap/global_settings.h"
#include "tests/bitmap/sample_bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace im {
namespace {

using test::Cat;
using test::Flt;
using test::Le16;
using test::Rgb48;
using test::TBytes;

// Palette of the pf8p cases: entry 0 black, 1 pure red, 2 (b 30, g 20, r 10).
TBytes TestPalette() {
    TBytes palette(768, 0);
    palette[3 + 2] = 255;
    palette[6] = 30;
    palette[7] = 20;
    palette[8] = 10;
    return palette;
}

// Colour management stays off here: the CMYK rows below are the plain formulas.
class ColorRulesTest : public ::testing::Test {
protected:
    void SetUp() override { GlobalSettings().ColorManagement = false; }
    void TearDown() override { GlobalSettings().ColorManagement = true; }
};

struct RowCase {
    const char* name;
    TImPixelFormat from, to;
    std::int32_t width;
    TBytes source;
    TBytes expected;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One row per cell of the direct rules; expectations are worked out by hand from the rules.
const RowCase kRowCases[] = {
    // pf1g: bit 1 white, bit 0 black, leftmost pixel in the top bit
    {"1g_24", pf1g, pf24RGB, 2, {0x80}, {255, 255, 255, 0, 0, 0}},
    {"1g_8p", pf1g, pf8p, 3, {0xA0}, {1, 0, 1}},
    {"1g_8g", pf1g, pf8g, 2, {0x40}, {0, 255}},
    {"1g_16g", pf1g, pf16g, 2, {0x80}, {255, 255, 0, 0}},
    {"1g_32f", pf1g, pf32f, 2, {0x80}, Cat({Flt(1.0f), Flt(0.0f)})},
    {"1g_48", pf1g, pfRGB48, 2, {0x80}, Cat({Rgb48(65535, 65535, 65535), Rgb48(0, 0, 0)})},
    {"1g_32", pf1g, pf32RGB, 2, {0x80}, {255, 255, 255, 255, 0, 0, 0, 255}},
    {"1g_9px", pf1g, pf8g, 9, {0x01, 0x80}, {0, 0, 0, 0, 0, 0, 0, 255, 255}},
    // pf8p reads the entry (blue, green, red as stored)
    {"8p_24", pf8p, pf24RGB, 2, {1, 2}, {0, 0, 255, 30, 20, 10}},
    {"8p_8g", pf8p, pf8g, 2, {1, 2}, {53, (10 * 21 + 20 * 71 + 30 * 8) / 100}},
    {"8p_16g", pf8p, pf16g, 1, {1}, Le16(255 * 257 * 212 / 1000)},
    {"8p_32f", pf8p, pf32f, 1, {1}, Flt(static_cast<float>(255 * 0.2126L / 255))},
    {"8p_48", pf8p, pfRGB48, 1, {2}, Rgb48(10 * 257, 20 * 257, 30 * 257)},
    {"8p_32", pf8p, pf32RGB, 1, {2}, {30, 20, 10, 255}},
    // pf8g
    {"8g_24", pf8g, pf24RGB, 1, {128}, {128, 128, 128}},
    {"8g_8p", pf8g, pf8p, 2, {7, 200}, {7, 200}},
    {"8g_16g", pf8g, pf16g, 1, {255}, {255, 255}},
    {"8g_32f", pf8g, pf32f, 2, {0, 255}, Cat({Flt(0.0f), Flt(1.0f)})},
    {"8g_48", pf8g, pfRGB48, 1, {2}, Rgb48(514, 514, 514)},
    {"8g_32", pf8g, pf32RGB, 1, {9}, {9, 9, 9, 255}},
    // pf16g takes the high byte
    {"16g_24", pf16g, pf24RGB, 1, Le16(0x12FF), {0x12, 0x12, 0x12}},
    {"16g_8p", pf16g, pf8p, 1, Le16(0xAB01), {0xAB}},
    {"16g_8g", pf16g, pf8g, 1, Le16(0x00FF), {0}},
    {"16g_32f", pf16g, pf32f, 1, Le16(65535), Flt(1.0f)},
    {"16g_48", pf16g, pfRGB48, 1, Le16(0x1234), Rgb48(0x1234, 0x1234, 0x1234)},
    {"16g_32", pf16g, pf32RGB, 1, Le16(0x8000), {128, 128, 128, 255}},
    // pf24RGB: pure red, green and blue weigh 53, 181 and 20
    {"24_8g", pf24RGB, pf8g, 3, {0, 0, 255, 0, 255, 0, 255, 0, 0}, {53, 181, 20}},
    {"24_16g", pf24RGB, pf16g, 2, {255, 255, 255, 0, 0, 255}, Cat({Le16(65535), Le16(13893)})},
    {"24_32f", pf24RGB, pf32f, 1, {255, 255, 255}, Flt(1.0f)},
    {"24_48", pf24RGB, pfRGB48, 1, {1, 2, 3}, Rgb48(3 * 257, 2 * 257, 257)},
    {"24_32", pf24RGB, pf32RGB, 1, {1, 2, 3}, {1, 2, 3, 255}},
    {"24_cmyk_black", pf24RGB, pfCMYK, 1, {0, 0, 0}, {255, 255, 255, 0}},
    {"24_cmyk_white", pf24RGB, pfCMYK, 1, {255, 255, 255}, {255, 255, 255, 255}},
    // K' = max = 200; C' = 100 × 255 div 200, M' = 50 × 255 div 200, Y' = 255
    {"24_cmyk", pf24RGB, pfCMYK, 1, {200, 50, 100}, {127, 63, 255, 200}},
    {"24_lab",
     pf24RGB,
     pfCIELab,
     3,
     {0, 0, 0, 0, 0, 255, 50, 100, 200},
     {0, 0, 0, 135, 80, 67, 136, 36, 45}},
    // pf32f: Trunc(F × scale); out-of-range values and NaN saturate
    {"32f_24", pf32f, pf24RGB, 1, Flt(0.5f), {127, 127, 127}},
    {"32f_8p", pf32f, pf8p, 1, Flt(0.25f), {63}},
    {"32f_8g",
     pf32f,
     pf8g,
     4,
     Cat({Flt(1.0039f), Flt(-0.5f), Flt(kNaN), Flt(1.0f)}),
     {255, 0, 0, 255}},
    {"32f_16g", pf32f, pf16g, 2, Cat({Flt(0.5f), Flt(2.0f)}), Cat({Le16(32767), Le16(65535)})},
    {"32f_48", pf32f, pfRGB48, 1, Flt(1.0f), Rgb48(65535, 65535, 65535)},
    {"32f_32", pf32f, pf32RGB, 1, Flt(0.1f), {25, 25, 25, 255}},
    // pfCMYK, plain formulas: no ink is white, full ink black, K' = 0 black
    {"cmyk_24",
     pfCMYK,
     pf24RGB,
     4,
     {255, 255, 255, 255, 0, 0, 0, 255, 200, 100, 50, 0, 200, 100, 50, 128},
     {255, 255, 255, 0, 0, 0, 0, 0, 0, 25, 50, 100}},
    {"cmyk_32", pfCMYK, pf32RGB, 1, {0, 255, 255, 255}, {255, 255, 0, 255}},
    // pfRGB48: (256, 512, 65535) gives bytes (255, 2, 1)
    {"48_24", pfRGB48, pf24RGB, 1, Rgb48(256, 512, 65535), {255, 2, 1}},
    {"48_8g", pfRGB48, pf8g, 1, Rgb48(65535, 0, 0), {53}},
    {"48_16g", pfRGB48, pf16g, 1, Rgb48(65535, 65535, 65535), Le16(65535)},
    {"48_32f", pfRGB48, pf32f, 1, Rgb48(65535, 65535, 65535),
     Flt(static_cast<float>(65535.0L / 256 / 255))},
    {"48_32", pfRGB48, pf32RGB, 1, Rgb48(256, 512, 65535), {255, 2, 1, 255}},
    // pfCIELab
    {"lab_24",
     pfCIELab,
     pf24RGB,
     4,
     {0, 0, 0, 255, 0, 0, 128, 0, 0, 136, 80, 67},
     {0, 0, 0, 255, 255, 255, 119, 119, 119, 1, 2, 255}},
    {"lab_32", pfCIELab, pf32RGB, 1, {150, 0x80, 0x7F}, {0, 179, 0, 255}},
    // pf32RGB drops the fourth byte
    {"32_24", pf32RGB, pf24RGB, 1, {10, 20, 30, 0}, {10, 20, 30}},
};

class ConvertRowTest : public ColorRulesTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(ConvertRowTest, MatchesRule) {
    const RowCase& c = GetParam();
    ASSERT_TRUE(HasDirectRowRule(c.from, c.to));
    const TBytes palette = TestPalette();
    TImRowContext context;
    context.SourcePalette = palette.data();
    // One guard byte behind the row shows a rule writing past its pixels.
    TBytes target(c.expected.size() + 1, 0xEE);
    ConvertRow(c.from, c.to, c.source.data(), target.data(), c.width, context);
    EXPECT_EQ(target.back(), 0xEE);
    target.pop_back();
    EXPECT_EQ(target, c.expected);
}

INSTANTIATE_TEST_SUITE_P(DirectRules, ConvertRowTest, ::testing::ValuesIn(kRowCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ColorRuleTableTest, PairsWithoutDirectRuleGoViaBgrOrMonoOrQuantizer) {
    constexpr TImPixelFormat kVia[][2] = {
        {pf1g, pfCMYK},     {pf1g, pfCIELab},  {pf8p, pfCMYK},     {pf8p, pfCIELab},
        {pf8g, pfCMYK},     {pf16g, pfCIELab}, {pf32f, pfCMYK},    {pfCMYK, pf8g},
        {pfCMYK, pfCIELab}, {pfRGB48, pf8p},   {pfRGB48, pfCMYK},  {pfCIELab, pfCMYK},
        {pfCIELab, pf8p},   {pf32RGB, pf8g},   {pf32RGB, pfRGB48}, {pf24RGB, pf8p},
        {pf24RGB, pf1g},    {pf8g, pf8g},      {pfNoFormat, pf8g},
    };
    for (const auto& pair : kVia) {
        EXPECT_FALSE(HasDirectRowRule(pair[0], pair[1]))
            << static_cast<int>(pair[0]) << " -> " << static_cast<int>(pair[1]);
    }
    for (const TImPixelFormat from : {pf8p, pf8g, pf16g, pf24RGB, pf32f, pfRGB48}) {
        EXPECT_TRUE(HasMonoRule(from));
    }
    for (const TImPixelFormat from : {pf1g, pfCMYK, pfCIELab, pf32RGB}) {
        EXPECT_FALSE(HasMonoRule(from));
    }
}

struct RangeCase {
    const char* name;
    TImPixelFormat from;
    double min, max;
    TBytes source;
    TBytes expected; // the blue, green, red byte of each pixel (all three are equal)
};

const RangeCase kRangeCases[] = {
    // 128 in 100..200: Trunc(28 / 100 × 255) = 71; below and above the range clamp
    {"gray8", pf8g, 100, 200, {128, 50, 250}, {71, 0, 255}},
    // the unset range (0, 0) leaves the plain rule
    {"unset", pf8g, 0, 0, {128}, {128}},
    {"equal_ends", pf8g, 50, 50, {128}, {128}},
    // 16-bit samples against a 16-bit range
    {"gray16", pf16g, 1000, 2000, Cat({Le16(1500), Le16(65535)}), {127, 255}},
    // hi − lo exceeds max − min: the top sample would be 257; held to 255 instead of wrapping
    {"fraction_ends", pf8g, 100.9, 200.1, {200, 100}, {255, 0}},
};

class DisplayRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DisplayRangeTest, StretchesGrayToBgr) {
    const RangeCase& c = GetParam();
    const std::int32_t width = static_cast<std::int32_t>(c.expected.size());
    TImRowContext context;
    context.DisplayRangeMin = c.min;
    context.DisplayRangeMax = c.max;
    TBytes target(3 * c.expected.size());
    ConvertRow(c.from, pf24RGB, c.source.data(), target.data(), width, context);
    for (std::int32_t x = 0; x < width; ++x) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(target[3 * x + k], c.expected[x]) << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, DisplayRangeTest, ::testing::ValuesIn(kRangeCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(GrayWeightTest, FollowsTheSettings) {
    const TImGlobalSettings saved = GlobalSettings();
    GlobalSettings().GrayWeightRed = 100;
    GlobalSettings().GrayWeightGreen = 0;
    GlobalSettings().GrayWeightBlue = 0;
    const TImGrayWeights red_only = CurrentGrayWeights();
    GlobalSettings() = saved;
    EXPECT_EQ(GrayPercent(200, 10, 10, red_only), 200);
    EXPECT_EQ(GrayPercent(200, 10, 10, CurrentGrayWeights()), (200 * 21 + 10 * 71 + 10 * 8) / 100);
    // weights above 100 in total saturate rather than wrap
    EXPECT_EQ(GrayPercent(255, 255, 255, {100, 100, 100}), 255);
}

TEST(PalettesTest, FixedPalettesOfTheDirectRules) {
    TBytes palette(768, 0x5A);
    FillTargetPalette(pf1g, palette.data());
    EXPECT_EQ(TBytes(palette.begin(), palette.begin() + 6), (TBytes{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(palette[6], 0x5A) << "entries 2..255 are left alone";
    for (const TImPixelFormat from : {pf8g, pf16g, pf32f}) {
        ASSERT_TRUE(WritesFixedPalette(from));
        FillTargetPalette(from, palette.data());
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(palette[3 * i], i);
            ASSERT_EQ(palette[3 * i + 2], i);
        }
    }
    EXPECT_FALSE(WritesFixedPalette(pf24RGB));
}

TEST(LabTest, GraysRoundTripWithinTwoLevels) {
    // The byte form keeps whole units of L* × 2.55 and of a*, b*: saturated colours can come
    // back tens of levels off in a dark channel, but grays (a* = b* = 0) stay close.
    for (int v = 0; v < 256; ++v) {
        const std::uint8_t bgr[3] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
                                     static_cast<std::uint8_t>(v)};
        std::uint8_t lab[3];
        std::uint8_t back[3];
        BgrPixelToLab(bgr, lab);
        EXPECT_EQ(lab[1], 0) << v;
        EXPECT_EQ(lab[2], 0) << v;
        LabPixelToBgr(lab, back);
        for (int k = 0; k < 3; ++k) {
            ASSERT_LE(std::abs(back[k] - v), 2) << v;
        }
    }
}

TEST_F(ColorRulesTest, PixelFunctionsMatchTheRowRules) {
    const std::uint8_t cmyk[4] = {200, 100, 50, 128};
    std::uint8_t bgr[3];
    CmykPixelToBgr(cmyk, bgr);
    EXPECT_EQ(TBytes(bgr, bgr + 3), (TBytes{25, 50, 100}));
    const std::uint8_t lab[3] = {136, 80, 67};
    LabPixelToBgr(lab, bgr);
    EXPECT_EQ(TBytes(bgr, bgr + 3), (TBytes{1, 2, 255}));
    std::uint8_t back[4];
    BgrPixelToCmyk(bgr, back);
    EXPECT_EQ(TBytes(back, back + 4), (TBytes{255, 2, 1, 255}));
}

TEST(DitherTest, MatrixCornersAsPrinted) {
    EXPECT_EQ(DitherMatrix(0, 0), 0);
    EXPECT_EQ(DitherMatrix(0, 1), 32);
    EXPECT_EQ(DitherMatrix(1, 0), 48);
    EXPECT_EQ(DitherMatrix(4, 4), 1);
    EXPECT_EQ(DitherMatrix(7, 0), 63);
    EXPECT_EQ(DitherMatrix(7, 7), 21);
    EXPECT_EQ(DitherMatrix(9, 8), 48) << "indexes wrap at 8";
}

// An 8 × 8 block of one gray level L (v = 4 L) has as many white pixels as matrix values below
// L; since the matrix holds 0..63 once each, that is L. Level 63 is all white.
TEST(DitherTest, WhiteCountFollowsTheLevel) {
    const TImRowContext context;
    for (int level = 0; level < 64; ++level) {
        const TBytes row(8, static_cast<std::uint8_t>(4 * level));
        int white = 0;
        for (int y = 0; y < 8; ++y) {
            std::uint8_t bits = 0;
            DitherRow(pf8g, row.data(), &bits, 8, y, context);
            white += std::popcount(bits);
        }
        EXPECT_EQ(white, level == 63 ? 64 : level) << "level " << level;
    }
}

struct DitherCase {
    const char* name;
    TImPixelFormat from;
    TBytes pixel; // placed at x = 1 of row 0, where the matrix holds 48
    bool white;
};

const DitherCase kDitherCases[] = {
    {"gray8_level48", pf8g, {195}, false}, // 195 >> 2 = 48: not above 48
    {"gray8_level49", pf8g, {196}, true},
    {"gray16", pf16g, Le16(49 << 10), true},
    {"gray16_low_bits", pf16g, Le16((49 << 10) - 1), false},
    {"bgr", pf24RGB, {196, 196, 196}, true},
    {"bgr_red", pf24RGB, {0, 0, 255}, false}, // gray 53 → level 13
    {"rgb48", pfRGB48, Rgb48(196 << 8, 196 << 8, 196 << 8), true},
    {"rgb48_low_bytes_ignored", pfRGB48, Rgb48(195 * 256 + 255, 195 * 256 + 255, 195 * 256 + 255),
     false},
    {"float", pf32f, Flt(196 / 255.0f + 1e-4f), true},
    {"float_over_one", pf32f, Flt(1.5f), true},
    {"palette", pf8p, {1}, false}, // red entry: level 13
};

class DitherPixelTest : public ::testing::TestWithParam<DitherCase> {};

TEST_P(DitherPixelTest, ComparesLevelWithMatrix) {
    const DitherCase& c = GetParam();
    const TBytes palette = TestPalette();
    TImRowContext context;
    context.SourcePalette = palette.data();
    const std::size_t size = c.pixel.size();
    TBytes row(2 * size, 0);
    std::copy(c.pixel.begin(), c.pixel.end(), row.begin() + static_cast<std::ptrdiff_t>(size));
    std::uint8_t bits = 0xFF;
    DitherRow(c.from, row.data(), &bits, 2, 0, context);
    EXPECT_EQ((bits & 0x40) != 0, c.white);
    EXPECT_EQ(bits & 0x80, 0) << "black stays black at matrix 0";
    EXPECT_EQ(bits & 0x3F, 0x3F) << "bits past the row are left alone";
}

INSTANTIATE_TEST_SUITE_P(Levels, DitherPixelTest, ::testing::ValuesIn(kDitherCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(MeanThresholdTest, RowMeansAreTruncatedBeforeAveraging) {
    // Gray rows (1, 2) and (0, 1): row means 1 and 0, mean of means 0, so the threshold is 0
    // and every pixel is white. The exact mean of all four (1.0) would blacken the zeros.
    const TBytes rows[2] = {{1, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1}};
    const TImGrayWeights weights;
    TImMeanColor mean;
    for (const TBytes& row : rows) {
        mean.AddRow(row.data(), 2);
    }
    ASSERT_EQ(mean.Threshold(weights), 0);
    for (const TBytes& row : rows) {
        std::uint8_t bits = 0;
        ThresholdRow(row.data(), &bits, 2, 0, weights);
        EXPECT_EQ(bits, 0xC0);
    }
}

TEST(MeanThresholdTest, SingleColourIsAllWhite) {
    const TImGrayWeights weights;
    for (const TBytes& colour : {TBytes{0, 0, 0}, TBytes{10, 200, 77}, TBytes{255, 255, 255}}) {
        TBytes row;
        for (int i = 0; i < 5; ++i) {
            row.insert(row.end(), colour.begin(), colour.end());
        }
        TImMeanColor mean;
        for (int y = 0; y < 3; ++y) {
            mean.AddRow(row.data(), 5);
        }
        std::uint8_t bits = 0;
        ThresholdRow(row.data(), &bits, 5, mean.Threshold(weights), weights);
        EXPECT_EQ(bits, 0xF8);
    }
}

TEST(MeanThresholdTest, ThresholdIsGrayPercentOfMeanColour) {
    // Mean colour (r 100, g 50, b 0) → (100 × 21 + 50 × 71) div 100 = 56.
    const TBytes row = {0, 0, 200, 0, 100, 0};
    TImMeanColor mean;
    mean.AddRow(row.data(), 2);
    EXPECT_EQ(mean.Threshold(TImGrayWeights{}), 56);
}

TEST(MeanThresholdTest, ReadsEverySourceAsColour) {
    const TBytes palette = TestPalette();
    TImRowContext context;
    context.SourcePalette = palette.data();
    context.DisplayRangeMin = 100; // ignored here
    context.DisplayRangeMax = 200;
    TBytes bgr(3);
    const TBytes gray = {128};
    ReadRowAsBgr(pf8g, gray.data(), bgr.data(), 1, context);
    EXPECT_EQ(bgr, (TBytes{128, 128, 128}));
    const TBytes index = {2};
    ReadRowAsBgr(pf8p, index.data(), bgr.data(), 1, context);
    EXPECT_EQ(bgr, (TBytes{30, 20, 10}));
    const TBytes deep = Rgb48(256, 512, 65535);
    ReadRowAsBgr(pfRGB48, deep.data(), bgr.data(), 1, context);
    EXPECT_EQ(bgr, (TBytes{255, 2, 1}));
}

} // namespace
} // namespace im
