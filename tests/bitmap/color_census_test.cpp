// SPDX-License-Identifier: GPL-3.0-or-later
// The colour census of page pictures and the packed palette indices of indexed pages.
#include "bitmap/color_census.h"

#include "bitmap/bitmap.h"
#include "tests/support/page_bitmaps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace im {
namespace {

using test::MakeColorBitmap;

TEST(ColourCensusTest, FindsGrayAndFewColours) {
    struct TCase {
        const char* Name;
        std::function<void(int, int, std::uint8_t*)> Colour;
        std::size_t Limit;
        bool Gray;
        std::vector<std::uint32_t> Palette;
    };
    const auto set = [](std::uint8_t* rgb, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        rgb[0] = r;
        rgb[1] = g;
        rgb[2] = b;
    };
    const std::vector<TCase> cases = {
        {"one colour",
         [&](int, int, std::uint8_t* c) { set(c, 200, 30, 60); },
         256,
         false,
         {0xC81E3C}},
        {"three grays, sorted",
         [&](int x, int, std::uint8_t* c) {
             const auto v = static_cast<std::uint8_t>(x % 3 == 0 ? 255 : x % 3 == 1 ? 0 : 128);
             set(c, v, v, v);
         },
         256,
         true,
         {0x000000, 0x808080, 0xFFFFFF}},
        // Blue differs from red in the low byte only: the stored order is blue, green, red.
        {"red and blue",
         [&](int x, int y, std::uint8_t* c) {
             if ((x + y) % 2 == 0) {
                 set(c, 255, 0, 0);
             } else {
                 set(c, 0, 0, 255);
             }
         },
         256,
         false,
         {0x0000FF, 0xFF0000}},
        // 300 levels of colour: past the limit, the palette is dropped.
        {"too many colours",
         [&](int x, int y, std::uint8_t* c) {
             set(c, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7);
         },
         256,
         false,
         {}},
        // Every level of gray: 256 colours fit the limit exactly.
        {"256 grays",
         [&](int x, int y, std::uint8_t* c) {
             const auto v = static_cast<std::uint8_t>((y * 20 + x) % 256);
             set(c, v, v, v);
         },
         256,
         true,
         {}},
        // A limit of 0 only asks whether the picture is gray.
        {"gray, no palette asked",
         [&](int x, int, std::uint8_t* c) { set(c, static_cast<std::uint8_t>(x), x, x); },
         0,
         true,
         {}},
        // One pixel out of gray, in the last row.
        {"almost gray",
         [&](int x, int y, std::uint8_t* c) { set(c, 90, 90, x == 19 && y == 14 ? 91 : 90); },
         256,
         false,
         {0x5A5A5A, 0x5A5A5B}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto bitmap = MakeColorBitmap(20, 15, c.Colour);
        const TImColourCensus census = TakeColourCensus(*bitmap, c.Limit);
        EXPECT_EQ(census.Gray, c.Gray);
        if (std::string(c.Name) == "256 grays") {
            EXPECT_EQ(census.Palette.size(), 256U);
        } else {
            EXPECT_EQ(census.Palette, c.Palette);
        }
    }
}

TEST(ColourCensusTest, OnlyColourPicturesHaveOne) {
    TImBitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(8, 8, pf1g));
    const TImColourCensus census = TakeColourCensus(bitmap);
    EXPECT_FALSE(census.Gray);
    EXPECT_TRUE(census.Palette.empty());
}

// Indices packed from the high bits, rows padded with zero bits; every sample size.
TEST(PaletteIndexerTest, PacksIndicesFirstPixelHighest) {
    // Pixel x has colour x % n of a palette of n colours.
    struct TCase {
        std::size_t Colours;
        int Bits;
        std::int32_t Width;
        std::vector<std::uint8_t> Expected;
    };
    for (const TCase& c :
         {TCase{2, 1, 11, {0x55, 0x40}}, TCase{4, 2, 7, {0x1B, 0x18}},
          TCase{16, 4, 5, {0x01, 0x23, 0x40}}, TCase{200, 8, 3, {0x00, 0x01, 0x02}}}) {
        std::vector<std::uint32_t> palette;
        for (std::uint32_t i = 0; i < c.Colours; ++i) {
            palette.push_back(i * 0x010203);
        }
        auto bitmap = MakeColorBitmap(c.Width, 1, [&](int x, int, std::uint8_t* rgb) {
            const std::uint32_t colour = palette[static_cast<std::size_t>(x) % c.Colours];
            rgb[0] = static_cast<std::uint8_t>(colour >> 16);
            rgb[1] = static_cast<std::uint8_t>(colour >> 8);
            rgb[2] = static_cast<std::uint8_t>(colour);
        });
        EXPECT_EQ(PaletteBits(c.Colours), c.Bits);
        const TImPaletteIndexer indexer(palette);
        std::vector<std::uint8_t> out(c.Expected.size(), 0xEE);
        indexer.IndexRow(bitmap->GetRow(0), c.Width, c.Bits, out.data());
        EXPECT_EQ(out, c.Expected) << c.Colours << " colours";
    }
}

} // namespace
} // namespace im
