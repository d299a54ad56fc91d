// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/bitmap_turn.h"

#include "bitmap/bitmap.h"
#include "bitmap/icc_profile.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace im {
namespace {

// A picture of `rows` (one string a row, one character a pixel: '#' black, '.' white, or a
// letter for a gray level) in `format`, and back.
std::unique_ptr<TImBitmap> Picture(const std::vector<std::string>& rows, TImPixelFormat format) {
    auto picture = std::make_unique<TImBitmap>();
    TImBitmap& bitmap = *picture;
    // Width comes from the first row and height from the row count, so `rows` must be non-empty
    // and all of one length; kPicture gives width 4 and height 3.
    const auto width = static_cast<std::int32_t>(rows.front().size());
    const auto height = static_cast<std::int32_t>(rows.size());
    EXPECT_TRUE(bitmap.Allocate(width, height, format));
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.GetRow(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (format == pf1g) {
                // Bilevel packs eight pixels into a byte, with the first pixel in the high bit.
                // Each byte is cleared at its first pixel, so the padding bits after a row's last
                // pixel stay 0.
                if (x % 8 == 0) { row[x / 8] = 0; }
                if (c == '.') {
                    // Only '.' sets a bit, so a set bit means white and every other character,
                    // letters included, comes out black. For example, x = 10 sets bit 0x80 >> 2 =
                    // 0x20 of byte 1.
                    row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
                }
                continue;
            }
            // Any format other than pf8g and pf24RGB is written as four bytes a pixel, which is
            // how pf32RGB is filled below.
            const std::size_t bytes = format == pf8g ? 1 : format == pf24RGB ? 3 : 4;
            for (std::size_t k = 0; k < bytes; ++k) {
                // Each sample of a pixel differs, so that a turn that mixes them up shows.
                row[static_cast<std::size_t>(x) * bytes + k] = static_cast<std::uint8_t>(c + k);
            }
        }
    }
    return picture;
}

std::vector<std::string> Rows(TImBitmap& bitmap) {
    std::vector<std::string> rows;
    const TImPixelFormat format = bitmap.GetPixelFormat();
    for (std::int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const std::uint8_t* row = bitmap.GetRow(y);
        std::string text;
        for (std::int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            if (format == pf1g) {
                // The bit is read back in the same high-bit-first order, so a set bit gives '.'
                // and a clear bit gives '#', matching how Picture wrote them.
                text += ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? '.' : '#';
                continue;
            }
            const std::size_t bytes = format == pf8g ? 1 : format == pf24RGB ? 3 : 4;
            const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * bytes;
            bool intact = true;
            // A pixel counts as intact only when sample k equals the first sample plus k. A turn
            // that moved samples apart or split a pixel shows as '?' instead of its letter.
            for (std::size_t k = 1; k < bytes; ++k) {
                intact = intact && pixel[k] == pixel[0] + k;
            }
            text += intact ? static_cast<char>(pixel[0]) : '?';
        }
        rows.push_back(text);
    }
    return rows;
}

// The picture is four wide and three tall, so a quarter turn visibly swaps width and height, and
// the six distinct letters pin down where each corner went.
const std::vector<std::string> kPicture = {
    "ab.#",
    "cd#.",
    "ef..",
};

struct TTurnCase {
    std::int32_t QuarterTurns;
    // After a clockwise quarter turn, row n of the result is column n of the source read bottom to
    // top. Column 0 of kPicture, read upward, gives "eca".
    std::vector<std::string> Expected;
};

// Each row: turns clockwise and the picture they give.
const TTurnCase kTurnCases[] = {
    {0, kPicture},
    {1, {"eca", "fdb", ".#.", "..#"}},
    {2, {"..fe", ".#dc", "#.ba"}},
    {3, {"#..", ".#.", "bdf", "ace"}},
    {-1, {"#..", ".#.", "bdf", "ace"}}, // one anticlockwise
    {6, {"..fe", ".#dc", "#.ba"}},      // a full turn and a half
};

