// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

// BMP variants from ImageMagick: black and white stays 1-bit, palettes pf8p, the rest pf24RGB.
const TToolCase kCases[] = {
    {"OneBit", "{convert} {bw} BMP3:{out}", "1.bmp", ReadBmp, pf1g, false},
    {"FourBit", "{convert} {in} -colors 12 -type palette BMP3:{out}", "4.bmp", ReadBmp, pf8p,
     false},
    {"EightBit", "{convert} {in} -colors 100 -type palette BMP3:{out}", "8.bmp", ReadBmp, pf8p,
     false},
    {"Rle8", "{convert} {in} -colors 100 -type palette -compress RLE BMP3:{out}", "r.bmp", ReadBmp,
     pf8p, false},
    {"Rgb24", "{convert} {in} -type truecolor BMP3:{out}", "24.bmp", ReadBmp, pf24RGB, false},
    {"Rgb565", "{convert} {in} -define bmp:subtype=RGB565 BMP:{out}", "565.bmp", ReadBmp, pf24RGB,
     false, 1}, // the tool widens 5 and 6 bits through 16
    {"BitFieldsWithAlpha", "{convert} {alpha} BMP:{out}", "32.bmp", ReadBmp, pf24RGB, true},
    {"Os2CoreHeader", "{convert} {in} -colors 100 -type palette BMP2:{out}", "os2.bmp", ReadBmp,
     pf8p, false},
    {"DibExtension", "{convert} {in} -type truecolor BMP3:{out}", "x.dib", ReadBmp, pf24RGB, false},
};

// Each row of kCases becomes one test instance, run with that row as its parameter.
class BmpReaderTest : public ::testing::TestWithParam<TToolCase> {};
// The whole row, including the command and expected pixel format, goes to CheckToolCase from
// reader_test_support.h.
TEST_P(BmpReaderTest, MatchesToolDecode) { CheckToolCase(GetParam()); }
// gtest needs every generated test name to be unique and made only of letters, digits and
// underscores, so a new row needs its own name.
INSTANTIATE_TEST_SUITE_P(Crosscheck, BmpReaderTest, ::testing::ValuesIn(kCases), ToolCaseName);

// BMP headers hold resolution as whole pixels per metre, so 200 dpi is stored as about 7874 (200 /
// 0.0254), and 7874 × 0.0254 gives 199.9996, which must come back as exactly 200.
TEST(BmpReaderTest, ResolutionComesFromPixelsPerMetre) {
    TImBitmap bitmap;
    TIOParams params;
    // Unequal densities make a swap of the horizontal and vertical values show up as a failure.
    ASSERT_TRUE(ReadToolFile("{convert} {in} -units PixelsPerInch -density 200x100 BMP3:{out}",
                             "d.bmp", ReadBmp, bitmap, params));
    EXPECT_EQ(params.DpiX(), 200);
    EXPECT_EQ(params.DpiY(), 100);
}

} // namespace
} // namespace im::test
