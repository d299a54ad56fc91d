// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert.h"

#include "bitmap/bitmap.h"
#include "bitmap/global_settings.h"
#include "io/batch_converter.h"
#include "jpeg/jpeg_adobe_rgb.h"
#include "params/io_params.h"
#include "tests/cli/convert_run.h"
#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvandel::cli {
namespace {

using im::test::FindTool;
using im::test::ReadFileText;
using im::test::RunCommand;
using im::test::ShellQuote;
using im::test::TCommandResult;
using im::test::TTempDir;
using test::Convert;
using test::kProgram;
using test::Make;
using test::TRun;
using test::WithoutNotes;

// A mixed folder of pictures made by independent tools, in the order they become pages.
std::vector<std::string> MakeMixedFolder(const TTempDir& dir) {
    const std::string convert = FindTool("convert");
    const std::string ppm = dir.File("photo.ppm");
    Make(convert + " -size 640x480 gradient:orange-navy " + ShellQuote(ppm));
    Make(FindTool("cjpeg") + " -quality 85 -outfile " + ShellQuote(dir.File("photo.jpg")) + " " +
         ShellQuote(ppm));
    Make(convert + " -size 300x400 plasma:fractal -seed 1 " + ShellQuote(dir.File("art.png")));
    Make(convert +
         " -size 850x1100 xc:white -fill black -draw 'rectangle 100,100 700,200' "
         "-monochrome -compress Group4 " +
         ShellQuote(dir.File("scan.tif")));
    Make(convert + " -size 120x80 gradient:gray10-gray90 -colors 16 " +
         ShellQuote(dir.File("icon.gif")));
    Make(convert + " -size 200x150 xc:teal " + ShellQuote(dir.File("flat.bmp")));
    Make(convert + " -size 64x64 gradient:black-white -depth 16 " +
         ShellQuote(dir.File("deep.pgm")));
    return {dir.File("photo.jpg"), dir.File("art.png"),  dir.File("scan.tif"),
            dir.File("icon.gif"),  dir.File("flat.bmp"), dir.File("deep.pgm")};
}

std::string Join(const std::vector<std::string>& inputs) {
    std::string joined;
    for (const std::string& input : inputs) {
        joined += " " + ShellQuote(input);
    }
    return joined;
}

// The value of `key` in pdfinfo's report ("Page size").
std::string PdfInfoValue(const std::string& pdf, const std::string& key) {
    const TCommandResult info = RunCommand(FindTool("pdfinfo") + " " + ShellQuote(pdf));
    return im::test::ToolFields(info.Output)[key];
}

int PdfPages(const std::string& pdf) {
    const std::string pages = PdfInfoValue(pdf, "Pages");
    return pages.empty() ? -1 : std::stoi(pages);
}

// "612 x 792" from "612 x 792 pts (letter)".
std::string PdfPageSize(const std::string& pdf) {
    const std::string size = PdfInfoValue(pdf, "Page size");
    return size.substr(0, size.find(" pts"));
}

// "480 x 640": the size of the first image of page 1, as pdfimages lists it.
std::string FirstImageSize(const std::string& pdf) {
    const std::vector<im::test::TToolRow> images =
        im::test::ToolTable(RunCommand(FindTool("pdfimages") + " -list " + ShellQuote(pdf)).Output);
    if (images.empty()) { return {}; }
    return images[0].at("width") + " x " + images[0].at("height");
}

// Ghostscript renders the document; the number of pages it drew.
int PostScriptPagesRendered(const std::string& ps) {
    const TCommandResult gs = RunCommand(
        FindTool("gs") + " -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + ShellQuote(ps) + " 2>&1");
    if (gs.ExitCode != 0) { return -1; }
    int pages = 0;
    for (std::size_t at = gs.Output.find("%%HiResBoundingBox"); at != std::string::npos;
         at = gs.Output.find("%%HiResBoundingBox", at + 1)) {
        ++pages;
    }
    return pages;
}

TEST(ConvertEndToEndTest, MixedFolderIntoPdfAndPostScript_crosscheck) {
    TTempDir dir;
    const std::vector<std::string> inputs = MakeMixedFolder(dir);
    for (const char* compression : {"rle", "g4", "jpeg"}) {
        SCOPED_TRACE(compression);
        const std::string pdf = dir.File(std::string("mixed-") + compression + ".pdf");
        TRun run =
            Convert(dir, "-o " + ShellQuote(pdf) + " -p letter -c " + compression + Join(inputs));
        EXPECT_EQ(run.Status, kExitOk) << run.Err;
        EXPECT_EQ(run.Out, pdf + "\n");
        EXPECT_EQ(run.Err, "");
        const TCommandResult check = RunCommand(FindTool("qpdf") + " --check " + ShellQuote(pdf));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        EXPECT_EQ(PdfPages(pdf), 6);
        EXPECT_EQ(PdfPageSize(pdf), "612 x 792");
        // poppler draws every page
        const TCommandResult render =
            RunCommand(FindTool("pdftoppm") + " -r 10 " + ShellQuote(pdf) + " " +
                       ShellQuote(dir.File("render")));
        EXPECT_EQ(render.ExitCode, 0) << render.Output;

        const std::string ps = dir.File(std::string("mixed-") + compression + ".ps");
        run = Convert(dir, "-o " + ShellQuote(ps) + " -p a5 -c " + compression + Join(inputs));
        EXPECT_EQ(run.Status, kExitOk) << run.Err;
        EXPECT_EQ(run.Out, ps + "\n");
        EXPECT_EQ(PostScriptPagesRendered(ps), 6);
        const std::string text = ReadFileText(ps);
        EXPECT_NE(text.find("%%Pages: 6"), std::string::npos);
        // A5 is 421 × 595 points; the bounding box ends one point short of it.
        EXPECT_NE(text.find("%%BoundingBox: 0 0 420 594\r\n"), std::string::npos);
    }
}

TEST(ConvertEndToEndTest, BadInputsAreReportedAndTheRestBecomesTheDocument_crosscheck) {
    TTempDir dir;
    const std::vector<std::string> inputs = MakeMixedFolder(dir);
    im::test::WriteFileText(dir.File("broken.jpg"), "this is no JPEG");
    im::test::WriteFileText(dir.File("notes.txt"), "text");
    const std::string pdf = dir.File("out.pdf");
    const TRun run = Convert(
        dir, "-o " + ShellQuote(pdf) + " " + ShellQuote(inputs[0]) + " " +
                 ShellQuote(dir.File("broken.jpg")) + " " + ShellQuote(dir.File("missing.png")) +
                 " " + ShellQuote(dir.File("notes.txt")) + " " + ShellQuote(inputs[1]));
    EXPECT_EQ(run.Status, kExitInputFailed);
    EXPECT_EQ(run.Out, pdf + "\n");
    EXPECT_EQ(run.Err, "orvandel-convert: " + dir.File("broken.jpg") +
                           ": damaged data or not a JPEG Bitmap file\n"
                           "orvandel-convert: " +
                           dir.File("missing.png") + ": No such file or directory\n" +
                           "orvandel-convert: " + dir.File("notes.txt") +
                           ": unknown format (no reader for \".txt\")\n");
    EXPECT_EQ(RunCommand(FindTool("qpdf") + " --check " + ShellQuote(pdf)).ExitCode, 0);
    EXPECT_EQ(PdfPages(pdf), 2);
}

TEST(ConvertEndToEndTest, ExistingOutputGetsAUniqueNameUnlessOverwrite) {
    TTempDir dir;
    const std::vector<std::string> inputs = MakeMixedFolder(dir);
    const std::string pdf = dir.File("out.pdf");
    im::test::WriteFileText(pdf, "keep me");
    TRun run = Convert(dir, "-o " + ShellQuote(pdf) + " " + ShellQuote(inputs[0]));
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(run.Out, dir.File("out(1).pdf") + "\n");
    EXPECT_EQ(ReadFileText(pdf), "keep me");
    run = Convert(dir, "--overwrite -o " + ShellQuote(pdf) + " " + ShellQuote(inputs[0]));
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(run.Out, pdf + "\n");
    EXPECT_EQ(PdfPages(pdf), 1);
    // -k decides the kind whatever the name says
    run = Convert(dir, "-k ps -o " + ShellQuote(dir.File("doc.out")) + " " + ShellQuote(inputs[0]));
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(ReadFileText(dir.File("doc.out")).rfind("%!PS-Adobe-3.0", 0), 0u);
}

TEST(ConvertEndToEndTest, UsageHelpAndOutputFailures) {
    TTempDir dir;
    const std::vector<std::string> inputs = MakeMixedFolder(dir);
    TRun run = Convert(dir, "--help");
    EXPECT_EQ(run.Status, kExitOk);
    EXPECT_NE(run.Out.find("Usage: orvandel-convert -o OUTPUT"), std::string::npos);
    EXPECT_NE(run.Out.find("--overwrite"), std::string::npos);

    run = Convert(dir, "-o out.doc " + ShellQuote(inputs[0]));
    EXPECT_EQ(run.Status, kExitUsage);
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_NE(run.Err.find("--help"), std::string::npos);

    // A folder that does not exist: the create error, status 3, nothing written.
    const std::string nowhere = dir.File("no/such/folder/out.pdf");
    run = Convert(dir, "-o " + ShellQuote(nowhere) + " " + ShellQuote(inputs[0]));
    EXPECT_EQ(run.Status, kExitOutputFailed);
    EXPECT_EQ(run.Err, "orvandel-convert: Cannot create file \"" + nowhere +
                           "\". No such file or directory\n");
    EXPECT_EQ(run.Out, "");

    // A full disk: the PDF cannot be finished; the status says so and no path is printed.
    run = Convert(dir, "--overwrite -k pdf -o /dev/full " + ShellQuote(inputs[0]));
    EXPECT_EQ(run.Status, kExitOutputFailed);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("No space left on device"), std::string::npos) << run.Err;
    EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "a device is never removed";
    run = Convert(dir, "--overwrite -k ps -o /dev/full " + ShellQuote(inputs[0]));
    EXPECT_EQ(run.Status, kExitOutputFailed);
    EXPECT_NE(run.Err.find("Cannot write file \"/dev/full\""), std::string::npos) << run.Err;

    // The output may not be one of the inputs.
    std::filesystem::copy_file(inputs[0], dir.File("same.pdf"));
    run = Convert(dir, "--overwrite -o " + ShellQuote(dir.File("same.pdf")) + " " +
                           ShellQuote(dir.File("same.pdf")));
    EXPECT_EQ(run.Status, kExitUsage);
    EXPECT_TRUE(std::filesystem::exists(dir.File("same.pdf")));
}

TEST(ConvertEndToEndTest, FoldersAndMultiPageFiles_crosscheck) {
    TTempDir dir;
    const std::vector<std::string> inputs = MakeMixedFolder(dir);
    // Three pages in one TIFF, put together by libtiff's own tool.
    const std::string convert = FindTool("convert");
    std::string pages;
    for (const char* colour : {"red", "green", "blue"}) {
        const std::string page = dir.File(std::string("page-") + colour + ".tif");
        Make(convert + " -size 50x70 xc:" + colour + " " + ShellQuote(page));
        pages += " " + ShellQuote(page);
    }
    std::filesystem::create_directory(dir.File("album"));
    Make(FindTool("tiffcp") + pages + " " + ShellQuote(dir.File("album/b-three.tif")));
    std::filesystem::copy_file(inputs[0], dir.File("album/a-photo.jpg"));
    std::filesystem::copy_file(inputs[1], dir.File("album/c-art.png"));
    im::test::WriteFileText(dir.File("album/notes.txt"), "not a picture, skipped");
    im::test::WriteFileText(dir.File("album/.hidden.jpg"), "hidden, skipped");
    std::filesystem::create_directory(dir.File("album/sub"));
    std::filesystem::create_directory(dir.File("empty"));

    const std::string pdf = dir.File("album.pdf");
    const TRun run =
        Convert(dir, "-o " + ShellQuote(pdf) + " --title 'Summer trip' " +
                         "--author Ann --subject Sea --keywords 'sea, sand' " +
                         ShellQuote(dir.File("album")) + " " + ShellQuote(dir.File("empty")));
    EXPECT_EQ(run.Status, kExitInputFailed) << "the empty folder is reported";
    EXPECT_EQ(run.Err, "orvandel-convert: " + dir.File("empty") + ": no pictures in the folder\n");
    EXPECT_EQ(RunCommand(FindTool("qpdf") + " --check " + ShellQuote(pdf)).ExitCode, 0);
    EXPECT_EQ(PdfPages(pdf), 5) << "photo, three TIFF pages, art";
    // The TIFF's pages in file order, each its own colour: page 3 is green.
    const TCommandResult render = RunCommand(FindTool("pdftoppm") + " -r 8 -f 3 -l 3 -singlefile " +
                                             ShellQuote(pdf) + " " + ShellQuote(dir.File("page3")));
    ASSERT_EQ(render.ExitCode, 0) << render.Output;
    const std::string ppm = ReadFileText(dir.File("page3.ppm"));
    const std::size_t pixels = ppm.find("255\n") + 4;
    ASSERT_LT(pixels, ppm.size());
    EXPECT_LT(static_cast<unsigned char>(ppm[pixels]), 40);      // red
    EXPECT_GT(static_cast<unsigned char>(ppm[pixels + 1]), 100); // green
    EXPECT_LT(static_cast<unsigned char>(ppm[pixels + 2]), 40);  // blue
    const TCommandResult info = RunCommand(FindTool("pdfinfo") + " " + ShellQuote(pdf));
    std::map<std::string, std::string> fields = im::test::ToolFields(info.Output);
    EXPECT_EQ(fields["Title"], "Summer trip") << info.Output;
    EXPECT_EQ(fields["Author"], "Ann") << info.Output;
    EXPECT_EQ(fields["Subject"], "Sea") << info.Output;
    EXPECT_EQ(fields["Keywords"], "sea, sand") << info.Output;
}

// Document information beyond ASCII reaches a reader as the characters typed (poppler prints
// them as UTF-8).
TEST(ConvertEndToEndTest, InformationBeyondAsciiReadsBack_crosscheck) {
    TTempDir dir;
    Make(FindTool("convert") + " -size 20x20 xc:teal " + ShellQuote(dir.File("a.png")));
    const std::string pdf = dir.File("info.pdf");
    const TRun run = Convert(dir, "-o " + ShellQuote(pdf) +
                                      " --title 'Caf\xC3\xA9 \xE2\x80\x94 Stra\xC3\x9F"
                                      "e' "
                                      "--author 'Zo\xC3\xAB' --subject plain " +
                                      ShellQuote(dir.File("a.png")));
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(PdfInfoValue(pdf, "Title"), "Caf\xC3\xA9 \xE2\x80\x94 Stra\xC3\x9F"
                                          "e");
    EXPECT_EQ(PdfInfoValue(pdf, "Author"), "Zo\xC3\xAB");
    EXPECT_EQ(PdfInfoValue(pdf, "Subject"), "plain");
    EXPECT_NE(ReadFileText(pdf).find("/Subject (plain)\n"), std::string::npos);
}

// A photo in ProPhoto RGB (ROMM RGB) with its profile: the page declares the profile, so colour-
// managed renderers (poppler, Ghostscript) show the colours ImageMagick's conversion to sRGB
// gives; the same photo without its profile is read as sRGB and looks dull. Both the re-encoded
// page and the page that keeps the file's bytes, and the profile of PNG, TIFF, WebP and HEIF
// pictures.
TEST(ConvertEndToEndTest, PhotoProfileGivesTheRightColours_crosscheck) {
    TTempDir dir;
    const std::string icc = "/usr/share/color/icc/ghostscript/";
    if (!std::filesystem::exists(icc + "rommrgb.icc")) {
        ORVANDEL_SKIP("Ghostscript's ROMM RGB profile is not installed");
    }
    const std::string convert = FindTool("convert");
    Make(convert + " -size 128x128 plasma:fractal -seed 5 -blur 0x3 -modulate 100,160 " +
         ShellQuote(dir.File("src.png")));
    Make(convert + " " + ShellQuote(dir.File("src.png")) + " -profile " + icc + "srgb.icc" +
         " -profile " + icc + "rommrgb.icc -quality 95 " + ShellQuote(dir.File("pro.jpg")));
    Make(convert + " " + ShellQuote(dir.File("pro.jpg")) + " -profile " + icc + "srgb.icc " +
         ShellQuote(dir.File("reference.ppm")));
    Make(convert + " " + ShellQuote(dir.File("pro.jpg")) + " +profile '*' " +
         ShellQuote(dir.File("plain.jpg")));
    // The same ProPhoto pixels and profile in the other formats that carry profiles.
    for (const char* extension : {"png", "tif", "webp"}) {
        Make(convert + " " + ShellQuote(dir.File("pro.jpg")) + " -define webp:lossless=true " +
             ShellQuote(dir.File(std::string("pro.") + extension)));
    }
    Make(FindTool("heif-enc") + " -q 95 " + ShellQuote(dir.File("pro.png")) + " -o " +
         ShellQuote(dir.File("pro.heic")) + " >/dev/null");
    const im::test::TRgbImage reference = im::test::ReadPnm(dir.File("reference.ppm"));
    // A 128-pixel picture fills the A4 page's width: at this resolution it is 128 pixels.
    const std::string dpi = std::to_string(72.0 * 128 / 595);
    struct TCase {
        const char* Name;
        const char* Input;
        const char* Options;
        bool Profile;
    };
    for (const TCase& c :
         {TCase{"re-encoded", "pro.jpg", "-c jpeg -q 95", true},
          TCase{"kept", "pro.jpg", "-c jpeg --keep-jpeg", true},
          TCase{"without profile", "plain.jpg", "-c jpeg -q 95", false},
          TCase{"PNG", "pro.png", "-c none", true}, TCase{"TIFF", "pro.tif", "-c lzw", true},
          TCase{"WebP", "pro.webp", "-c none", true},
          TCase{"HEIF", "pro.heic", "-c jpeg -q 95", true}}) {
        SCOPED_TRACE(c.Name);
        const std::string pdf = dir.File(std::string(c.Name) + ".pdf");
        const TRun run = Convert(dir, std::string(c.Options) + " -o " + ShellQuote(pdf) + " " +
                                          ShellQuote(dir.File(c.Input)));
        ASSERT_EQ(run.Status, kExitOk) << run.Err;
        EXPECT_EQ(RunCommand(FindTool("qpdf") + " --check " + ShellQuote(pdf)).ExitCode, 0);
        const std::string text = ReadFileText(pdf);
        EXPECT_EQ(text.find("/ColorSpace [/ICCBased 3 0 R ]") != std::string::npos, c.Profile);

        const std::string poppler = dir.File("poppler");
        Make(FindTool("pdftoppm") + " -r " + dpi + " -x 0 -y 0 -W 128 -H 128 -singlefile " +
             ShellQuote(pdf) + " " + ShellQuote(poppler));
        const std::string gs = dir.File("gs.ppm");
        Make(FindTool("gs") + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" + dpi + " -o " +
             ShellQuote(gs) + " " + ShellQuote(pdf));
        Make(convert + " " + ShellQuote(gs) + " -crop 128x128+0+0 +repage " +
             ShellQuote(dir.File("gs-crop.ppm")));
        for (const std::string& rendered : {poppler + ".ppm", dir.File("gs-crop.ppm")}) {
            const double psnr = im::test::PeakSignalToNoise(im::test::ReadPnm(rendered), reference);
            if (c.Profile) {
                EXPECT_GE(psnr, 30.0) << rendered;
            } else {
                EXPECT_LT(psnr, 25.0) << rendered;
            }
        }
    }
}

// -c flate: colour pages through PNG predictors and zlib come back exactly (poppler's and
// Ghostscript's decoders), black-and-white pages become Group 4, and the document is smaller
// than the uncompressed one (the fractal is noisy, so not by much).
TEST(ConvertEndToEndTest, FlatePagesAreLossless_crosscheck) {
    TTempDir dir;
    const std::string convert = FindTool("convert");
    Make(convert + " -size 301x203 plasma:fractal -seed 9 " + ShellQuote(dir.File("art.png")));
    // Three colours: a 2-bit indexed image, which pdfimages gives back in colour (it writes
    // 1-bit indexed images as their indices).
    Make(convert + " -size 7x5 xc:white -fill '#c81e3c' -draw 'point 3,2' -fill '#1e3cc8' " +
         "-draw 'point 6,4' " + ShellQuote(dir.File("tiny.png")));
    Make(convert + " -size 120x90 xc:white -fill black -draw 'circle 60,45 60,10' -monochrome " +
         ShellQuote(dir.File("bw.png")));
    const std::string inputs = " " + ShellQuote(dir.File("art.png")) + " " +
                               ShellQuote(dir.File("tiny.png")) + " " +
                               ShellQuote(dir.File("bw.png"));
    const std::string flate = dir.File("flate.pdf");
    const std::string none = dir.File("none.pdf");
    TRun run = Convert(dir, "-c flate -o " + ShellQuote(flate) + inputs);
    ASSERT_EQ(run.Status, kExitOk) << run.Err;
    run = Convert(dir, "-c none -o " + ShellQuote(none) + inputs);
    ASSERT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(RunCommand(FindTool("qpdf") + " --check " + ShellQuote(flate)).ExitCode, 0);
    const std::string text = ReadFileText(flate);
    EXPECT_NE(text.find("/Filter /FlateDecode\n/DecodeParms << /Predictor 15\n/Colors 3\n"
                        "/BitsPerComponent 8\n/Columns 301\n>>"),
              std::string::npos);
    EXPECT_NE(text.find("/ColorSpace [/Indexed /DeviceRGB 2 <"), std::string::npos);
    EXPECT_NE(text.find("/Filter /CCITTFaxDecode\n/DecodeParms << /K -1\n"), std::string::npos);
    EXPECT_LT(std::filesystem::file_size(flate), std::filesystem::file_size(none));

    // poppler's decoder gives every pixel back (the small picture is an indexed image).
    Make(FindTool("pdfimages") + " -png " + ShellQuote(flate) + " " + ShellQuote(dir.File("page")));
    for (const auto& [page, source] :
         {std::pair{"page-000.ppm", "art.png"}, std::pair{"page-001.ppm", "tiny.png"}}) {
        Make(convert + " " + ShellQuote(dir.File(source)) + " " +
             ShellQuote(dir.File(std::string(source) + ".ppm")));
        const std::string png = dir.File(page).substr(0, dir.File(page).size() - 4) + ".png";
        Make(convert + " " + ShellQuote(png) + " -type truecolor " + ShellQuote(dir.File(page)));
        EXPECT_EQ(im::test::FirstPixelDifference(
                      im::test::ReadPnm(dir.File(page)),
                      im::test::ReadPnm(dir.File(std::string(source) + ".ppm"))),
                  "")
            << page;
    }
    // Ghostscript renders the same page from both documents alike.
    for (const std::string& pdf : {flate, none}) {
        Make(FindTool("gs") + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r20 -o " +
             ShellQuote(pdf + ".ppm") + " " + ShellQuote(pdf));
    }
    EXPECT_EQ(im::test::ReadFileBytes(flate + ".ppm"), im::test::ReadFileBytes(none + ".ppm"));
}

// When no input gives a page there is no document: every reason is said, exit 1, no file.
TEST(ConvertEndToEndTest, NoPageMeansNoDocument) {
    TTempDir dir;
    im::test::WriteFileText(dir.File("broken.png"), "not a PNG");
    const std::string out_folder = dir.File("out");
    std::filesystem::create_directory(out_folder);
    for (const char* kind : {"pdf", "ps"}) {
        SCOPED_TRACE(kind);
        const std::string output = out_folder + "/doc." + kind;
        const TRun run =
            Convert(dir, "-o " + ShellQuote(output) + " " + ShellQuote(dir.File("broken.png")) +
                             " " + ShellQuote(dir.File("missing.jpg")) + " - </dev/null");
        EXPECT_EQ(run.Status, kExitInputFailed);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "orvandel-convert: " + dir.File("broken.png") +
                               ": damaged data or not a Portable Network Graphics file\n"
                               "orvandel-convert: " +
                               dir.File("missing.jpg") +
                               ": No such file or directory\n"
                               "orvandel-convert: standard input: nothing to read\n"
                               "orvandel-convert: no input gave a page; no document was written\n");
        EXPECT_TRUE(std::filesystem::is_empty(out_folder));
    }
}

