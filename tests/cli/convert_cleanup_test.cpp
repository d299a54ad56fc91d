// SPDX-License-Identifier: GPL-3.0-or-later
// orvandel-convert's blank pages (--blank) and resolution limit (--dpi), end to end: what the
// document holds as poppler reads it, and what the program says of each page.
#include "cli/convert.h"

#include "tests/cli/convert_run.h"
#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orvandel::cli {
namespace {

using im::test::FindTool;
using im::test::ReadFileBytes;
using im::test::RunCommand;
using im::test::ShellQuote;
using im::test::TTempDir;
using test::Convert;
using test::Make;
using test::PdfImages;
using test::TRun;

std::string PdfPages(const std::string& pdf) {
    return im::test::ToolFields(RunCommand(FindTool("pdfinfo") + " " + ShellQuote(pdf)).Output)
        .at("Pages");
}

// Pages of A5 at 100 dpi: a blank one as PNG and as a JPEG file (which is kept as it is), one of
// near-white paper with noise, and one with a line of text.
struct TPages {
    std::string White, WhiteJpeg, Noise, Text;
};

TPages MakePages(const TTempDir& dir) {
    const std::string convert = FindTool("convert") + " -size 583x827 -density 100 ";
    TPages pages{dir.File("white.png"), dir.File("white.jpg"), dir.File("noise.png"),
                 dir.File("text.png")};
    Make(convert + "xc:white " + ShellQuote(pages.White));
    Make(convert + "xc:white -quality 90 " + ShellQuote(pages.WhiteJpeg));
    Make(convert + "xc:\"gray(94%)\" -attenuate 0.5 +noise Gaussian " + ShellQuote(pages.Noise));
    Make(convert + "xc:white -pointsize 11 -annotate +80+200 \"Minutes of the meeting\" " +
         ShellQuote(pages.Text));
    return pages;
}

// skip leaves blank pages out and names each; mark keeps them, names each with its page number
// and writes the document keep writes; every page blank writes nothing.
TEST(ConvertBlankTest, SkipAndMarkNameEveryBlankPage_crosscheck) {
    TTempDir dir;
    const TPages pages = MakePages(dir);
    const std::string inputs = ShellQuote(pages.White) + " " + ShellQuote(pages.Text) + " " +
                               ShellQuote(pages.WhiteJpeg) + " " + ShellQuote(pages.Noise);
    const std::string pdf = dir.File("skip.pdf");
    TRun run = Convert(dir, "-o " + ShellQuote(pdf) + " --blank skip --progress " + inputs);
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(run.Err, "orvandel-convert: " + pages.White + ": blank page left out\n" +
                           "orvandel-convert: page 1: " + pages.Text + ": JPEG, gray\n" +
                           "orvandel-convert: " + pages.WhiteJpeg + ": blank page left out\n" +
                           "orvandel-convert: " + pages.Noise + ": blank page left out\n");
    EXPECT_EQ(RunCommand(FindTool("qpdf") + " --check " + ShellQuote(pdf)).ExitCode, 0);
    EXPECT_EQ(PdfPages(pdf), "1");

    const std::string marked = dir.File("mark.pdf");
    run = Convert(dir, "-o " + ShellQuote(marked) + " --blank mark " + inputs);
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(run.Err, "orvandel-convert: " + pages.White + ": blank page (page 1)\n" +
                           "orvandel-convert: " + pages.WhiteJpeg + ": blank page (page 3)\n" +
                           "orvandel-convert: " + pages.Noise + ": blank page (page 4)\n");
    EXPECT_EQ(PdfPages(marked), "4");
    const std::string kept = dir.File("keep.pdf");
    run = Convert(dir, "-o " + ShellQuote(kept) + " " + inputs);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(ReadFileBytes(marked), ReadFileBytes(kept));

    // A higher threshold takes the line of text for blank too.
    const std::string none = dir.File("none.pdf");
    run = Convert(dir, "-o " + ShellQuote(none) + " --blank skip --blank-threshold 2% " + inputs);
    EXPECT_EQ(run.Status, kExitInputFailed);
    EXPECT_NE(run.Err.find(pages.Text + ": blank page left out\n"), std::string::npos) << run.Err;
    EXPECT_TRUE(run.Err.ends_with(
        "orvandel-convert: every page was blank and left out; no document was written\n"))
        << run.Err;
    EXPECT_FALSE(std::filesystem::exists(none));
}

// A page of a multi-image file is named by its image.
TEST(ConvertBlankTest, ImagesOfOneFileAreNamedApart) {
    TTempDir dir;
    const TPages pages = MakePages(dir);
    const std::string tiff = dir.File("sheets.tif");
    Make(FindTool("convert") + " " + ShellQuote(pages.Text) + " " + ShellQuote(pages.White) + " " +
         ShellQuote(pages.Text) + " " + ShellQuote(tiff));
    const std::string pdf = dir.File("out.pdf");
    const TRun run = Convert(dir, "-o " + ShellQuote(pdf) + " --blank skip " + ShellQuote(tiff));
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(run.Err, "orvandel-convert: " + tiff + " (image 2 of 3): blank page left out\n");
    EXPECT_EQ(PdfPages(pdf), "2");
}

// Pictures above the resolution are reduced to it and keep their printed size; pictures at or
// below it are not touched, byte for byte.
TEST(ConvertDpiTest, ReducesOnlyPicturesAboveTheResolution_crosscheck) {
    TTempDir dir;
    const std::string convert = FindTool("convert") + " -units PixelsPerInch ";
    const std::string fine = dir.File("fine.png");
    const std::string coarse = dir.File("coarse.png");
    const std::string fine_jpeg = dir.File("fine.jpg");
    Make(convert + "-size 1200x900 -density 600 plasma:fractal -seed 3 " + ShellQuote(fine));
    Make(convert + "-size 300x200 -density 150 plasma:fractal -seed 4 " + ShellQuote(coarse));
    Make(convert + "-size 1200x900 -density 600 plasma:fractal -seed 5 -quality 90 " +
         ShellQuote(fine_jpeg));

    const std::string pdf = dir.File("out.pdf");
    TRun run =
        Convert(dir, "-o " + ShellQuote(pdf) + " -p image --dpi 300 --progress " +
                         ShellQuote(fine) + " " + ShellQuote(coarse) + " " + ShellQuote(fine_jpeg));
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_NE(run.Err.find("page 1: " + fine + ": JPEG, colour, reduced from 600 to 300 dpi\n"),
              std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("page 2: " + coarse + ": JPEG, colour\n"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("page 3: " + fine_jpeg +
                           ": JPEG, colour, reduced from 600 to 300 dpi (the JPEG file encoded "
                           "again, not kept)\n"),
              std::string::npos)
        << run.Err;
    const std::vector<im::test::TToolRow> images = PdfImages(pdf);
    ASSERT_EQ(images.size(), 3u);
    // width, height, x-ppi and y-ppi of each page's image.
    const std::vector<std::vector<std::string>> expected = {
        {"600", "450", "300", "300"}, {"300", "200", "150", "150"}, {"600", "450", "300", "300"}};
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(images[i].at("width"), expected[i][0]);
        EXPECT_EQ(images[i].at("height"), expected[i][1]);
        EXPECT_EQ(images[i].at("x-ppi"), expected[i][2]);
        EXPECT_EQ(images[i].at("y-ppi"), expected[i][3]);
    }
    // The pages keep the pictures' printed size: 2 × 1.5 inches.
    const std::string sizes =
        RunCommand(FindTool("pdfinfo") + " -f 1 -l 3 " + ShellQuote(pdf)).Output;
    EXPECT_NE(sizes.find("Page    1 size:  144 x 108 pts"), std::string::npos) << sizes;
    EXPECT_NE(sizes.find("Page    3 size:  144 x 108 pts"), std::string::npos) << sizes;

    // Untouched pictures, and the kept JPEG file of a resolution no higher than asked: the same
    // document as without --dpi.
    for (const std::string& picture : {coarse, fine_jpeg}) {
        const std::string limited = dir.File("limited.pdf");
        const std::string plain = dir.File("plain.pdf");
        const std::string limit = picture == coarse ? "150" : "600";
        ASSERT_EQ(Convert(dir, "--overwrite -o " + ShellQuote(limited) + " -p image --dpi " +
                                   limit + " " + ShellQuote(picture))
                      .Status,
                  kExitOk);
        ASSERT_EQ(
            Convert(dir, "--overwrite -o " + ShellQuote(plain) + " -p image " + ShellQuote(picture))
                .Status,
            kExitOk);
        EXPECT_EQ(ReadFileBytes(limited), ReadFileBytes(plain)) << picture;
    }

    // On a named paper the printed resolution is the picture's width over the paper's: 1200
    // pixels fitted to A4's 595 points are 145 dpi, reduced to 100 (826 pixels).
    run = Convert(dir, "--overwrite -o " + ShellQuote(pdf) + " --dpi 100 " + ShellQuote(fine));
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(PdfImages(pdf).at(0).at("width"), "826");
    EXPECT_EQ(PdfImages(pdf).at(0).at("x-ppi"), "100");
}

// A line one pixel wide in a 1-bit picture survives a reduction to a quarter, as poppler decodes
// the Group 4 page.
TEST(ConvertDpiTest, ThinLinesOfBlackAndWhitePagesSurvive_crosscheck) {
    TTempDir dir;
    const std::string pbm = dir.File("lines.pbm");
    // 800 × 800 at 600 dpi: a line across at row 401 and one down at column 403.
    Make(FindTool("convert") + " -size 800x800 -units PixelsPerInch -density 600 xc:white " +
         "-fill black -draw \"line 0,401 799,401\" -draw \"line 403,0 403,799\" " +
         "-type bilevel " + ShellQuote(dir.File("lines.png")));
    const std::string pdf = dir.File("out.pdf");
    const TRun run =
        Convert(dir, "-o " + ShellQuote(pdf) + " -p image -c g4 --dpi 150 --progress " +
                         ShellQuote(dir.File("lines.png")));
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_NE(run.Err.find("Group 4, black and white, reduced from 600 to 150 dpi"),
              std::string::npos)
        << run.Err;
    const std::vector<im::test::TToolRow> images = PdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].at("width"), "200");
    EXPECT_EQ(images[0].at("bpc"), "1");
    EXPECT_EQ(images[0].at("enc"), "ccitt");
    Make(FindTool("pdfimages") + " -png " + ShellQuote(pdf) + " " + ShellQuote(dir.File("img")));
    Make(FindTool("convert") + " " + ShellQuote(dir.File("img-000.png")) + " " + ShellQuote(pbm));
    const im::test::TRgbImage image = im::test::ReadPnm(pbm);
    ASSERT_EQ(image.Width, 200);
    // Every row crosses the line down, every column the line across, at a quarter of their place.
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(image.Pixel(100, i)[0], 0) << "row " << i;
        EXPECT_EQ(image.Pixel(i, 100)[0], 0) << "column " << i;
    }
    // Away from the lines the page stays white.
    EXPECT_EQ(image.Pixel(50, 50)[0], 255);
    EXPECT_EQ(image.Pixel(150, 150)[0], 255);
}

} // namespace
} // namespace orvandel::cli
