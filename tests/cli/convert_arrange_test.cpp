// SPDX-License-Identifier: GPL-3.0-or-later
// --interleave, --reverse and --rotate: the options as parsed, the order and turns they give,
// and documents made with them drawn by poppler and Ghostscript.
#include "cli/convert_options.h"
#include "tests/cli/convert_run.h"
#include "tests/support/ppm_image.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace orvandel::cli::test {
namespace {

using im::TImArrangedPage;
using im::TImPageTurn;

TConvertOptions Parsed(const std::vector<std::string>& args, std::string& error) {
    TConvertOptions options;
    std::vector<std::string> all = {"-o", "out.pdf"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("in.png");
    if (!ParseConvertOptions(all, options, error)) { return {}; }
    return options;
}

// Bad values are refused with what is accepted.
TEST(ConvertArrangeOptions, BadRotationsNameWhatIsAccepted) {
    const std::string accepted = " is not ANGLE:PAGES (ANGLE 90, 180, 270 or -90; PAGES such as "
                                 "2,5-7)";
    for (const std::string value :
         {"45:1", "90", "90:", "90:0", "90:3-2", "90:1,,2", "90:a", "-180:1", "90:1-", "90:-2"}) {
        std::string error;
        (void)Parsed({"--rotate", value}, error);
        EXPECT_EQ(error, "--rotate \"" + value + "\"" + accepted) << value;
    }
    TConvertOptions options;
    std::string error;
    const std::vector<std::string> missing = {"-o", "out.pdf", "in.png", "--rotate"};
    EXPECT_FALSE(ParseConvertOptions(missing, options, error));
    EXPECT_EQ(error, "option --rotate needs a value");
}

// The order and turns of the pages for the options given.
TEST(ConvertArrangeOptions, PagesAreArrangedThenTurned) {
    struct Case {
        std::vector<std::string> args;
        std::size_t count;
        std::vector<TImArrangedPage> pages; // empty: an error
        std::string error;
    };
    const TImPageTurn r = TImPageTurn::Right;
    const TImPageTurn h = TImPageTurn::Half;
    const TImPageTurn l = TImPageTurn::Left;
    const Case cases[] = {
        {{}, 3, {{0}, {1}, {2}}, ""},
        {{"--interleave"}, 6, {{0}, {5}, {1}, {4}, {2}, {3}}, ""},
        {{"--reverse"}, 3, {{2}, {1}, {0}}, ""},
        {{"--interleave", "--reverse"}, 4, {{2}, {1}, {3}, {0}}, ""},
        // Page numbers are those of the document as written.
        {{"--reverse", "--rotate", "90:1"}, 3, {{2, r}, {1}, {0}}, ""},
        {{"--rotate=180:2-3", "--rotate", "-90:1,3"}, 3, {{0, l}, {1, h}, {2, r}}, ""},
        {{"--rotate", "90:1", "--rotate", "270:1"}, 1, {{0}}, ""},
        {{"--interleave"},
         3,
         {},
         "--interleave needs the fronts and the backs of every sheet, "
         "an even number of pages; there are 3"},
        {{"--rotate", "90:2-4"}, 3, {}, "--rotate names page 4, but the document has 3 pages"},
    };
    for (const Case& c : cases) {
        std::string error;
        const TConvertOptions options = Parsed(c.args, error);
        ASSERT_EQ(error, "");
        std::vector<TImArrangedPage> pages;
        EXPECT_EQ(ArrangePages(c.count, options, pages, error), c.error.empty());
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) { EXPECT_EQ(pages, c.pages); }
    }
}

// A 40 × 20 picture, its left half `colour` and its right half black, as a binary PPM.
void WritePicture(const std::string& path, std::array<std::uint8_t, 3> colour) {
    std::string ppm = "P6\n40 20\n255\n";
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            for (const std::uint8_t sample : colour) {
                ppm += static_cast<char>(x < 20 ? sample : 0);
            }
        }
    }
    im::test::WriteFileText(path, ppm);
}