TEST(ConvertEndToEndTest, StandardInputAutoOrientAndProgress_crosscheck) {
    TTempDir dir;
    const std::vector<std::string> inputs = MakeMixedFolder(dir);
    // A 640 × 480 photo whose EXIF orientation 6 says: turn it a quarter clockwise.
    const std::string turned = dir.File("turned.jpg");
    std::filesystem::copy_file(inputs[0], turned);
    Make(FindTool("exiftool") + " -q -n -Orientation=6 -overwrite_original " + ShellQuote(turned));

    const std::string pdf = dir.File("in.pdf");
    TRun run = Convert(dir, "--progress --auto-orient -o " + ShellQuote(pdf) + " - " +
                                ShellQuote(inputs[2]) + " <" + ShellQuote(turned));
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    // Each line says what the page got: the turned photo is encoded again, the scan is
    // black and white (JBIG2, which auto takes where it is smaller than Group 4).
    EXPECT_EQ(run.Err, "orvandel-convert: page 1: standard input: JPEG, colour\n"
                       "orvandel-convert: page 2: " +
                           inputs[2] + ": JBIG2, black and white\n");
    // The first page's picture stands upright.
    EXPECT_EQ(FirstImageSize(pdf), "480 x 640");

    // With --no-auto-orient the picture stays as stored; turning it is the default.
    run = Convert(dir,
                  "--no-auto-orient --overwrite -o " + ShellQuote(pdf) + " " + ShellQuote(turned));
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(FirstImageSize(pdf), "640 x 480");

    // Standard input that is no picture.
    run = Convert(dir, "--overwrite -o " + ShellQuote(pdf) + " - " + ShellQuote(inputs[1]) +
                           " </dev/null");
    EXPECT_EQ(run.Status, kExitInputFailed);
    EXPECT_EQ(run.Err, "orvandel-convert: standard input: nothing to read\n");
    EXPECT_EQ(PdfPages(pdf), 1);
}

