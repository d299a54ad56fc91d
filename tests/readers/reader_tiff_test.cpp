// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/readers/reader_test_support.h"

#include "bitmap/page_picture.h"

#include <tiffio.h>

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

// Each entry of kCases becomes one instance of MatchesToolDecode, named by ToolCaseName and handed
// whole to CheckToolCase.
class TiffReaderTest : public ::testing::TestWithParam<TToolCase> {};
TEST_P(TiffReaderTest, MatchesToolDecode) { CheckToolCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Crosscheck, TiffReaderTest, ::testing::ValuesIn(kCases), ToolCaseName);

// options is appended to the convert command; dpi_x and dpi_y are what the read must report on
// each axis.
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

// The file holds two pages, the source and its negative; the trailing 2 asks ReadToolFile for one
// past them, so ReadTiff must fail instead of returning some page.
TEST(TiffReaderTest, PageBeyondTheLastIsRefused) {
    TImBitmap bitmap;
    TIOParams params;
    EXPECT_FALSE(ReadToolFile("{convert} {in} \\( {in} -negate \\) {out}", "m.tif", ReadTiff,
                              bitmap, params, 2));
}

// Three independent switches give 2 × 2 × 2 = 8 layouts, and kAlphaCases lists each one once.
struct TAlphaCase {
    const char* name;
    bool colour;     // RGB, else min-is-black gray
    bool associated; // premultiplied alpha, else unassociated
    bool separate;   // each sample in a plane of its own, else one plane
};
// A 64 × 64 picture, black with a 50% gray square in the middle, opaque but for a half-transparent
// band in its first eight rows; every kind of alpha libtiff's RGBA path and our own rows take.
constexpr TAlphaCase kAlphaCases[] = {
    {"GrayAssociatedOnePlane", false, true, false},
    {"GrayAssociatedSeparatePlanes", false, true, true},
    {"GrayUnassociatedOnePlane", false, false, false},
    {"GrayUnassociatedSeparatePlanes", false, false, true},
    {"RgbAssociatedOnePlane", true, true, false},
    {"RgbAssociatedSeparatePlanes", true, true, true},
    {"RgbUnassociatedOnePlane", true, false, false},
    {"RgbUnassociatedSeparatePlanes", true, false, true},
};

// Both the width and the height of the written picture; WriteAlphaTiff also uses it as rows per
// strip, so each plane is a single strip.
constexpr int kAlphaSide = 64;

// The alpha and the unassociated gray level of pixel (x, y) of the picture.
std::uint8_t AlphaAt(int y) { return y < 8 ? 128 : 255; }
// The square spans x and y from 16 up to 47, 32 pixels centred in the 64-pixel side.
std::uint8_t GrayAt(int x, int y) {
    const bool square = x >= 16 && x < 48 && y >= 16 && y < 48;
    return square ? 128 : 0;
}

// Writes the picture with libtiff directly, setting every tag before any scanline. A contiguous
// file gets one pass with samples interleaved per pixel; a separate file gets one pass per plane,
// every row of a plane before the next plane.
void WriteAlphaTiff(const std::string& path, const TAlphaCase& c) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    // One colour sample for gray, three for RGB; samples adds the alpha, giving 2 or 4.
    const int colours = c.colour ? 3 : 1;
    const int samples = colours + 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kAlphaSide);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kAlphaSide);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, c.colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 c.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // The one extra sample, the last of each pixel, is declared as alpha, associated or
    // unassociated as the case asks.
    const std::uint16_t extra = c.associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kAlphaSide);
    // Sample index colours is the alpha. For associated alpha the level is premultiplied with
    // rounding: the square inside the band gives (128 × 128 + 127) / 255 = 64, black stays 0.
    const auto sample = [&](int x, int y, int s) -> std::uint8_t {
        if (s == colours) { return AlphaAt(y); }
        const int level = GrayAt(x, y);
        return static_cast<std::uint8_t>(c.associated ? (level * AlphaAt(y) + 127) / 255 : level);
    };
    // Sized for interleaved rows; a separate plane only fills the first kAlphaSide bytes.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(kAlphaSide * samples));
    // Contiguous files run this loop once with plane 0; separate files run it once per sample,
    // alpha last.
    for (int plane = 0; plane < (c.separate ? samples : 1); ++plane) {
        for (int y = 0; y < kAlphaSide; ++y) {
            for (int x = 0; x < kAlphaSide; ++x) {
                if (c.separate) {
                    row[static_cast<std::size_t>(x)] = sample(x, y, plane);
                    continue;
                }
                for (int s = 0; s < samples; ++s) {
                    row[static_cast<std::size_t>(x * samples + s)] = sample(x, y, s);
                }
            }
            // TIFFWriteScanline returns 1 when the row is taken, -1 on error.
            ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y),
                                        static_cast<std::uint16_t>(plane)),
                      1);
        }
    }
    // Closing flushes the strip data and the directory, so the file is complete before anything
    // reads it.
    TIFFClose(tiff);
}

