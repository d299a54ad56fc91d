#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

// TIFF layouts from ImageMagick and libtiff's own tools.
const TToolCase kCases[] = {
    {"BilevelGroup4", "{convert} {bw} -compress Group4 {out}", "g4.tif", ReadTiff, pf1g, false},
    {"BilevelGroup3ByTiffcp",
     "{convert} {bw} -depth 1 -compress none {dir}/bw.tif && "
     "{tiffcp} -c g3:2d {dir}/bw.tif {out}",
     "g3.tif", ReadTiff, pf1g, false},
    {"GrayByTiff2bw",
     "{convert} {in} -compress none {dir}/rgb.tif && {tiff2bw} {dir}/rgb.tif {out}", "bw8.tif",
     ReadTiff, pf8g, false},
    {"Gray16", "{convert} {in} -colorspace gray -depth 16 -blur 0x0.7 {out}", "g16.tif", ReadTiff,
     pf16g, false},
    // The 16-bit colour map is narrowed by rounding; the tool may truncate.
    {"Palette", "{convert} {in} -colors 12 -type palette {out}", "p.tif", ReadTiff, pf8p, false, 1},
    {"RgbLzwByTiffcp",
     "{convert} {in} -compress none {dir}/rgb.tif && {tiffcp} -c lzw {dir}/rgb.tif {out}",
     "lzw.tif", ReadTiff, pf24RGB, false},
    {"Rgb16", "{convert} {in} -depth 16 -blur 0x0.7 -compress zip {out}", "c16.tif", ReadTiff,
     pfRGB48, false},
    {"RgbAlpha", "{convert} {alpha} {out}", "ca.tif", ReadTiff, pf24RGB, true},
    {"Cmyk", "{convert} {in} -colorspace cmyk {out}", "k.tif", ReadTiff, pfCMYK, false},
    {"JpegYCbCr", "{convert} {in} -compress jpeg {out}", "j.tif", ReadTiff, pf24RGB, false, 2},
    // Tiles and separate planes go through the RGBA path.
    {"TiledByTiffcp",
     "{convert} {in} -compress none {dir}/rgb.tif && {tiffcp} -t -w 16 -l 16 {dir}/rgb.tif {out}",
     "t.tif", ReadTiff, pf24RGB, false},
    {"SeparatePlanesByTiffcp",
     "{convert} {in} -compress none {dir}/rgb.tif && {tiffcp} -p separate {dir}/rgb.tif {out}",
     "sep.tif", ReadTiff, pf24RGB, false},
    {"SecondPage", "{convert} {in} \\( {in} -negate \\) \\( {in} -flip \\) {out}", "m.tif",
     ReadTiff, pf24RGB, false, 0, 1, 3},
    {"ThirdPage", "{convert} {in} \\( {in} -negate \\) \\( {in} -flip \\) {out}", "m.tif", ReadTiff,
     pf24RGB, false, 0, 2, 3},
};

class TiffReaderTest : public ::testing::TestWithParam<TToolCase> {};
TEST_P(TiffReaderTest, MatchesToolDecode) { CheckToolCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Crosscheck, TiffReaderTest, ::testing::ValuesIn(kCases), ToolCaseName);

struct TDpiCase {
    const char* options;
    int dpi_x, dpi_y;
};
// Resolution in inches, in centimetres (converted), and none stated (the record keeps 300).
constexpr TDpiCase kDpiCases[] = {
    {"-units PixelsPerInch -density 150x200", 150, 200},
    {"-units PixelsPerCentimeter -density 118.11", 300, 300},
    {"-units PixelsPerCentimeter -density 40", 102, 102},
};
TEST(TiffReaderTest, ResolutionFollowsTheUnit) {
    for (const TDpiCase& c : kDpiCases) {
        TImBitmap bitmap;
        TIOParams params;
        ASSERT_TRUE(ReadToolFile(std::string("{convert} {in} ") + c.options + " {out}", "d.tif",
                                 ReadTiff, bitmap, params));
        EXPECT_EQ(params.DpiX(), c.dpi_x) << c.options;
        EXPECT_EQ(params.DpiY(), c.dpi_y) << c.options;
    }
}

TEST(TiffReaderTest, PageBeyondTheLastIsRefused) {
    TImBitmap bitmap;
    TIOParams params;
    EXPECT_FALSE(ReadToolFile("{convert} {in} \\( {in} -negate \\) {out}", "m.tif", ReadTiff,
                              bitmap, params, 2));
}

} // namespace
} // namespace im::test