// --deskew and --bw: a turned gray text scan is straightened and becomes a 1-bit Group 4 page,
// a photograph has no text lines to straighten by, and each progress line says what was done.
TEST(ConvertEndToEndTest, DeskewAndBlackAndWhiteSayWhatTheyDid_crosscheck) {
    TTempDir dir;
    const std::string convert = FindTool("convert");
    const std::string text = dir.File("text.png");
    std::string lines;
    for (int y = 120; y < 1100; y += 45) {
        lines += " -annotate +120+" + std::to_string(y) +
                 " 'Lines of a letter that slope by two degrees on the scanner'";
    }
    Make(convert + " -size 1240x1240 xc:white -font DejaVu-Sans -pointsize 30 -fill black" + lines +
         " -background white -rotate 2 -gravity center -extent 1240x1240 -density 150" +
         " -units PixelsPerInch -colorspace Gray " + ShellQuote(text));
    const std::string photo = dir.File("photo.png");
    Make(convert + " -size 600x400 plasma:fractal -seed 4 -blur 0x3 " + ShellQuote(photo));

    const std::string pdf = dir.File("clean.pdf");
    const TRun run = Convert(dir, "--deskew --bw --progress -o " + ShellQuote(pdf) + " " +
                                      ShellQuote(text) + " " + ShellQuote(photo));
    EXPECT_EQ(run.Status, kExitOk) << run.Err;
    // ImageMagick's -rotate 2 turns clockwise: the lines fall to the right.
    const std::string straightened = "orvandel-convert: page 1: " + text + ": straightened by -";
    ASSERT_EQ(run.Err.rfind(straightened, 0), 0U) << run.Err;
    const double degrees = std::stod(run.Err.substr(straightened.size()));
    EXPECT_NEAR(degrees, 2.0, 0.1);
    // Under -c auto a black-and-white PDF page is JBIG2 where that is smaller than Group 4.
    EXPECT_NE(run.Err.find(" degrees; black and white by a local threshold; JBIG2, black and "
                           "white\n"),
              std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("orvandel-convert: page 2: " + photo +
                           ": not straightened: no clear text lines; black and white by a local "
                           "threshold; JBIG2, black and white\n"),
              std::string::npos)
        << run.Err;
    const std::vector<im::test::TToolRow> images =
        im::test::ToolTable(RunCommand(FindTool("pdfimages") + " -list " + ShellQuote(pdf)).Output);
    ASSERT_EQ(images.size(), 2U);
    for (const im::test::TToolRow& image : images) {
        EXPECT_EQ(image.at("bpc"), "1");
        EXPECT_EQ(image.at("enc"), "jbig2");
    }
    EXPECT_EQ(FirstImageSize(pdf), "1240 x 1240");
}

