// SPDX-License-Identifier: GPL-3.0-or-later
// Three independent renderers (Ghostscript, poppler's pdftoppm, MuPDF's mutool) draw every kind
// of image XObject back to the pixels it was made from, and qpdf finds every file sound. Pages in
// a colour profile are drawn in the colours LittleCMS gives the pixels in sRGB.
#include "pdf/pdf_writer.h"

#include "bitmap/bitmap.h"
#include "bitmap/icc_profile.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "tests/support/page_bitmaps.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <memory>
#include <string>
#include <vector>

namespace im {
namespace {

// Pictures 45 × 29 pixels on paper of 180 × 116 points rendered at 72 dpi: every picture pixel
// becomes exactly 4 × 4 device pixels. Four, because poppler smooths images enlarged less than
// four times.
constexpr std::int32_t kWidth = 45;
constexpr std::int32_t kHeight = 29;
constexpr std::int32_t kZoom = 4;

struct RenderCase {
    TImPixelFormat format;
    std::uint8_t compression;
    std::uint8_t jpeg_color_space;
    bool lossless;
};

constexpr RenderCase kCases[] = {
    {pf1g, 0, 2, true},     // raw rows
    {pf1g, 1, 2, true},     // run-length over the whole block
    {pf1g, 2, 2, true},     // Group 4
    {pf1g, 3, 2, true},     // Group 3
    {pf1g, 4, 2, true},     // JPEG asked for: Group 3
    {pf1g, 5, 2, true},     // LZW
    {pf24RGB, 0, 2, true},  // raw rows
    {pf24RGB, 1, 2, true},  // run-length and fax codes leave colour raw
    {pf24RGB, 2, 2, true},  //
    {pf24RGB, 3, 2, true},  //
    {pf24RGB, 5, 2, true},  // LZW
    {pf24RGB, 4, 2, false}, // JPEG, YCbCr
    {pf24RGB, 4, 0, false}, // JPEG, RGB coding
    {pf24RGB, 4, 1, false}, // JPEG, gray: DeviceGray
    {pf24RGB, 4, 3, false}, // after a CMYK file: YCbCr, DeviceRGB
    {pf24RGB, 4, 4, false}, // after a YCCK file: likewise
};

// A renderer's command line that draws `pdf` at 72 dpi into `ppm`.
struct Renderer {
    const char* name;
    std::string (*command)(const std::string& tool, const std::string& pdf, const std::string& ppm);
};

const Renderer kRenderers[] = {
    {"gs",
     [](const std::string& tool, const std::string& pdf, const std::string& ppm) {
         return tool + " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -sOutputFile=" +
                test::ShellQuote(ppm) + " " + test::ShellQuote(pdf);
     }},
    {"pdftoppm",
     [](const std::string& tool, const std::string& pdf, const std::string& ppm) {
         // pdftoppm adds the extension to the name it is given.
         return tool + " -r 72 -aa no -aaVector no -singlefile " + test::ShellQuote(pdf) + " " +
                test::ShellQuote(ppm.substr(0, ppm.size() - 4));
     }},
    {"mutool",
     [](const std::string& tool, const std::string& pdf, const std::string& ppm) {
         return tool + " draw -q -r 72 -o " + test::ShellQuote(ppm) + " " + test::ShellQuote(pdf) +
                " 1";
     }},
};

// What a renderer printed, less the notice of a MuPDF built without colour management, which
// it prints for every file.
std::string WithoutBuildNotice(std::string output) {
    const std::string notice = "warning: ICC support is not available\n";
    for (std::size_t at = output.find(notice); at != std::string::npos; at = output.find(notice)) {
        output.erase(at, notice.size());
    }
    return output;
}

// Writes `bitmap` as the one page of the document `pdf`, on paper of the enlarged picture's
// size, expecting no abort and a document qpdf finds sound; returns the document's bytes.
std::string WriteSoundPage(TImBitmap& bitmap, TIOParams& params, const std::string& pdf) {
    params.PdfPaperWidth = kWidth * kZoom;
    params.PdfPaperHeight = kHeight * kZoom;
    TImMemoryStream stream;
    IOProgress progress;
    PdfWriteSinglePage(stream, bitmap, params, progress);
    EXPECT_FALSE(progress.AbortFlag);
    test::WriteFileBytes(pdf, stream.Bytes());
    const std::string qpdf = test::FindTool("qpdf");
    EXPECT_FALSE(qpdf.empty());
    const test::TCommandResult check = test::RunCommand(qpdf + " --check " + test::ShellQuote(pdf));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    return {stream.Bytes().begin(), stream.Bytes().end()};
}

class PdfRenderCrosscheck : public ::testing::TestWithParam<RenderCase> {};

TEST_P(PdfRenderCrosscheck, RenderersShowTheSourcePixels) {
    const RenderCase& c = GetParam();
    auto bitmap = test::MakeRenderPicture(c.format, c.lossless, kWidth, kHeight);
    TIOParams params;
    params.PdfCompression = c.compression;
    params.JpegColorSpace = c.jpeg_color_space;
    params.JpegQuality = 90;
    test::TTempDir dir;
    const std::string pdf = dir.File("page.pdf");
    (void)WriteSoundPage(*bitmap, params, pdf);

    const test::TRgbImage expected = test::ShownPixels(*bitmap, c.jpeg_color_space == 1);
    for (const Renderer& renderer : kRenderers) {
        SCOPED_TRACE(renderer.name);
        const std::string tool = test::FindTool(renderer.name);
        ASSERT_FALSE(tool.empty());
        const std::string ppm = dir.File(std::string(renderer.name) + ".ppm");
        const test::TCommandResult result = test::RunCommand(renderer.command(tool, pdf, ppm));
        ASSERT_EQ(result.ExitCode, 0) << result.Output;
        EXPECT_EQ(WithoutBuildNotice(result.Output), "");
        const test::TRgbImage rendered = test::ReadPnm(ppm);
        ASSERT_EQ(rendered.Width, kWidth * kZoom);
        ASSERT_EQ(rendered.Height, kHeight * kZoom);
        const test::TRgbImage shown = test::Subsample(rendered, kZoom);
        if (c.lossless) {
            EXPECT_EQ(test::FirstPixelDifference(shown, expected), "");
            // Each block of 4 × 4 device pixels is one picture pixel, edges included.
            EXPECT_EQ(test::FirstPixelDifference(rendered, test::Enlarge(shown, kZoom)), "");
        } else {
            EXPECT_GT(test::PeakSignalToNoise(shown, expected), 30.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, PdfRenderCrosscheck, ::testing::ValuesIn(kCases));

struct TProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using TLcmsProfile = std::unique_ptr<void, TProfileCloser>;

std::vector<std::uint8_t> ProfileBytes(const TLcmsProfile& profile) {
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size)) { return {}; }
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) { return {}; }
    return bytes;
}

// ProPhoto RGB (ROMM RGB): white D50, its primaries and a tone curve of gamma 1.8; or a gray
// profile of the same white and curve. Their grays are not sRGB's: 128 is about 146 in sRGB.
std::vector<std::uint8_t> GammaProfile(bool rgb) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    const cmsCIExyYTRIPLE primaries = {
        {0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const TLcmsProfile profile(rgb ? cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves)
                                   : cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return ProfileBytes(profile);
}

// `pixels` (red, green, blue; for a gray profile R = G = B) in the profile `icc`, as sRGB.
test::TRgbImage InSrgb(const test::TRgbImage& pixels, const std::vector<std::uint8_t>& icc) {
    struct TTransformDeleter {
        void operator()(void* transform) const { cmsDeleteTransform(transform); }
    };
    const TLcmsProfile source(
        cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    const TLcmsProfile srgb(cmsCreate_sRGBProfile());
    const bool gray = TImICC(icc).DataColourSpace() == kIccGrayData;
    const std::unique_ptr<void, TTransformDeleter> transform(
        cmsCreateTransform(source.get(), gray ? TYPE_GRAY_8 : TYPE_RGB_8, srgb.get(), TYPE_RGB_8,
                           INTENT_RELATIVE_COLORIMETRIC, 0));
    if (!transform) { return {}; }
    const std::size_t count = pixels.Pixels.size() / 3;
    std::vector<std::uint8_t> input = pixels.Pixels;
    if (gray) {
        for (std::size_t i = 0; i < count; ++i) {
            input[i] = pixels.Pixels[3 * i];
        }
    }
    test::TRgbImage converted = pixels;
    cmsDoTransform(transform.get(), input.data(), converted.Pixels.data(),
                   static_cast<cmsUInt32Number>(count));
    return converted;
}

struct ProfileCase {
    const char* name;
    bool rgb_profile;         // ProPhoto RGB, else the gray profile of gamma 1.8
    int colours;              // 230 colours, or as many levels of gray
    std::uint8_t compression; // PdfCompression, in exact colours
    const char* color_space;  // how the image declares its colours
};

const ProfileCase kProfileCases[] = {
    // Few colours: an indexed page over the profile.
    {"colours230", true, 230, 7, "/ColorSpace [/Indexed [/ICCBased 3 0 R ] 229 <"},
    // Grays in an RGB profile stay RGB: DeviceGray would show sRGB's grays.
    {"grays45_rgb_flate", true, 45, 7, "/ColorSpace [/ICCBased 3 0 R ]"},
    {"grays45_rgb_jpeg", true, 45, 4, "/ColorSpace [/ICCBased 3 0 R ]"},
    {"grays45_rgb_raw", true, 45, 0, "/ColorSpace [/ICCBased 3 0 R ]"},
    {"grays8_rgb_indexed", true, 8, 7, "/ColorSpace [/Indexed [/ICCBased 3 0 R ] 7 <"},
    // Grays in a gray profile: one gray channel, or a gray palette, in that profile.
    {"grays45_gray_flate", false, 45, 7, "/ColorSpace [/ICCBased 3 0 R ]"},
    {"grays8_gray_indexed", false, 8, 7, "/ColorSpace [/Indexed [/ICCBased 3 0 R ] 7 <"},
};

// The picture of a case: `colours` distinct colours (a 7 × 7 × 5 grid of moderate ones, which
// sRGB holds, so that no renderer's clipping decides) or levels of gray, one after another.
std::unique_ptr<TImBitmap> ProfilePicture(const ProfileCase& c) {
    return test::MakeColorBitmap(kWidth, kHeight, [&c](int x, int y, std::uint8_t* rgb) {
        const int i = (x + kWidth * y) % c.colours;
        if (c.colours > 64) {
            rgb[0] = static_cast<std::uint8_t>(70 + 12 * (i % 7));
            rgb[1] = static_cast<std::uint8_t>(70 + 12 * (i / 7 % 7));
            rgb[2] = static_cast<std::uint8_t>(70 + 12 * (i / 49));
        } else {
            rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(30 + i * 200 / c.colours);
        }
    });
}

class PdfProfileRenderCrosscheck : public ::testing::TestWithParam<ProfileCase> {};

// poppler and Ghostscript manage colours: each shows the page in the colours of its profile.
TEST_P(PdfProfileRenderCrosscheck, RenderersShowTheProfilesColours) {
    const ProfileCase& c = GetParam();
    const std::vector<std::uint8_t> icc = GammaProfile(c.rgb_profile);
    ASSERT_FALSE(icc.empty());
    auto bitmap = ProfilePicture(c);
    bitmap->InputProfile = std::make_unique<TImICC>(icc);
    TIOParams params;
    params.PdfCompression = c.compression;
    params.PdfExactColours = 1;
    params.JpegQuality = 95;
    test::TTempDir dir;
    const std::string pdf = dir.File("page.pdf");
    EXPECT_NE(WriteSoundPage(*bitmap, params, pdf).find(c.color_space), std::string::npos);

    const test::TRgbImage expected = InSrgb(test::ShownPixels(*bitmap), icc);
    ASSERT_EQ(expected.Width, kWidth);
    for (const Renderer& renderer : {kRenderers[0], kRenderers[1]}) {
        SCOPED_TRACE(renderer.name);
        const std::string ppm = dir.File(std::string(renderer.name) + ".ppm");
        const test::TCommandResult result =
            test::RunCommand(renderer.command(test::FindTool(renderer.name), pdf, ppm));
        ASSERT_EQ(result.ExitCode, 0) << result.Output;
        const test::TRgbImage shown = test::Subsample(test::ReadPnm(ppm), kZoom);
        // Within a few levels (Ghostscript's colour links are the coarser, up to 8 levels on
        // a colour of the 230); the device colours of the same bytes are about 19 dB away for
        // the colours and 24 dB for ProPhoto's grays.
        EXPECT_GT(test::PeakSignalToNoise(shown, expected), 40.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, PdfProfileRenderCrosscheck, ::testing::ValuesIn(kProfileCases),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace im
