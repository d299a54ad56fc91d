// SPDX-License-Identifier: GPL-3.0-or-later
// The page forms and layouts of the command line beyond the wizard's: lossless gray and indexed
// pages, the automatic choice of compression, optimised JPEG tables and the page layouts, each
// read back by independent renderers and tools.
#include "cli/convert.h"
#include "tests/cli/convert_run.h"
#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <filesystem>
#include <map>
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
    {"many.png", "-size 200x1 gradient:red-blue -depth 8 -sample 400x40!", "Flate, 200 colours",
     "/BitsPerComponent 8"},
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

// The default choice, page by page, in both kinds of document: a scan gets Group 4, a
// screenshot an indexed Flate page (PostScript: run-length), a JPEG photo keeps its bytes, a PNG
// photo becomes JPEG, a gray photo a one-component JPEG.
TEST(PageFormsTest, AutomaticChoiceFitsEachPage_crosscheck) {
    TTempDir dir;
    const std::string convert = FindTool("convert");
    Make(convert + " -size 400x300 plasma:fractal -seed 8 -depth 8 " +
         ShellQuote(dir.File("photo.ppm")));
    Make(FindTool("cjpeg") + " -quality 90 -outfile " + ShellQuote(dir.File("photo.jpg")) + " " +
         ShellQuote(dir.File("photo.ppm")));
    Make(convert + " " + ShellQuote(dir.File("photo.ppm")) + " " +
         ShellQuote(dir.File("photo.png")));
    Make(convert + " " + ShellQuote(dir.File("photo.ppm")) + " -colorspace gray -depth 8 " +
         ShellQuote(dir.File("grayphoto.png")));
    Make(convert + " -size 300x200 -depth 8 xc:white -fill navy -draw 'rectangle 10,10 150,40' " +
         "-fill orange -draw 'rectangle 10,60 290,190' " + ShellQuote(dir.File("shot.png")));
    Make(convert + " -size 850x1100 xc:white -fill black -draw 'rectangle 100,100 700,200' " +
         "-monochrome " + ShellQuote(dir.File("scan.png")));
    const std::vector<std::string> names{"scan.png", "shot.png", "photo.jpg", "photo.png",
                                         "grayphoto.png"};
    std::string inputs;
    for (const std::string& name : names) {
        inputs += " " + ShellQuote(dir.File(name));
    }
    struct TKind {
        const char* Output;
        std::vector<std::string> Forms;
    };
    // The scan's PDF page is JBIG2, smaller there than Group 4; PostScript has no JBIG2.
    for (const TKind& kind : {TKind{"auto.pdf",
                                    {"JBIG2, black and white", "Flate, 3 colours",
                                     "JPEG kept, colour", "JPEG, colour", "JPEG, gray"}},
                              TKind{"auto.ps",
                                    {"Group 4, black and white", "run-length, colour",
                                     "JPEG kept, colour", "JPEG, colour", "JPEG, gray"}}}) {
        SCOPED_TRACE(kind.Output);
        const std::string output = dir.File(kind.Output);
        const TRun run = Convert(dir, "--progress -j 2 -o " + ShellQuote(output) + inputs);
        ASSERT_EQ(run.Status, kExitOk) << run.Err;
        std::string expected;
        for (std::size_t i = 0; i < names.size(); ++i) {
            expected += "orvandel-convert: page " + std::to_string(i + 1) + ": " +
                        dir.File(names[i]) + ": " + kind.Forms[i] + "\n";
        }
        EXPECT_EQ(run.Err, expected);
    }
    const std::string pdf = dir.File("auto.pdf");
    EXPECT_EQ(RunCommand(FindTool("qpdf") + " --check " + ShellQuote(pdf)).ExitCode, 0);
    // The kept photo is the file byte for byte; the lossless pages are their pictures.
    Make(FindTool("pdfimages") + " -all " + ShellQuote(pdf) + " " + ShellQuote(dir.File("x")));
    EXPECT_EQ(im::test::ReadFileBytes(dir.File("x-002.jpg")),
              im::test::ReadFileBytes(dir.File("photo.jpg")));
    Make(convert + " " + ShellQuote(dir.File("shot.png")) +
         " -type truecolor ppm:" + ShellQuote(dir.File("shot.ppm")));
    Make(convert + " " + ShellQuote(dir.File("x-001.png")) +
         " -type truecolor ppm:" + ShellQuote(dir.File("x-001.ppm")));
    EXPECT_EQ(im::test::FirstPixelDifference(im::test::ReadPnm(dir.File("x-001.ppm")),
                                             im::test::ReadPnm(dir.File("shot.ppm"))),
              "");
    // The gray photo's JPEG has one component (pdfimages lists "gray").
    const std::string list = RunCommand(FindTool("pdfimages") + " -list " + ShellQuote(pdf)).Output;
    const std::vector<im::test::TToolRow> images = im::test::ToolTable(list);
    ASSERT_EQ(images.size(), names.size()) << list;
    std::string gray_photo;
    for (const char* column : {"page", "type", "width", "height", "color", "comp", "bpc", "enc"}) {
        gray_photo += (gray_photo.empty() ? "" : " ") + images[4].at(column);
    }
    EXPECT_EQ(gray_photo, "5 image 400 300 gray 1 8 jpeg") << list;
    // Ghostscript shows every page of the PostScript document.
    const std::string ps = dir.File("auto.ps");
    const std::string gs = FindTool("gs") + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 ";
    Make(gs + "-o " + ShellQuote(dir.File("ps-%d.ppm")) + " " + ShellQuote(ps));
    EXPECT_TRUE(std::filesystem::exists(dir.File("ps-5.ppm")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("ps-6.ppm")));
    // The run-length screenshot exactly: alone on a page of its size, one pixel a point.
    const std::string shot_ps = dir.File("shot.ps");
    const TRun shot = Convert(dir, "--progress -p image -o " + ShellQuote(shot_ps) + " " +
                                       ShellQuote(dir.File("shot.png")));
    ASSERT_EQ(shot.Status, kExitOk) << shot.Err;
    EXPECT_EQ(shot.Err,
              "orvandel-convert: page 1: " + dir.File("shot.png") + ": run-length, colour\n");
    Make(gs + "-o " + ShellQuote(dir.File("shot-ps.ppm")) + " " + ShellQuote(shot_ps));
    EXPECT_EQ(im::test::FirstPixelDifference(im::test::ReadPnm(dir.File("shot-ps.ppm")),
                                             im::test::ReadPnm(dir.File("shot.ppm"))),
              "");
}