// A picture whose name lies makes the page its content is: the documents of a PNG named
// photo.jpg, a JPEG named scan.tif and a TIFF named page.png are those of the same files under
// their true names, byte for byte, and the progress lines say what each file really was.
TEST(ConvertEndToEndTest, NamesThatLieMakeTheRightPages_crosscheck) {
    TTempDir dir;
    const std::vector<std::string> honest = MakeMixedFolder(dir); // photo.jpg, art.png, scan.tif
    std::filesystem::create_directory(dir.File("lying"));
    const std::vector<std::string> lying = {dir.File("lying/scan.tif"), dir.File("lying/photo.jpg"),
                                            dir.File("lying/page.png")};
    for (std::size_t i = 0; i < lying.size(); ++i) {
        std::filesystem::copy_file(honest[i], lying[i]);
    }
    const std::vector<std::string> real = {"JPEG Bitmap", "Portable Network Graphics",
                                           "TIFF Bitmap"};
    for (const char* kind : {"pdf", "ps"}) {
        for (const char* compression : {"auto", "jpeg"}) {
            SCOPED_TRACE(std::string(kind) + " " + compression);
            const std::string want = dir.File(std::string("honest.") + kind);
            const std::string got = dir.File(std::string("lying.") + kind);
            const std::string options = std::string("--overwrite --progress -c ") + compression;
            const TRun expected = Convert(dir, options + " -o " + ShellQuote(want) +
                                                   Join({honest.begin(), honest.begin() + 3}));
            ASSERT_EQ(expected.Status, kExitOk) << expected.Err;
            const TRun run = Convert(dir, options + " -o " + ShellQuote(got) + Join(lying));
            ASSERT_EQ(run.Status, kExitOk) << run.Err;
            EXPECT_EQ(im::test::FirstDifference(im::test::ReadFileBytes(want),
                                                im::test::ReadFileBytes(got)),
                      -1);
            std::string lines;
            std::size_t from = 0;
            for (std::size_t i = 0; i < lying.size(); ++i) {
                // The same form as the honest page's line, and the file's real format.
                const std::size_t start = expected.Err.find(honest[i] + ": ", from);
                ASSERT_NE(start, std::string::npos) << expected.Err;
                const std::size_t end = expected.Err.find('\n', start);
                from = end;
                const std::string form = expected.Err.substr(start + honest[i].size() + 2,
                                                             end - start - honest[i].size() - 2);
                lines += "orvandel-convert: page " + std::to_string(i + 1) + ": " + lying[i] +
                         ": " + form + " (a " + real[i] + " file)\n";
            }
            EXPECT_EQ(run.Err, lines);
        }
    }
}