// libtiff's tiff2rgba output laid on white as a page is: its RGBA holds colour multiplied by
// alpha, so each sample is P + 255 − a.
std::vector<std::uint8_t> Tiff2RgbaOnWhite(const std::string& path, const TTempDir& dir) {
    // rgba.tif lands in the caller's temporary directory next to the file being converted.
    const std::string out = dir.File("rgba.tif");
    const TCommandResult made =
        RunCommand(FindTool("tiff2rgba") + " " + ShellQuote(path) + " " + ShellQuote(out));
    // EXPECT rather than ASSERT so a failed run still reaches the open below and ends with an
    // empty result.
    EXPECT_EQ(made.ExitCode, 0) << made.Output;
    std::vector<std::uint8_t> samples;
    TIFF* tiff = TIFFOpen(out.c_str(), "r");
    if (tiff == nullptr) {
        ADD_FAILURE() << "tiff2rgba wrote nothing readable";
        return samples;
    }
    // One packed RGBA word per pixel of the 64 × 64 picture.
    std::vector<std::uint32_t> raster(kAlphaSide * kAlphaSide);
    // ORIENTATION_TOPLEFT puts row 0 at the top of the raster, the order of our bitmap rows; the 0
    // asks libtiff not to stop at the first error.
    EXPECT_EQ(TIFFReadRGBAImageOriented(tiff, kAlphaSide, kAlphaSide, raster.data(),
                                        ORIENTATION_TOPLEFT, 0),
              1);
    TIFFClose(tiff);
    // Each premultiplied sample P gains 255 − a of white paper. In the band over the square P is
    // 64 and a is 128, giving 191; plain black in the band gives 127; opaque pixels are unchanged.
    // Gray files also come out as three equal samples per pixel.
    for (const std::uint32_t pixel : raster) {
        const std::uint32_t paper = 255 - TIFFGetA(pixel);
        for (const std::uint32_t value : {TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel)}) {
            samples.push_back(static_cast<std::uint8_t>(std::min(255u, value + paper)));
        }
    }
    return samples;
}

// Parameterized over kAlphaCases; each instance writes its own file.
class TiffAlphaTest : public ::testing::TestWithParam<TAlphaCase> {};

// The page picture of each file is what tiff2rgba shows laid on white.
TEST_P(TiffAlphaTest, PagePictureMatchesTiff2Rgba_crosscheck) {
    // One temporary directory holds both alpha.tif and tiff2rgba's rgba.tif.
    TTempDir dir;
    const std::string path = dir.File("alpha.tif");
    WriteAlphaTiff(path, GetParam());
    TImBitmap bitmap;
    TIOParams params;
    // The reader gets the file's bytes through ReadWith, not the path.
    ASSERT_TRUE(ReadWith(ReadTiff, ReadFileBytes(path), bitmap, params));
    ASSERT_TRUE(MakePagePicture(bitmap));
    // Each sample may differ by at most 1 from tiff2rgba's, enough for the rounding of the
    // premultiplied levels.
    ExpectSamplesNear(OurSamples(bitmap, "rgb"), Tiff2RgbaOnWhite(path, dir), 1, "page");
}

// Test names come from TAlphaCase::name, so each of the eight layouts is reported by name.
INSTANTIATE_TEST_SUITE_P(Crosscheck, TiffAlphaTest, ::testing::ValuesIn(kAlphaCases),
                         [](const ::testing::TestParamInfo<TAlphaCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace im::test
