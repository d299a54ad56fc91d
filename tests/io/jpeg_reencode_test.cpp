// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/jpeg_reencode.h"

#include "bitmap/bitmap.h"
#include "bitmap/page_picture.h"
#include "bitmap/streams.h"
#include "io/image_io.h"
#include "io/picture_loading.h"
#include "jpeg/jpeg_adobe_rgb.h"
#include "jpeg/jpeg_block_store.h"
#include "jpeg/jpeg_codec.h"
#include "jpeg/jpeg_page.h"
#include "jpeg/jpeg_transcode.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "tests/jpeg/jpeg_fixtures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace im {
namespace {

using test::MakeJpeg;
using test::RunTool;
using test::SegmentsOf;
using test::ShellQuote;
using test::TSegment;
using test::TTempDir;

constexpr std::int32_t kPageQuality = 80;
constexpr std::uint8_t kDqt = 0xDB;
// An ImageMagick effect that leaves a picture with hardly a zero coefficient.
const std::string kHeavyNoise = "-attenuate 3 +noise Gaussian";

// The page stream the pixel path makes of `path`, as the batch does: the loader's read (turned
// upright), the picture's description copied to a page record, the page picture, the write.
std::vector<std::uint8_t> PixelPage(const std::string& path, bool auto_orient = true) {
    TImageIO io;
    io.Params().AutoAdjustOrientation = auto_orient ? 1 : 0;
    TImLoadFailure failure;
    EXPECT_TRUE(LoadPictureFile(io, path, -1, failure)) << path;
    TIOParams page;
    page.JpegQuality = kPageQuality;
    page.AutoAdjustOrientation = auto_orient ? 1 : 0;
    CopyPictureDescription(io.Params(), page);
    TImBitmap& bitmap = io.Bitmap();
    EXPECT_TRUE(MakePagePicture(bitmap));
    TImMemoryStream stream;
    IOProgress progress;
    WriteJpegPageStream(stream, bitmap, page, progress);
    EXPECT_FALSE(progress.Aborted());
    return stream.TakeBytes();
}

std::optional<TImReencodedJpeg> CoefficientPage(const std::string& path, bool auto_orient = true,
                                                bool optimize = false) {
    TImJpegSettings page;
    page.Quality = kPageQuality;
    return ReencodeJpegFile(path, page, auto_orient, optimize);
}

// Decodes a JPEG stream with our reader into blue-green-red rows, without turning it.
struct TPixels {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint8_t> Samples; // 3 per pixel
};

TPixels Decode(const std::vector<std::uint8_t>& jpeg) {
    TImMemoryStream stream;
    EXPECT_TRUE(stream.WriteAll(jpeg.data(), static_cast<std::int64_t>(jpeg.size())));
    EXPECT_TRUE(stream.Seek(0));
    TImBitmap bitmap;
    TIOParams params;
    IOProgress progress;
    (void)ReadJpegStream(stream, bitmap, {}, progress, params);
    EXPECT_FALSE(progress.Aborted());
    TPixels pixels{bitmap.GetWidth(), bitmap.GetHeight(), {}};
    const auto row_bytes = static_cast<std::size_t>(bitmap.GetWidth()) * 3;
    for (std::int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const std::uint8_t* row = bitmap.GetRow(y);
        pixels.Samples.insert(pixels.Samples.end(), row, row + row_bytes);
    }
    return pixels;
}

// The picture turned upright by an EXIF orientation: target (tx, ty) shows source (sx, sy).
TPixels Upright(const TPixels& source, int orientation) {
    const bool quarter = orientation >= 5 && orientation <= 8;
    TPixels turned{quarter ? source.Height : source.Width, quarter ? source.Width : source.Height,
                   std::vector<std::uint8_t>(source.Samples.size())};
    const std::int32_t w = source.Width;
    const std::int32_t h = source.Height;
    for (std::int32_t ty = 0; ty < turned.Height; ++ty) {
        for (std::int32_t tx = 0; tx < turned.Width; ++tx) {
            std::int32_t sx = tx;
            std::int32_t sy = ty;
            switch (orientation) {
            case 2:
                sx = w - 1 - tx;
                break;
            case 3:
                sx = w - 1 - tx, sy = h - 1 - ty;
                break;
            case 4:
                sy = h - 1 - ty;
                break;
            case 5:
                sx = ty, sy = tx;
                break;
            case 6:
                sx = ty, sy = h - 1 - tx;
                break;
            case 7:
                sx = w - 1 - ty, sy = h - 1 - tx;
                break;
            case 8:
                sx = w - 1 - ty, sy = tx;
                break;
            default:
                break;
            }
            std::memcpy(&turned.Samples[(static_cast<std::size_t>(ty) * turned.Width + tx) * 3],
                        &source.Samples[(static_cast<std::size_t>(sy) * w + sx) * 3], 3);
        }
    }
    return turned;
}

double Psnr(const TPixels& a, const TPixels& b) {
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    if (a.Samples.size() != b.Samples.size() || a.Samples.empty()) { return 0.0; }
    double sum = 0.0;
    for (std::size_t i = 0; i < a.Samples.size(); ++i) {
        const double d = static_cast<double>(a.Samples[i]) - static_cast<double>(b.Samples[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.Samples.size());
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

void Exif(const std::string& path, const std::string& tags) {
    RunTool("exiftool", "-q -overwrite_original -n " + tags + " " + ShellQuote(path));
}

// A photo-like picture (ImageMagick's plasma fractal, then `effect`) compressed by cjpeg with
// `cjpeg`.
std::string MakePhoto(const TTempDir& dir, const std::string& name, int width, int height,
                      const std::string& cjpeg, const std::string& effect = "") {
    const std::string ppm = dir.File(name + ".ppm");
    RunTool("convert", "-size " + std::to_string(width) + "x" + std::to_string(height) +
                           " plasma:fractal -seed 7 " + effect + " -depth 8 " + ShellQuote(ppm));
    const std::string path = dir.File(name);
    RunTool("cjpeg", cjpeg + " -outfile " + ShellQuote(path) + " " + ShellQuote(ppm));
    return path;
}

// --- Requantisation and turns -----------------------------------------------------------------

TEST(RequantiseCoefficientTest, RoundsToNearestOrTowardTheDeadZone) {
    struct TCase {
        std::int32_t value, from, to;
        std::int32_t nearest, dead_zone;
    };
    const TCase cases[] = {
        {0, 5, 7, 0, 0},
        {10, 2, 4, 5, 5},
        {7, 3, 3, 7, 7},
        {-7, 3, 3, -7, -7},
        {5, 1, 2, 3, 2},
        {-5, 1, 2, -3, -2},
        // 1.5 and 0.5 of a step: a half rounds away from zero, unless in the dead zone.
        {3, 16, 32, 2, 1},
        {-1, 16, 32, -1, 0},
        // 9/16 of a step is enough for the dead zone; 8/16 is not.
        {9, 1, 16, 1, 1},
        {8, 1, 16, 1, 0},
        {-9, 1, 16, -1, -1},
        {3, 4, 10, 1, 1},
        {1, 4, 10, 0, 0},
        {4, 16, 1, 64, 64},
        {2047, 255, 1, 32767, 32767},
        {-2047, 255, 1, -32767, -32767},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(RequantiseCoefficient(c.value, c.from, c.to, false), c.nearest)
            << c.value << " * " << c.from << " / " << c.to;
        EXPECT_EQ(RequantiseCoefficient(c.value, c.from, c.to, true), c.dead_zone)
            << c.value << " * " << c.from << " / " << c.to << ", dead zone";
    }
}

// The multiplying requantiser gives the dividing one's result for every value a block holds and
// every pair of 8-bit table entries.
TEST(RequantiseCoefficientTest, MultiplyingRequantiserAgrees) {
    for (std::int32_t to = 1; to <= 255; ++to) {
        for (const std::int32_t from : {1, 2, 3, 7, 16, 99, 128, 255}) {
            for (const bool dead_zone : {false, true}) {
                const TImRequantiser requantiser(from, to, dead_zone);
                for (std::int32_t value = -2047; value <= 2047; ++value) {
                    ASSERT_EQ(requantiser.Apply(value),
                              RequantiseCoefficient(value, from, to, dead_zone))
                        << value << " * " << from << " / " << to << (dead_zone ? " dead" : "");
                }
                for (const std::int32_t value : {-32767, 32767, 20000, -20000}) {
                    ASSERT_EQ(requantiser.Apply(value),
                              RequantiseCoefficient(value, from, to, dead_zone));
                }
            }
        }
    }
}

// The block requantiser gives the dividing one's result in every place of a block, for 8-bit
// entries (the branch-free path) and for 16-bit ones (coefficient by coefficient).
TEST(RequantiseCoefficientTest, BlockRequantiserAgrees) {
    constexpr std::size_t n = TImBlockRequantiser::kCoefficients;
    for (const std::int32_t widest : {255, 4000}) {
        SCOPED_TRACE(widest);
        // Every place has its own pair of entries, both 1 and the widest among them.
        TImBlockRequantiser::TEntries from{};
        TImBlockRequantiser::TEntries to{};
        for (std::size_t k = 0; k < n; ++k) {
            from[k] = k == 5 ? widest : static_cast<std::int32_t>(1 + (k * 37) % 255);
            to[k] = k == 9 ? widest : static_cast<std::int32_t>(1 + (k * 101 + 7) % 255);
        }
        to[3] = 1;
        const TImBlockRequantiser requantiser(from, to);
        // Every value of a coefficient in every place: 64 shifts of the whole range.
        for (std::size_t shift = 0; shift < n; ++shift) {
            std::vector<std::int16_t> blocks(shift, 0);
            for (std::int32_t value = -32768; value <= 32767; ++value) {
                blocks.push_back(static_cast<std::int16_t>(value));
            }
            blocks.resize((blocks.size() + n - 1) / n * n, 0);
            std::vector<std::int16_t> got = blocks;
            requantiser.Apply(got.data(), got.size() / n);
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                const std::size_t k = i % n;
                ASSERT_EQ(got[i], RequantiseCoefficient(blocks[i], from[k], to[k], k != 0))
                    << blocks[i] << " at " << k;
            }
        }
    }
}

TEST(JpegTurnTest, EveryOrientationIsATransposeThenMirrorAndFlip) {
    struct TCase {
        std::int32_t orientation;
        TImJpegTurn turn;
    };
    const TCase cases[] = {{0, {}},
                           {1, {}},
                           {2, {false, true, false}},
                           {3, {false, true, true}},
                           {4, {false, false, true}},
                           {5, {true, false, false}},
                           {6, {true, true, false}},
                           {7, {true, true, true}},
                           {8, {true, false, true}},
                           {9, {}}};
    for (const TCase& c : cases) {
        const TImJpegTurn turn = JpegTurnOf(c.orientation);
        EXPECT_EQ(turn.Transpose, c.turn.Transpose) << c.orientation;
        EXPECT_EQ(turn.MirrorColumns, c.turn.MirrorColumns) << c.orientation;
        EXPECT_EQ(turn.FlipRows, c.turn.FlipRows) << c.orientation;
    }
}

// --- The page against the pixel path's ----------------------------------------------------------

// Every segment up to the scan is the pixel path's, byte for byte: JFIF with the density, the
// comment, EXIF (orientation 1 once turned), XMP, IPTC, the ICC chunks, the tables, the frame.
TEST(ReencodeJpegFileTest, SegmentsAreThePixelPathsSegments_crosscheck) {
    TTempDir dir;
    const std::string icc = dir.File("adobe.icc");
    test::WriteFileBytes(icc, AdobeRgbProfile());
    struct TCase {
        const char* name;
        int width, height;
        const char* cjpeg;
        const char* exif; // exiftool arguments, or empty
        bool profile;
        int channels;
    };
    const TCase cases[] = {
        {"plain.jpg", 640, 480, "-quality 92 -sample 2x2", "", false, 3},
        {"odd.jpg", 1001, 667, "-quality 92 -sample 2x2",
         "-XResolution=150 -YResolution=150 -ResolutionUnit=2", false, 3},
        {"tagged.jpg", 64, 48, "-quality 90 -sample 2x2",
         "-Orientation=6 -Comment=Harbour -Artist=Nell -XMP-dc:Title=Quay -IPTC:City=Brest", true,
         3},
        {"upright.jpg", 64, 48, "-quality 90", "-Orientation=1 -Comment=Quay", false, 3},
        {"progressive.jpg", 333, 251, "-quality 85 -progressive", "", false, 3},
        {"restart.jpg", 200, 120, "-quality 95 -restart 2", "", false, 3},
        {"gray.jpg", 304, 200, "-quality 92 -grayscale", "-Orientation=3", false, 1},
        {"same-quality.jpg", 96, 64, "-quality 80", "-Orientation=8", false, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = MakeJpeg(dir, c.name, c.width, c.height, c.cjpeg, c.channels);
        if (c.profile) {
            const std::string with_profile = dir.File(std::string("icc-") + c.name);
            RunTool("jpegtran", "-copy all -icc " + ShellQuote(icc) + " -outfile " +
                                    ShellQuote(with_profile) + " " + ShellQuote(path));
            path = with_profile;
        }
        if (*c.exif != '\0') { Exif(path, c.exif); }
        const std::vector<std::uint8_t> pixel = PixelPage(path);
        const std::optional<TImReencodedJpeg> coefficient = CoefficientPage(path);
        ASSERT_TRUE(coefficient.has_value());
        const std::vector<TSegment> expected = SegmentsOf(pixel);
        const std::vector<TSegment> got = SegmentsOf(coefficient->Bytes);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Marker, expected[i].Marker) << i;
            if (got[i].Marker != kDqt) {
                EXPECT_TRUE(got[i].Data == expected[i].Data)
                    << "segment " << i << " FF " << std::hex << int(got[i].Marker);
                continue;
            }
            // The page's tables, or entries one step finer where they double the source's.
            ASSERT_EQ(got[i].Data.size(), expected[i].Data.size());
            for (std::size_t k = 0; k < got[i].Data.size(); ++k) {
                EXPECT_TRUE(got[i].Data[k] == expected[i].Data[k] ||
                            got[i].Data[k] + 1 == expected[i].Data[k])
                    << k;
            }
        }
        EXPECT_EQ(coefficient->Info.Components, c.channels);
        // An independent decoder reads the page.
        const std::string page = dir.File(std::string("page-") + c.name);
        test::WriteFileBytes(page, coefficient->Bytes);
        RunTool("djpeg", "-outfile " + ShellQuote(dir.File("page.ppm")) + " " + ShellQuote(page));
    }
}

// Photos at quality 92 made into quality-80 pages: the coefficient page is as close to the
// source as the pixel path's page (PSNR at most 0.1 dB lower) and no more than 2% larger.
TEST(ReencodeJpegFileTest, QualityAndSizeMatchThePixelPath_crosscheck) {
    TTempDir dir;
    struct TCase {
        const char* name;
        const char* make; // ImageMagick's picture
        const char* cjpeg;
    };
    const TCase cases[] = {
        {"plasma-1001x667.jpg", "-size 1001x667 plasma:fractal -seed 7", "-quality 92 -sample 2x2"},
        {"plasma-1024x768.jpg", "-size 1024x768 plasma:fractal -seed 3 -blur 0x1",
         "-quality 92 -sample 2x2"},
        {"noise-517x389.jpg", "-size 517x389 gradient:orange-navy -attenuate 0.4 +noise Gaussian",
         "-quality 92 -sample 2x2"},
        {"gray-999x701.jpg", "-size 999x701 plasma:fractal -seed 5 -colorspace Gray",
         "-quality 92 -grayscale"},
        {"progressive-800x600.jpg", "-size 800x600 plasma:fractal -seed 11",
         "-quality 95 -sample 2x2 -progressive"},
        // Quality 90 into 80 doubles most entries of the tables.
        {"q90-1001x667.jpg", "-size 1001x667 plasma:fractal -seed 7", "-quality 90 -sample 2x2"},
        {"q85-1001x667.jpg", "-size 1001x667 plasma:fractal -seed 7", "-quality 85 -sample 2x2"},
        {"q75-1001x667.jpg", "-size 1001x667 plasma:fractal -seed 7", "-quality 75 -sample 2x2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ppm = dir.File("source.ppm");
        RunTool("convert", std::string(c.make) + " -depth 8 " + ShellQuote(ppm));
        const std::string path = dir.File(c.name);
        RunTool("cjpeg",
                std::string(c.cjpeg) + " -outfile " + ShellQuote(path) + " " + ShellQuote(ppm));
        const TPixels source = Decode(test::ReadFileBytes(path));
        const std::vector<std::uint8_t> pixel = PixelPage(path);
        const std::optional<TImReencodedJpeg> coefficient = CoefficientPage(path);
        ASSERT_TRUE(coefficient.has_value());
        const double pixel_psnr = Psnr(source, Decode(pixel));
        const double coefficient_psnr = Psnr(source, Decode(coefficient->Bytes));
        EXPECT_GE(coefficient_psnr, pixel_psnr - 0.1);
        EXPECT_LE(static_cast<double>(coefficient->Bytes.size()),
                  1.02 * static_cast<double>(pixel.size()));
        std::printf("%s: pixel %.2f dB %zu bytes, coefficients %.2f dB %zu bytes\n", c.name,
                    pixel_psnr, pixel.size(), coefficient_psnr, coefficient->Bytes.size());
    }
}

// Each of the eight orientations turns the picture upright on the blocks where its size is a
// whole number of MCUs in the mirrored dimensions, and is left to the pixel path elsewhere.
TEST(ReencodeJpegFileTest, EveryOrientationIsUprightOrLeftToThePixelPath) {
    TTempDir dir;
    struct TSize {
        int width, height;
        const char* cjpeg;
        // The orientations the coefficient path takes (bit n for orientation n).
        unsigned taken;
    };
    const TSize sizes[] = {
        {128, 96, "-quality 90 -sample 2x2", 0x1FEU},
        // 1001 x 667: no dimension is whole MCUs, so only the transposition is exact.
        {1001, 667, "-quality 90 -sample 2x2", (1U << 1) | (1U << 5)},
        // 1008 x 667: whole MCUs across, not down.
        {1008, 667, "-quality 90 -sample 2x2", (1U << 1) | (1U << 2) | (1U << 5) | (1U << 8)},
        // 4:2:2 is not the page's sampling, turned or not.
        {64, 48, "-quality 90 -sample 2x1", 0},
        // Gray pictures have 8 x 8 MCUs.
        {328, 200, "-quality 92 -grayscale", 0x1FEU},
    };
    for (const TSize& size : sizes) {
        const std::string plain = MakePhoto(dir, "plain.jpg", size.width, size.height, size.cjpeg);
        const std::optional<TImReencodedJpeg> unturned = CoefficientPage(plain);
        ASSERT_EQ(unturned.has_value(), (size.taken & 2U) != 0);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + " " +
                         size.cjpeg + ", orientation " + std::to_string(orientation));
            const std::string path = dir.File("turned-" + std::to_string(orientation) + ".jpg");
            test::WriteFileBytes(path, test::ReadFileBytes(plain));
            Exif(path, "-Orientation=" + std::to_string(orientation));
            const std::optional<TImReencodedJpeg> page = CoefficientPage(path);
            const bool taken = ((size.taken >> orientation) & 1U) != 0;
            ASSERT_EQ(page.has_value(), taken);
            if (!page) { continue; }
            const TPixels got = Decode(page->Bytes);
            const TPixels upright = Upright(Decode(test::ReadFileBytes(plain)), orientation);
            const double pixel_psnr = Psnr(upright, Decode(PixelPage(path)));
            // As close to the upright picture as the pixel path's page; a wrong turn is far off.
            EXPECT_GE(pixel_psnr, 30.0);
            EXPECT_GE(Psnr(upright, got), pixel_psnr - 0.1);
            // Mirrors and flips only change signs: the unturned page's pixels, mirrored.
            if (orientation <= 4) {
                EXPECT_GE(Psnr(Upright(Decode(unturned->Bytes), orientation), got), 50.0);
            }
        }
    }
}

TEST(ReencodeJpegFileTest, WhatThePixelPathMustDo) {
    TTempDir dir;
    // Chroma sampled 1 x 1 against the page's 4:2:0, a CMYK picture, a PNG named as a JPEG, a
    // missing file, a damaged one. A JPEG under another name is a JPEG all the same.
    const std::string full = MakeJpeg(dir, "full.jpg", 64, 48, "-quality 90 -sample 1x1");
    EXPECT_FALSE(CoefficientPage(full).has_value());
    const std::string cmyk = dir.File("cmyk.jpg");
    RunTool("convert", "-size 64x48 gradient:orange-navy -colorspace CMYK " + ShellQuote(cmyk));
    EXPECT_FALSE(CoefficientPage(cmyk).has_value());
    const std::string plain = MakeJpeg(dir, "plain.jpg", 64, 48, "-quality 90 -sample 2x2");
    ASSERT_TRUE(CoefficientPage(plain).has_value());
    const std::string misnamed = dir.File("plain.png");
    test::WriteFileBytes(misnamed, test::ReadFileBytes(plain));
    EXPECT_TRUE(CoefficientPage(misnamed).has_value());
    const std::string png = dir.File("png.jpg");
    RunTool("convert", "-size 64x48 gradient:orange-navy PNG:" + ShellQuote(png));
    EXPECT_FALSE(CoefficientPage(png).has_value());
    EXPECT_FALSE(CoefficientPage(dir.File("missing.jpg")).has_value());
    std::vector<std::uint8_t> bytes = test::ReadFileBytes(plain);
    bytes.resize(bytes.size() / 2);
    const std::string cut = dir.File("cut.jpg");
    test::WriteFileBytes(cut, bytes);
    EXPECT_FALSE(CoefficientPage(cut).has_value());
}

// Optimised tables make a smaller page of the same coefficients.
TEST(ReencodeJpegFileTest, OptimisedTablesKeepThePixels) {
    TTempDir dir;
    const std::string path = MakeJpeg(dir, "photo.jpg", 320, 240, "-quality 92 -sample 2x2");
    const auto standard = CoefficientPage(path, true, false);
    const auto optimised = CoefficientPage(path, true, true);
    ASSERT_TRUE(standard && optimised);
    EXPECT_LT(optimised->Bytes.size(), standard->Bytes.size());
    EXPECT_EQ(Decode(optimised->Bytes).Samples, Decode(standard->Bytes).Samples);
}

// The coded data of a JPEG file after its first SOS segment.
std::vector<std::uint8_t> ScanData(const std::vector<std::uint8_t>& bytes) {
    std::size_t at = 2;
    for (const TSegment& segment : test::SegmentsOf(bytes)) {
        at += 4 + segment.Data.size();
    }
    return {bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())), bytes.end()};
}