// A JPEG file whose bytes would go into the document unchanged is checked first, and one that
// fails is read as the pixel path reads it: a frame of more pixels than the limit is refused as
// that path refuses it; a file cut short (no end-of-image marker) or with bytes after its end is
// decoded, as far as it goes, and encoded again.
TEST(ConvertEndToEndTest, KeptJpegFilesAreCheckedLikeDecodedOnes) {
    TTempDir dir;
    const std::string ppm = dir.File("small.ppm");
    Make(FindTool("convert") + " -size 48x32 plasma:fractal -seed 3 " + ShellQuote(ppm));
    const std::string small = dir.File("small.jpg");
    Make(FindTool("cjpeg") + " -outfile " + ShellQuote(small) + " " + ShellQuote(ppm));
    const std::vector<std::uint8_t> bytes = im::test::ReadFileBytes(small);
    // The frame header's height and width, after FF C0, its length and the precision.
    std::size_t frame = 0;
    while (frame + 9 < bytes.size() && !(bytes[frame] == 0xFF && bytes[frame + 1] == 0xC0)) {
        ++frame;
    }
    ASSERT_LT(frame + 9, bytes.size());
    std::vector<std::uint8_t> huge = bytes;
    for (const std::size_t at : {frame + 5, frame + 7}) {
        huge[at] = 0xFF;
        huge[at + 1] = 0xDC; // 65,500
    }
    ASSERT_LT(huge.size(), 1000u) << "a few hundred bytes";
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 200);
    std::vector<std::uint8_t> trailer = bytes;
    trailer.insert(trailer.end(), 16, 0);
    const auto write = [&dir](const char* name, const std::vector<std::uint8_t>& data) {
        im::test::WriteFileText(dir.File(name), std::string(data.begin(), data.end()));
        return dir.File(name);
    };
    const std::vector<std::string> inputs = {write("huge.jpg", huge), write("cut.jpg", cut),
                                             write("trailer.jpg", trailer), small};
    for (const char* kind : {"pdf", "ps"}) {
        SCOPED_TRACE(kind);
        const std::string output = dir.File(std::string("out.") + kind);
        const TRun run =
            Convert(dir, "--overwrite --progress -o " + ShellQuote(output) + Join(inputs));
        EXPECT_EQ(run.Status, kExitInputFailed);
        EXPECT_EQ(run.Err, "orvandel-convert: " + inputs[0] +
                               ": picture too large (65500 x 65500 pixels; the limit is "
                               "300000000 pixels)\n"
                               "orvandel-convert: page 1: " +
                               inputs[1] +
                               ": JPEG, colour\n"
                               "orvandel-convert: page 2: " +
                               inputs[2] +
                               ": JPEG, colour\n"
                               "orvandel-convert: page 3: " +
                               small + ": JPEG kept, colour\n");
    }
    EXPECT_EQ(PdfPages(dir.File("out.pdf")), 3);
}

// Decoding on several threads gives the same document byte for byte, failures reported in the
// same order; SOURCE_DATE_EPOCH fixes the creation date.
TEST(ConvertEndToEndTest, ParallelDecodingGivesTheSameBytes_crosscheck) {
    TTempDir dir;
    std::vector<std::string> inputs = MakeMixedFolder(dir);
    std::string pages;
    for (const char* colour : {"red", "green"}) {
        const std::string page = dir.File(std::string("page-") + colour + ".tif");
        Make(FindTool("convert") + " -size 50x70 xc:" + colour + " " + ShellQuote(page));
        pages += " " + ShellQuote(page);
    }
    Make(FindTool("tiffcp") + pages + " " + ShellQuote(dir.File("two.tif")));
    im::test::WriteFileText(dir.File("broken.png"), "not a PNG");
    inputs.insert(inputs.begin() + 2, dir.File("two.tif"));
    inputs.insert(inputs.begin() + 4, dir.File("broken.png"));
    for (const char* kind : {"pdf", "ps"}) {
        for (const char* compression : {"rle", "jpeg", "jpeg --keep-jpeg"}) {
            SCOPED_TRACE(std::string(kind) + " " + compression);
            std::vector<std::uint8_t> first;
            std::string first_err;
            for (const char* jobs : {"1", "4"}) {
                const std::string output = dir.File(std::string("j") + jobs + "." + kind);
                const TRun run =
                    Convert(dir,
                            std::string("--overwrite -j ") + jobs + " -c " + compression + " -o " +
                                ShellQuote(output) + Join(inputs),
                            true);
                EXPECT_EQ(run.Status, kExitInputFailed) << run.Err;
                const std::vector<std::uint8_t> bytes = im::test::ReadFileBytes(output);
                if (first.empty()) {
                    first = bytes;
                    first_err = run.Err;
                    continue;
                }
                EXPECT_EQ(im::test::FirstDifference(first, bytes), -1);
                EXPECT_EQ(run.Err, first_err);
            }
        }
    }
    EXPECT_EQ(PdfPages(dir.File("j4.pdf")), 8); // six pictures and two TIFF pages
}

// A document of more pages than the process may hold open files: every page's data wait in one
// temporary file, so 300 pages go through with a limit of 32 descriptors, on one thread or two.
TEST(ConvertEndToEndTest, MorePagesThanOpenFilesAllowed_crosscheck) {
    TTempDir dir;
    const std::string pictures = dir.File("pictures");
    std::filesystem::create_directory(pictures);
    Make(FindTool("convert") + " -size 12x9 plasma:fractal -seed 3 " +
         ShellQuote(dir.File("seed.png")));
    constexpr int kPages = 300;
    for (int i = 0; i < kPages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%03d.png", i);
        std::filesystem::copy_file(dir.File("seed.png"), pictures + name);
    }
    for (const char* kind : {"pdf", "ps"}) {
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(std::string(kind) + " -j " + jobs);
            const std::string output = dir.File(std::string("many-") + jobs + "." + kind);
            const TRun run = Convert(dir,
                                     std::string("--overwrite --quiet -j ") + jobs + " -o " +
                                         ShellQuote(output) + " " + ShellQuote(pictures),
                                     false, "ulimit -n 32 && ");
            EXPECT_EQ(run.Status, kExitOk) << run.Err;
            EXPECT_EQ(run.Err, "");
            if (std::string(kind) == "pdf") {
                EXPECT_EQ(PdfPages(output), kPages);
                const TCommandResult check =
                    RunCommand(FindTool("qpdf") + " --check " + ShellQuote(output));
                EXPECT_EQ(check.ExitCode, 0) << check.Output;
            } else {
                EXPECT_NE(ReadFileText(output).find("%%Pages: 300"), std::string::npos);
                EXPECT_EQ(PostScriptPagesRendered(output), kPages);
            }
        }
    }
}

