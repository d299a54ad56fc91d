// SPDX-License-Identifier: GPL-3.0-or-later
// Layouts of our own readers that the tools do not write, built byte by byte: each fixture is
// the smallest file that shows the rule.
#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

// A BMP with a 40-byte header, `palette` (blue, green, red, 0 each) and `pixels`.
std::vector<std::uint8_t> Bmp(std::int32_t width, std::int32_t height, std::uint16_t bits,
                              std::uint32_t compression, const std::vector<std::uint8_t>& palette,
                              const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 10, static_cast<std::uint32_t>(54 + palette.size()));
    Put32(bytes, 14, 40);
    Put32(bytes, 18, static_cast<std::uint32_t>(width));
    Put32(bytes, 22, static_cast<std::uint32_t>(height));
    Put16(bytes, 26, 1);
    Put16(bytes, 28, bits);
    Put32(bytes, 30, compression);
    Put32(bytes, 46, static_cast<std::uint32_t>(palette.size() / 4));
    bytes.insert(bytes.end(), palette.begin(), palette.end());
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    Put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

std::vector<std::uint8_t> Row(TImBitmap& bitmap, std::int32_t y, std::size_t count) {
    const std::uint8_t* row = bitmap.GetRow(y);
    return {row, row + count};
}

TEST(BmpFixtureTest, Rle4RunsAbsoluteBlocksAndDeltas) {
    // 6 × 3, bottom-up: row 2 (bottom) "run of 5 × (1,2) + end of line", then a delta of
    // (2 right, 1 down) and an absolute block of 3 pixels (3,4,5), then end of bitmap: the
    // top row is never written and stays index 0.
    const std::vector<std::uint8_t> palette(16 * 4, 0);
    const std::vector<std::uint8_t> rle = {5, 0x12, 0, 0, 0, 2, 2, 0, 0, 3, 0x34, 0x50, 0, 1};
    TImBitmap bitmap;
    TIOParams params;
    ASSERT_TRUE(ReadWith(ReadBmp, Bmp(6, 3, 4, 2, palette, rle), bitmap, params));
    ASSERT_EQ(bitmap.GetPixelFormat(), pf8p);
    EXPECT_EQ(Row(bitmap, 2, 6), (std::vector<std::uint8_t>{1, 2, 1, 2, 1, 0}));
    EXPECT_EQ(Row(bitmap, 1, 6), (std::vector<std::uint8_t>{0, 0, 3, 4, 5, 0}));
    EXPECT_EQ(Row(bitmap, 0, 6), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0}));
}

