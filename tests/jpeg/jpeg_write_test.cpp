// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_codec.h"

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_markers.h"
#include "tests/jpeg/jpeg_fixtures.h"
#include "tests/support/short_stream.h"

#include <gtest/gtest.h>

#include <cmath>

namespace im {
namespace {

using test::ShellQuote;

// A pf24RGB bitmap with the picture of DrawPicture.
void DrawBitmap(TImBitmap& bitmap, int width, int height) {
    ASSERT_TRUE(bitmap.Allocate(width, height, pf24RGB));
    const std::vector<std::uint8_t> rgb = test::DrawPicture(width, height, 3);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.GetRow(y);
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>((y * width + x) * 3);
            // The bitmap stores each pixel blue first, so the picture's bytes are reversed: a
            // picture pixel of 10, 20, 30 becomes row bytes 30, 20, 10.
            row[x * 3] = rgb[at + 2];
            row[x * 3 + 1] = rgb[at + 1];
            row[x * 3 + 2] = rgb[at];
        }
    }
}

// When aborted is null the caller expects success, and the EXPECT below fails the test on any
// abort. When aborted is given, the abort state is handed back for the test to check.
std::vector<std::uint8_t> Encode(TImBitmap& bitmap, TIOParams& params, bool* aborted = nullptr) {
    TImMemoryStream stream;
    IOProgress progress;
    WriteJpegStream(stream, bitmap, params, progress);
    if (aborted != nullptr) { *aborted = progress.Aborted(); }
    // The check passes whenever the caller asked for the abort flag, so tests that expect an abort
    // do not fail here.
    EXPECT_TRUE(aborted != nullptr || !progress.Aborted());
    return stream.Bytes();
}

// Decodes with our reader.
void Decode(const std::vector<std::uint8_t>& bytes, TIOParams& params, TImBitmap& bitmap,
            TImJpegReadOptions options = {}) {
    TImMemoryStream stream;
    ASSERT_TRUE(stream.WriteAll(bytes.data(), static_cast<std::int64_t>(bytes.size())));
    ASSERT_TRUE(stream.Seek(0));
    IOProgress progress;
    (void)ReadJpegStream(stream, bitmap, options, progress, params);
    ASSERT_FALSE(progress.Aborted());
}

// Returns the first segment with the marker, or nullptr if there is none. The pointer points into
// segments, so that vector must stay alive while the result is used.
const test::TSegment* Find(const std::vector<test::TSegment>& segments, std::uint8_t marker) {
    for (const test::TSegment& s : segments) {
        if (s.Marker == marker) { return &s; }
    }
    return nullptr;
}

// Number of components and their sampling factors from the frame header.
std::vector<int> FrameComponents(const std::vector<std::uint8_t>& bytes) {
    // Segment data starts after the length field. In a frame header, byte 5 is the component
    // count, and each component takes three bytes: id, sampling, table. Component c's sampling
    // byte is therefore at 7 + 3c.
    const auto segments = test::SegmentsOf(bytes);
    for (const test::TSegment& s : segments) {
        // Baseline, extended sequential and progressive frame headers. An encoding without any of
        // them yields an empty vector.
        if (s.Marker == 0xC0 || s.Marker == 0xC1 || s.Marker == 0xC2) {
            std::vector<int> sampling;
            for (int c = 0; c < s.Data[5]; ++c) {
                sampling.push_back(s.Data[7 + c * 3]);
            }
            return sampling;
        }
    }
    return {};
}

class JpegWriteTest : public ::testing::Test {
protected:
    // Each call writes to the same two file names in dir_, so a second call overwrites the first
    // call's files. The returned PNM has already been read into memory by then.
    test::TPnm Djpeg(const std::vector<std::uint8_t>& bytes) {
        const std::string file = dir_.File("written.jpg");
        test::WriteFileBytes(file, bytes);
        const std::string out = dir_.File("written.pnm");
        test::RunTool("djpeg", "-pnm -outfile " + ShellQuote(out) + " " + ShellQuote(file));
        return test::ReadPnm(out);
    }
    test::TTempDir dir_;
};

// Our quality-80 file decodes (djpeg) to exactly what cjpeg's quality-80 file of the same
// picture decodes to: same tables, sampling and DCT.
TEST_F(JpegWriteTest, QualityEightyMatchesCjpegCrosscheck) {
    TImBitmap bitmap;
    // Neither 211 nor 97 is a multiple of 16, so with the default 4:2:0 sampling the last column
    // and row of MCUs are only partly covered.
    DrawBitmap(bitmap, 211, 97);
    TIOParams params;
    const test::TPnm ours = Djpeg(Encode(bitmap, params));
    const std::string reference = test::MakeJpeg(dir_, "cjpeg.jpg", 211, 97, "-quality 80");
    const test::TPnm expected = Djpeg(test::ReadFileBytes(reference));
    ASSERT_EQ(ours.Width, 211);
    ASSERT_EQ(ours.Height, 97);
    // FirstDifference gives -1 when no pixel differs.
    EXPECT_EQ(test::FirstDifference(ours.Pixels, expected.Pixels), -1);
}