// --keep-jpeg: the page of a suitable JPEG file holds the file's bytes exactly; a CMYK JPEG and
// a photo that must be turned are decoded and encoded again.
TEST(ConvertEndToEndTest, KeepJpegCarriesTheFileBytes_crosscheck) {
    TTempDir dir;
    const std::vector<std::string> inputs = MakeMixedFolder(dir);
    const std::string& photo = inputs[0];
    const std::string progressive = dir.File("progressive.jpg");
    Make(FindTool("jpegtran") + " -progressive -outfile " + ShellQuote(progressive) + " " +
         ShellQuote(photo));
    const std::string cmyk = dir.File("cmyk.jpg");
    Make(FindTool("convert") + " " + ShellQuote(photo) + " -colorspace CMYK " + ShellQuote(cmyk));
    const std::string turned = dir.File("turned.jpg");
    std::filesystem::copy_file(photo, turned);
    Make(FindTool("exiftool") + " -q -n -Orientation=6 -overwrite_original " + ShellQuote(turned));

    const std::string pdf = dir.File("kept.pdf");
    const TRun run = Convert(dir, "--keep-jpeg -c jpeg -o " + ShellQuote(pdf) + " " +
                                      ShellQuote(photo) + " " + ShellQuote(progressive) + " " +
                                      ShellQuote(cmyk) + " " + ShellQuote(turned));
    ASSERT_EQ(run.Status, kExitOk) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(PdfPages(pdf), 4);
    const std::string sources[] = {photo, progressive, cmyk, turned};
    for (int page = 1; page <= 4; ++page) {
        const std::string stream = dir.File("stream" + std::to_string(page));
        Make(FindTool("qpdf") + " --show-object=" + std::to_string(3 * page) +
             " --raw-stream-data " + ShellQuote(pdf) + " > " + ShellQuote(stream));
        const bool same =
            im::test::FirstDifference(im::test::ReadFileBytes(stream),
                                      im::test::ReadFileBytes(sources[page - 1])) == -1;
        EXPECT_EQ(same, page <= 2) << sources[page - 1];
    }
    // The turned photo stands upright: 480 wide, 640 high.
    const std::string upright = dir.File("upright.pdf");
    EXPECT_EQ(
        Convert(dir, "--keep-jpeg -c jpeg -o " + ShellQuote(upright) + " " + ShellQuote(turned))
            .Status,
        kExitOk);
    EXPECT_EQ(FirstImageSize(upright), "480 x 640");

    // PostScript carries the same bytes behind ASCII85 and DCTDecode: Ghostscript reads it.
    const std::string ps = dir.File("kept.ps");
    EXPECT_EQ(
        Convert(dir, "--keep-jpeg -c jpeg -o " + ShellQuote(ps) + " " + ShellQuote(photo)).Status,
        kExitOk);
    const TCommandResult gs = RunCommand(FindTool("gs") + " -q -dNOPAUSE -dBATCH -dSAFER " +
                                         "-sDEVICE=nullpage " + ShellQuote(ps) + " 2>&1");
    EXPECT_EQ(gs.ExitCode, 0) << gs.Output;
    EXPECT_EQ(gs.Output, "");
}

// The JPEG streams of a PDF's pages, in page order, as pdfimages extracts them.
std::vector<std::vector<std::uint8_t>> PageJpegs(const TTempDir& dir, const std::string& pdf) {
    const std::string prefix = dir.File("extracted");
    Make(FindTool("pdfimages") + " -j " + ShellQuote(pdf) + " " + ShellQuote(prefix));
    std::vector<std::vector<std::uint8_t>> jpegs;
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "-%03d.jpg", i);
        if (!std::filesystem::exists(prefix + name)) { break; }
        jpegs.push_back(im::test::ReadFileBytes(prefix + name));
        std::filesystem::remove(prefix + name);
    }
    return jpegs;
}

// The APPn segments of a JPEG up to its first scan, one character each: the hexadecimal digit
// n (lower case for n above 9, so that the text sorts as the codes do), an "E" after an APP1
// that holds EXIF.
std::string ApplicationSegments(const std::vector<std::uint8_t>& jpeg) {
    std::string codes;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = jpeg[at + 2] * 256U + jpeg[at + 3];
        if (marker >= 0xE0 && marker <= 0xEF) {
            codes += "0123456789abcdef"[marker - 0xE0];
            if (marker == 0xE1 && at + 8 <= jpeg.size() &&
                std::equal(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           jpeg.begin() + static_cast<std::ptrdiff_t>(at + 8), "Exif")) {
                codes += 'E';
            }
        }
        at += 2 + length;
    }
    return codes;
}

// What exiftool says about the tags of one JPEG, one "Tag: value" line each.
std::string JpegTags(const TTempDir& dir, const std::vector<std::uint8_t>& jpeg) {
    const std::string file = dir.File("page.jpg");
    im::test::WriteFileBytes(file, jpeg);
    return RunCommand(FindTool("exiftool") +
                      " -S -n -Comment -Artist -XMP-dc:Title -IPTC:City -Orientation "
                      "-ICC_Profile:ColorSpaceData " +
                      ShellQuote(file))
        .Output;
}

// A JPEG page of a photo carries what the photo carried, as the wizard's pages do, whatever the
// number of threads: comment, EXIF (first among the APP1 segments, orientation 1 once the photo
// is turned upright), XMP, IPTC and the colour profile; a CMYK photo's YCbCr page carries no
// CMYK profile.
TEST(ConvertEndToEndTest, JpegPagesKeepThePicturesMetadata_crosscheck) {
    TTempDir dir;
    const std::string ppm = dir.File("photo.ppm");
    Make(FindTool("convert") + " -size 64x48 gradient:orange-navy " + ShellQuote(ppm));
    const std::string plain = dir.File("plain.jpg");
    Make(FindTool("cjpeg") + " -outfile " + ShellQuote(plain) + " " + ShellQuote(ppm));
    const std::string rgb_icc = dir.File("adobe.icc");
    im::test::WriteFileBytes(rgb_icc, im::AdobeRgbProfile());
    const std::string photo = dir.File("photo.jpg");
    Make(FindTool("jpegtran") + " -icc " + ShellQuote(rgb_icc) + " -outfile " + ShellQuote(photo) +
         " " + ShellQuote(plain));
    Make(FindTool("exiftool") +
         " -q -overwrite_original -n -Orientation=6 -Comment=Harbour -Artist=Nell "
         "-XMP-dc:Title=Quay -IPTC:City=Brest " +
         ShellQuote(photo));
    const std::string cmyk = dir.File("cmyk.jpg");
    const std::string cmyk_plain = dir.File("cmyk-plain.jpg");
    Make(FindTool("convert") + " " + ShellQuote(ppm) + " -colorspace CMYK " +
         ShellQuote(cmyk_plain));
    Make(FindTool("jpegtran") + " -icc " +
         ShellQuote(im::test::SourcePath("bitmap/data/coated_fogra39.icc")) + " -outfile " +
         ShellQuote(cmyk) + " " + ShellQuote(cmyk_plain));

    std::vector<std::uint8_t> first;
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const std::string pdf = dir.File(std::string("j") + jobs + ".pdf");
        const TRun run =
            Convert(dir, std::string("-c jpeg -j ") + jobs + " -o " + ShellQuote(pdf) + " " +
                             ShellQuote(photo) + " " + ShellQuote(cmyk) + " " + ShellQuote(plain));
        ASSERT_EQ(run.Status, kExitOk) << run.Err;
        const std::vector<std::uint8_t> bytes = im::test::ReadFileBytes(pdf);
        if (first.empty()) {
            first = bytes;
        } else {
            EXPECT_EQ(im::test::FirstDifference(first, bytes), -1);
        }
        const auto jpegs = PageJpegs(dir, pdf);
        ASSERT_EQ(jpegs.size(), 3U);
        EXPECT_EQ(JpegTags(dir, jpegs[0]), "Comment: Harbour\nArtist: Nell\nTitle: Quay\n"
                                           "City: Brest\nOrientation: 1\nColorSpaceData: RGB\n");
        // The segments in the order written back: sorted by code, EXIF first of the APP1s.
        const std::string codes = ApplicationSegments(jpegs[0]);
        std::string sorted = codes;
        std::erase(sorted, 'E');
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << codes;
        EXPECT_NE(codes.find("1E"), std::string::npos) << codes;
        EXPECT_EQ(codes.find('1'), codes.find("1E")) << codes;
        // ImageMagick's Adobe APP14 ("e") stays behind; the CMYK profile too.
        EXPECT_EQ(ApplicationSegments(jpegs[1]).find('e'), std::string::npos);
        EXPECT_EQ(JpegTags(dir, jpegs[1]), "");
        EXPECT_EQ(JpegTags(dir, jpegs[2]), "");
    }
}