TEST(BmpFixtureTest, Rle8RunPastTheRowEndIsClipped) {
    const std::vector<std::uint8_t> palette(256 * 4, 0);
    const std::vector<std::uint8_t> rle = {255, 7, 0, 1};
    TImBitmap bitmap;
    TIOParams params;
    ASSERT_TRUE(ReadWith(ReadBmp, Bmp(4, 2, 8, 1, palette, rle), bitmap, params));
    EXPECT_EQ(Row(bitmap, 1, 4), (std::vector<std::uint8_t>{7, 7, 7, 7}));
    EXPECT_EQ(Row(bitmap, 0, 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(BmpFixtureTest, NegativeHeightIsTopDown) {
    // 1 × 2, 24-bit: first stored row is the top one.
    const std::vector<std::uint8_t> pixels = {1, 2, 3, 0, 4, 5, 6, 0};
    TImBitmap bitmap;
    TIOParams params;
    ASSERT_TRUE(ReadWith(ReadBmp, Bmp(1, -2, 24, 0, {}, pixels), bitmap, params));
    EXPECT_EQ(Row(bitmap, 0, 3), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(Row(bitmap, 1, 3), (std::vector<std::uint8_t>{4, 5, 6}));
}

TEST(BmpFixtureTest, WhiteThenBlackPaletteStaysOneBitInverted) {
    const std::vector<std::uint8_t> palette = {255, 255, 255, 0, 0, 0, 0, 0};
    TImBitmap bitmap;
    TIOParams params;
    ASSERT_TRUE(ReadWith(ReadBmp, Bmp(8, 1, 1, 0, palette, {0x0F, 0, 0, 0}), bitmap, params));
    ASSERT_EQ(bitmap.GetPixelFormat(), pf1g);
    EXPECT_EQ(bitmap.GetRow(0)[0], 0xF0); // index 0 = white = bit 1
}

// A PCX header with the given depth and planes, 16-colour header palette `colours`.
std::vector<std::uint8_t> Pcx(int width, int height, int bits, int planes, int line_bytes,
                              const std::vector<std::uint8_t>& colours,
                              const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes(128, 0);
    bytes[0] = 0x0A;
    bytes[1] = 5;
    bytes[2] = 1;
    bytes[3] = static_cast<std::uint8_t>(bits);
    Put16(bytes, 8, static_cast<std::uint32_t>(width - 1));
    Put16(bytes, 10, static_cast<std::uint32_t>(height - 1));
    std::copy(colours.begin(), colours.end(), bytes.begin() + 16);
    bytes[65] = static_cast<std::uint8_t>(planes);
    Put16(bytes, 66, static_cast<std::uint32_t>(line_bytes));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

TEST(PcxFixtureTest, OneBitStaysOneBit) {
    // Two rows of 10 pixels in 2-byte lines; the second row is one run of 2 × 0xFF.
    TImBitmap bitmap;
    TIOParams params;
    ASSERT_TRUE(
        ReadWith(ReadPcx, Pcx(10, 2, 1, 1, 2, {}, {0xA5, 0x00, 0xC2, 0xFF}), bitmap, params));
    ASSERT_EQ(bitmap.GetPixelFormat(), pf1g);
    EXPECT_EQ(bitmap.GetRow(0)[0], 0xA5);
    EXPECT_EQ(bitmap.GetRow(1)[0], 0xFF);
}

TEST(PcxFixtureTest, FourPlanesOfOneBitIndexTheHeaderPalette) {
    // 8 pixels, planes 0..3 = 0x80, 0x80, 0x00, 0x80: pixel 0 has index 1 + 2 + 8 = 11.
    std::vector<std::uint8_t> colours(48, 0);
    colours[33] = 200; // entry 11 red
    TImBitmap bitmap;
    TIOParams params;
    ASSERT_TRUE(
        ReadWith(ReadPcx, Pcx(8, 1, 1, 4, 1, colours, {0x80, 0x80, 0x00, 0x80}), bitmap, params));
    ASSERT_EQ(bitmap.GetPixelFormat(), pf8p);
    EXPECT_EQ(bitmap.GetRow(0)[0], 11);
    EXPECT_EQ(bitmap.GetPalette()[11 * 3 + 2], 200);
}

TEST(TargaFixtureTest, MirroredSixteenBitTopDown) {
    // 2 × 1 true colour, 16 bits (x RRRRR GGGGG BBBBB), right-to-left and top-down.
    std::vector<std::uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = 2;
    bytes[14] = 1;
    bytes[16] = 16;
    bytes[17] = 0x30;
    bytes.insert(bytes.end(), {0x1F, 0x00, 0x00, 0x7C}); // pure blue, then pure red
    TImBitmap bitmap;
    TIOParams params;
    ASSERT_TRUE(ReadWith(ReadTarga, bytes, bitmap, params));
    // Mirrored: red lands on the left. Blue, green, red bytes.
    EXPECT_EQ(Row(bitmap, 0, 6), (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 0}));
}

TEST(PnmFixtureTest, OddMaximumValuesAreScaled) {
    TImBitmap bitmap;
    TIOParams params;
    const std::string text = "P2\n# comment\n3 1\n1000\n0 500 1000\n";
    ASSERT_TRUE(ReadWith(ReadPnm, {text.begin(), text.end()}, bitmap, params));
    ASSERT_EQ(bitmap.GetPixelFormat(), pf16g);
    EXPECT_EQ(Row(bitmap, 0, 6), (std::vector<std::uint8_t>{0, 0, 0x00, 0x80, 0xFF, 0xFF}));
}

} // namespace
} // namespace im::test
