// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/bitmap.h"

#include "bitmap/color_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <vector>

namespace im {

// The CMYK and Lab rules live with the pixel-format conversions. These weak stand-ins let this
// suite link without them; they are never called here, and the real ones take precedence
// wherever they are linked in.
__attribute__((weak)) void CmykPixelToBgr(const std::uint8_t*, std::uint8_t* bgr) {
    std::memset(bgr, 0, 3);
}
__attribute__((weak)) void LabPixelToBgr(const std::uint8_t*, std::uint8_t* bgr) {
    std::memset(bgr, 0, 3);
}

namespace {

struct PixelCase {
    TImPixelFormat format;
    std::vector<std::uint8_t> stored; // bytes of pixel 1
    std::array<std::uint8_t, 3> bgr;
};
void PrintTo(const PixelCase& c, std::ostream* out) { *out << "format " << int(c.format); }

const PixelCase kPixelCases[] = {
    {pf8g, {0x40}, {0x40, 0x40, 0x40}},
    {pf16g, {0x34, 0x12}, {0x12, 0x12, 0x12}},                           // the high byte
    {pf24RGB, {1, 2, 3}, {1, 2, 3}},                                     // already blue first
    {pf32RGB, {1, 2, 3, 255}, {1, 2, 3}},                                // fourth byte ignored
    {pfRGB48, {0x11, 0xAA, 0x22, 0xBB, 0x33, 0xCC}, {0xCC, 0xBB, 0xAA}}, // red word first
    {pf8p, {5}, {0x30, 0x20, 0x10}},                                     // palette entry 5
};

class GetPixelRGBTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(GetPixelRGBTest, ReadsBlueGreenRed) {
    const PixelCase& c = GetParam();
    TImBitmap bitmap(3, 2, c.format);
    bitmap.Fill(0);
    if (c.format == pf8p) { bitmap.SetPaletteEntry(5, 0x102030); }
    std::memcpy(bitmap.GetRow(1) + c.stored.size(), c.stored.data(), c.stored.size());
    EXPECT_EQ(bitmap.GetPixelRGB(1, 1), c.bgr);
    EXPECT_EQ(bitmap.GetPixelRGB(0, 1), (std::array<std::uint8_t, 3>{0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Bitmap, GetPixelRGBTest, ::testing::ValuesIn(kPixelCases));

TEST(GetPixelRGBTest, OneBitPixelsAreBlackOrWhite) {
    TImBitmap bitmap(10, 1, pf1g);
    bitmap.Fill(0);
    bitmap.GetRow(0)[1] = 0x40; // pixel 9
    EXPECT_EQ(bitmap.GetPixelRGB(9, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(bitmap.GetPixelRGB(8, 0), (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(GetPixelRGBTest, FloatGrayIsScaledAndTruncated) {
    TImBitmap bitmap(3, 1, pf32f);
    const float samples[3] = {0.5f, 1.5f, -1.0f};
    std::memcpy(bitmap.GetRow(0), samples, sizeof samples);
    EXPECT_EQ(bitmap.GetPixelRGB(0, 0)[0], 127); // 127.5 truncated
    EXPECT_EQ(bitmap.GetPixelRGB(1, 0)[0], 255); // held in range
    EXPECT_EQ(bitmap.GetPixelRGB(2, 0)[0], 0);
}

TEST(GetPixelRGBTest, OutsideThePictureIsBlack) {
    TImBitmap bitmap(2, 2, pf24RGB);
    bitmap.Fill(0xFFFFFF);
    for (const auto& [x, y] : {std::pair{-1, 0}, std::pair{2, 0}, std::pair{0, 2}}) {
        EXPECT_EQ(bitmap.GetPixelRGB(x, y), (std::array<std::uint8_t, 3>{0, 0, 0}));
    }
}

} // namespace
} // namespace im
