// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_codec.h"

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_markers.h"
#include "tests/jpeg/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace im {
namespace {

using test::ShellQuote;

// Collects what one decode produced: the bitmap, the line count ReadJpegStream returned, and
// whether the progress object ended aborted.
struct TDecoded {
    TImBitmap Bitmap;
    std::int32_t Lines = 0;
    bool Aborted = false;
};

// Copies bytes into a memory stream, rewinds it and decodes with a fresh IOProgress. ASSERT_TRUE
// is allowed here only because the function returns void. A failed write or seek leaves Decode
// early with out untouched, so Lines stays 0 and Aborted stays false.
void Decode(const std::vector<std::uint8_t>& bytes, TIOParams& params, TDecoded& out,
            TImJpegReadOptions options = {}) {
    TImMemoryStream stream;
    ASSERT_TRUE(stream.WriteAll(bytes.data(), static_cast<std::int64_t>(bytes.size())));
    ASSERT_TRUE(stream.Seek(0));
    IOProgress progress;
    // Native format is asked for when either the options or params.JpegNativePixelFormat ask for
    // it, so tests can choose it through either one. The options are a local copy, so the caller's
    // value is not changed.
    options.NativeFormat = options.NativeFormat || params.JpegNativePixelFormat != 0;
    out.Lines = ReadJpegStream(stream, out.Bitmap, options, progress, params);
    out.Aborted = progress.Aborted();
}

// The pixels without row padding, channels swapped to red, green, blue as PPM has them.
std::vector<std::uint8_t> PpmOrder(TImBitmap& bitmap) {
    const std::int32_t width = bitmap.GetWidth();
    // Bytes per pixel from the bit count: 3 for pf24RGB, 1 for pf8g, 4 for pfCMYK.
    const std::size_t bytes = static_cast<std::size_t>(bitmap.GetBitCount() / 8);
    std::vector<std::uint8_t> pixels;
    for (std::int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const std::uint8_t* row = bitmap.GetRow(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * bytes;
            // Three-byte pixels are stored blue first and are reversed here. One- and four-byte
            // pixels are copied as they are, so a gray bitmap compares directly with a PGM and
            // CMYK keeps its channel order.
            if (bytes == 3) {
                pixels.insert(pixels.end(), {p[2], p[1], p[0]});
            } else {
                pixels.insert(pixels.end(), p, p + bytes);
            }
        }
    }
    return pixels;
}

// Gives each test its own temporary directory dir_ and a helper that runs djpeg on a file.
class JpegReadTest : public ::testing::Test {
protected:
    // djpeg's decoding of `file` as PPM or PGM.
    test::TPnm Djpeg(const std::string& file, const std::string& options = "") {
        // Every call writes the same djpeg.pnm in the test's directory, so a second call replaces
        // the first result.
        const std::string out = dir_.File("djpeg.pnm");
        test::RunTool("djpeg",
                      options + " -pnm -outfile " + ShellQuote(out) + " " + ShellQuote(file));
        return test::ReadPnm(out);
    }
    test::TTempDir dir_;
};

// One cross-check row: how cjpeg makes the file, the matching djpeg options, our decoder's
// settings, and the colour space our reader must report.
struct DjpegCase {
    const char* name;
    const char* cjpeg;  // how the file is made
    const char* djpeg;  // the same decoding for djpeg
    // The values 0, 1 and 2 pair with djpeg's default, -dct fast and -dct float in the rows below.
    std::uint8_t dct;   // JpegDctMethod
    // 1 decodes at full size; 2, 3 and 4 pair with djpeg's -scale 1/2, 1/4 and 1/8.
    std::uint8_t scale; // JpegScale
    // The value params.JpegColorSpace must hold after reading: 2 for cjpeg's YCbCr files, 0 for
    // -rgb files.
    std::uint8_t color_space;
};

// Every row: our decoding equals djpeg's, byte for byte.
const DjpegCase kDjpegCases[] = {
    {"Ycc420", "", "", 0, 1, 2},                        // cjpeg's default file
    {"Ycc444", "-sample 1x1", "", 0, 1, 2},             // no chroma subsampling
    {"Ycc422", "-sample 2x1", "", 0, 1, 2},             // horizontal subsampling
    {"Progressive", "-progressive", "", 0, 1, 2},       // progressive scans
    {"RgbSpace", "-rgb", "", 0, 1, 0},                  // no colour transform
    {"Restart", "-restart 2", "", 0, 1, 2},             // restart markers
    {"FastDct", "-dct fast", "-dct fast", 1, 1, 2},     // integer fast DCT both ways
    {"FloatDct", "-dct float", "-dct float", 2, 1, 2},  // floating-point DCT
    {"Half", "", "-scale 1/2", 0, 2, 2},                // reduced-size decoding
    {"Quarter", "-progressive", "-scale 1/4", 0, 3, 2}, // ... of a progressive file
    {"Eighth", "", "-scale 1/8", 0, 4, 2},              // the smallest
};

// Adds the row of kDjpegCases to the fixture, read through GetParam().
class JpegDjpegTest : public JpegReadTest, public ::testing::WithParamInterface<DjpegCase> {};

TEST_P(JpegDjpegTest, PixelsEqualDjpegCrosscheck) {
    const DjpegCase& c = GetParam();
    // 203 × 117 is a multiple of neither 8 nor 16, so the right and bottom blocks are partial and
    // any subsampled chroma must be cut at the picture's edge.
    const std::string file = test::MakeJpeg(dir_, "in.jpg", 203, 117, c.cjpeg);
    TIOParams params;
    params.JpegDctMethod = c.dct;
    params.JpegScale = c.scale;
    TDecoded decoded;
    Decode(test::ReadFileBytes(file), params, decoded);
    ASSERT_FALSE(decoded.Aborted);
    EXPECT_EQ(decoded.Bitmap.GetPixelFormat(), pf24RGB);
    EXPECT_EQ(params.JpegColorSpace, c.color_space);
    // The stored size stays that of the file at every scale. The bitmap width, the line count and
    // ImageWidth/ImageHeight must instead follow djpeg's reduced output.
    EXPECT_EQ(params.StoredWidth, 203);
    EXPECT_EQ(params.StoredHeight, 117);
    const test::TPnm expected = Djpeg(file, c.djpeg);
    EXPECT_EQ(decoded.Bitmap.GetWidth(), expected.Width);
    EXPECT_EQ(decoded.Lines, expected.Height);
    EXPECT_EQ(params.ImageWidth, expected.Width);
    EXPECT_EQ(params.ImageHeight, expected.Height);
    // FirstDifference returns -1 when the byte vectors match and otherwise the first differing
    // index, which a failure then shows.
    EXPECT_EQ(test::FirstDifference(PpmOrder(decoded.Bitmap), expected.Pixels), -1);
}

// The last argument names each instance after the row's name field, e.g.
// Files/JpegDjpegTest.Ycc420.
INSTANTIATE_TEST_SUITE_P(Files, JpegDjpegTest, ::testing::ValuesIn(kDjpegCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(JpegReadTest, JunkBeforeTheJpeg) {
    const std::vector<std::uint8_t> jpeg =
        test::ReadFileBytes(test::MakeJpeg(dir_, "a.jpg", 40, 30));
    // With 149 zero bytes before the SOI marker, the whole 30-line picture is still read. With 150
    // the read aborts with no lines. The reader's limit on leading junk therefore lies exactly
    // between the two.
    for (const std::size_t junk : {std::size_t{149}, std::size_t{150}}) {
        std::vector<std::uint8_t> bytes(junk, 0x00);
        bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
        TIOParams params;
        TDecoded decoded;
        Decode(bytes, params, decoded);
        EXPECT_EQ(decoded.Aborted, junk == 150) << junk;
        EXPECT_EQ(decoded.Lines, junk == 150 ? 0 : 30) << junk;
    }
}

TEST_F(JpegReadTest, EmptyAndBrokenStreamsAbort) {
    std::vector<std::uint8_t> jpeg = test::ReadFileBytes(test::MakeJpeg(dir_, "a.jpg", 40, 30));
    // Only the SOI marker and the first byte of the following marker.
    const std::vector<std::uint8_t> header_only(jpeg.begin(), jpeg.begin() + 3);
    std::vector<std::uint8_t> bad_frame = jpeg;
    // Turn the precision byte of the frame header into 12 bits (not supported in 8-bit mode).
    const auto sof = std::find(bad_frame.begin() + 2, bad_frame.end(), 0xC0);
    // std::find looks for the SOF0 marker byte. From it come two length bytes, and the precision
    // byte sits at offset 3.
    ASSERT_NE(sof, bad_frame.end());
    *(sof + 3) = 12;
    // Three inputs: empty, cut after three bytes, and a 12-bit frame header. Each must abort with
    // zero lines.
    for (const auto& bytes : {std::vector<std::uint8_t>{}, header_only, bad_frame}) {
        TIOParams params;
        TDecoded decoded;
        Decode(bytes, params, decoded);
        EXPECT_TRUE(decoded.Aborted) << bytes.size();
        EXPECT_EQ(decoded.Lines, 0);
    }
}

TEST_F(JpegReadTest, GrayToColourAndNativeCrosscheck) {
    // The last argument builds a one-component file, which the check on djpeg's channel count
    // below confirms.
    const std::string file = test::MakeJpeg(dir_, "gray.jpg", 77, 51, "", 1);
    const test::TPnm expected = Djpeg(file);
    ASSERT_EQ(expected.Channels, 1);
    {
        TIOParams params;
        TDecoded decoded;
        Decode(test::ReadFileBytes(file), params, decoded);
        ASSERT_FALSE(decoded.Aborted);
        // By default a gray file is expanded to pf24RGB, while JpegColorSpace 1 and
        // SamplesPerPixel 1 still describe the file. Each djpeg gray value g must appear as g, g,
        // g.
        EXPECT_EQ(decoded.Bitmap.GetPixelFormat(), pf24RGB);
        EXPECT_EQ(params.JpegColorSpace, 1);
        EXPECT_EQ(params.SamplesPerPixel, 1);
        std::vector<std::uint8_t> tripled;
        for (const std::uint8_t g : expected.Pixels) {
            tripled.insert(tripled.end(), {g, g, g});
        }
        EXPECT_EQ(test::FirstDifference(PpmOrder(decoded.Bitmap), tripled), -1);
    }
    {
        TIOParams params;
        // Native format keeps the single channel as pf8g. PpmOrder copies one-byte pixels
        // unchanged, so they compare directly with djpeg's PGM.
        params.JpegNativePixelFormat = 1;
        TDecoded decoded;
        Decode(test::ReadFileBytes(file), params, decoded);
        EXPECT_EQ(decoded.Bitmap.GetPixelFormat(), pf8g);
        EXPECT_EQ(test::FirstDifference(PpmOrder(decoded.Bitmap), expected.Pixels), -1);
    }
}

// A one-colour picture at quality 100 without subsampling keeps its colour.
TEST_F(JpegReadTest, ByteOrderOfYccAndRgbFiles) {
    const std::string ppm = dir_.File("solid.ppm");
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 16 * 16; ++i) {
        pixels.insert(pixels.end(), {10, 20, 30});
    }
    test::WritePnm(ppm, 16, 16, 3, pixels);
    // -rgb stores the samples without colour transform, giving JpegColorSpace 0 and exact values.
    // -sample 1x1 keeps YCbCr without subsampling, giving JpegColorSpace 2 and values that may
    // move by one.
    for (const std::string options : {"-rgb", "-sample 1x1"}) {
        const std::string file = dir_.File("solid.jpg");
        test::RunTool("cjpeg", options + " -quality 100 -outfile " + ShellQuote(file) + " " +
                                   ShellQuote(ppm));
        TIOParams params;
        TDecoded decoded;
        Decode(test::ReadFileBytes(file), params, decoded);
        ASSERT_FALSE(decoded.Aborted);
        EXPECT_EQ(params.JpegColorSpace, options == "-rgb" ? 0 : 2);
        // Pixel (7, 7), near the middle of the 16 × 16 picture, at 3 bytes per pixel.
        const std::uint8_t* p = decoded.Bitmap.GetRow(7) + 7 * 3;
        // Blue first in memory; the YCbCr round trip may move a value by one.
        EXPECT_NEAR(p[0], 30, options == "-rgb" ? 0 : 1) << options;
        EXPECT_NEAR(p[1], 20, options == "-rgb" ? 0 : 1) << options;
        EXPECT_NEAR(p[2], 10, options == "-rgb" ? 0 : 1) << options;
    }
}

TEST_F(JpegReadTest, RawColorKeepsFileSamples) {
    const std::string file = test::MakeJpeg(dir_, "rgb.jpg", 33, 17, "-rgb");
    TIOParams params;
    TDecoded decoded;
    TImJpegReadOptions options;
    // RawColor keeps the file's sample order. The bytes are therefore taken row by row without
    // PpmOrder's swap.
    options.RawColor = true;
    Decode(test::ReadFileBytes(file), params, decoded, options);
    // Red, green, blue as stored: the bitmap bytes equal djpeg's PPM without any swap.
    const test::TPnm expected = Djpeg(file);
    std::vector<std::uint8_t> raw;
    for (std::int32_t y = 0; y < 17; ++y) {
        // 33 × 3 bytes from each row, leaving out any padding after the last pixel.
        raw.insert(raw.end(), decoded.Bitmap.GetRow(y), decoded.Bitmap.GetRow(y) + 33 * 3);
    }
    EXPECT_EQ(test::FirstDifference(raw, expected.Pixels), -1);
}

struct DpiCase {
    const char* name;
    // Empty means the file is read as cjpeg wrote it.
    std::string exiftool; // tags written into a cjpeg file (JFIF 1 × 1, no unit)
    // The values DpiX() and DpiY() must return after reading.
    std::int32_t dpi_x, dpi_y;
};

class JpegDpiTest : public JpegReadTest, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(JpegDpiTest, ResolutionFromJfifAndExif) {
    const std::string file = test::MakeJpeg(dir_, "dpi.jpg", 1, 1);
    // exiftool rewrites the file in place and, with -q, prints nothing.
    if (!GetParam().exiftool.empty()) {
        test::RunTool("exiftool",
                      "-q -overwrite_original " + GetParam().exiftool + " " + ShellQuote(file));
    }
    TIOParams params;
    TDecoded decoded;
    Decode(test::ReadFileBytes(file), params, decoded);
    ASSERT_FALSE(decoded.Aborted);
    EXPECT_EQ(params.DpiX(), GetParam().dpi_x);
    EXPECT_EQ(params.DpiY(), GetParam().dpi_y);
}

// The centimetre rows show the conversion truncates. 118 per cm is 299.72 and is expected as 299.
// 59 per cm is 149.86 and is expected as 149.
INSTANTIATE_TEST_SUITE_P(
    Files, JpegDpiTest,
    ::testing::Values(
        // JFIF without a unit and no EXIF: the aspect numbers (the loader replaces them).
        DpiCase{"AspectOnly", "", 1, 1},
        // JFIF per centimetre: 118 × 2.54 = 299.72.
        DpiCase{"JfifCentimetres",
                "-JFIF:ResolutionUnit=cm -JFIF:XResolution=118 -JFIF:YResolution=118", 299, 299},
        // JFIF per inch.
        DpiCase{"JfifInches",
                "-JFIF:ResolutionUnit=inches -JFIF:XResolution=72 "
                "-JFIF:YResolution=96",
                72, 96},
        // JFIF 1 × 1 defers to EXIF.
        DpiCase{"ExifInches",
                "-EXIF:XResolution=300 -EXIF:YResolution=300 "
                "-EXIF:ResolutionUnit=inches",
                300, 300},
        DpiCase{"ExifCentimetres",
                "-EXIF:XResolution=118 -EXIF:YResolution=59 "
                "-EXIF:ResolutionUnit=cm",
                299, 149},
        // A real JFIF resolution wins over EXIF.
        DpiCase{"JfifOverExif",
                "-JFIF:ResolutionUnit=inches -JFIF:XResolution=150 "
                "-JFIF:YResolution=150 -EXIF:XResolution=300 "
                "-EXIF:YResolution=300 -EXIF:ResolutionUnit=inches",
                150, 150}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(JpegReadTest, AutomaticScaleEighthCrosscheck) {
    // 2400 × 1600 divided by 8 is exactly the 300 × 200 asked for through ImageWidth and
    // ImageHeight.
    const std::string file = test::MakeJpeg(dir_, "big.jpg", 2400, 1600);
    TIOParams params;
    // JpegScale 0 lets the reader choose the reduction from the requested size. JpegScaleUsed then
    // reports the divisor it chose, here 8, and the pixels must match djpeg -scale 1/8.
    params.JpegScale = 0;
    params.ImageWidth = 300;
    params.ImageHeight = 200;
    TDecoded decoded;
    Decode(test::ReadFileBytes(file), params, decoded);
    ASSERT_FALSE(decoded.Aborted);
    EXPECT_EQ(params.JpegScaleUsed, 8);
    EXPECT_EQ(decoded.Bitmap.GetWidth(), 300);
    EXPECT_EQ(decoded.Bitmap.GetHeight(), 200);
    EXPECT_EQ(params.StoredWidth, 2400);
    EXPECT_EQ(test::FirstDifference(PpmOrder(decoded.Bitmap), Djpeg(file, "-scale 1/8").Pixels),
              -1);
}

TEST_F(JpegReadTest, TruncatedFileFillsEveryRowCrosscheck) {
    const std::string file = test::MakeJpeg(dir_, "cut.jpg", 160, 120);
    std::vector<std::uint8_t> bytes = test::ReadFileBytes(file);
    const auto segments = test::SegmentsOf(bytes);
    // Keeps half the file plus 200 bytes, so the header survives and the picture data ends early.
    bytes.resize(bytes.size() / 2 + 200);
    const std::string cut = dir_.File("cut-half.jpg");
    test::WriteFileBytes(cut, bytes);
    TIOParams params;
    TDecoded decoded;
    Decode(bytes, params, decoded);
    // A truncated body counts as a warning, not a failure. All 120 lines are reported,
    // JpegWarningCount is at least one and JpegWarningCode is set.
    EXPECT_FALSE(decoded.Aborted);
    EXPECT_EQ(decoded.Lines, 120);
    EXPECT_GE(params.JpegWarningCount, 1);
    EXPECT_NE(params.JpegWarningCode, 0);
    // djpeg makes the same of the missing data (it exits with 2 for the warning).
    const std::string out = dir_.File("cut.ppm");
    test::RunCommand(ShellQuote(test::FindTool("djpeg")) + " -pnm -outfile " + ShellQuote(out) +
                     " " + ShellQuote(cut));
    EXPECT_EQ(test::FirstDifference(PpmOrder(decoded.Bitmap), test::ReadPnm(out).Pixels), -1);
}

TEST_F(JpegReadTest, WarningsAreResetForEachRead) {
    std::vector<std::uint8_t> bytes = test::ReadFileBytes(test::MakeJpeg(dir_, "a.jpg", 64, 64));
    TIOParams params;
    // Values left from an earlier read must not survive. A clean read sets both back to zero.
    params.JpegWarningCount = 5;
    params.JpegWarningCode = 9;
    TDecoded decoded;
    Decode(bytes, params, decoded);
    EXPECT_EQ(params.JpegWarningCount, 0);
    EXPECT_EQ(params.JpegWarningCode, 0);
}

TEST_F(JpegReadTest, MaxLinesStopsEarlyWithoutFailure) {
    std::vector<std::uint8_t> bytes = test::ReadFileBytes(test::MakeJpeg(dir_, "a.jpg", 64, 64));
    TIOParams params;
    TDecoded decoded;
    TImJpegReadOptions options;
    // MaxLines 5 stops after five of the 64 lines, and stopping this way is not an abort.
    options.MaxLines = 5;
    Decode(bytes, params, decoded, options);
    EXPECT_EQ(decoded.Lines, 5);
    EXPECT_FALSE(decoded.Aborted);
}

TEST_F(JpegReadTest, HeaderOnlyDescribesWithoutPixels) {
    const std::string file = test::MakeJpeg(dir_, "a.jpg", 300, 200, "-progressive");
    TIOParams params;
    // With HeaderOnly no pixels are decoded and the bitmap stays empty. JpegScaleUsed still
    // reports 2, ImageWidth/ImageHeight report the file's 300 × 200, and -progressive sets
    // JpegProgressive to 1.
    params.JpegScale = 2;
    TDecoded decoded;
    TImJpegReadOptions options;
    options.HeaderOnly = true;
    Decode(test::ReadFileBytes(file), params, decoded, options);
    EXPECT_FALSE(decoded.Aborted);
    EXPECT_EQ(decoded.Lines, 0);
    EXPECT_TRUE(decoded.Bitmap.IsEmpty());
    EXPECT_EQ(params.ImageWidth, 300);
    EXPECT_EQ(params.ImageHeight, 200);
    EXPECT_EQ(params.JpegProgressive, 1);
    EXPECT_EQ(params.JpegScaleUsed, 2);
    EXPECT_EQ(params.ImageCount, 1);
}

TEST_F(JpegReadTest, ProgressReachesOneHundred) {
    std::vector<std::uint8_t> bytes = test::ReadFileBytes(test::MakeJpeg(dir_, "a.jpg", 40, 300));
    TImMemoryStream stream;
    ASSERT_TRUE(stream.WriteAll(bytes.data(), static_cast<std::int64_t>(bytes.size())));
    ASSERT_TRUE(stream.Seek(0));
    IOProgress progress;
    std::vector<int> reported;
    // Records every percentage the reader reports, in order.
    progress.ProgressHandler = [&](TImageIO*, int percent) { reported.push_back(percent); };
    TIOParams params;
    TImBitmap bitmap;
    EXPECT_EQ(ReadJpegStream(stream, bitmap, {}, progress, params), 300);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 100);
    // Sorted with no equal neighbours means the percentages strictly rise and none is reported
    // twice. The last one must be exactly 100.
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(std::adjacent_find(reported.begin(), reported.end()), reported.end());
}

// A hostile header: a few hundred bytes claiming 60,000 × 60,000 or 65,500 × 65,500 pixels.
TEST_F(JpegReadTest, HugeDeclaredSizeIsRefusedBeforeAllocation) {
    for (const std::uint16_t side : {std::uint16_t{60000}, std::uint16_t{65500}}) {
        for (const std::string options : {"", "-progressive"}) {
            std::vector<std::uint8_t> bytes =
                test::ReadFileBytes(test::MakeJpeg(dir_, "tiny.jpg", 8, 8, options));
            // SOF0 for the baseline file, SOF2 for the progressive one.
            const std::uint8_t sof_marker = options.empty() ? 0xC0 : 0xC2;
            std::size_t at = 2;
            // Walks segments from just after SOI. Each jump is the two marker bytes plus the
            // big-endian length, which counts its own two bytes. The at + 9 bound keeps the
            // patched header bytes inside the buffer.
            while (at + 9 < bytes.size() && !(bytes[at] == 0xFF && bytes[at + 1] == sof_marker)) {
                at += 2 + bytes[at + 2] * 256U + bytes[at + 3];
            }
            // Fails when the loop reached the end without finding the frame header.
            ASSERT_LT(at + 9, bytes.size());
            // Height and width (big-endian) follow the length and the precision byte.
            bytes[at + 5] = static_cast<std::uint8_t>(side >> 8);
            bytes[at + 6] = static_cast<std::uint8_t>(side);
            bytes[at + 7] = static_cast<std::uint8_t>(side >> 8);
            bytes[at + 8] = static_cast<std::uint8_t>(side);
            TIOParams params;
            TDecoded decoded;
            Decode(bytes, params, decoded);
            // 60,000 × 60,000 is 3.6 billion pixels. In every case the read must abort with an
            // empty bitmap and no lines.
            EXPECT_TRUE(decoded.Aborted) << side << options;
            EXPECT_TRUE(decoded.Bitmap.IsEmpty());
            EXPECT_EQ(decoded.Lines, 0);
            // rfind(prefix, 0) == 0 tests whether a name starts with IMG-. The read must leave no
            // such file in TemporaryFolder().
            for (const auto& entry : std::filesystem::directory_iterator(TemporaryFolder())) {
                EXPECT_NE(entry.path().filename().string().rfind("IMG-", 0), 0U) << entry.path();
            }
        }
    }
}

TEST_F(JpegReadTest, PixelLimitIsTheSetting) {
    std::vector<std::uint8_t> bytes = test::ReadFileBytes(test::MakeJpeg(dir_, "a.jpg", 100, 100));
    // MaxImagePixels is global, so it is saved here and put back after the loop.
    const std::int64_t saved = GlobalSettings().MaxImagePixels;
    for (const std::int64_t limit : {std::int64_t{10000}, std::int64_t{9999}}) {
        GlobalSettings().MaxImagePixels = limit;
        TIOParams params;
        TDecoded decoded;
        Decode(bytes, params, decoded);
        // 100 × 100 is exactly 10,000 pixels. A limit of 10,000 lets it through and 9,999 refuses
        // it, so the limit is inclusive.
        EXPECT_EQ(decoded.Aborted, limit < 10000) << limit;
    }
    GlobalSettings().MaxImagePixels = saved;
}

} // namespace
} // namespace im