struct ColorSpaceCase {
    std::uint8_t jpeg_color_space;
    // For example, 0x22 means two blocks across and two down for luma; 0x21 means two across, one
    // down.
    std::vector<int> sampling; // luma factors h << 4 | v, then chroma
    // Going by the cases, 0 selects 4:2:2, 1 selects 4:2:0 and 2 selects 4:4:4. Only the YCbCr
    // case (colour space 2) changes sampling with this value.
    std::uint8_t chroma;
};

TEST_F(JpegWriteTest, ColourSpacesAndSampling) {
    const ColorSpaceCase cases[] = {
        {1, {0x11}, 1},                   // gray: one component
        {2, {0x22, 0x11, 0x11}, 1},       // 4:2:0, the default
        {2, {0x21, 0x11, 0x11}, 0},       // 4:2:2
        {2, {0x11, 0x11, 0x11}, 2},       // 4:4:4
        {0, {0x11, 0x11, 0x11}, 1},       // RGB: no sampling change
        {7, {0x11, 0x11, 0x11}, 1},       // unknown value: RGB
        {3, {0x11, 0x11, 0x11, 0x11}, 1}, // CMYK
        {4, {0x22, 0x11, 0x11, 0x22}, 1}, // YCCK, the library's default sampling
    };
    for (const ColorSpaceCase& c : cases) {
        TImBitmap bitmap;
        DrawBitmap(bitmap, 40, 24);
        TIOParams params;
        params.JpegColorSpace = c.jpeg_color_space;
        params.JpegChromaSampling = c.chroma;
        const std::vector<std::uint8_t> bytes = Encode(bitmap, params);
        EXPECT_EQ(FrameComponents(bytes), c.sampling) << int(c.jpeg_color_space);
        TIOParams read;
        TImBitmap back;
        Decode(bytes, read, back);
        // An unknown colour space 7 is written as RGB, so reading it back reports 0.
        EXPECT_EQ(read.JpegColorSpace, c.jpeg_color_space == 7 ? 0 : c.jpeg_color_space);
    }
}

TEST_F(JpegWriteTest, GrayFileCrosscheck) {
    TImBitmap bitmap;
    DrawBitmap(bitmap, 40, 24);
    TIOParams params;
    params.JpegColorSpace = 1;
    const test::TPnm decoded = Djpeg(Encode(bitmap, params));
    // One channel means djpeg wrote a gray PGM rather than a colour PPM.
    EXPECT_EQ(decoded.Channels, 1);
}

// RGB files keep red, green, blue order: a solid colour survives exactly at quality 100.
TEST_F(JpegWriteTest, RgbFileByteOrderCrosscheck) {
    TImBitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(16, 16, pf24RGB));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = bitmap.GetRow(y) + x * 3;
            // The bytes are in blue, green, red order, so djpeg's red-first output should read 10,
            // 20, 30.
            p[0] = 30; // blue
            p[1] = 20;
            p[2] = 10; // red
        }
    }
    TIOParams params;
    params.JpegColorSpace = 0;
    // With the RGB colour space there is no YCbCr rounding. Each block of a solid colour holds
    // only a DC value, so quality 100 returns it unchanged.
    params.JpegQuality = 100;
    const test::TPnm decoded = Djpeg(Encode(bitmap, params));
    EXPECT_EQ(decoded.Pixels[0], 10);
    EXPECT_EQ(decoded.Pixels[1], 20);
    EXPECT_EQ(decoded.Pixels[2], 30);
}

TEST_F(JpegWriteTest, DensityFromDpi) {
    struct Case {
        std::int32_t dpi_x, dpi_y;
        int x, y;
    };
    const Case cases[] = {
        {200, 150, 200, 150}, // as given
        {0, 0, 300, 300},     // unset: DefaultDpi
        {70000, 1, 65535, 1}, // beyond 16 bits: the largest density, not a wrapped one
    };
    for (const Case& c : cases) {
        TImBitmap bitmap;
        DrawBitmap(bitmap, 8, 8);
        TIOParams params;
        params.SetDpiX(c.dpi_x);
        params.SetDpiY(c.dpi_y);
        const auto segments = test::SegmentsOf(Encode(bitmap, params));
        const test::TSegment* jfif = Find(segments, 0xE0);
        ASSERT_NE(jfif, nullptr);
        // Byte 7 is the density unit, after the "JFIF" identifier with its terminator (5 bytes)
        // and the two version bytes. Bytes 8 to 11 are the big-endian X and Y densities.
        EXPECT_EQ(jfif->Data[7], 1) << "dots per inch";
        EXPECT_EQ(jfif->Data[8] * 256 + jfif->Data[9], c.x);
        EXPECT_EQ(jfif->Data[10] * 256 + jfif->Data[11], c.y);
    }
}

