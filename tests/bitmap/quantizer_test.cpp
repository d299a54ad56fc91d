// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/quantizer.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace im {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Packs a BGR byte triple into 0xRRGGBB, the packed form that Index takes; bytes {0, 0, 255} give
// 0xFF0000, so the third byte is red.
std::uint32_t ColorOf(const std::uint8_t* bgr) {
    return (static_cast<std::uint32_t>(bgr[2]) << 16) | (static_cast<std::uint32_t>(bgr[1]) << 8) |
           bgr[0];
}

// Squared distance over the three channels, with no square root because callers only compare
// values; the largest result is 3 * 255 * 255 = 195075, which fits easily in an int.
int Distance(const std::uint8_t* a, const std::uint8_t* b) {
    int d = 0;
    for (int k = 0; k < 3; ++k) {
        d += (a[k] - b[k]) * (a[k] - b[k]);
    }
    return d;
}

// Quantizes `rows` (width pixels each) and checks the contract: at most `colors` entries, and
// every pixel's index names a nearest palette colour.
void QuantizeAndCheck(const std::vector<TBytes>& rows, std::int32_t width, std::int32_t colors,
                      TImQuantizer& quantizer) {
    for (const TBytes& row : rows) {
        quantizer.AddRow(row.data(), width);
    }
    quantizer.Build();
    ASSERT_GE(quantizer.PaletteCount(), 1);
    // A limit of 0 still expects one entry, so the bound is max(colors, 1); the noise case with 0
    // colours relies on this.
    ASSERT_LE(quantizer.PaletteCount(), std::max(colors, 1));
    const std::uint8_t* palette = quantizer.Palette();
    TBytes indexes(static_cast<std::size_t>(width));
    for (const TBytes& row : rows) {
        quantizer.MapRow(row.data(), indexes.data(), width);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row.data() + 3 * x;
            ASSERT_LT(indexes[x], quantizer.PaletteCount());
            // 1 << 30 is above any Distance result, so the first palette entry always lowers it.
            int best = 1 << 30;
            for (int i = 0; i < quantizer.PaletteCount(); ++i) {
                best = std::min(best, Distance(pixel, palette + 3 * i));
            }
            // Checks that the chosen entry is at the minimum distance rather than at a particular
            // index, so ties between equally near entries still pass.
            ASSERT_EQ(Distance(pixel, palette + 3 * indexes[x]), best) << "pixel " << x;
            // The packed-colour lookup must agree with MapRow for the same pixel.
            ASSERT_EQ(quantizer.Index(ColorOf(pixel)), indexes[x]);
        }
    }
}

TEST(QuantizerTest, FewColoursAreKeptExactly) {
    // The rows hold four distinct colours, two of them twice, so all four fit under the limit and
    // every pixel must map to an exact match.
    const std::vector<TBytes> rows = {{0, 0, 255, 10, 20, 30, 0, 0, 255},
                                      {255, 255, 255, 10, 20, 30, 0, 0, 0}};
    TImQuantizer quantizer(256);
    QuantizeAndCheck(rows, 3, 256, quantizer);
    EXPECT_EQ(quantizer.PaletteCount(), 4);
    TBytes indexes(3);
    for (const TBytes& row : rows) {
        quantizer.MapRow(row.data(), indexes.data(), 3);
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(Distance(row.data() + 3 * x, quantizer.Palette() + 3 * indexes[x]), 0);
        }
    }
}

struct NoiseCase {
    std::int32_t colors;
    std::uint32_t seed;
};

class QuantizerNoiseTest : public ::testing::TestWithParam<NoiseCase> {};

// Random colours need the median cut; the result must respect the colour limit and the
// nearest-colour mapping wherever the pixels lie.
TEST_P(QuantizerNoiseTest, RespectsLimitAndMapsToNearest) {
    std::mt19937 random(GetParam().seed);
    std::uniform_int_distribution<int> byte(0, 255);
    // 64 x 64 = 4096 random pixels, which is more than any limit tried here.
    std::vector<TBytes> rows(64, TBytes(3 * 64));
    for (TBytes& row : rows) {
        for (std::uint8_t& value : row) {
            value = static_cast<std::uint8_t>(byte(random));
        }
    }
    TImQuantizer quantizer(GetParam().colors);
    QuantizeAndCheck(rows, 64, GetParam().colors, quantizer);
    // The exact count is asserted only for limits from 2 to 256; 0, 1 and 1000 are checked only
    // against the bounds in QuantizeAndCheck.
    if (GetParam().colors > 1 && GetParam().colors <= 256) {
        EXPECT_EQ(quantizer.PaletteCount(), GetParam().colors) << "noise fills every box";
    }
}

// The cases cover the edges: limits 0 and 1, the usual 256, and 1000, which is above 256.
INSTANTIATE_TEST_SUITE_P(Limits, QuantizerNoiseTest,
                         ::testing::Values(NoiseCase{256, 1}, NoiseCase{16, 2}, NoiseCase{2, 3},
                                           NoiseCase{1, 4}, NoiseCase{0, 5}, NoiseCase{1000, 6}));

TEST(QuantizerTest, TwoClustersGiveTheirMeans) {
    // 300 distinct reds around (200, 10, 10) and 300 blues around (10, 10, 200), two colours.
    TBytes row;
    for (int i = 0; i < 300; ++i) {
        // d runs 0..10. Over 300 samples there are 27 full cycles plus 0, 1 and 2, so d sums to 27
        // * 55 + 3 = 1488 and its mean is 4.96; the red channel mean is then about 199.96 and the
        // blue channel mean about 9.96.
        const auto d = static_cast<std::uint8_t>(i % 11);
        const std::uint8_t red[3] = {static_cast<std::uint8_t>(5 + d), 10,
                                     static_cast<std::uint8_t>(195 + i % 11)};
        const std::uint8_t blue[3] = {static_cast<std::uint8_t>(195 + i % 11), 10,
                                      static_cast<std::uint8_t>(5 + d)};
        row.insert(row.end(), red, red + 3);
        row.insert(row.end(), blue, blue + 3);
    }
    TImQuantizer quantizer(2);
    QuantizeAndCheck({row}, 600, 2, quantizer);
    ASSERT_EQ(quantizer.PaletteCount(), 2);
    // A set of packed colours makes the check independent of palette order.
    std::set<std::uint32_t> palette = {ColorOf(quantizer.Palette()),
                                       ColorOf(quantizer.Palette() + 3)};
    // mean of 0..10 over 300 samples is close to 5 → 200 and 10
    EXPECT_EQ(palette.size(), 2u);
    for (const std::uint32_t colour : palette) {
        const int r = static_cast<int>(colour >> 16);
        // colour & 0xFF is the blue channel; each mean may be off by 1 after rounding.
        const int b = static_cast<int>(colour & 0xFF);
        EXPECT_TRUE((std::abs(r - 200) <= 1 && std::abs(b - 10) <= 1) ||
                    (std::abs(r - 10) <= 1 && std::abs(b - 200) <= 1))
            << std::hex << colour;
    }
}

TEST(QuantizerTest, EmptyPictureHasOneBlackEntry) {
    TImQuantizer quantizer(256);
    // Build runs with no rows added at all.
    quantizer.Build();
    EXPECT_EQ(quantizer.PaletteCount(), 1);
    // With a single entry, any colour, even white, maps to index 0.
    EXPECT_EQ(quantizer.Index(0xFFFFFF), 0);
}

} // namespace
} // namespace im
