// SPDX-License-Identifier: GPL-3.0-or-later
// Recognition of pages rendered by ImageMagick with words at known places, the language lists
// and the missing-data checks.
#include "ocr/text_recognizer.h"

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_turn.h"
#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace im {
namespace {

struct TSplitCase {
    const char* List;
    std::vector<std::string> Names; // empty: malformed
};

// Each row: a language list and its names.
const TSplitCase kSplitCases[] = {
    {"eng", {"eng"}}, {"deu+eng", {"deu", "eng"}}, {"chi_sim+Latin", {"chi_sim", "Latin"}},
    {"", {}},         // nothing
    {"deu+", {}},     // an empty name
    {"+eng", {}},     //
    {"../eng", {}},   // a path
    {"eng deu", {}},  // a space
    {"deu++eng", {}}, //
};

void PrintTo(const TSplitCase& c, std::ostream* out) { *out << '"' << c.List << '"'; }

class SplitOcrLanguagesTest : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitOcrLanguagesTest, NamesTheLanguages) {
    EXPECT_EQ(SplitOcrLanguages(GetParam().List), GetParam().Names);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitOcrLanguagesTest, ::testing::ValuesIn(kSplitCases));

TEST(OcrLanguagesTest, PackagesAndInstalledData) {
    EXPECT_EQ(OcrLanguagePackage("fra"), "tesseract-ocr-fra");
    EXPECT_EQ(OcrLanguagePackage("chi_sim"), "tesseract-ocr-chi-sim");
    EXPECT_EQ(OcrLanguagePackage("Latin"), "tesseract-ocr-latin");
    EXPECT_EQ(OcrLanguagePackage("osd"), "tesseract-ocr-osd");
    // tools/setup.sh installs English, German and the orientation data.
    const std::vector<std::string> installed = InstalledOcrLanguages();
    EXPECT_TRUE(std::is_sorted(installed.begin(), installed.end()));
    for (const char* language : {"deu", "eng"}) {
        EXPECT_NE(std::find(installed.begin(), installed.end(), language), installed.end())
            << language;
    }
    EXPECT_EQ(std::find(installed.begin(), installed.end(), "osd"), installed.end());
    EXPECT_EQ(MissingOcrLanguages("deu+eng"), std::vector<std::string>{});
    EXPECT_EQ(MissingOcrLanguages("xq_zz+eng+qqq"), (std::vector<std::string>{"xq_zz", "qqq"}));
    EXPECT_EQ(MissingOcrLanguages("osd"), std::vector<std::string>{});
    TImTextRecognizer recognizer;
    EXPECT_FALSE(recognizer.Open("eng+xq_zz"));
    EXPECT_FALSE(recognizer.Open("eng+"));
}

// A line of words drawn by ImageMagick: its text, where the first letter's baseline starts
// (pixels), and the size in points at 300 dpi.
struct TPrintedLine {
    const char* Text;
    std::int32_t X;
    std::int32_t Baseline;
};

const TPrintedLine kLines[] = {
    {"Searchable pages keep every word", 100, 200},
    {"Invoice 4711 from Orvandel", 100, 400},
};

// A 1600 × 600 page at 300 dpi in `format` (pf1g or pf24RGB), turned `quarter_turns`
// clockwise; `with_text` false leaves it blank.
std::unique_ptr<TImBitmap> RenderPage(const test::TTempDir& dir, TImPixelFormat format,
                                      bool with_text, std::int32_t quarter_turns = 0) {
    std::string command = test::FindTool("convert") + " -size 1600x600 xc:white -fill black " +
                          "-font DejaVu-Sans -density 300 -pointsize 14";
    if (with_text) {
        for (const TPrintedLine& line : kLines) {
            command += " -annotate +" + std::to_string(line.X) + "+" +
                       std::to_string(line.Baseline) + " " + test::ShellQuote(line.Text);
        }
    }
    const std::string ppm = dir.File("page.ppm");
    const test::TCommandResult made = test::RunCommand(command + " " + test::ShellQuote(ppm));
    EXPECT_EQ(made.ExitCode, 0) << made.Output;
    const test::TRgbImage image = test::ReadPnm(ppm);
    auto bitmap = std::make_unique<TImBitmap>();
    EXPECT_TRUE(bitmap->Allocate(image.Width, image.Height, format));
    for (std::int32_t y = 0; y < image.Height; ++y) {
        std::uint8_t* row = bitmap->GetRow(y);
        for (std::int32_t x = 0; x < image.Width; ++x) {
            const std::uint8_t* pixel = image.Pixel(x, y);
            if (format == pf1g) {
                if (x % 8 == 0) { row[x / 8] = 0; }
                if (pixel[0] >= 128) {
                    row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
                }
            } else {
                std::copy(pixel, pixel + 3, row + 3 * x);
            }
        }
    }
    EXPECT_TRUE(TurnBitmap(*bitmap, quarter_turns));
    return bitmap;
}