// Pictures with transparency in every format and pixel layout that carries alpha, made by
// ImageMagick from the raw quadrants ({in}) or by libheif's encoder from the first PNG; the
// transparent pixels store black or red.
struct TAlphaPicture {
    const char* name;
    const char* make; // {convert} or {heif-enc}, {in} and {out} replaced
    const char* file;
    // The file ImageMagick flattens onto white for the expected colours: the picture itself,
    // or for a lossy copy the lossless one it was made from.
    const char* reference;
    int tolerance; // per sample
};

const TAlphaPicture kAlphaPictures[] = {
    {"PngRgba", "{convert} {in} PNG32:{out}", "rgba.png", "rgba.png", 2},
    {"PngRgba16", "{convert} {in} PNG64:{out}", "rgba16.png", "rgba16.png", 2},
    {"PngGrayAlpha", "{convert} {in} -colorspace Gray -define png:color-type=4 PNG:{out}",
     "gray-alpha.png", "gray-alpha.png", 2},
    {"PngPalette", "{convert} {in} PNG8:{out}", "palette.png", "palette.png", 2},
    {"TiffUnassociated", "{convert} {in} -define tiff:alpha=unassociated TIFF:{out}",
     "straight.tif", "straight.tif", 2},
    {"TiffAssociated", "{convert} {in} -define tiff:alpha=associated TIFF:{out}",
     "premultiplied.tif", "premultiplied.tif", 2},
    // Tiled files are read through libtiff's RGBA interface.
    {"TiffTiledAssociated",
     "{convert} {in} -define tiff:alpha=associated -define tiff:tile-geometry=16x16 TIFF:{out}",
     "tiled-premultiplied.tif", "tiled-premultiplied.tif", 2},
    {"TiffTiledUnassociated",
     "{convert} {in} -define tiff:alpha=unassociated -define tiff:tile-geometry=16x16 TIFF:{out}",
     "tiled-straight.tif", "tiled-straight.tif", 2},
    {"Tiff16Associated", "{convert} {in} -depth 16 -define tiff:alpha=associated TIFF:{out}",
     "deep.tif", "deep.tif", 2},
    {"TiffGrayAlpha", "{convert} {in} -colorspace Gray TIFF:{out}", "gray-alpha.tif",
     "gray-alpha.tif", 2},
    {"WebpLossless", "{convert} {in} -define webp:lossless=true WEBP:{out}", "lossless.webp",
     "lossless.webp", 3},
    {"Gif", "{convert} {in} GIF:{out}", "transparent.gif", "transparent.gif", 2},
    {"Bmp32", "{convert} {in} BMP:{out}", "alpha.bmp", "alpha.bmp", 2},
    // Stated top-down: without an orientation ImageMagick stores the top row first but marks
    // the file bottom-up, and only its own reader takes it the way it meant.
    {"Targa32", "{convert} {in} -orient TopLeft TGA:{out}", "alpha.tga", "alpha.tga", 2},
    {"Heic", "{heif-enc} -q 95 {png} -o {out}", "alpha.heic", "rgba.png", 12},
};

std::string Replace(std::string text, const std::string& name, const std::string& value) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
    return text;
}

// The four quadrants of the 40 x 40 picture: transparent black, transparent red, opaque blue,
// dark green at alpha 128.
std::vector<std::uint8_t> QuadrantPicture() {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            static const std::uint8_t kQuadrants[4][4] = {
                {0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 255}, {0, 128, 0, 128}};
            const std::uint8_t* q = kQuadrants[(y >= 20 ? 2 : 0) + (x >= 20 ? 1 : 0)];
            rgba.insert(rgba.end(), q, q + 4);
        }
    }
    return rgba;
}

// Transparent pictures land on white paper in both document kinds: poppler and Ghostscript show
// each quadrant as ImageMagick flattens the same file onto white.
TEST(ConvertEndToEndTest, TransparentPicturesLandOnWhitePaper_crosscheck) {
    TTempDir dir;
    const std::string raw = dir.File("quadrants.rgba");
    im::test::WriteFileBytes(raw, QuadrantPicture());
    std::string inputs;
    for (const TAlphaPicture& picture : kAlphaPictures) {
        std::string command = Replace(picture.make, "{convert}", FindTool("convert"));
        command = Replace(command, "{heif-enc}", FindTool("heif-enc"));
        command = Replace(command, "{in}", "-size 40x40 -depth 8 rgba:" + ShellQuote(raw));
        command = Replace(command, "{png}", ShellQuote(dir.File(kAlphaPictures[0].file)));
        Make(Replace(command, "{out}", ShellQuote(dir.File(picture.file))));
        inputs += " " + ShellQuote(dir.File(picture.file));
    }
    const std::string pdf = dir.File("alpha.pdf");
    const std::string ps = dir.File("alpha.ps");
    for (const std::string& output : {pdf, ps}) {
        const TRun run = Convert(dir, "-o " + ShellQuote(output) + inputs);
        ASSERT_EQ(run.Status, kExitOk) << run.Err;
    }
    // 40 pixels fill the 595-point width: at 18 dots per inch about 3.7 dots per pixel.
    Make(FindTool("pdftoppm") + " -r 18 " + ShellQuote(pdf) + " " + ShellQuote(dir.File("pdf")));
    Make(FindTool("gs") + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r18 -sOutputFile=" +
         ShellQuote(dir.File("ps-%02d.ppm")) + " " + ShellQuote(ps));
    const int count = static_cast<int>(std::size(kAlphaPictures));
    for (int page = 1; page <= count; ++page) {
        const TAlphaPicture& picture = kAlphaPictures[page - 1];
        SCOPED_TRACE(picture.name);
        const std::string reference = dir.File(std::string(picture.name) + ".ppm");
        Make(FindTool("convert") + " " + ShellQuote(dir.File(picture.reference)) +
             " -background white -flatten -alpha off -depth 8 " + ShellQuote(reference));
        const im::test::TRgbImage flat = im::test::ReadPnm(reference);
        ASSERT_EQ(flat.Width, 40);
        char number[16];
        std::snprintf(number, sizeof number, "%02d", page);
        const im::test::TRgbImage renders[] = {
            im::test::ReadPnm(dir.File(std::string("pdf-") + number + ".ppm")),
            im::test::ReadPnm(dir.File(std::string("ps-") + number + ".ppm"))};
        for (const im::test::TRgbImage& render : renders) {
            ASSERT_GT(render.Width, 140);
            const std::pair<int, int> quadrant_centres[] = {{10, 10}, {30, 10}, {10, 30}, {30, 30}};
            for (const auto& [x, y] : quadrant_centres) {
                const auto rx = static_cast<std::int32_t>((x + 0.5) * 595.0 / 40 * 18 / 72);
                const auto ry = static_cast<std::int32_t>((y + 0.5) * 595.0 / 40 * 18 / 72);
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(render.Pixel(rx, ry)[c], flat.Pixel(x, y)[c], picture.tolerance)
                        << "pixel " << x << "," << y << " channel " << c;
                }
                if (y < 20) {
                    // Transparent: the paper, never the colour stored under it.
                    EXPECT_GE(render.Pixel(rx, ry)[0], 240) << x << "," << y;
                    EXPECT_GE(render.Pixel(rx, ry)[2], 240) << x << "," << y;
                }
            }
        }
    }
}

