// The page forms and layouts of the command line beyond the wizard's: lossless gray and indexed
// pages, the automatic choice of compression, optimised JPEG tables and the page layouts, each
// read back by independent renderers and tools.
#include "cli/convert.h"
#include "tests/cli/convert_run.h"
#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orvandel::cli {
namespace {

using im::test::FindTool;
using im::test::ReadFileText;
using im::test::RunCommand;
using im::test::ShellQuote;
using im::test::TTempDir;
using test::Convert;
using test::Make;
using test::TRun;

struct TPicture {
    const char* Name;
    const char* Recipe; // ImageMagick arguments that make it
    const char* Form;   // what --progress says the page got
    const char* Entry;  // a line of its image dictionary
};

// Every lossless form, one page a picture; the pages are the pictures' size (no resolution:
// 72 dpi), so renderers at 72 dpi show every pixel once.
const TPicture kLossless[] = {
    {"art.png", "-size 61x43 plasma:fractal -seed 3 -depth 8", "Flate, colour",
     "/ColorSpace /DeviceRGB"},
    {"two.png", "-size 37x29 -depth 8 xc:white -fill '#c81e3c' -draw 'rectangle 3,4 20,15'",
     "Flate, 2 colours", "/BitsPerComponent 1"},
    {"four.png",
     "-size 45x23 -depth 8 xc:white -fill red -draw 'rectangle 0,0 9,22' -fill lime -draw "
     "'rectangle 10,0 19,22' -fill blue -draw 'rectangle 20,0 29,22'",
     "Flate, 4 colours", "/BitsPerComponent 2"},
    {"twelve.png", "-size 12x1 gradient:red-blue -depth 8 -sample 48x20!", "Flate, 12 colours",
     "/BitsPerComponent 4"},
    {"many.png", "-size 70x40 plasma:fractal -seed 4 -depth 8 +dither -colors 200",
     "Flate, 200 colours", "/BitsPerComponent 8"},
    {"ramp.png", "-size 64x30 gradient:gray5-gray95 -depth 8", "Flate, gray",
     "/ColorSpace /DeviceGray"},
    {"grays.png",
     "-size 33x17 -depth 8 xc:gray40 -fill gray80 -draw 'rectangle 0,0 10,16' -fill black "
     "-draw 'rectangle 22,0 32,16' -colorspace gray",
     "Flate, 3 colours", "/Indexed /DeviceRGB 2 <000000666666CCCCCC>"},
    {"bw.png", "-size 90x40 xc:white -fill black -draw 'circle 45,20 45,5' -monochrome",
     "Group 4, black and white", "/CCITTFaxDecode"},
};

// The page of `pdf` rendered at 72 dpi by MuPDF and Ghostscript, as PPM files. (poppler's
// renderer smooths pictures even at one pixel a point, so poppler reads the pictures through
// pdfimages instead.)
std::vector<std::string> RenderPage(const TTempDir& dir, const std::string& pdf, int page) {
    const std::string number = std::to_string(page);
    const std::string mupdf = dir.File("mupdf-" + number + ".ppm");
    Make(FindTool("mutool") + " draw -q -r 72 -o " + ShellQuote(mupdf) + " " + ShellQuote(pdf) +
         " " + number);
    const std::string gs = dir.File("gs-" + number + ".ppm");
    Make(FindTool("gs") + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -dFirstPage=" +
         number + " -dLastPage=" + number + " -o " + ShellQuote(gs) + " " + ShellQuote(pdf));
    return {mupdf, gs};
}

TEST(PageFormsTest, LosslessFormsRenderBackExactly_crosscheck) {
    TTempDir dir;
    const std::string convert = FindTool("convert");
    std::string inputs;
    for (const TPicture& picture : kLossless) {
        Make(convert + " " + picture.Recipe + " " + ShellQuote(dir.File(picture.Name)));
        inputs += " " + ShellQuote(dir.File(picture.Name));
    }
    const std::string pdf = dir.File("lossless.pdf");
    const TRun run = Convert(dir, "-c flate -p image --progress -o " + ShellQuote(pdf) + inputs);
    ASSERT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(RunCommand(FindTool("qpdf") + " --check " + ShellQuote(pdf)).ExitCode, 0);
    const std::string text = ReadFileText(pdf);
    int page = 0;
    for (const TPicture& picture : kLossless) {
        ++page;
        SCOPED_TRACE(picture.Name);
        EXPECT_NE(run.Err.find(": page " + std::to_string(page) + ": " + dir.File(picture.Name) +
                               ": " + picture.Form + "\n"),
                  std::string::npos)
            << run.Err;
        // The page's own image object: 3 objects a page, the first image is object 3.
        const std::string object = std::to_string(3 * page) + " 0 obj\n";
        const std::size_t at = text.find(object);
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(text.substr(at, text.find("stream\n", at) - at).find(picture.Entry),
                  std::string::npos);
        const std::string source = dir.File(std::string(picture.Name) + ".ppm");
        Make(convert + " " + ShellQuote(dir.File(picture.Name)) +
             " -type truecolor ppm:" + ShellQuote(source));
        const im::test::TRgbImage expected = im::test::ReadPnm(source);
        std::vector<std::string> shown = RenderPage(dir, pdf, page);
        // pdfimages writes 1-bit indexed pictures as their indices, not their colours.
        if (picture.Entry != std::string("/BitsPerComponent 1")) {
            const std::string poppler = dir.File("poppler-" + std::to_string(page));
            Make(FindTool("pdfimages") + " -png -f " + std::to_string(page) + " -l " +
                 std::to_string(page) + " " + ShellQuote(pdf) + " " + ShellQuote(poppler));
            Make(convert + " " + ShellQuote(poppler + "-000.png") +
                 " -type truecolor ppm:" + ShellQuote(poppler + ".ppm"));
            shown.push_back(poppler + ".ppm");
        }
        for (const std::string& rendered : shown) {
            EXPECT_EQ(im::test::FirstPixelDifference(im::test::ReadPnm(rendered), expected), "")
                << rendered;
        }
    }
}

} // namespace
} // namespace orvandel::cli