// The optimised tables made from our own symbol counts are the ones the library's statistics
// pass makes (jpegtran -optimize coding the unoptimised page again): the same DHT segments and
// the same coded data, with blocks past the picture's edge across and down, gray, turned, and
// with long runs of zeros.
TEST(ReencodeJpegFileTest, OptimisedTablesAreTheLibrarysOwn_crosscheck) {
    TTempDir dir;
    struct TCase {
        std::string name;
        std::string path;
        int orientation;
    };
    // Noise at quality 97 leaves few zeros and long codes.
    const std::string busy =
        MakePhoto(dir, "busy.jpg", 333, 251, "-quality 97 -sample 2x2", kHeavyNoise);
    const TCase cases[] = {
        {"colour 1001 x 667", MakePhoto(dir, "a.jpg", 1001, 667, "-quality 92 -sample 2x2"), 1},
        {"colour 1024 x 768", MakePhoto(dir, "b.jpg", 1024, 768, "-quality 92 -sample 2x2"), 1},
        {"gray 999 x 701", MakePhoto(dir, "c.jpg", 999, 701, "-quality 92 -grayscale"), 1},
        {"turned 128 x 96", MakePhoto(dir, "d.jpg", 128, 96, "-quality 90 -sample 2x2"), 6},
        {"mirrored 1008 x 667", MakePhoto(dir, "e.jpg", 1008, 667, "-quality 90 -sample 2x2"), 2},
        {"flat 64 x 48", MakeJpeg(dir, "f.jpg", 64, 48, "-quality 50 -sample 2x2"), 1},
        {"noise 333 x 251", busy, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.orientation != 1) { Exif(c.path, "-Orientation=" + std::to_string(c.orientation)); }
        const auto optimised = CoefficientPage(c.path, true, true);
        const auto standard = CoefficientPage(c.path, true, false);
        ASSERT_TRUE(optimised && standard);
        const std::string plain = dir.File("standard.jpg");
        const std::string library = dir.File("library.jpg");
        test::WriteFileBytes(plain, standard->Bytes);
        RunTool("jpegtran",
                "-optimize -copy none -outfile " + ShellQuote(library) + " " + ShellQuote(plain));
        const std::vector<std::uint8_t> expected = test::ReadFileBytes(library);
        const auto tables = [](const std::vector<std::uint8_t>& bytes) {
            std::vector<std::vector<std::uint8_t>> found;
            for (const TSegment& segment : SegmentsOf(SegmentsOf(bytes), 0xC4)) {
                found.push_back(segment.Data);
            }
            return found;
        };
        EXPECT_EQ(tables(optimised->Bytes), tables(expected));
        EXPECT_EQ(ScanData(optimised->Bytes), ScanData(expected));
        EXPECT_LT(optimised->Bytes.size(), standard->Bytes.size());
    }
}