// The same arrangement in a PDF and a PostScript document: page for page the pictures expected,
// turned as asked, and the two drawn alike (poppler for the PDF, Ghostscript for PostScript).
TEST(ConvertArrange, PdfAndPostScriptShowTheArrangedPages) {
    TTempDir dir;
    const std::array<std::array<std::uint8_t, 3>, 6> colours = {{{220, 30, 30},
                                                                 {30, 200, 30},
                                                                 {30, 30, 220},
                                                                 {220, 200, 30},
                                                                 {30, 200, 220},
                                                                 {220, 30, 220}}};
    std::string inputs;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::string path = dir.File("in" + std::to_string(i) + ".ppm");
        WritePicture(path, colours[i]);
        inputs += " " + ShellQuote(path);
    }
    // Fronts 0, 1, 2 then backs 2, 1, 0 (inputs 3, 4, 5): front 1, back 1, ... is 0 5 1 4 2 3;
    // the backs turned half round and page 3 a quarter right.
    const std::string arrangement = " -p image --interleave --rotate 180:2,4,6 --rotate 90:3";
    const std::size_t expected_input[] = {0, 5, 1, 4, 2, 3};
    const int expected_turn[] = {0, 2, 1, 2, 0, 2};
    const std::string pdf = dir.File("out.pdf");
    const std::string ps = dir.File("out.ps");
    ASSERT_EQ(Convert(dir, "-o " + ShellQuote(pdf) + arrangement + inputs).Status, 0);
    ASSERT_EQ(Convert(dir, "-k ps -o " + ShellQuote(ps) + arrangement + inputs).Status, 0);
    Make(im::test::FindTool("pdftoppm") + " -r 72 " + ShellQuote(pdf) + " " +
         ShellQuote(dir.File("pdf")));
    Make(im::test::FindTool("gs") + " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 " +
         "-sOutputFile=" + ShellQuote(dir.File("ps-%d.ppm")) + " " + ShellQuote(ps));
    for (int page = 1; page <= 6; ++page) {
        SCOPED_TRACE(page);
        const im::test::TRgbImage from_pdf =
            im::test::ReadPnm(dir.File("pdf-" + std::to_string(page) + ".ppm"));
        const im::test::TRgbImage from_ps =
            im::test::ReadPnm(dir.File("ps-" + std::to_string(page) + ".ppm"));
        const int turn = expected_turn[page - 1];
        ASSERT_EQ(from_pdf.Width, turn % 2 == 1 ? 20 : 40);
        // The renderers smooth the picture's edges differently; a page of another picture or
        // turn is far below this.
        EXPECT_GT(im::test::PeakSignalToNoise(from_pdf, from_ps), 20.0);
        // Where the picture's left half went: left, top, right or bottom.
        const std::int32_t w = from_pdf.Width;
        const std::int32_t h = from_pdf.Height;
        const std::pair<std::int32_t, std::int32_t> coloured[] = {
            {w / 4, h / 2}, {w / 2, h / 4}, {3 * w / 4, h / 2}, {w / 2, 3 * h / 4}};
        const auto [x, y] = coloured[turn];
        const auto& colour = colours[expected_input[page - 1]];
        for (const im::test::TRgbImage* image : {&from_pdf, &from_ps}) {
            const std::uint8_t* pixel = image->Pixel(x, y);
            EXPECT_EQ(std::vector<int>(pixel, pixel + 3),
                      std::vector<int>(colour.begin(), colour.end()));
            const auto [bx, by] = coloured[(turn + 2) % 4];
            EXPECT_EQ(image->Pixel(bx, by)[0], 0);
        }
    }
}

// An odd page count with --interleave, or a page past the last one, writes nothing and exits 2.
TEST(ConvertArrange, ArrangementsThatDoNotFitWriteNothing) {
    TTempDir dir;
    const std::string input = dir.File("in.ppm");
    WritePicture(input, {200, 30, 30});
    const std::string out = dir.File("out.pdf");
    for (const std::string& args :
         {std::string(" --interleave "), std::string(" --rotate 90:1-2 ")}) {
        const TRun run = Convert(dir, "-o " + ShellQuote(out) + args + ShellQuote(input));
        EXPECT_EQ(run.Status, 2) << args;
        EXPECT_NE(run.Err.find("no document was written"), std::string::npos) << run.Err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

} // namespace
} // namespace orvandel::cli::test