// gtest uses this overload to name a failing parameter as "2 turns" rather than dumping the
// struct's bytes.
void PrintTo(const TTurnCase& c, std::ostream* out) { *out << c.QuarterTurns << " turns"; }

class TurnBitmapTest : public ::testing::TestWithParam<TTurnCase> {};

TEST_P(TurnBitmapTest, TurnsEveryFormatAlike) {
    // Each multi-byte format is checked against one shared expected picture, so the number of
    // samples a pixel has must not change where the pixel goes.
    for (const TImPixelFormat format : {pf8g, pf24RGB, pf32RGB}) {
        auto picture = Picture(kPicture, format);
        TImBitmap& bitmap = *picture;
        // The -1 and 6 cases expect the same rows as 3 and 2, so the count is taken modulo 4,
        // negatives included.
        ASSERT_TRUE(TurnBitmap(bitmap, GetParam().QuarterTurns));
        EXPECT_EQ(bitmap.GetPixelFormat(), format);
        EXPECT_EQ(Rows(bitmap), GetParam().Expected) << "format " << static_cast<int>(format);
    }
}

// This creates one test instance for each kTurnCases entry.
INSTANTIATE_TEST_SUITE_P(Table, TurnBitmapTest, ::testing::ValuesIn(kTurnCases));

// Bilevel pictures wider than a byte, with rows that end inside one.
TEST(TurnBitmapTest, BilevelRowsEndingInsideAByte) {
    // Eleven pixels need two bytes a row: the second byte holds three pixels and five padding
    // bits. The turn must therefore skip padding when reading and pad the new three-pixel rows.
    const std::vector<std::string> picture = {
        "#.........#",
        "##.........",
        "#.........#",
    };
    auto turned = Picture(picture, pf1g);
    TImBitmap& bitmap = *turned;
    ASSERT_TRUE(TurnBitmap(bitmap, 1));
    // The first output row is column 0 read upward, which is three blacks; the last is column 10,
    // which is black, white, black.
    EXPECT_EQ(Rows(bitmap), (std::vector<std::string>{"###", ".#.", "...", "...", "...", "...",
                                                      "...", "...", "...", "...", "#.#"}));
    // Three more quarter turns complete a full turn, which must give back the original rows
    // exactly.
    ASSERT_TRUE(TurnBitmap(bitmap, 3));
    EXPECT_EQ(Rows(bitmap), picture);
}