// Coefficient memory kept from page to page gives every page the bytes it gets in memory of its
// own: a busy photo's coefficients are never left in the blocks of a flat one read after it
// (its blocks have mostly zeros, which the decoder does not write), nor in a smaller picture,
// a progressive one, a turned one or after a file the reader gave up on.
TEST(ReencodeJpegFileTest, KeptCoefficientMemoryGivesTheSamePages) {
    TTempDir dir;
    const std::string busy =
        MakePhoto(dir, "busy.jpg", 400, 300, "-quality 92 -sample 2x2", kHeavyNoise);
    const std::string flat = MakeJpeg(dir, "flat.jpg", 400, 300, "-quality 92 -sample 2x2");
    const std::string small = MakeJpeg(dir, "small.jpg", 120, 72, "-quality 92 -sample 2x2");
    const std::string progressive =
        MakeJpeg(dir, "progressive.jpg", 400, 300, "-quality 92 -sample 2x2 -progressive");
    const std::string turned = MakePhoto(dir, "turned.jpg", 128, 96, "-quality 90 -sample 2x2");
    Exif(turned, "-Orientation=6");
    std::vector<std::uint8_t> cut_bytes = test::ReadFileBytes(busy);
    cut_bytes.resize(cut_bytes.size() / 2);
    const std::string cut = dir.File("cut.jpg");
    test::WriteFileBytes(cut, cut_bytes);

    TImJpegBlockStore blocks;
    std::size_t busy_capacity = 0;
    for (const std::string& path : {busy, flat, small, progressive, turned, cut, flat, busy}) {
        SCOPED_TRACE(path);
        TImJpegSettings page;
        page.Quality = kPageQuality;
        const auto kept = ReencodeJpegFile(path, page, true, true, &blocks);
        const auto own = CoefficientPage(path, true, true);
        ASSERT_EQ(kept.has_value(), path != cut);
        ASSERT_EQ(own.has_value(), path != cut);
        if (kept) { EXPECT_EQ(kept->Bytes, own->Bytes); }
        // Pictures of one size use the memory the first one took.
        if (busy_capacity == 0) { busy_capacity = blocks.Capacity(); }
        if (path == flat) { EXPECT_EQ(blocks.Capacity(), busy_capacity); }
    }
    EXPECT_GT(busy_capacity, 0U);
}

} // namespace
} // namespace im
