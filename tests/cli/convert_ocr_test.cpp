// SPDX-License-Identifier: GPL-3.0-or-later
// Searchable pages end to end: pages of known words rendered by ImageMagick go through
// orvandel-convert --ocr, and poppler, qpdf and Ghostscript read the text back.
#include "cli/convert.h"

#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel::cli {
namespace {

using im::test::FindTool;
using im::test::ReadFileText;
using im::test::RunCommand;
using im::test::ShellQuote;
using im::test::TCommandResult;
using im::test::TTempDir;

const std::string kProgram = ORVANDEL_CONVERT_PROGRAM;

// Pages 1240 pixels wide at 300 dpi, drawn 595 points wide on A4.
constexpr std::int32_t kPageWidth = 1240;
constexpr double kPointsPerPixel = 595.0 / kPageWidth;

// Words far apart, so that each printed word's ink can be found on its own: three a line, in
// two fonts and sizes.
struct TPrintedWord {
    const char* Text;
    std::int32_t X;
    std::int32_t Baseline;
    const char* Font;
    int Points;
};

const TPrintedWord kWords[] = {
    {"Searchable", 60, 150, "DejaVu-Sans", 14}, {"contract", 480, 150, "DejaVu-Sans", 14},
    {"between", 880, 150, "DejaVu-Sans", 14},   {"parties", 60, 300, "DejaVu-Serif", 12},
    {"signed", 480, 300, "DejaVu-Serif", 12},   {"October", 880, 300, "DejaVu-Serif", 12},
    {"invoice", 60, 450, "DejaVu-Sans", 11},    {"number", 480, 450, "DejaVu-Sans", 11},
    {"4711", 880, 450, "DejaVu-Sans", 11},
};

void Make(const std::string& command) {
    const TCommandResult result = RunCommand(command);
    ASSERT_EQ(result.ExitCode, 0) << command << "\n" << result.Output;
}

// A 1240 × 560 page at 300 dpi: the words of kWords, or none, in the format `name` names.
std::string MakePage(const TTempDir& dir, const std::string& name, bool with_words) {
    std::string command = FindTool("convert") + " -size 1240x560 xc:white -fill black " +
                          "-density 300 -units PixelsPerInch";
    for (const TPrintedWord& word : kWords) {
        if (!with_words) { break; }
        command += std::string(" -font ") + word.Font + " -pointsize " +
                   std::to_string(word.Points) + " -annotate +" + std::to_string(word.X) + "+" +
                   std::to_string(word.Baseline) + " " + word.Text;
    }
    // A TIFF page is black and white, as a scan for Group 4 pages.
    if (name.ends_with(".tif")) { command += " -type bilevel -compress group4"; }
    const std::string path = dir.File(name);
    Make(command + " " + ShellQuote(path));
    return path;
}

struct TRun {
    int Status = -1;
    std::string Err;
};

// `environment` goes before the command ("NAME=VALUE ").
TRun Convert(const TTempDir& dir, const std::string& arguments,
             const std::string& environment = "") {
    const std::string err = dir.File("stderr.txt");
    const TCommandResult result =
        RunCommand(environment + "SOURCE_DATE_EPOCH=1780000000 " + ShellQuote(kProgram) +
                   " --quiet " + arguments + " >/dev/null 2>" + ShellQuote(err));
    return {result.ExitCode, ReadFileText(err)};
}

std::string Tool(const std::string& name, const std::string& arguments) {
    const std::string tool = FindTool(name);
    EXPECT_FALSE(tool.empty()) << name;
    const TCommandResult result = RunCommand(tool + " " + arguments);
    EXPECT_EQ(result.ExitCode, 0) << name << " " << arguments << "\n" << result.Output;
    return result.Output;
}

struct TBox {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Where the page picture is drawn: its top-left corner in points from the page's, and its scale.
struct TPlacedPicture {
    double Left = 0;
    double Top = 0;
    double PointsPerPixel = kPointsPerPixel;
};

// The words pdftotext -bbox finds, in pixels of the page picture drawn at `placed`.
std::vector<std::pair<std::string, TBox>> ExtractedWords(const std::string& pdf,
                                                         const TPlacedPicture& placed = {}) {
    const std::string xml = Tool("pdftotext", "-bbox " + ShellQuote(pdf) + " -");
    std::vector<std::pair<std::string, TBox>> words;
    for (std::size_t at = xml.find("<word "); at != std::string::npos;
         at = xml.find("<word ", at + 1)) {
        TBox box;
        EXPECT_EQ(std::sscanf(xml.c_str() + at,
                              "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                              &box.Left, &box.Top, &box.Right, &box.Bottom),
                  4);
        const std::size_t start = xml.find('>', at) + 1;
        const std::string text = xml.substr(start, xml.find('<', start) - start);
        for (double* value : {&box.Left, &box.Right}) {
            *value = (*value - placed.Left) / placed.PointsPerPixel;
        }
        for (double* value : {&box.Top, &box.Bottom}) {
            *value = (*value - placed.Top) / placed.PointsPerPixel;
        }
        words.emplace_back(text, box);
    }
    return words;
}

// The box of the dark pixels of `page` from (left, top) up to (right, bottom), clipped to the
// page; Right is -1 when there are none.
TBox InkWithin(const im::test::TRgbImage& page, double left, double top, double right,
               double bottom) {
    TBox ink{1e9, 1e9, -1, -1};
    for (auto y = static_cast<std::int32_t>(std::max(0.0, top));
         y < std::min<double>(page.Height, bottom); ++y) {
        for (auto x = static_cast<std::int32_t>(std::max(0.0, left));
             x < std::min<double>(page.Width, right); ++x) {
            if (page.Pixel(x, y)[0] >= 128) { continue; }
            ink.Left = std::min<double>(ink.Left, x);
            ink.Right = std::max<double>(ink.Right, x + 1);
            ink.Top = std::min<double>(ink.Top, y);
            ink.Bottom = std::max<double>(ink.Bottom, y + 1);
        }
    }
    return ink;
}

// Where the ink of a printed word lies: the dark pixels of its line's band from 20 pixels
// before it to its next neighbour.
TBox InkBox(const im::test::TRgbImage& page, const TPrintedWord& word) {
    return InkWithin(page, word.X - 20, word.Baseline - 80, word.X + 390, word.Baseline + 30);
}

// Every printed word of `page` is found in `pdf`, its selection over the word's ink.
void ExpectWordsOverTheirInk(const TTempDir& dir, const std::string& page, const std::string& pdf,
                             const TPlacedPicture& placed) {
    const std::string ppm = dir.File("page.ppm");
    Make(FindTool("convert") + " " + ShellQuote(page) + " " + ShellQuote(ppm));
    const im::test::TRgbImage picture = im::test::ReadPnm(ppm);
    ASSERT_EQ(picture.Width, kPageWidth);
    const auto extracted = ExtractedWords(pdf, placed);
    for (const TPrintedWord& word : kWords) {
        SCOPED_TRACE(word.Text);
        const auto found =
            std::find_if(extracted.begin(), extracted.end(),
                         [&word](const auto& entry) { return entry.first == word.Text; });
        ASSERT_NE(found, extracted.end());
        // The selection covers the printed word: its sides within a few pixels of the ink's,
        // and its height around the ink's.
        const TBox ink = InkBox(picture, word);
        const TBox& box = found->second;
        EXPECT_NEAR(box.Left, ink.Left, 6);
        EXPECT_NEAR(box.Right, ink.Right, 6);
        EXPECT_LE(box.Top, ink.Top + 6);
        EXPECT_GE(box.Bottom, word.Baseline);
        EXPECT_LT(box.Bottom - box.Top, 2 * (ink.Bottom - ink.Top));
    }
}

TEST(ConvertOcrTest, KnownWordsBecomeSearchableTextOverTheirInk_crosscheck) {
    TTempDir dir;
    const std::string page = MakePage(dir, "page.tif", true);
    const std::string pdf = dir.File("page.pdf");
    const TRun run = Convert(dir, "-c g4 --ocr -o " + ShellQuote(pdf) + " " + ShellQuote(page));
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");

    EXPECT_NE(Tool("qpdf", "--check " + ShellQuote(pdf)).find("No syntax or stream encoding"),
              std::string::npos);
    const std::string fonts = Tool("pdffonts", ShellQuote(pdf));
    const std::vector<im::test::TToolRow> font_rows = im::test::ToolTable(fonts);
    ASSERT_EQ(font_rows.size(), 1U) << fonts;
    EXPECT_NE(font_rows[0].at("name").find("OrvandelOcr"), std::string::npos) << fonts;
    EXPECT_EQ(font_rows[0].at("encoding") + " " + font_rows[0].at("emb") + " " +
                  font_rows[0].at("sub") + " " + font_rows[0].at("uni"),
              "Identity-H yes no yes")
        << fonts;
    // The picture is still one Group 4 image.
    const std::string images = Tool("pdfimages", "-list " + ShellQuote(pdf));
    const std::vector<im::test::TToolRow> image_rows = im::test::ToolTable(images);
    ASSERT_EQ(image_rows.size(), 1U) << images;
    EXPECT_EQ(image_rows[0].at("enc"), "ccitt") << images;

    ExpectWordsOverTheirInk(dir, page, pdf, {});
}

// With --bw the words are recognised on the gray page before it becomes 1-bit: each page's words
// lie over the 1-bit page's ink, a blank page between two pages of words gets none, whatever the
// number of threads.
TEST(ConvertOcrTest, BlackAndWhitePagesCarryTheWordsOfTheirGrayPage_crosscheck) {
    TTempDir dir;
    const std::string page = MakePage(dir, "page.png", true);
    const std::string blank = MakePage(dir, "blank.png", false);
    const std::string pdf = dir.File("page.pdf");
    TRun run = Convert(dir, "--bw --ocr -o " + ShellQuote(pdf) + " " + ShellQuote(page));
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<im::test::TToolRow> images =
        im::test::ToolTable(Tool("pdfimages", "-list " + ShellQuote(pdf)));
    ASSERT_EQ(images.size(), 1U);
    EXPECT_EQ(images[0].at("bpc"), "1");
    ExpectWordsOverTheirInk(dir, page, pdf, {});

    const std::string three = dir.File("three.pdf");
    run = Convert(dir, "--bw --ocr -j 2 -o " + ShellQuote(three) + " " + ShellQuote(page) + " " +
                           ShellQuote(blank) + " " + ShellQuote(page));
    ASSERT_EQ(run.Status, 0) << run.Err;
    for (const char* number : {"1", "3"}) {
        EXPECT_NE(Tool("pdftotext", std::string("-f ") + number + " -l " + number + " " +
                                        ShellQuote(three) + " -")
                      .find("Searchable"),
                  std::string::npos)
            << "page " << number;
    }
    EXPECT_EQ(Tool("pdftotext", "-f 2 -l 2 " + ShellQuote(three) + " -"), "\f");
}

// With margins, centring and a turned paper, the words move with the picture.
TEST(ConvertOcrTest, TextFollowsThePicturesPlaceOnThePage_crosscheck) {
    TTempDir dir;
    const std::string page = MakePage(dir, "page.tif", true);
    const std::string pdf = dir.File("page.pdf");
    const TRun run = Convert(dir, "-c g4 --ocr --orientation landscape --margin 1in "
                                  "--position center -o " +
                                      ShellQuote(pdf) + " " + ShellQuote(page));
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The picture's place, from the page's drawing "q\nW 0 0 H X Y cm" and its paper.
    const std::string text = ReadFileText(pdf);
    double width = 0, height = 0, x = 0, y = 0, paper_width = 0, paper_height = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + text.find("q\n"), "q\n%lf 0 0 %lf %lf %lf cm", &width,
                          &height, &x, &y),
              4);
    ASSERT_EQ(std::sscanf(text.c_str() + text.find("/MediaBox"), "/MediaBox [0 0 %lf %lf",
                          &paper_width, &paper_height),
              2);
    EXPECT_EQ(paper_width, 842);
    // The picture fills the width within the margins and sits lower than the top margin.
    EXPECT_EQ(x, 72);
    EXPECT_GT(paper_height - y - height, 72);
    ExpectWordsOverTheirInk(dir, page, pdf, {x, paper_height - y - height, width / kPageWidth});
}

TEST(ConvertOcrTest, SameBytesForEveryJobCountAndNoTextLayerOnBlankPages_crosscheck) {
    TTempDir dir;
    const std::string words = MakePage(dir, "words.tif", true);
    const std::string blank = MakePage(dir, "blank.tif", false);
    const std::string inputs = " " + ShellQuote(words) + " " + ShellQuote(blank) + " " +
                               ShellQuote(words) + " " + ShellQuote(blank);
    std::vector<std::uint8_t> first;
    for (const char* jobs : {"1", "2", "3"}) {
        const std::string pdf = dir.File(std::string("j") + jobs + ".pdf");
        const TRun run =
            Convert(dir, std::string("-c g4 --ocr -j ") + jobs + " -o " + ShellQuote(pdf) + inputs);
        ASSERT_EQ(run.Status, 0) << run.Err;
        const std::vector<std::uint8_t> bytes = im::test::ReadFileBytes(pdf);
        if (first.empty()) {
            first = bytes;
            continue;
        }
        EXPECT_EQ(im::test::FirstDifference(first, bytes), -1) << "-j " << jobs;
    }
    // Pages 2 and 4 carry nothing to extract.
    const std::string pdf = ShellQuote(dir.File("j1.pdf"));
    EXPECT_EQ(Tool("pdftotext", "-f 2 -l 2 " + pdf + " -"), "\f");
    EXPECT_NE(Tool("pdftotext", "-f 3 -l 3 " + pdf + " -").find("Searchable"), std::string::npos);

    // A document of blank pages alone is the document made without --ocr, byte for byte: no
    // font, no text.
    const std::string plain = dir.File("plain.pdf");
    const std::string searched = dir.File("searched.pdf");
    ASSERT_EQ(Convert(dir, "-c g4 -o " + ShellQuote(plain) + " " + ShellQuote(blank)).Status, 0);
    const TRun run =
        Convert(dir, "-c g4 --ocr -o " + ShellQuote(searched) + " " + ShellQuote(blank));
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(im::test::FirstDifference(im::test::ReadFileBytes(plain),
                                        im::test::ReadFileBytes(searched)),
              -1);
}

// PostScript pages carry the words too, for Ghostscript's text extraction, the same for any -j.
TEST(ConvertOcrTest, PostScriptPagesCarryTheWords_crosscheck) {
    TTempDir dir;
    const std::string page = MakePage(dir, "page.tif", true);
    std::vector<std::uint8_t> first;
    for (const char* jobs : {"1", "2"}) {
        const std::string ps = dir.File(std::string("j") + jobs + ".ps");
        const TRun run =
            Convert(dir, std::string("-c g4 --ocr -j ") + jobs + " -o " + ShellQuote(ps) + " " +
                             ShellQuote(page) + " " + ShellQuote(page));
        ASSERT_EQ(run.Status, 0) << run.Err;
        const std::vector<std::uint8_t> bytes = im::test::ReadFileBytes(ps);
        if (first.empty()) {
            first = bytes;
        } else {
            EXPECT_EQ(im::test::FirstDifference(first, bytes), -1);
        }
    }
    const std::string text = Tool("gs", "-q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite "
                                        "-sOutputFile=- " +
                                            ShellQuote(dir.File("j1.ps")));
    for (const TPrintedWord& word : kWords) {
        EXPECT_NE(text.find(word.Text), std::string::npos) << word.Text << " in\n" << text;
    }
}

// The recognition library is loaded by conversions that recognise text, and only by them: at
// start, it and the libraries it needs take longer to load than a short conversion runs.
TEST(ConvertOcrTest, RecognitionLibraryIsLoadedOnlyForRecognition) {
    TTempDir dir;
    const std::string page = MakePage(dir, "page.png", true);
    const std::string loaded = "file=libtesseract.so"; // the dynamic loader's trace
    const TRun plain = Convert(
        dir, "-o " + ShellQuote(dir.File("plain.pdf")) + " " + ShellQuote(page), "LD_DEBUG=files ");
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    EXPECT_EQ(plain.Err.find(loaded), std::string::npos);
    const TRun searchable =
        Convert(dir, "--ocr -o " + ShellQuote(dir.File("text.pdf")) + " " + ShellQuote(page),
                "LD_DEBUG=files ");
    ASSERT_EQ(searchable.Status, 0) << searchable.Err;
    EXPECT_NE(searchable.Err.find(loaded), std::string::npos);
    EXPECT_NE(Tool("pdftotext", ShellQuote(dir.File("text.pdf")) + " -").find("Searchable"),
              std::string::npos);
}

TEST(ConvertOcrTest, MissingLanguageDataIsNamedWithItsPackage) {
    TTempDir dir;
    const std::string page = MakePage(dir, "page.png", false);
    const std::string pdf = dir.File("page.pdf");
    const TRun run =
        Convert(dir, "--ocr=deu+xq_zz+eng -o " + ShellQuote(pdf) + " " + ShellQuote(page));
    EXPECT_EQ(run.Status, kExitUsage);
    EXPECT_EQ(run.Err, "orvandel-convert: no text recognition data for \"xq_zz\" (install the "
                       "package tesseract-ocr-xq-zz)\n");
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              2); // the page and the complaint