// One note per colour PDF page that the chosen compression leaves uncompressed.
TEST(ConvertEndToEndTest, NotesColourPagesStoredUncompressed_crosscheck) {
    TTempDir dir;
    const std::vector<std::string> inputs = MakeMixedFolder(dir);
    const std::string pdf = dir.File("notes.pdf");
    const std::string picked = " " + ShellQuote(inputs[1]) + " " + ShellQuote(inputs[2]);
    TRun run = Convert(dir, "-c g4 -o " + ShellQuote(pdf) + picked, true);
    EXPECT_EQ(run.Status, kExitOk);
    EXPECT_EQ(run.Err, "orvandel-convert: " + inputs[1] +
                           ": note: colour page 1 stored uncompressed (300 x 400 pixels, 0.4 MB): "
                           "in a PDF, rle, g3 and g4 compress black-and-white pages only\n");
    for (const char* quiet : {"-c jpeg -o x.pdf", "-c lzw -o y.pdf", "-c rle -o z.ps"}) {
        run = Convert(dir, std::string(quiet) + picked, true);
        EXPECT_EQ(run.Status, kExitOk);
        EXPECT_EQ(run.Err, "") << quiet;
    }
}

// Every option of --help is in the manual page, and the other way round.
TEST(ConvertEndToEndTest, HelpAndManualPageListTheSameOptions) {
    TTempDir dir;
    const std::string help = Convert(dir, "--help").Out;
    std::string manual = ReadFileText(im::test::SourcePath("docs/orvandel-convert.1"));
    std::string unescaped;
    for (std::size_t i = 0; i < manual.size(); ++i) {
        if (manual[i] == '\\' && i + 1 < manual.size() && manual[i + 1] == '-') { continue; }
        unescaped += manual[i];
    }
    const auto options_of = [](const std::string& text) {
        std::set<std::string> found;
        for (std::size_t at = text.find("--"); at != std::string::npos;
             at = text.find("--", at + 2)) {
            std::size_t end = at + 2;
            while (end < text.size() &&
                   (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
                ++end;
            }
            if (end > at + 2) { found.insert(text.substr(at, end - at)); }
        }
        return found;
    };
    const std::set<std::string> in_help = options_of(help);
    EXPECT_EQ(in_help, options_of(unescaped));
    for (const char* option : {"--jobs", "--keep-jpeg", "--no-auto-orient", "--quiet"}) {
        EXPECT_TRUE(in_help.contains(option)) << option;
    }
    EXPECT_NE(help.find("Examples:"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Why an input failed, in process.

// Loads `input` as the batch does; false with the reason the command line prints.
bool LoadInput(const std::string& input, std::string& reason) {
    im::TImBitmap bitmap;
    im::TIOParams params;
    std::int32_t count = 1;
    return im::LoadBatchFile(0, input, 0, bitmap, params, count, reason);
}

struct TReasonCase {
    const char* Name;
    const char* Content; // nullptr: no file; "": a folder
    const char* Reason;
};

// Each row: an input and the reason printed for it.
const TReasonCase kReasonCases[] = {
    {"missing.jpg", nullptr, "No such file or directory"},
    {"folder.jpg", "", "is a folder, not a picture"},
    {"notes.xyz", "x", "unknown format (no reader for \".xyz\")"},
    {"README", "x", "unknown format (the name has no extension)"},
    {"doc.pdf", "%PDF-1.4", "this program does not read Adobe PDF files"},
    {"page.eps", "%!PS", "this program does not read PostScript Level 2 files"},
    {"bad.jpg", "\xFF\xD8 cut", "damaged data or not a JPEG Bitmap file"},
    {"bad.png", "\x89PNG\r\n\x1A\n", "damaged data or not a Portable Network Graphics file"},
    {"bad.tif", "II*\0", "damaged data or not a TIFF Bitmap file"},
    // The content says the format before the name does.
    {"lying.jpg", "\x89PNG\r\n\x1A\n", "damaged data or not a Portable Network Graphics file"},
    {"NONAME", "GIF89a", "damaged data or not a CompuServe Bitmap file"},
};

void PrintTo(const TReasonCase& c, std::ostream* out) { *out << c.Name; }

class LoadInputReasonTest : public ::testing::TestWithParam<TReasonCase> {};

TEST_P(LoadInputReasonTest, SaysWhy) {
    TTempDir dir;
    const std::string path = dir.File(GetParam().Name);
    if (GetParam().Content != nullptr) {
        if (*GetParam().Content == '\0') {
            std::filesystem::create_directory(path);
        } else {
            im::test::WriteFileText(path, GetParam().Content);
        }
    }
    std::string reason;
    EXPECT_FALSE(LoadInput(path, reason));
    EXPECT_EQ(reason, GetParam().Reason);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadInputReasonTest, ::testing::ValuesIn(kReasonCases));

TEST(LoadInputTest, PictureOverThePixelLimitIsTooLarge) {
    TTempDir dir;
    Make(FindTool("convert") + " -size 40x30 xc:red " + ShellQuote(dir.File("a.png")));
    Make(FindTool("convert") + " -size 40x30 xc:red " + ShellQuote(dir.File("a.jpg")));
    const std::int64_t kept = im::GlobalSettings().MaxImagePixels;
    im::GlobalSettings().MaxImagePixels = 1000;
    for (const char* name : {"a.png", "a.jpg"}) {
        std::string reason;
        EXPECT_FALSE(LoadInput(dir.File(name), reason));
        EXPECT_EQ(reason, "picture too large (40 x 30 pixels; the limit is 1000 pixels)");
    }
    im::GlobalSettings().MaxImagePixels = kept;
    std::string reason;
    EXPECT_TRUE(LoadInput(dir.File("a.png"), reason)) << reason;
}

// Runs `check` in a child process that works in `folder` and, when started as root, first
// becomes the user and group nobody (65534), for whom file permissions count. Names relative to
// `folder` need no right to the folders above it. The answer is what `check` returned, or why
// the child could not run it.
std::string RunUnprivileged(const std::string& folder, const std::function<std::string()>& check) {
    int fds[2];
    if (::pipe(fds) != 0) { return std::string("no pipe: ") + std::strerror(errno); }
    const pid_t child = ::fork();
    if (child < 0) { return std::string("no child: ") + std::strerror(errno); }
    if (child == 0) {
        ::close(fds[0]);
        std::string answer;
        if (::chdir(folder.c_str()) != 0) {
            answer = std::string("cannot enter the folder: ") + std::strerror(errno);
        } else if (::geteuid() == 0 &&
                   (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            answer = std::string("cannot become nobody: ") + std::strerror(errno);
        } else {
            answer = check();
        }
        for (std::size_t at = 0; at < answer.size();) {
            const ssize_t put = ::write(fds[1], answer.data() + at, answer.size() - at);
            if (put <= 0) { break; }
            at += static_cast<std::size_t>(put);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) { continue; }
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        answer += " (the child did not finish)";
    }
    return answer;
}

// Also as root: the check runs as nobody, next to a readable copy that shows the folder is
// open to it.
TEST(LoadInputTest, UnreadableFileSaysPermissionDenied) {
    TTempDir dir;
    Make(FindTool("convert") + " -size 4x3 xc:red " + ShellQuote(dir.File("a.png")));
    std::filesystem::copy_file(dir.File("a.png"), dir.File("readable.png"));
    ASSERT_EQ(::chmod(dir.File("readable.png").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.File("a.png").c_str(), 0), 0);
    const std::string answer = RunUnprivileged(dir.Path().string(), [] {
        std::string reason;
        if (!LoadInput("readable.png", reason)) { return "readable.png: " + reason; }
        return LoadInput("a.png", reason) ? std::string("a.png was read") : reason;
    });
    EXPECT_EQ(answer, "Permission denied");
}

} // namespace
} // namespace orvandel::cli