std::string Words(const TImTextLayer& layer) {
    std::string text;
    for (const TImTextWord& word : layer.Words) {
        text += (text.empty() ? "" : " ") + word.Text;
    }
    return text;
}

TEST(TextRecognizerTest, FindsEveryWordInItsPlace) {
    test::TTempDir dir;
    TImTextRecognizer recognizer;
    ASSERT_TRUE(recognizer.Open("eng"));
    for (const TImPixelFormat format : {pf24RGB, pf1g}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto page = RenderPage(dir, format, true);
        const TImTextLayer layer = recognizer.Recognize(*page, 300);
        EXPECT_EQ(Words(layer), std::string(kLines[0].Text) + " " + kLines[1].Text);
        // Each word sits on its line's baseline, its box around the baseline, the line's first
        // word where the line starts; boxes follow one another from left to right.
        std::size_t line = 0;
        std::int32_t last_right = -1;
        for (const TImTextWord& word : layer.Words) {
            if (word.Left < last_right) { ++line; }
            ASSERT_LT(line, std::size(kLines));
            const TPrintedLine& printed = kLines[line];
            EXPECT_NEAR(word.Baseline, printed.Baseline, 3) << word.Text;
            EXPECT_LT(word.Top, printed.Baseline - 20) << word.Text;
            EXPECT_GE(word.Bottom, printed.Baseline) << word.Text;
            EXPECT_NEAR(word.Ascent, 46, 8) << word.Text; // 14 points at 300 dpi: 58 pixels
            if (last_right < 0 || word.Left < last_right) {
                EXPECT_NEAR(word.Left, printed.X, 6) << word.Text;
            }
            last_right = word.Right;
        }
    }
}

TEST(TextRecognizerTest, SamePictureGivesTheSameWordsInAnyEngine) {
    test::TTempDir dir;
    auto page = RenderPage(dir, pf24RGB, true);
    auto blank = RenderPage(dir, pf24RGB, false);
    TImTextRecognizer first;
    TImTextRecognizer second;
    ASSERT_TRUE(first.Open("eng"));
    ASSERT_TRUE(second.Open("eng"));
    const TImTextLayer layer = first.Recognize(*page, 300);
    // A page without text in between leaves nothing behind in the engine.
    EXPECT_TRUE(first.Recognize(*blank, 300).Words.empty());
    for (const TImTextLayer& again : {first.Recognize(*page, 300), second.Recognize(*page, 300)}) {
        ASSERT_EQ(again.Words.size(), layer.Words.size());
        for (std::size_t i = 0; i < layer.Words.size(); ++i) {
            const TImTextWord& a = layer.Words[i];
            const TImTextWord& b = again.Words[i];
            EXPECT_EQ(std::tie(a.Text, a.Left, a.Top, a.Right, a.Bottom, a.Baseline, a.Ascent),
                      std::tie(b.Text, b.Left, b.Top, b.Right, b.Bottom, b.Baseline, b.Ascent));
        }
    }
    // Pictures the engine cannot take give no words.
    TImBitmap palette;
    ASSERT_TRUE(palette.Allocate(20, 20, pf8p));
    EXPECT_TRUE(first.Recognize(palette, 300).Words.empty());
}

TEST(TextRecognizerTest, TurnsSidewaysPagesUpright) {
    test::TTempDir dir;
    TImTextRecognizer recognizer;
    ASSERT_TRUE(recognizer.Open("eng"));
    ASSERT_TRUE(recognizer.OpenOrientation());
    for (const std::int32_t turned : {0, 1, 2, 3}) {
        SCOPED_TRACE(turned);
        auto page = RenderPage(dir, pf1g, true, turned);
        const std::int32_t turns = recognizer.UprightTurns(*page, 300);
        EXPECT_EQ((turned + turns) % 4, 0);
    }
    // A blank page is left as it is.
    auto blank = RenderPage(dir, pf1g, false, 1);
    EXPECT_EQ(recognizer.UprightTurns(*blank, 300), 0);
    // The page recognizer of a batch turns and recognises.
    const TImPageRecognizer recognize = MakePageRecognizer("eng", true);
    auto page = RenderPage(dir, pf24RGB, true, 1);
    const TImTextLayer layer = recognize(*page, 300);
    EXPECT_EQ(page->GetWidth(), 1600);
    EXPECT_EQ(Words(layer), std::string(kLines[0].Text) + " " + kLines[1].Text);
}

} // namespace
} // namespace im