    // Data that are there but damaged are found out before any page too.
    const std::string data = dir.File("tessdata");
    std::filesystem::create_directory(data);
    im::test::WriteFileText(data + "/eng.traineddata", "not recognition data");
    const TRun damaged = Convert(dir, "--ocr -o " + ShellQuote(pdf) + " " + ShellQuote(page),
                                 "TESSDATA_PREFIX=" + ShellQuote(data + "/") + " ");
    EXPECT_EQ(damaged.Status, kExitUsage);
    EXPECT_EQ(damaged.Err, "orvandel-convert: the text recognition data for \"eng\" cannot be "
                           "loaded (reinstall their packages)\n");
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST(ConvertOcrTest, SidewaysPagesAreTurnedUprightAndKeptJpegPagesGetText_crosscheck) {
    TTempDir dir;
    const std::string page = MakePage(dir, "page.png", true);
    const std::string sideways = dir.File("sideways.png");
    Make(FindTool("convert") + " " + ShellQuote(page) + " -rotate 90 " + ShellQuote(sideways));
    const std::string photo = dir.File("photo.jpg");
    Make(FindTool("convert") + " " + ShellQuote(page) + " -quality 90 " + ShellQuote(photo));

    const std::string turned = dir.File("turned.pdf");
    const TRun run =
        Convert(dir, "--ocr --ocr-orient -o " + ShellQuote(turned) + " " + ShellQuote(sideways));
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The image is upright again: as wide as the page was made.
    const std::string images = Tool("pdfimages", "-list " + ShellQuote(turned));
    const std::vector<im::test::TToolRow> image_rows = im::test::ToolTable(images);
    ASSERT_EQ(image_rows.size(), 1U) << images;
    EXPECT_EQ(image_rows[0].at("width") + " x " + image_rows[0].at("height"), "1240 x 560");
    // The words of a line in their order, whatever spaces the layout sets between them.
    const std::string text = Tool("pdftotext", "-layout " + ShellQuote(turned) + " -");
    EXPECT_NE(im::test::SingleSpaced(text).find("Searchable contract between"), std::string::npos)
        << text;

    // A kept JPEG page keeps the file's bytes and still gets its words.
    const std::string kept = dir.File("kept.pdf");
    ASSERT_EQ(
        Convert(dir, "-c jpeg --keep-jpeg --ocr -o " + ShellQuote(kept) + " " + ShellQuote(photo))
            .Status,
        0);
    const std::string bytes = ReadFileText(kept);
    EXPECT_NE(bytes.find(ReadFileText(photo)), std::string::npos);
    const std::string kept_text = Tool("pdftotext", "-layout " + ShellQuote(kept) + " -");
    EXPECT_NE(im::test::SingleSpaced(kept_text).find("invoice number 4711"), std::string::npos)
        << kept_text;
}

// A page turned by --rotate carries its words turned with it: pdftotext reads them, and each
// word's box lies over the word's ink on the rendered page, running down the page as the turned
// line does.
TEST(ConvertOcrTest, WordsTurnWithTheirPage_crosscheck) {
    TTempDir dir;
    const std::string page = MakePage(dir, "page.tif", true);
    const std::string pdf = dir.File("turned.pdf");
    const TRun run =
        Convert(dir, "-c g4 --ocr --rotate 90:1 -o " + ShellQuote(pdf) + " " + ShellQuote(page));
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Rendered at two pixels a point, where the word boxes are measured.
    constexpr double kScale = 2;
    Make(FindTool("pdftoppm") + " -r 144 -gray -singlefile " + ShellQuote(pdf) + " " +
         ShellQuote(dir.File("rendered")));
    const im::test::TRgbImage rendered = im::test::ReadPnm(dir.File("rendered.pgm"));
    const auto extracted = ExtractedWords(pdf, {0, 0, 1 / kScale});
    for (const TPrintedWord& word : kWords) {
        SCOPED_TRACE(word.Text);
        const auto found =
            std::find_if(extracted.begin(), extracted.end(),
                         [&word](const auto& entry) { return entry.first == word.Text; });
        ASSERT_NE(found, extracted.end());
        const TBox& box = found->second;
        // The ink around the box (within 12 pixels of it): the word's, and no other's.
        const TBox ink =
            InkWithin(rendered, box.Left - 12, box.Top - 12, box.Right + 12, box.Bottom + 12);
        ASSERT_GE(ink.Right, 0) << "no ink near the word's box";
        // Along the turned line (down the page) the box spans the word's ink; across it the
        // box covers the ink and is not much thicker than the letters.
        EXPECT_NEAR(box.Top, ink.Top, 6);
        EXPECT_NEAR(box.Bottom, ink.Bottom, 6);
        EXPECT_LE(box.Left, ink.Left + 4);
        EXPECT_GE(box.Right, ink.Right - 4);
        EXPECT_LT(box.Right - box.Left, 2 * (ink.Right - ink.Left));
        if (std::string_view(word.Text).size() > 5) {
            EXPECT_GT(box.Bottom - box.Top, box.Right - box.Left);
        }
    }
}

} // namespace
} // namespace orvandel::cli
