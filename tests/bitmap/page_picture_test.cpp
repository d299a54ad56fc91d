// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/page_picture.h"

#include "bitmap/bitmap.h"
#include "tests/bitmap/sample_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace im {
namespace {

using test::Cat;
using test::Le16;
using test::TBytes;

// A one-row picture of four pixels with the given stored bytes (and palette for pf8p).
void MakeRow(TImBitmap& bitmap, TImPixelFormat format, const TBytes& row) {
    ASSERT_TRUE(bitmap.Allocate(4, 1, format));
    if (format == pf8p) {
        bitmap.SetPaletteEntry(0, 0x000000); // black
        bitmap.SetPaletteEntry(1, 0xFF0000); // red
        bitmap.SetPaletteEntry(2, 0x008000); // dark green
        bitmap.SetPaletteEntry(3, 0x0000FF); // blue
    }
    std::memcpy(bitmap.GetRow(0), row.data(), row.size());
}

void SetAlpha(TImBitmap& bitmap, const std::vector<std::uint8_t>& alpha) {
    TImBitmap* channel = bitmap.GetAlphaChannel();
    ASSERT_NE(channel, nullptr);
    std::memcpy(channel->GetRow(0), alpha.data(), alpha.size());
}

TBytes RowBytes(TImBitmap& bitmap, std::size_t count) {
    const std::uint8_t* row = bitmap.GetRow(0);
    return TBytes(row, row + count);
}

struct TAlphaFormatCase {
    const char* name;
    TImPixelFormat format;
    TBytes row; // four pixels: two transparent, one half covered, one opaque
};

// Pixels 0 and 1 are fully transparent and store black and a colour; pixel 2 has alpha 128 and
// pixel 3 is opaque. Every format that can carry an alpha channel.
const TAlphaFormatCase kAlphaFormats[] = {
    {"Colour", pf24RGB, {0, 0, 0, 0, 0, 255, 0, 128, 0, 255, 0, 0}},
    {"Palette", pf8p, {0, 1, 2, 3}},
    {"Gray", pf8g, {0, 200, 100, 50}},
    {"Gray16", pf16g, Cat({Le16(0), Le16(200 * 257), Le16(100 * 257), Le16(50 * 257)})},
    {"Colour48", pfRGB48,
     Cat({test::Rgb48(0, 0, 0), test::Rgb48(65535, 0, 0), test::Rgb48(0, 32896, 0),
          test::Rgb48(0, 0, 65535)})},
    {"Cmyk", pfCMYK, {0, 0, 0, 0, 255, 0, 0, 255, 255, 128, 255, 255, 40, 90, 160, 255}},
    {"Colour32", pf32RGB, {0, 0, 0, 255, 0, 0, 255, 255, 0, 128, 0, 255, 255, 0, 0, 255}},
};

class PagePictureAlphaTest : public ::testing::TestWithParam<TAlphaFormatCase> {};

// The picture lands on white: transparent pixels are white whatever they store, the half
// covered one is C·a + 255·(1 − a) of its colour, the opaque one keeps its colour.
TEST_P(PagePictureAlphaTest, LandsOnWhitePaper) {
    const TAlphaFormatCase& c = GetParam();
    // The colours the page would show without transparency.
    TImBitmap opaque;
    MakeRow(opaque, c.format, c.row);
    ASSERT_TRUE(MakePagePicture(opaque));
    ASSERT_EQ(opaque.GetPixelFormat(), pf24RGB);
    const TBytes colours = RowBytes(opaque, 12);

    TImBitmap bitmap;
    MakeRow(bitmap, c.format, c.row);
    SetAlpha(bitmap, {0, 0, 128, 255});
    ASSERT_TRUE(MakePagePicture(bitmap));
    EXPECT_EQ(bitmap.GetPixelFormat(), pf24RGB);
    EXPECT_FALSE(bitmap.HasAlphaChannel());
    const TBytes page = RowBytes(bitmap, 12);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(page[i], 255) << "transparent pixel byte " << i;
    }
    for (std::size_t i = 6; i < 9; ++i) {
        const int over_white = (colours[i] * 128 + 255 * 127 + 127) / 255;
        EXPECT_EQ(page[i], over_white) << "half covered pixel byte " << i;
    }
    for (std::size_t i = 9; i < 12; ++i) {
        EXPECT_EQ(page[i], colours[i]) << "opaque pixel byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PagePictureAlphaTest, ::testing::ValuesIn(kAlphaFormats),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Worked numbers: dark green (0, 128, 0) at alpha 128 over white is (127, 191, 127).
TEST(PagePictureTest, ColourBytesOverWhite) {
    TImBitmap bitmap;
    MakeRow(bitmap, pf24RGB, {0, 0, 0, 0, 0, 255, 0, 128, 0, 255, 0, 0});
    SetAlpha(bitmap, {0, 255, 128, 1});
    CompositeOntoWhite(bitmap);
    EXPECT_EQ(RowBytes(bitmap, 12),
              (TBytes{255, 255, 255, 0, 0, 255, 127, 191, 127, 255, 254, 254}));
}

// A black-and-white picture stays one: a black pixel under alpha below 128 turns white, the
// rest stays as stored (white pixels whatever their alpha).
TEST(PagePictureTest, BilevelPictureStaysBilevel) {
    TImBitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(8, 1, pf1g));
    bitmap.GetRow(0)[0] = 0x0F; // four black pixels, four white
    SetAlpha(bitmap, {0, 127, 128, 255, 0, 127, 128, 255});
    ASSERT_TRUE(MakePagePicture(bitmap));
    EXPECT_EQ(bitmap.GetPixelFormat(), pf1g);
    EXPECT_FALSE(bitmap.HasAlphaChannel());
    EXPECT_EQ(bitmap.GetRow(0)[0], 0xCF);
}

// Pictures without alpha keep every byte; an all-opaque alpha channel changes nothing either.
TEST(PagePictureTest, OpaquePicturesKeepTheirBytes) {
    for (const TImPixelFormat format : {pf24RGB, pf1g}) {
        for (const bool with_opaque_alpha : {false, true}) {
            TImBitmap bitmap;
            ASSERT_TRUE(bitmap.Allocate(13, 3, format));
            for (std::int32_t y = 0; y < 3; ++y) {
                for (std::int32_t i = 0; i < bitmap.GetRowLen(); ++i) {
                    bitmap.GetRow(y)[i] = static_cast<std::uint8_t>(i * 37 + y * 11);
                }
            }
            std::vector<TBytes> before;
            for (std::int32_t y = 0; y < 3; ++y) {
                before.push_back(RowBytes(bitmap, static_cast<std::size_t>(bitmap.GetRowLen())));
            }
            if (with_opaque_alpha) { ASSERT_NE(bitmap.GetAlphaChannel(), nullptr); }
            ASSERT_TRUE(MakePagePicture(bitmap));
            EXPECT_EQ(bitmap.GetPixelFormat(), format);
            for (std::int32_t y = 0; y < 3; ++y) {
                EXPECT_EQ(RowBytes(bitmap, static_cast<std::size_t>(bitmap.GetRowLen())),
                          before[static_cast<std::size_t>(y)])
                    << "format " << static_cast<int>(format) << " row " << y;
            }
        }
    }
    // Other formats are only converted, as before.
    TImBitmap gray;
    MakeRow(gray, pf8g, {0, 200, 100, 50});
    CompositeOntoWhite(gray);
    EXPECT_EQ(gray.GetPixelFormat(), pf8g);
    EXPECT_EQ(RowBytes(gray, 4), (TBytes{0, 200, 100, 50}));
}

TEST(PagePictureTest, EmptyPictureMakesNoPage) {
    TImBitmap bitmap;
    EXPECT_FALSE(MakePagePicture(bitmap));
}

} // namespace
} // namespace im
