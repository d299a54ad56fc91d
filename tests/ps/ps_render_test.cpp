// SPDX-License-Identifier: GPL-3.0-or-later
// Ghostscript renders every kind of page back to the pixels it was made from.
#include "ps/ps_writer.h"

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "tests/support/page_bitmaps.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace im {
namespace {

// Pictures 45 × 29 pixels on paper of 90 × 58 points rendered at 72 dpi: every picture pixel
// becomes exactly 2 × 2 device pixels, so lossless pages must come back unchanged.
constexpr std::int32_t kWidth = 45;
constexpr std::int32_t kHeight = 29;
constexpr std::int32_t kZoom = 2;

struct RenderCase {
    TImPixelFormat format;
    std::uint8_t compression;
    std::uint8_t jpeg_color_space; // only JPEG pages look at it
    bool lossless;
};

constexpr RenderCase kCases[] = {
    {pf1g, 0, 2, true},                             // run-length over all rows
    {pf1g, 1, 2, true},                             // Group 4
    {pf1g, 2, 2, true},                             // Group 3
    {pf1g, 3, 2, true},                             // JPEG asked for a 1-bit page: Group 3
    {pf24RGB, 0, 2, true},                          // run-length per channel row
    {pf24RGB, 1, 2, true},                          // fax asked for colour: run-length
    {pf24RGB, 2, 2, true},  {pf24RGB, 3, 2, false}, // JPEG, YCbCr
    {pf24RGB, 3, 0, false},                         // JPEG, RGB coding
    {pf24RGB, 3, 1, false},                         // JPEG, gray: one component declared
    {pf24RGB, 3, 3, false},                         // after a CMYK file: written as YCbCr
    {pf24RGB, 3, 4, false},                         // after a YCCK file: likewise
};

class PsRenderCrosscheck : public ::testing::TestWithParam<RenderCase> {};

TEST_P(PsRenderCrosscheck, GhostscriptShowsTheSourcePixels) {
    const RenderCase& c = GetParam();
    const std::string gs = test::FindTool("gs");
    ASSERT_FALSE(gs.empty());

    auto picture = test::MakeRenderPicture(c.format, c.lossless, kWidth, kHeight);
    TImBitmap& bitmap = *picture;

    TIOParams params;
    params.PsPaperWidth = kWidth * kZoom;
    params.PsPaperHeight = kHeight * kZoom;
    params.PsCompression = c.compression;
    params.JpegColorSpace = c.jpeg_color_space;
    params.JpegQuality = 90;
    test::TTempDir dir;
    const std::string ps_path = dir.File("page.ps");
    {
        TImMemoryStream stream;
        IOProgress progress;
        PsWriteSinglePage(stream, bitmap, params, progress);
        EXPECT_FALSE(progress.AbortFlag);
        test::WriteFileBytes(ps_path, stream.Bytes());
    }
    EXPECT_EQ(params.JpegColorSpace, c.jpeg_color_space);

    const std::string ppm_path = dir.File("page.ppm");
    const test::TCommandResult result = test::RunCommand(
        test::ShellQuote(gs) + " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72" +
        " -dDEVICEWIDTHPOINTS=" + std::to_string(kWidth * kZoom) +
        " -dDEVICEHEIGHTPOINTS=" + std::to_string(kHeight * kZoom) + " -dFIXEDMEDIA" +
        " -sOutputFile=" + test::ShellQuote(ppm_path) + " " + test::ShellQuote(ps_path));
    ASSERT_EQ(result.ExitCode, 0) << result.Output;
    EXPECT_EQ(result.Output, "");
    const test::TRgbImage rendered = test::ReadPnm(ppm_path);
    ASSERT_EQ(rendered.Width, kWidth * kZoom);
    ASSERT_EQ(rendered.Height, kHeight * kZoom);
    const test::TRgbImage shown = test::Subsample(rendered, kZoom);
    const test::TRgbImage expected = test::ShownPixels(bitmap, c.jpeg_color_space == 1);
    if (c.lossless) {
        EXPECT_EQ(test::FirstPixelDifference(shown, expected), "");
    } else {
        EXPECT_GT(test::PeakSignalToNoise(shown, expected), 30.0);
    }
    // Every 2 × 2 block is one picture pixel: no half-covered device pixels at the edges.
    if (c.lossless) {
        EXPECT_EQ(test::FirstPixelDifference(rendered, test::Enlarge(shown, kZoom)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, PsRenderCrosscheck, ::testing::ValuesIn(kCases));

} // namespace
} // namespace im