TEST(TurnBitmapTest, KeepsTheProfileAndRefusesPalettes) {
    auto picture = Picture(kPicture, pf24RGB);
    TImBitmap& bitmap = *picture;
    // The bytes {1, 2, 3} serve only as a marker that is compared after the turn.
    bitmap.InputProfile = std::make_unique<TImICC>(std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_TRUE(TurnBitmap(bitmap, 1));
    ASSERT_NE(bitmap.InputProfile, nullptr);
    EXPECT_EQ(bitmap.InputProfile->Bytes(), (std::vector<std::uint8_t>{1, 2, 3}));

    TImBitmap palette;
    ASSERT_TRUE(palette.Allocate(3, 2, pf8p));
    // pf8p is refused, and TurnBitmap reports the refusal with false.
    EXPECT_FALSE(TurnBitmap(palette, 1));
    // A width still of 3 shows the refused bitmap kept its dimensions.
    EXPECT_EQ(palette.GetWidth(), 3);
}

struct TOrientCase {
    // Values 1 to 8 are the EXIF orientations; the table expects 9 to leave the picture unchanged.
    std::int32_t Orientation;
    std::vector<std::string> Expected;
};

// Each row: an EXIF orientation and the upright picture it gives.
const TOrientCase kOrientCases[] = {
    {1, kPicture},
    {2, {"#.ba", ".#dc", "..fe"}},     // mirrored
    {3, {"..fe", ".#dc", "#.ba"}},     // half a turn
    {4, {"ef..", "cd#.", "ab.#"}},     // flipped
    {5, {"ace", "bdf", ".#.", "#.."}}, // transposed
    {6, {"eca", "fdb", ".#.", "..#"}}, // turned clockwise
    {7, {"..#", ".#.", "fdb", "eca"}}, // transversed
    {8, {"#..", ".#.", "bdf", "ace"}}, // turned anticlockwise
    {9, kPicture},                     // no orientation
};

void PrintTo(const TOrientCase& c, std::ostream* out) { *out << "orientation " << c.Orientation; }

class OrientBitmapTest : public ::testing::TestWithParam<TOrientCase> {};

TEST_P(OrientBitmapTest, PutsEveryFormatUpright) {
    for (const TImPixelFormat format : {pf8g, pf24RGB, pf32RGB}) {
        auto picture = Picture(kPicture, format);
        TImBitmap& bitmap = *picture;
        ASSERT_TRUE(OrientBitmap(bitmap, GetParam().Orientation));
        EXPECT_EQ(bitmap.GetPixelFormat(), format);
        EXPECT_EQ(Rows(bitmap), GetParam().Expected) << "format " << static_cast<int>(format);
    }
}

// Bilevel rows that end inside a byte come out as the same picture in gray does.
TEST_P(OrientBitmapTest, BilevelAgreesWithGray) {
    // The rows hold only '#' and '.', which Rows reads back from gray as the same characters, so
    // the gray result serves as the reference for the packed one. Each row ends three pixels into
    // its second byte.
    const std::vector<std::string> rows = {"#.........#", "##.......#.", "#....#....#"};
    auto bilevel = Picture(rows, pf1g);
    auto gray = Picture(rows, pf8g);
    ASSERT_TRUE(OrientBitmap(*bilevel, GetParam().Orientation));
    ASSERT_TRUE(OrientBitmap(*gray, GetParam().Orientation));
    EXPECT_EQ(Rows(*bilevel), Rows(*gray));
}

INSTANTIATE_TEST_SUITE_P(Table, OrientBitmapTest, ::testing::ValuesIn(kOrientCases));

// A photograph's colour profile and a palette belong to the picture however it was stored.
TEST(OrientBitmapTest, KeepsProfileAndPalette) {
    // Orientation 3 is a turn that keeps the sides, and 6 is one that swaps them.
    for (const std::int32_t orientation : {3, 6}) {
        auto picture = Picture(kPicture, pf24RGB);
        picture->InputProfile = std::make_unique<TImICC>(std::vector<std::uint8_t>{1, 2, 3});
        ASSERT_TRUE(OrientBitmap(*picture, orientation));
        ASSERT_NE(picture->InputProfile, nullptr) << orientation;
        EXPECT_EQ(picture->InputProfile->Bytes(), (std::vector<std::uint8_t>{1, 2, 3}));

        TImBitmap palette;
        ASSERT_TRUE(palette.Allocate(3, 2, pf8p));
        // Palette entry 7 becomes 0x123456, and only the top-left pixel is given index 7.
        palette.SetPaletteEntry(7, 0x123456);
        palette.GetRow(0)[0] = 7;
        ASSERT_TRUE(OrientBitmap(palette, orientation));
        // Orientation 6 turns the 3x2 picture clockwise to 2x3, which moves the top-left pixel to
        // (1, 0). Orientation 3 turns it by half, to (2, 1). The colour comes back low byte first,
        // as 0x56, 0x34, 0x12, which shows the palette went along with the indices.
        EXPECT_EQ(palette.GetPixelRGB(orientation == 6 ? 1 : 2, orientation == 6 ? 0 : 1),
                  (std::array<std::uint8_t, 3>{0x56, 0x34, 0x12}))
            << orientation;
    }
}

} // namespace
} // namespace im
