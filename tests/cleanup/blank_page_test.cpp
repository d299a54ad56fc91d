// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleanup/blank_page.h"

#include "bitmap/bitmap.h"
#include "tests/support/page_bitmaps.h"
#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace im {
namespace {

using test::FindTool;
using test::RunCommand;
using test::ShellQuote;

// A4 at 150 dpi, drawn by ImageMagick: text in its own fonts, noise from its generators.
constexpr const char* kA4 = "-size 1240x1754 -density 150 ";

struct BlankCase {
    const char* Name;
    // What ImageMagick draws, after `convert kA4`.
    const char* Drawing;
    bool Blank;
};

// Dust: a few specks of one to three pixels, as a scanner's glass leaves them.
#define DUST                                                                                       \
    " -fill black -draw \"point 300,400\" -draw \"rectangle 800,900 801,901\""                     \
    " -draw \"rectangle 500,1500 502,1501\" -draw \"point 1000,200\" "

const BlankCase kBlankCases[] = {
    // Nothing at all.
    {"white", "xc:white", true},
    // Off-white paper, scanner noise and dust.
    {"near_white_noise", "xc:\"gray(94%)\" -attenuate 0.6 +noise Gaussian" DUST, true},
    // Text showing through from the back of the sheet: light, mirrored, a little blurred.
    {"bleed_through",
     "xc:\"gray(96%)\" -fill \"gray(78%)\" -pointsize 11"
     " -annotate +150+300 \"The letter on the back of this sheet shows through the paper,\""
     " -annotate +150+330 \"light and mirrored, as a duplex scan of a thin sheet shows it.\""
     " -annotate +150+360 \"Every line of it is there, and none of it belongs to this page.\""
     " -flop -blur 0x0.8 -attenuate 0.4 +noise Gaussian" DUST,
     true},
    // One short line of text.
    {"one_line", "xc:white -pointsize 11 -annotate +150+300 \"Dear Sir or Madam,\"", false},
    // A signature in blue ink and nothing else.
    {"signature",
     "xc:white -fill none -stroke \"rgb(20,40,160)\" -strokewidth 2"
     " -draw \"bezier 700,1400 740,1330 780,1470 830,1390\""
     " -draw \"bezier 830,1390 870,1330 900,1450 960,1400\"",
     false},
    // A page number alone at the foot of the page.
    {"page_number", "xc:white -pointsize 10 -annotate +612+1640 \"7\"", false},
    // Photographs of middle tones, with hardly a pixel darker than 60 % of their median: no
    // paper at all.
    {"landscape",
     "gradient:\"#87c5f5-#1d4fa0\" -fill \"#f5b02e\" -draw \"circle 870,400 870,480\""
     " -fill \"#2e8b57\" -draw \"polygon 0,1754 400,900 700,1400 900,1100 1240,1754\"",
     false},
    {"plasma", "-seed 7 plasma:\"#a0b0c0-#607080\" -blur 0x6", false},
};

class BlankPageTest : public ::testing::TestWithParam<BlankCase> {
protected:
    static void SetUpTestSuite() { dir_ = new test::TTempDir(); }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The case's page as pf24RGB.
    static std::unique_ptr<TImBitmap> Page(const BlankCase& c) {
        const std::string ppm = dir_->File(std::string(c.Name) + ".ppm");
        const test::TCommandResult made = RunCommand(FindTool("convert") + " " + kA4 + c.Drawing +
                                                     " -depth 8 " + ShellQuote(ppm));
        EXPECT_EQ(made.ExitCode, 0) << made.Output;
        const test::TRgbImage image = test::ReadPnm(ppm);
        return test::MakeColorBitmap(image.Width, image.Height,
                                     [&](int x, int y, std::uint8_t* rgb) {
                                         const std::uint8_t* pixel = image.Pixel(x, y);
                                         rgb[0] = pixel[0];
                                         rgb[1] = pixel[1];
                                         rgb[2] = pixel[2];
                                     });
    }
    static test::TTempDir* dir_;
};

test::TTempDir* BlankPageTest::dir_ = nullptr;

void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.Name; }

