// SPDX-License-Identifier: GPL-3.0-or-later
// Three independent renderers (Ghostscript, poppler's pdftoppm, MuPDF's mutool) draw every kind
// of image XObject back to the pixels it was made from, and qpdf finds every file sound.
#include "pdf/pdf_writer.h"

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "tests/support/page_bitmaps.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace im {
namespace {

// Pictures 45 × 29 pixels on paper of 180 × 116 points rendered at 72 dpi: every picture pixel
// becomes exactly 4 × 4 device pixels. Four, because poppler smooths images enlarged less than
// four times.
constexpr std::int32_t kWidth = 45;
constexpr std::int32_t kHeight = 29;
constexpr std::int32_t kZoom = 4;

struct RenderCase {
    TImPixelFormat format;
    std::uint8_t compression;
    std::uint8_t jpeg_color_space;
    bool lossless;
};

constexpr RenderCase kCases[] = {
    {pf1g, 0, 2, true},     // raw rows
    {pf1g, 1, 2, true},     // run-length over the whole block
    {pf1g, 2, 2, true},     // Group 4
    {pf1g, 3, 2, true},     // Group 3
    {pf1g, 4, 2, true},     // JPEG asked for: Group 3
    {pf1g, 5, 2, true},     // LZW
    {pf24RGB, 0, 2, true},  // raw rows
    {pf24RGB, 1, 2, true},  // run-length and fax codes leave colour raw
    {pf24RGB, 2, 2, true},  //
    {pf24RGB, 3, 2, true},  //
    {pf24RGB, 5, 2, true},  // LZW
    {pf24RGB, 4, 2, false}, // JPEG, YCbCr
    {pf24RGB, 4, 0, false}, // JPEG, RGB coding
    {pf24RGB, 4, 1, false}, // JPEG, gray: DeviceGray
    {pf24RGB, 4, 3, false}, // after a CMYK file: YCbCr, DeviceRGB
    {pf24RGB, 4, 4, false}, // after a YCCK file: likewise
};

// A renderer's command line that draws `pdf` at 72 dpi into `ppm`.
struct Renderer {
    const char* name;
    std::string (*command)(const std::string& tool, const std::string& pdf, const std::string& ppm);
};

const Renderer kRenderers[] = {
    {"gs",
     [](const std::string& tool, const std::string& pdf, const std::string& ppm) {
         return tool + " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -sOutputFile=" +
                test::ShellQuote(ppm) + " " + test::ShellQuote(pdf);
     }},
    {"pdftoppm",
     [](const std::string& tool, const std::string& pdf, const std::string& ppm) {
         // pdftoppm adds the extension to the name it is given.
         return tool + " -r 72 -aa no -aaVector no -singlefile " + test::ShellQuote(pdf) + " " +
                test::ShellQuote(ppm.substr(0, ppm.size() - 4));
     }},
    {"mutool",
     [](const std::string& tool, const std::string& pdf, const std::string& ppm) {
         return tool + " draw -q -r 72 -o " + test::ShellQuote(ppm) + " " + test::ShellQuote(pdf) +
                " 1";
     }},
};

// What a renderer printed, less the notice of a MuPDF built without colour management, which
// it prints for every file.
std::string WithoutBuildNotice(std::string output) {
    const std::string notice = "warning: ICC support is not available\n";
    for (std::size_t at = output.find(notice); at != std::string::npos; at = output.find(notice)) {
        output.erase(at, notice.size());
    }
    return output;
}

class PdfRenderCrosscheck : public ::testing::TestWithParam<RenderCase> {};

TEST_P(PdfRenderCrosscheck, RenderersShowTheSourcePixels) {
    const RenderCase& c = GetParam();
    auto bitmap = test::MakeRenderPicture(c.format, c.lossless, kWidth, kHeight);
    TIOParams params;
    params.PdfPaperWidth = kWidth * kZoom;
    params.PdfPaperHeight = kHeight * kZoom;
    params.PdfCompression = c.compression;
    params.JpegColorSpace = c.jpeg_color_space;
    params.JpegQuality = 90;
    test::TTempDir dir;
    const std::string pdf = dir.File("page.pdf");
    {
        TImMemoryStream stream;
        IOProgress progress;
        PdfWriteSinglePage(stream, *bitmap, params, progress);
        EXPECT_FALSE(progress.AbortFlag);
        test::WriteFileBytes(pdf, stream.Bytes());
    }

    const std::string qpdf = test::FindTool("qpdf");
    ASSERT_FALSE(qpdf.empty());
    const test::TCommandResult check = test::RunCommand(qpdf + " --check " + test::ShellQuote(pdf));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;

    const test::TRgbImage expected = test::ShownPixels(*bitmap, c.jpeg_color_space == 1);
    for (const Renderer& renderer : kRenderers) {
        SCOPED_TRACE(renderer.name);
        const std::string tool = test::FindTool(renderer.name);
        ASSERT_FALSE(tool.empty());
        const std::string ppm = dir.File(std::string(renderer.name) + ".ppm");
        const test::TCommandResult result = test::RunCommand(renderer.command(tool, pdf, ppm));
        ASSERT_EQ(result.ExitCode, 0) << result.Output;
        EXPECT_EQ(WithoutBuildNotice(result.Output), "");
        const test::TRgbImage rendered = test::ReadPnm(ppm);
        ASSERT_EQ(rendered.Width, kWidth * kZoom);
        ASSERT_EQ(rendered.Height, kHeight * kZoom);
        const test::TRgbImage shown = test::Subsample(rendered, kZoom);
        if (c.lossless) {
            EXPECT_EQ(test::FirstPixelDifference(shown, expected), "");
            // Each block of 4 × 4 device pixels is one picture pixel, edges included.
            EXPECT_EQ(test::FirstPixelDifference(rendered, test::Enlarge(shown, kZoom)), "");
        } else {
            EXPECT_GT(test::PeakSignalToNoise(shown, expected), 30.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, PdfRenderCrosscheck, ::testing::ValuesIn(kCases));

} // namespace
} // namespace im