// Optimised tables: the same decoded pixels as the standard tables, in fewer bytes.
TEST(PageFormsTest, OptimisedTablesKeepThePixels_crosscheck) {
    TTempDir dir;
    Make(FindTool("convert") + " -size 640x480 plasma:fractal -seed 2 -depth 8 " +
         ShellQuote(dir.File("photo.png")));
    const std::string input = " " + ShellQuote(dir.File("photo.png"));
    for (const char* name : {"optimized", "standard"}) {
        const std::string pdf = dir.File(std::string(name) + ".pdf");
        const TRun run =
            Convert(dir, std::string("-c jpeg ") +
                             (name == std::string("standard") ? "--no-optimize " : "") + "-o " +
                             ShellQuote(pdf) + input);
        ASSERT_EQ(run.Status, kExitOk) << run.Err;
        Make(FindTool("pdfimages") + " -j " + ShellQuote(pdf) + " " + ShellQuote(dir.File(name)));
        Make(FindTool("djpeg") + " -outfile " + ShellQuote(dir.File(std::string(name) + ".ppm")) +
             " " + ShellQuote(dir.File(std::string(name) + "-000.jpg")));
    }
    EXPECT_LT(std::filesystem::file_size(dir.File("optimized-000.jpg")),
              std::filesystem::file_size(dir.File("standard-000.jpg")));
    EXPECT_EQ(im::test::ReadFileBytes(dir.File("optimized.ppm")),
              im::test::ReadFileBytes(dir.File("standard.ppm")));
}