TEST_P(BlankPageTest, ColourAndBlackAndWhite) {
    const BlankCase& c = GetParam();
    std::unique_ptr<TImBitmap> colour = Page(c);
    ASSERT_EQ(colour->GetWidth(), 1240);
    const TImInkMeasure ink = MeasureInk(*colour, 150);
    EXPECT_EQ(IsBlankPage(*colour, 150), c.Blank) << ink.PartsPerMillion() << " ppm";
    // Not near the threshold either way: a blank page has no ink left, the others several times
    // the threshold or far more than a tenth off the paper's level.
    if (c.Blank) {
        EXPECT_EQ(ink.InkPixels, 0);
        EXPECT_LT(20 * ink.OffPaperPixels, ink.AreaPixels);
    } else {
        EXPECT_TRUE(ink.PartsPerMillion() > 2 * kDefaultBlankThresholdPpm ||
                    5 * ink.OffPaperPixels > ink.AreaPixels)
            << ink.PartsPerMillion() << " ppm, " << ink.OffPaperPixels << " off the paper";
    }
    // The same page scanned as black and white (threshold at half the range).
    std::unique_ptr<TImBitmap> bilevel =
        test::MakeGrayBitmap(colour->GetWidth(), colour->GetHeight(), [&](int x, int y) {
            const std::uint8_t* bgr = colour->GetRow(y) + 3 * x;
            return bgr[0] + bgr[1] + bgr[2] >= 3 * 128;
        });
    EXPECT_EQ(IsBlankPage(*bilevel, 150), c.Blank) << MeasureInk(*bilevel, 150).PartsPerMillion();
    // Without a resolution the page is taken for A4, which it is.
    EXPECT_EQ(IsBlankPage(*colour, 0), c.Blank);
}

INSTANTIATE_TEST_SUITE_P(Pages, BlankPageTest, ::testing::ValuesIn(kBlankCases),
                         [](const auto& row) { return std::string(row.param.Name); });

// The border is left out: a scanner's dark edge and the shadow of the lid do not make ink.
TEST(BlankPageBorderTest, DarkEdgesAreNotInk) {
    auto page = test::MakeColorBitmap(600, 800, [](int x, int y, std::uint8_t* rgb) {
        const bool edge = x < 12 || x >= 588 || y < 16 || y >= 790;
        rgb[0] = rgb[1] = rgb[2] = edge ? 20 : 240;
    });
    EXPECT_TRUE(IsBlankPage(*page, 72));
    // The same dark band 30 pixels in, within the border, is ink.
    auto inner = test::MakeColorBitmap(600, 800, [](int x, int y, std::uint8_t* rgb) {
        rgb[0] = rgb[1] = rgb[2] = (y >= 100 && y < 104 && x > 30 && x < 570) ? 20 : 240;
    });
    EXPECT_FALSE(IsBlankPage(*inner, 72));
}

// The threshold decides between the two sides of a measured page; dust is sized by the
// resolution.
TEST(BlankPageThresholdTest, ThresholdAndDustFollowTheSettings) {
    // A 10 × 10 square of ink in a 1000 × 1000 page: 100 pixels of the 940 × 940 within the
    // border, 113 ppm.
    auto page = test::MakeGrayBitmap(
        1000, 1000, [](int x, int y) { return !(x >= 500 && x < 510 && y >= 500 && y < 510); });
    const TImInkMeasure ink = MeasureInk(*page, 100);
    EXPECT_EQ(ink.InkPixels, 100);
    EXPECT_EQ(ink.AreaPixels, 940 * 940);
    EXPECT_FALSE(IsBlankPage(*page, 100, 113.0));
    EXPECT_TRUE(IsBlankPage(*page, 100, 114.0));
    // At 600 dpi the square is 0.4 mm wide: dust.
    EXPECT_EQ(MeasureInk(*page, 600).InkPixels, 0);
    // A zero threshold: any ink that is not dust makes a page.
    EXPECT_FALSE(IsBlankPage(*page, 100, 0.0));
    auto white = test::MakeGrayBitmap(1000, 1000, [](int, int) { return true; });
    EXPECT_TRUE(IsBlankPage(*white, 100, 0.0));
}

// A dark page is ink, not a page of dark paper; paper of a middle gray is paper.
TEST(BlankPagePaperTest, PaperLevelHasAFloor) {
    auto black = test::MakeColorBitmap(
        200, 200, [](int, int, std::uint8_t* rgb) { rgb[0] = rgb[1] = rgb[2] = 10; });
    EXPECT_FALSE(IsBlankPage(*black, 72));
    auto grey = test::MakeColorBitmap(
        200, 200, [](int, int, std::uint8_t* rgb) { rgb[0] = rgb[1] = rgb[2] = 150; });
    EXPECT_TRUE(IsBlankPage(*grey, 72));
    TImBitmap empty;
    EXPECT_EQ(MeasureInk(empty, 72).AreaPixels, 0);
}

} // namespace
} // namespace im
