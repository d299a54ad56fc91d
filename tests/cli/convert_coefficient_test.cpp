// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG pages made from the JPEG files' DCT coefficients (the command line's default for -c jpeg),
// against the pages made from decoded pixels (--pixel-reencode) and the files' own bytes
// (--keep-jpeg), as poppler, MuPDF and libjpeg read them.
#include "cli/convert.h"

#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"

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
using im::test::TCommandResult;
using im::test::TRgbImage;
using im::test::TTempDir;

const std::string kProgram = ORVANDEL_CONVERT_PROGRAM;

void Make(const std::string& command) {
    const TCommandResult result = RunCommand(command);
    ASSERT_EQ(result.ExitCode, 0) << command << "\n" << result.Output;
}

// Runs the program with a fixed date; fails the test when it does not exit 0 or complains.
void Convert(const std::string& arguments) {
    const TCommandResult result =
        RunCommand("SOURCE_DATE_EPOCH=1780000000 " + ShellQuote(kProgram) +
                   " --quiet --overwrite -c jpeg " + arguments + " 2>&1");
    ASSERT_EQ(result.ExitCode, kExitOk) << arguments << "\n" << result.Output;
    ASSERT_EQ(result.Output.find("orvandel-convert:"), std::string::npos) << result.Output;
}

// A photo-like picture (ImageMagick's plasma fractal) as cjpeg compresses it with `options`.
std::string MakePhoto(const TTempDir& dir, const std::string& name, const std::string& size,
                      const std::string& options, const std::string& colours = "") {
    const std::string ppm = dir.File(name + ".ppm");
    Make(FindTool("convert") + " -size " + size + " plasma:fractal -seed 5 " + colours +
         " -depth 8 " + ShellQuote(ppm));
    const std::string jpeg = dir.File(name);
    Make(FindTool("cjpeg") + " " + options + " -outfile " + ShellQuote(jpeg) + " " +
         ShellQuote(ppm));
    return jpeg;
}

// Page `page` of a PDF as a renderer draws it at 100 dpi.
TRgbImage Render(const TTempDir& dir, const std::string& renderer, const std::string& pdf,
                 int page) {
    const std::string out = dir.File("render");
    if (renderer == "pdftoppm") {
        Make(FindTool("pdftoppm") + " -r 100 -f " + std::to_string(page) + " -l " +
             std::to_string(page) + " -singlefile " + ShellQuote(pdf) + " " + ShellQuote(out));
    } else {
        Make(FindTool("mutool") + " draw -q -r 100 -o " + ShellQuote(out + ".ppm") + " " +
             ShellQuote(pdf) + " " + std::to_string(page));
    }
    TRgbImage image = im::test::ReadPnm(out + ".ppm");
    std::filesystem::remove(out + ".ppm");
    return image;
}

// The JPEG stream of page `page`'s image (object 3 × page), decoded by djpeg.
TRgbImage DecodePageImage(const TTempDir& dir, const std::string& pdf, int page) {
    const std::string stream = dir.File("page.jpg");
    Make(FindTool("qpdf") + " --show-object=" + std::to_string(3 * page) + " --raw-stream-data " +
         ShellQuote(pdf) + " > " + ShellQuote(stream));
    const std::string ppm = dir.File("page.ppm");
    Make(FindTool("djpeg") + " -pnm -outfile " + ShellQuote(ppm) + " " + ShellQuote(stream));
    return im::test::ReadPnm(ppm);
}

// The three documents of the same photos: their bytes (kept), coefficients, pixels.
struct TDocuments {
    std::string Kept;
    std::string Coefficients;
    std::string Pixels;
};

TDocuments ConvertThreeWays(const TTempDir& dir, const std::string& inputs) {
    TDocuments documents{dir.File("kept.pdf"), dir.File("coefficients.pdf"),
                         dir.File("pixels.pdf")};
    Convert("--keep-jpeg -o " + ShellQuote(documents.Kept) + inputs);
    Convert("-o " + ShellQuote(documents.Coefficients) + inputs);
    Convert("--pixel-reencode -o " + ShellQuote(documents.Pixels) + inputs);
    return documents;
}

