// SPDX-License-Identifier: GPL-3.0-or-later
// A duplex-like batch of scanned sheets through --deskew --blank skip --bw --ocr, end to end:
// text fronts turned by up to 3 degrees and near-blank backs with the front showing through.
// poppler renders and reads the document, Leptonica's skew search measures its pages.
#include "cli/convert.h"

#include "tests/cli/convert_run.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace orvandel::cli {
namespace {

using im::test::FindTool;
using im::test::RunCommand;
using im::test::ShellQuote;
using im::test::TTempDir;
using test::Convert;
using test::Make;
using test::PdfImages;
using test::TRun;

// Each front's turn (positive: its lines rise to the right) and a word only it holds.
struct TFront {
    double Degrees;
    const char* Word;
};
const TFront kFronts[] = {
    {-3.0, "account"},  {2.5, "balance"},    {-1.5, "contract"}, {0.75, "delivery"},
    {3.0, "insurance"}, {-2.25, "invoice"},  {1.25, "meeting"},  {-0.5, "pension"},
    {2.0, "schedule"},  {-2.75, "transfer"},
};

// A sheet of 1240 x 1000 pixels at 300 dpi, as a scanner gives it in gray: seven lines of
// 12-point text (the front's word first), turned; or, for the back, the front's lines faint,
// mirrored and blurred as they show through thin paper.
std::string MakeSheet(const TTempDir& dir, const TFront& front, bool back, int index) {
    std::string command = FindTool("convert") + " -size 1240x1000 xc:" +
                          (back ? "\"gray(96%)\" -fill \"gray(80%)\"" : "white -fill black") +
                          " -font DejaVu-Sans -pointsize 12";
    for (int line = 0; line < 7; ++line) {
        command += " -annotate +110+" + std::to_string(180 + 100 * line) + " \"" +
                   std::string(line == 0 ? front.Word : "minutes") +
                   " of the board on the annual budget and its report\"";
    }
    if (back) {
        command += " -flop -blur 0x0.8";
    } else {
        // ImageMagick turns clockwise for a positive angle.
        char turn[32];
        std::snprintf(turn, sizeof turn, "%.2f", -front.Degrees);
        command += std::string(" -background white -rotate ") + turn +
                   " -gravity center -extent 1240x1000";
    }
    const std::string path = dir.File((back ? "back-" : "front-") + std::to_string(index) + ".png");
    Make(command + " -seed " + std::to_string(index + (back ? 50 : 0)) +
         " -attenuate 0.4 +noise Gaussian -colorspace Gray -depth 8 -density 300 -units "
         "PixelsPerInch " +
         ShellQuote(path));
    return path;
}

struct TPixDelete {
    void operator()(PIX* pix) const noexcept { pixDestroy(&pix); }
};
using TPixPtr = std::unique_ptr<PIX, TPixDelete>;

TEST(ConvertCleanScansTest, DuplexBatchBecomesStraightSearchableBlackAndWhiteFronts_crosscheck) {
    TTempDir dir;
    std::string inputs;
    std::vector<std::string> fronts, backs;
    for (int i = 0; i < 10; ++i) {
        fronts.push_back(MakeSheet(dir, kFronts[i], false, i));
        backs.push_back(MakeSheet(dir, kFronts[i], true, i));
        inputs += " " + ShellQuote(fronts.back()) + " " + ShellQuote(backs.back());
    }
    const std::string pdf = dir.File("sheets.pdf");
    const TRun run = Convert(dir, "--deskew --blank skip --bw --ocr --progress -j 2 -o " +
                                      ShellQuote(pdf) + inputs);
    ASSERT_EQ(run.Status, kExitOk) << run.Err;

    // Every back is named as left out; every front is a page, in order, straightened.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(fronts[i]);
        EXPECT_NE(run.Err.find("orvandel-convert: " + backs[i] + ": blank page left out\n"),
                  std::string::npos)
            << run.Err;
        const std::string page = "orvandel-convert: page " + std::to_string(i + 1) + ": " +
                                 fronts[i] + ": straightened by ";
        EXPECT_NE(run.Err.find(page), std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.find(fronts[i] + ": blank page"), std::string::npos) << run.Err;
    }

    // Ten pages, each one 1-bit image.
    const std::vector<im::test::TToolRow> images = PdfImages(pdf);
    ASSERT_EQ(images.size(), 10U);
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].at("page"), std::to_string(i + 1));
        EXPECT_EQ(images[i].at("bpc"), "1") << "page " << i + 1;
    }

    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(fronts[i]);
        const std::string number = std::to_string(i + 1);
        // Searchable: the front's own word is on its page.
        const std::string text = RunCommand(FindTool("pdftotext") + " -f " + number + " -l " +
                                            number + " " + ShellQuote(pdf) + " -")
                                     .Output;
        EXPECT_NE(text.find(kFronts[i].Word), std::string::npos) << text;
        EXPECT_NE(text.find("budget"), std::string::npos) << text;

        // Straight: the page rendered at 300 dpi, searched at full size from a 0.5-degree sweep
        // at half size to a hundredth of a degree.
        const std::string rendered = dir.File("page-" + number);
        Make(FindTool("pdftoppm") + " -r 300 -mono -singlefile -f " + number + " -l " + number +
             " " + ShellQuote(pdf) + " " + ShellQuote(rendered));
        const TPixPtr page(pixRead((rendered + ".pbm").c_str()));
        ASSERT_NE(page, nullptr);
        float angle = 0.0F, confidence = 0.0F;
        ASSERT_EQ(
            pixFindSkewSweepAndSearch(page.get(), &angle, &confidence, 2, 1, 7.0F, 0.5F, 0.01F), 0);
        EXPECT_GE(confidence, 3.0F);
        EXPECT_LE(std::abs(angle), 0.1F) << "turned by " << kFronts[i].Degrees;
    }
}

} // namespace
} // namespace orvandel::cli