// The paper of each page and where the picture sits on it, in PDF (pdfinfo and the page's
// drawing) and PostScript (the paper Ghostscript renders).
TEST(PageFormsTest, LayoutOptionsPlaceEachPage_crosscheck) {
    TTempDir dir;
    const std::string convert = FindTool("convert");
    // 600 × 300 pixels at 150 dpi: 288 × 144 points. 200 × 400 without a resolution.
    Make(convert + " -size 600x300 -depth 8 xc:teal -density 150 -units PixelsPerInch " +
         ShellQuote(dir.File("wide.png")));
    Make(convert + " -size 200x400 -depth 8 xc:maroon " + ShellQuote(dir.File("tall.png")));
    const std::string inputs =
        " " + ShellQuote(dir.File("wide.png")) + " " + ShellQuote(dir.File("tall.png"));
    struct TCase {
        const char* Options;
        std::vector<std::string> Sizes; // pdfinfo's page sizes
        const char* Drawing;            // the first page's placement, as its content says
    };
    for (const TCase& c : {
             TCase{"-p image", {"288 x 144", "200 x 400"}, "288 0 0 144 0 0 cm"},
             TCase{"-p image --margin 0.5in", {"360 x 216", "272 x 472"}, "288 0 0 144 36 36 cm"},
             TCase{"--orientation auto", {"842 x 595", "595 x 842"}, "841 0 0 420 0 175 cm"},
             TCase{"--orientation landscape --position center --margin 1cm",
                   {"842 x 595", "842 x 595"},
                   "786 0 0 393 28 101 cm"},
             TCase{
                 "-p letter --position center", {"612 x 792", "612 x 792"}, "612 0 0 306 0 243 cm"},
         }) {
        SCOPED_TRACE(c.Options);
        const std::string pdf = dir.File("layout.pdf");
        const TRun run =
            Convert(dir, std::string(c.Options) + " --overwrite -o " + ShellQuote(pdf) + inputs);
        ASSERT_EQ(run.Status, kExitOk) << run.Err;
        const std::string info =
            RunCommand(FindTool("pdfinfo") + " -f 1 -l 2 " + ShellQuote(pdf)).Output;
        std::map<std::string, std::string> fields = im::test::ToolFields(info);
        for (std::size_t page = 0; page < c.Sizes.size(); ++page) {
            const std::string size = fields["Page " + std::to_string(page + 1) + " size"];
            EXPECT_EQ(size.substr(0, size.find(" pts")), c.Sizes[page]) << info;
        }
        const std::string text = ReadFileText(pdf);
        const std::size_t drawing = text.find("q\n");
        ASSERT_NE(drawing, std::string::npos);
        EXPECT_EQ(text.substr(drawing + 2, text.find('\n', drawing + 2) - drawing - 2), c.Drawing);
        EXPECT_EQ(RunCommand(FindTool("qpdf") + " --check " + ShellQuote(pdf)).ExitCode, 0);

        // The same pages in PostScript: Ghostscript renders each on its own paper.
        const std::string ps = dir.File("layout.ps");
        ASSERT_EQ(
            Convert(dir, std::string(c.Options) + " --overwrite -o " + ShellQuote(ps) + inputs)
                .Status,
            kExitOk);
        Make(FindTool("gs") + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -o " +
             ShellQuote(dir.File("layout-%d.ppm")) + " " + ShellQuote(ps));
        for (std::size_t page = 0; page < c.Sizes.size(); ++page) {
            const im::test::TRgbImage shown =
                im::test::ReadPnm(dir.File("layout-" + std::to_string(page + 1) + ".ppm"));
            EXPECT_EQ(std::to_string(shown.Width) + " x " + std::to_string(shown.Height),
                      c.Sizes[page]);
        }
        // Each page gives its paper's box and the document the box of the largest, one point
        // short of the paper as for a named paper; Ghostscript finds every page's marks inside.
        const std::string ps_text = ReadFileText(ps);
        const std::string marks =
            RunCommand(FindTool("gs") + " -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " +
                       ShellQuote(ps) + " 2>&1")
                .Output;
        std::size_t page_at = 0;
        std::size_t marks_at = 0;
        int widest = 0;
        int tallest = 0;
        for (const std::string& size : c.Sizes) {
            const int width = std::stoi(size);
            const int height = std::stoi(size.substr(size.find('x') + 1));
            widest = std::max(widest, width);
            tallest = std::max(tallest, height);
            page_at = ps_text.find("%%PageBoundingBox: 0 0 " + std::to_string(width - 1) + " " +
                                       std::to_string(height - 1) + "\r\n",
                                   page_at);
            EXPECT_NE(page_at, std::string::npos) << size;
            // Ghostscript's own rounding can pass the paper's edge by a few thousandths.
            marks_at = marks.find("%%HiResBoundingBox: ", marks_at);
            ASSERT_NE(marks_at, std::string::npos) << marks;
            double left = 0, bottom = 0, right = 0, top = 0;
            ASSERT_EQ(std::sscanf(marks.c_str() + marks_at, "%%%%HiResBoundingBox: %lf %lf %lf %lf",
                                  &left, &bottom, &right, &top),
                      4);
            EXPECT_GE(left, -0.01);
            EXPECT_GE(bottom, -0.01);
            EXPECT_LE(right, width + 0.01) << size;
            EXPECT_LE(top, height + 0.01) << size;
            marks_at += 20;
        }
        EXPECT_NE(ps_text.find("\r\n%%BoundingBox: (atend)\r\n"), std::string::npos);
        EXPECT_NE(ps_text.find("%%Trailer\r\n%%BoundingBox: 0 0 " + std::to_string(widest - 1) +
                               " " + std::to_string(tallest - 1) + "\r\n"),
                  std::string::npos)
            << ps_text.substr(ps_text.rfind("%%Trailer"));
    }
}