TEST_F(JpegWriteTest, OptionsReachTheFile) {
    TImBitmap bitmap;
    DrawBitmap(bitmap, 64, 48);
    TIOParams plain;
    const std::vector<std::uint8_t> base = Encode(bitmap, plain);
    TIOParams progressive;
    progressive.JpegProgressive = 1;
    // The SegmentsOf result is a temporary, but the pointer is only compared within the same
    // expression.
    EXPECT_NE(Find(test::SegmentsOf(Encode(bitmap, progressive)), 0xC2), nullptr);
    TIOParams optimal;
    optimal.JpegOptimalHuffman = 1;
    // Tables fitted to this picture must make a smaller file than the default tables.
    EXPECT_LT(Encode(bitmap, optimal).size(), base.size());
    TIOParams low;
    low.JpegQuality = 10;
    EXPECT_LT(Encode(bitmap, low).size(), base.size());
    TIOParams smooth;
    smooth.JpegSmoothing = 60;
    // Only a difference from the default bytes is checked; the size may go either way.
    EXPECT_NE(Encode(bitmap, smooth), base);
}

TEST_F(JpegWriteTest, CmykFileCarriesJfifAndAdobe) {
    TImBitmap bitmap;
    DrawBitmap(bitmap, 16, 16);
    TIOParams params;
    params.JpegColorSpace = 3;
    const auto segments = test::SegmentsOf(Encode(bitmap, params));
    ASSERT_NE(Find(segments, 0xE0), nullptr);
    EXPECT_TRUE(StartsWith(Find(segments, 0xE0)->Data, "JFIF"));
    ASSERT_NE(Find(segments, 0xEE), nullptr);
    EXPECT_TRUE(StartsWith(Find(segments, 0xEE)->Data, "Adobe"));
}

TEST_F(JpegWriteTest, EmptyBitmapWritesNothing) {
    TImBitmap bitmap;
    TIOParams params;
    bool aborted = false;
    // An unallocated bitmap produces no bytes at all and sets the abort flag.
    EXPECT_TRUE(Encode(bitmap, params, &aborted).empty());
    EXPECT_TRUE(aborted);
}

// Pictures that are not blue-green-red are converted on a private copy first; the caller's
// bitmap keeps its format. Flat grays survive quality 80 within a level or two.
TEST_F(JpegWriteTest, OtherFormatsAreConvertedOnACopy) {
    struct FormatCase {
        TImPixelFormat format;
        double fill;
    };
    const FormatCase cases[] = {
        {pf8g, 128},    // gray
        {pf16g, 32896}, // 16-bit gray 128.5 * 256
        {pf1g, 1},      // white
    };
    for (const FormatCase& c : cases) {
        TImBitmap bitmap;
        ASSERT_TRUE(bitmap.Allocate(16, 16, c.format));
        // For pf1g, a fill of 1 is white; for pf16g, 32896 is 128.5 scaled by 256.
        bitmap.Fill(c.fill);
        TIOParams params;
        bool aborted = false;
        const std::vector<std::uint8_t> bytes = Encode(bitmap, params, &aborted);
        ASSERT_FALSE(aborted) << static_cast<int>(c.format);
        // The writer converts a private copy, so the caller's format must be unchanged after the
        // write.
        EXPECT_EQ(bitmap.GetPixelFormat(), c.format);
        TImBitmap decoded;
        TIOParams read_params;
        Decode(bytes, read_params, decoded);
        // The expected colour is taken from the caller's bitmap after encoding, which also shows
        // its pixels were left alone. A tolerance of 2 allows for quality-80 loss on a flat gray.
        const auto expected = bitmap.GetPixelRGB(5, 5);
        const auto actual = decoded.GetPixelRGB(5, 5);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(actual[i], expected[i], 2) << static_cast<int>(c.format);
        }
    }
}

TEST_F(JpegWriteTest, ShortWriteAborts) {
    TImBitmap bitmap;
    DrawBitmap(bitmap, 600, 400);
    // Room 0 fails at the first write; 1000 fails within the headers or the first scan data.
    // Because 70000 must also abort, the quality-100 600 × 400 file has to be larger than 70000
    // bytes.
    for (const std::int64_t room : {std::int64_t{0}, std::int64_t{1000}, std::int64_t{70000}}) {
        test::TShortStream stream(room);
        TIOParams params;
        params.JpegQuality = 100;
        IOProgress progress;
        WriteJpegStream(stream, bitmap, params, progress);
        EXPECT_TRUE(progress.Aborted()) << room;
    }
}

TEST_F(JpegWriteTest, ProgressReachesOneHundred) {
    TImBitmap bitmap;
    DrawBitmap(bitmap, 10, 250);
    TIOParams params;
    TImMemoryStream stream;
    IOProgress progress;
    std::vector<int> reported;
    // Every percentage reported is recorded, so the test can require that the last one is exactly
    // 100.
    progress.ProgressHandler = [&](TImageIO*, int percent) { reported.push_back(percent); };
    WriteJpegStream(stream, bitmap, params, progress);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 100);
    // Done counts rows, so it must equal the bitmap height of 250.
    EXPECT_EQ(progress.Done, 250);
}

} // namespace
} // namespace im
