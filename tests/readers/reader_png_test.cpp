// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

// Every PNG colour type (16-bit ones blurred so that the low bytes matter) and depth that keeps its
// own pixel format, made by ImageMagick.
const TToolCase kPngCases[] = {
    {"Gray1", "{convert} {bw} -define png:bit-depth=1 -define png:color-type=0 {out}", "g1.png",
     ReadPng, pf1g, false},
    {"Gray4",
     "{convert} {in} -colorspace gray -depth 4 -define png:bit-depth=4 "
     "-define png:color-type=0 {out}",
     "g4.png", ReadPng, pf8g, false},
    {"Gray8", "{convert} {in} -colorspace gray -define png:color-type=0 {out}", "g8.png", ReadPng,
     pf8g, false},
    {"Gray16",
     "{convert} {in} -colorspace gray -depth 16 -blur 0x0.7 -define png:color-type=0 {out}",
     "g16.png", ReadPng, pf16g, false},
    {"GrayAlpha8", "{convert} {alpha} -colorspace gray -define png:color-type=4 {out}", "ga.png",
     ReadPng, pf8g, true},
    {"Palette", "{convert} {in} -colors 12 -define png:color-type=3 {out}", "p.png", ReadPng, pf8p,
     false},
    {"PaletteWithTransparency",
     "{convert} {alpha} -channel A -threshold 50% +channel "
     "-colors 8 PNG8:{out}",
     "pt.png", ReadPng, pf8p, true},
    {"Rgb8", "{convert} {in} -define png:color-type=2 {out}", "c.png", ReadPng, pf24RGB, false},
    {"Rgb16",
     "{convert} {in} -depth 16 -blur 0x0.7 -define png:bit-depth=16 "
     "-define png:color-type=2 {out}",
     "c16.png", ReadPng, pfRGB48, false},
    {"Rgba8", "{convert} {alpha} PNG32:{out}", "ca.png", ReadPng, pf24RGB, true},
    {"Rgba16", "{convert} {alpha} -depth 16 -blur 0x0.7 PNG64:{out}", "ca16.png", ReadPng, pfRGB48,
     true},
    {"Interlaced", "{convert} {in} -interlace PNG -define png:color-type=2 {out}", "i.png", ReadPng,
     pf24RGB, false},
};

class PngReaderTest : public ::testing::TestWithParam<TToolCase> {};
// A pf1g pixel is unpacked to 0 or 255 in all three channels. Pixel x=10, for example, is bit
// 0x80>>2 of row byte 1. Gray4 must come out widened to pf8g. Gray16 is compared as 16-bit gray
// samples. In Rgba16 the alpha is allowed a tolerance of 1, because 16-bit alpha is kept as its
// high byte while the tool rounds.
TEST_P(PngReaderTest, MatchesImageMagickDecode) { CheckToolCase(GetParam()); }
// The cases are named by ToolCaseName.
INSTANTIATE_TEST_SUITE_P(Crosscheck, PngReaderTest, ::testing::ValuesIn(kPngCases), ToolCaseName);

// PNG stores resolution in the pHYs chunk as pixels per metre. 150 dpi is about 5906 per metre, so
// DpiX and DpiY must convert back to exactly 150 and 200.
TEST(PngReaderTest, ResolutionComesFromPhys) {
    TImBitmap bitmap;
    TIOParams params;
    // ASSERT stops the test here, so the resolution checks never run on a failed read.
    ASSERT_TRUE(ReadToolFile("{convert} {in} -units PixelsPerInch -density 150x200 {out}", "d.png",
                             ReadPng, bitmap, params));
    EXPECT_EQ(params.DpiX(), 150);
    EXPECT_EQ(params.DpiY(), 200);
}

} // namespace
} // namespace im::test