// Gray pictures in PostScript: one 8-bit channel, run-length coded, shown exactly by
// Ghostscript; a colour picture beside them keeps its three channels.
TEST(PageFormsTest, GrayPostScriptPagesAreOneChannel_crosscheck) {
    TTempDir dir;
    const std::string convert = FindTool("convert");
    Make(convert + " -size 64x30 gradient:gray5-gray95 -depth 8 " +
         ShellQuote(dir.File("ramp.png")));
    Make(convert + " -size 40x20 -depth 8 xc:'#c81e3c' " + ShellQuote(dir.File("red.png")));
    const std::string ps = dir.File("gray.ps");
    const TRun run =
        Convert(dir, "-c rle -p image --progress -o " + ShellQuote(ps) + " " +
                         ShellQuote(dir.File("ramp.png")) + " " + ShellQuote(dir.File("red.png")));
    ASSERT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_NE(run.Err.find("ramp.png: run-length, gray\n"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("red.png: run-length, colour\n"), std::string::npos) << run.Err;
    const std::string text = ReadFileText(ps);
    EXPECT_NE(text.find("64 30 8\r\n[ 64 0 0 30 0 0 ]\r\ncurrentfile /ASCII85Decode filter "
                        "/RunLengthDecode filter\r\n"),
              std::string::npos);
    Make(FindTool("gs") + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -o " +
         ShellQuote(dir.File("page-%d.ppm")) + " " + ShellQuote(ps));
    int page = 0;
    for (const char* source : {"ramp.png", "red.png"}) {
        ++page;
        Make(convert + " " + ShellQuote(dir.File(source)) +
             " -type truecolor ppm:" + ShellQuote(dir.File(std::string(source) + ".ppm")));
        EXPECT_EQ(im::test::FirstPixelDifference(
                      im::test::ReadPnm(dir.File("page-" + std::to_string(page) + ".ppm")),
                      im::test::ReadPnm(dir.File(std::string(source) + ".ppm"))),
                  "")
            << source;
    }
}

} // namespace
} // namespace orvandel::cli