// Each decoder draws the coefficient page as close to the photo (its kept page) as the pixel
// page, within 0.1 dB.
TEST(ConvertCoefficientTest, PagesDecodeAsCloseAsPixelPages_crosscheck) {
    TTempDir dir;
    const std::string inputs =
        " " + ShellQuote(MakePhoto(dir, "colour.jpg", "1001x667", "-quality 92 -sample 2x2")) +
        " " +
        ShellQuote(
            MakePhoto(dir, "gray.jpg", "999x701", "-quality 92 -grayscale", "-colorspace Gray")) +
        " " + ShellQuote(MakePhoto(dir, "steps.jpg", "640x480", "-quality 90 -sample 2x2"));
    const TDocuments documents = ConvertThreeWays(dir, inputs);
    for (int page = 1; page <= 3; ++page) {
        const TRgbImage source = DecodePageImage(dir, documents.Kept, page);
        const double pixel =
            im::test::PeakSignalToNoise(source, DecodePageImage(dir, documents.Pixels, page));
        const double coefficients =
            im::test::PeakSignalToNoise(source, DecodePageImage(dir, documents.Coefficients, page));
        EXPECT_GE(coefficients, pixel - 0.1) << "djpeg, page " << page;
        EXPECT_GE(pixel, 30.0) << page;
        for (const std::string renderer : {"pdftoppm", "mutool"}) {
            const TRgbImage photo = Render(dir, renderer, documents.Kept, page);
            const double pixel_drawn =
                im::test::PeakSignalToNoise(photo, Render(dir, renderer, documents.Pixels, page));
            const double coefficients_drawn = im::test::PeakSignalToNoise(
                photo, Render(dir, renderer, documents.Coefficients, page));
            EXPECT_GE(coefficients_drawn, pixel_drawn - 0.1) << renderer << ", page " << page;
        }
    }
}

// A photo turned by EXIF is upright on the blocks where its size is whole MCUs (as jpegtran's
// lossless turn of the stored picture shows it), and goes through the pixel path where it is
// not: that page is the --pixel-reencode page byte for byte. Any number of threads writes the
// same document.
TEST(ConvertCoefficientTest, TurnedPhotosStandUprightAndOddSizesFallBack_crosscheck) {
    TTempDir dir;
    const std::string aligned =
        MakePhoto(dir, "aligned.jpg", "1024x768", "-quality 92 -sample 2x2");
    const std::string reference = dir.File("reference.jpg");
    Make(FindTool("jpegtran") + " -copy none -perfect -rotate 90 -outfile " +
         ShellQuote(reference) + " " + ShellQuote(aligned));
    Make(FindTool("exiftool") + " -q -n -Orientation=6 -overwrite_original " + ShellQuote(aligned));
    const std::string odd = MakePhoto(dir, "odd.jpg", "1001x667", "-quality 92 -sample 2x2");
    Make(FindTool("exiftool") + " -q -n -Orientation=8 -overwrite_original " + ShellQuote(odd));

    const std::string kept = dir.File("reference.pdf");
    Convert("--keep-jpeg -o " + ShellQuote(kept) + " " + ShellQuote(reference));
    const TDocuments turned = ConvertThreeWays(dir, " " + ShellQuote(aligned));
    for (const std::string renderer : {"pdftoppm", "mutool"}) {
        const TRgbImage upright = Render(dir, renderer, kept, 1);
        const double pixel =
            im::test::PeakSignalToNoise(upright, Render(dir, renderer, turned.Pixels, 1));
        EXPECT_GE(pixel, 30.0) << renderer;
        EXPECT_GE(
            im::test::PeakSignalToNoise(upright, Render(dir, renderer, turned.Coefficients, 1)),
            pixel - 0.1)
            << renderer;
    }

    const std::string odd_coefficients = dir.File("odd-coefficients.pdf");
    const std::string odd_pixels = dir.File("odd-pixels.pdf");
    Convert("-o " + ShellQuote(odd_coefficients) + " " + ShellQuote(odd));
    Convert("--pixel-reencode -o " + ShellQuote(odd_pixels) + " " + ShellQuote(odd));
    EXPECT_EQ(im::test::FirstDifference(ReadFileBytes(odd_coefficients), ReadFileBytes(odd_pixels)),
              -1);

    const std::string all = " " + ShellQuote(aligned) + " " + ShellQuote(odd) + " " +
                            ShellQuote(reference) + " " + ShellQuote(aligned);
    for (const char* kind : {"pdf", "ps"}) {
        const std::string one = dir.File(std::string("one.") + kind);
        const std::string two = dir.File(std::string("two.") + kind);
        Convert("-j 1 -o " + ShellQuote(one) + all);
        Convert("-j 2 -o " + ShellQuote(two) + all);
        EXPECT_EQ(im::test::FirstDifference(ReadFileBytes(one), ReadFileBytes(two)), -1) << kind;
    }
}

} // namespace
} // namespace orvandel::cli
