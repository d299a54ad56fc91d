// SPDX-License-Identifier: GPL-3.0-or-later
// Metadata, profiles, orientation, thumbnails and CMYK through a read and a write.
#include "jpeg/jpeg_adobe_rgb.h"
#include "jpeg/jpeg_codec.h"

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_markers.h"
#include "jpeg/jpeg_metadata.h"
#include "tests/jpeg/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

#include <lcms2.h>

namespace im {
namespace {

using test::ShellQuote;

// Sets up the stream like the read tests but uses EXPECT_TRUE, because ASSERT cannot be used in a
// function returning a value. The line count is dropped, and the result is true when the progress
// object did not end aborted.
bool Read(const std::vector<std::uint8_t>& bytes, TIOParams& params, TImBitmap& bitmap,
          TImJpegReadOptions options = {}) {
    TImMemoryStream stream;
    EXPECT_TRUE(stream.WriteAll(bytes.data(), static_cast<std::int64_t>(bytes.size())));
    EXPECT_TRUE(stream.Seek(0));
    IOProgress progress;
    // params.JpegNativePixelFormat also turns on native format, as in the read tests.
    options.NativeFormat = options.NativeFormat || params.JpegNativePixelFormat != 0;
    (void)ReadJpegStream(stream, bitmap, options, progress, params);
    return !progress.Aborted();
}

// Encodes bitmap with params into a memory stream and returns its bytes. An abort is recorded as a
// test failure, but the bytes are still returned.
std::vector<std::uint8_t> Write(TImBitmap& bitmap, TIOParams& params) {
    TImMemoryStream stream;
    IOProgress progress;
    WriteJpegStream(stream, bitmap, params, progress);
    EXPECT_FALSE(progress.Aborted());
    return stream.Bytes();
}

// Builds one segment: 0xFF, the marker, then a big-endian length that counts its own two bytes.
// For example, 10 data bytes give 0x00 0x0C. The length has 16 bits, so data must stay within
// 65,533 bytes.
std::vector<std::uint8_t> Segment(std::uint8_t marker, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes = {0xFF, marker,
                                       static_cast<std::uint8_t>((data.size() + 2) >> 8),
                                       static_cast<std::uint8_t>(data.size() + 2)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// The bytes after the header segments (from the first DQT on).
std::vector<std::uint8_t> Body(const std::vector<std::uint8_t>& bytes) {
    std::size_t at = 2;
    // Skips every segment from SOI on whose marker is 0xE0 or above, which covers APP0 to APP15
    // and COM (0xFE). The first lower marker, such as DQT, starts the returned bytes.
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] >= 0xE0) {
        at += 2 + bytes[at + 2] * 256U + bytes[at + 3];
    }
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end()};
}

class JpegRoundTripTest : public ::testing::Test {
protected:
    test::TTempDir dir_;
};

// A file whose segments come from the tools, put in an order that tests every rule: the JFIF
// APP0 first, a second APP0, XMP before EXIF, an Adobe APP14 (from cjpeg -rgb), IPTC, COM.
TEST_F(JpegRoundTripTest, ReadThenWriteKeepsSegments) {
    // exiftool adds EXIF with an orientation, XMP and IPTC to the 48 × 32 file. wrjpgcom then
    // writes a copy with a COM segment to com.jpg.
    const std::string tagged = test::MakeJpeg(dir_, "tagged.jpg", 48, 32);
    test::RunTool("exiftool", "-q -overwrite_original -Orientation#=1 -XMP-dc:Title=Quay "
                              "-IPTC:City=Lyon " +
                                  ShellQuote(tagged));
    test::RunTool("wrjpgcom", "-replace -comment " + ShellQuote("scanned page") + " " +
                                  ShellQuote(tagged) + " > " + ShellQuote(dir_.File("com.jpg")));
    const std::vector<std::uint8_t> source = test::ReadFileBytes(dir_.File("com.jpg"));
    const auto segments = test::SegmentsOf(source);
    const auto rgb =
        test::SegmentsOf(test::ReadFileBytes(test::MakeJpeg(dir_, "rgb.jpg", 8, 8, "-rgb")));
    std::vector<std::uint8_t> exif, xmp, iptc, com, jfif, adobe;
    for (const test::TSegment& s : segments) {
        // APP1 carries both EXIF and XMP, told apart by how the data starts.
        if (s.Marker == 0xE1 && StartsWith(s.Data, "Exif")) { exif = s.Data; }
        if (s.Marker == 0xE1 && StartsWith(s.Data, "http://ns.adobe.com/xap/1.0/")) {
            xmp = s.Data;
        }
        if (s.Marker == 0xED) { iptc = s.Data; }
        if (s.Marker == 0xFE) { com = s.Data; }
        if (s.Marker == 0xE0) { jfif = s.Data; }
    }
    for (const test::TSegment& s : rgb) {
        if (s.Marker == 0xEE) { adobe = s.Data; }
    }
    ASSERT_FALSE(exif.empty() || xmp.empty() || iptc.empty() || com.empty() || jfif.empty() ||
                 adobe.empty());
    // A second APP0 whose data starts with JFXX. It is six bytes long, and the length argument
    // keeps the embedded zero byte.
    const std::vector<std::uint8_t> jfxx = test::Bytes(std::string("JFXX\0\x13", 6));
    // SOI, then the segments in the listed order, then the tables and scan of the tagged file.
    std::vector<std::uint8_t> file = {0xFF, 0xD8};
    for (const auto& [marker, data] :
         std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>>{{0xE0, jfif},
                                                                         {0xFE, com},
                                                                         {0xE1, xmp},
                                                                         {0xE0, jfxx},
                                                                         {0xEE, adobe},
                                                                         {0xE1, exif},
                                                                         {0xED, iptc}}) {
        const std::vector<std::uint8_t> bytes = Segment(marker, data);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    // Body drops the tagged file's own header segments, so each segment appears once in the built
    // file.
    const std::vector<std::uint8_t> body = Body(test::ReadFileBytes(tagged));
    file.insert(file.end(), body.begin(), body.end());

    TIOParams params;
    TImBitmap bitmap;
    TImJpegReadOptions other;
    // ParseOtherMetadata also parses XMP into XmpText and IPTC into IptcRecords.
    other.ParseOtherMetadata = true;
    ASSERT_TRUE(Read(file, params, bitmap, other));
    // File order, the first APP0 left out.
    const std::vector<TImJpegMarker> read = {{0xFE, com},   {0xE1, xmp},  {0xE0, jfxx},
                                             {0xEE, adobe}, {0xE1, exif}, {0xED, iptc}};
    EXPECT_EQ(params.JpegMarkers, read);
    EXPECT_NE(params.XmpText.find("Quay"), std::string::npos);
    ASSERT_FALSE(params.IptcRecords.empty());
    // Not asked for, IPTC and XMP are kept as segments but not parsed.
    TIOParams plain_params;
    TImBitmap plain;
    ASSERT_TRUE(Read(file, plain_params, plain));
    EXPECT_EQ(plain_params.JpegMarkers, read);
    EXPECT_TRUE(plain_params.XmpText.empty());
    EXPECT_TRUE(plain_params.IptcRecords.empty());

    // The filter at 0xE0 and above includes COM (0xFE), which is why six segments are expected.
    const auto written = test::SegmentsOf(Write(bitmap, params));
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> app;
    for (const test::TSegment& s : written) {
        if (s.Marker >= 0xE0) { app.emplace_back(s.Marker, s.Data); }
    }
    // The writer emits its own JFIF, then JFXX, EXIF, XMP, IPTC and COM. The Adobe APP14 read from
    // the file is not written again, and the two APP1 segments trade places.
    ASSERT_EQ(app.size(), 6U);
    EXPECT_TRUE(StartsWith(app[0].second, "JFIF")) << "the library's own JFIF segment";
    const std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> expected_rest = {
        {0xE0, jfxx}, {0xE1, exif}, {0xE1, xmp}, {0xED, iptc}, {0xFE, com}};
    EXPECT_EQ(std::vector(app.begin() + 1, app.end()), expected_rest)
        << "no APP14, EXIF first among APP1";
    // exiftool still finds every value in the written file.
    test::WriteFileBytes(dir_.File("out.jpg"), Write(bitmap, params));
    // Each value is looked for anywhere in exiftool's output, not on a given line.
    const std::string tags = test::ToolOutput("exiftool", "-s -Title -City -Comment " +
                                                              ShellQuote(dir_.File("out.jpg")));
    EXPECT_NE(tags.find("Quay"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Lyon"), std::string::npos) << tags;
    EXPECT_NE(tags.find("scanned page"), std::string::npos) << tags;
}

TEST_F(JpegRoundTripTest, ProfileOfSeventyThousandBytesCrosscheck) {
    // 70,000 bytes do not fit one APP2 segment. 251 does not divide 32,000, so chunks swapped or
    // repeated on joining would not compare equal.
    std::vector<std::uint8_t> profile(70000);
    for (std::size_t i = 0; i < profile.size(); ++i) {
        profile[i] = static_cast<std::uint8_t>(i % 251);
    }
    const std::string icc = dir_.File("big.icc");
    test::WriteFileBytes(icc, profile);
    const std::string plain = test::MakeJpeg(dir_, "plain.jpg", 32, 32);
    const std::string source = dir_.File("icc.jpg");
    // jpegtran -icc embeds the profile into a copy of the plain file.
    test::RunTool("jpegtran", "-icc " + ShellQuote(icc) + " -outfile " + ShellQuote(source) + " " +
                                  ShellQuote(plain));
    TIOParams params;
    TImBitmap bitmap;
    ASSERT_TRUE(Read(test::ReadFileBytes(source), params, bitmap));
    // The profile is exposed both on the record and on the bitmap.
    ASSERT_TRUE(params.InputProfile);
    EXPECT_EQ(params.InputProfile->Bytes(), profile);
    ASSERT_TRUE(bitmap.InputProfile);
    EXPECT_EQ(bitmap.InputProfile->Bytes(), profile);

    const std::vector<std::uint8_t> written = Write(bitmap, params);
    const auto chunks = test::SegmentsOf(test::SegmentsOf(written), 0xE2);
    // 70,000 bytes split into chunks of at most 32,000: 32,000 + 32,000 + 6,000.
    ASSERT_EQ(chunks.size(), 3U);
    const std::size_t sizes[] = {32000, 32000, 6000};
    for (std::size_t i = 0; i < 3; ++i) {
        // Each chunk's data begins with a 14-byte header. Byte 12 is the 1-based chunk number and
        // byte 13 the chunk count.
        EXPECT_EQ(chunks[i].Data.size(), 14 + sizes[i]);
        EXPECT_EQ(chunks[i].Data[12], i + 1);
        EXPECT_EQ(chunks[i].Data[13], 3);
    }
    // exiftool joins the chunks back into the same profile.
    const std::string out = dir_.File("out.jpg");
    test::WriteFileBytes(out, written);
    test::RunTool("exiftool",
                  "-b -ICC_Profile " + ShellQuote(out) + " > " + ShellQuote(dir_.File("back.icc")));
    EXPECT_EQ(test::ReadFileBytes(dir_.File("back.icc")), profile);
}

// The record's profile is the profile of the file read last, whatever the record held before:
// a file without one leaves none, so it cannot travel with the next picture's pages.
TEST_F(JpegRoundTripTest, ReadReplacesTheRecordsProfile) {
    const std::string plain = test::MakeJpeg(dir_, "plain.jpg", 16, 16);
    const std::string icc = dir_.File("adobe.icc");
    test::WriteFileBytes(icc, AdobeRgbProfile());
    const std::string tagged = dir_.File("tagged.jpg");
    test::RunTool("jpegtran", "-icc " + ShellQuote(icc) + " -outfile " + ShellQuote(tagged) + " " +
                                  ShellQuote(plain));
    TIOParams params;
    TImBitmap bitmap;
    // The record starts with a 200-byte profile marked as applied, so the read must clear both.
    params.InputProfile = std::make_unique<TImICC>(std::vector<std::uint8_t>(200, 7));
    params.InputProfileApplied = true;
    ASSERT_TRUE(Read(test::ReadFileBytes(plain), params, bitmap));
    EXPECT_FALSE(params.InputProfile);
    EXPECT_FALSE(params.InputProfileApplied);
    EXPECT_FALSE(bitmap.InputProfile);

    // The tagged file sets the Adobe RGB profile, and reading the plain file after it clears the
    // profile again.
    ASSERT_TRUE(Read(test::ReadFileBytes(tagged), params, bitmap));
    ASSERT_TRUE(params.InputProfile);
    EXPECT_EQ(params.InputProfile->Bytes(), AdobeRgbProfile());
    ASSERT_TRUE(Read(test::ReadFileBytes(plain), params, bitmap));
    EXPECT_FALSE(params.InputProfile);
    // The next page written from the record carries no profile.
    const auto segments = test::SegmentsOf(Write(bitmap, params));
    EXPECT_TRUE(test::SegmentsOf(segments, 0xE2).empty());
}

// A photograph stored turned keeps its profile when it is put upright, whichever way it turns:
// the page is written with the bitmap's profile.
TEST_F(JpegRoundTripTest, UprightPictureKeepsItsProfile) {
    const std::string plain = test::MakeJpeg(dir_, "plain.jpg", 24, 16);
    const std::string icc = dir_.File("adobe.icc");
    test::WriteFileBytes(icc, AdobeRgbProfile());
    const std::string tagged = dir_.File("tagged.jpg");
    test::RunTool("jpegtran", "-icc " + ShellQuote(icc) + " -outfile " + ShellQuote(tagged) + " " +
                                  ShellQuote(plain));
    // Orientation 3 turns the picture half round and keeps 24 × 16. Orientation 6 turns it a
    // quarter and gives 16 × 24.
    for (const int orientation : {3, 6}) {
        const std::string turned = dir_.File("turned" + std::to_string(orientation) + ".jpg");
        // -o writes a new file for each orientation and leaves tagged unchanged.
        test::RunTool("exiftool", "-q -Orientation#=" + std::to_string(orientation) + " -o " +
                                      ShellQuote(turned) + " " + ShellQuote(tagged));
        TIOParams params;
        params.AutoAdjustOrientation = 1;
        TImBitmap bitmap;
        ASSERT_TRUE(Read(test::ReadFileBytes(turned), params, bitmap));
        EXPECT_EQ(bitmap.GetWidth(), orientation == 6 ? 16 : 24);
        ASSERT_TRUE(bitmap.InputProfile) << orientation;
        EXPECT_EQ(bitmap.InputProfile->Bytes(), AdobeRgbProfile());
    }
}

TEST_F(JpegRoundTripTest, InteropR03AssumesAdobeRgb) {
    const std::string file = test::MakeJpeg(dir_, "r03.jpg", 16, 16);
    // The file carries only the EXIF interoperability index R03 and no embedded profile.
    test::RunTool("exiftool", "-q -overwrite_original -InteropIndex=R03 " + ShellQuote(file));
    const std::int32_t saved = GlobalSettings().AdobeRgbAssumption;
    // 0 assumes no profile, while 1 and 2 each give the Adobe RGB profile. The global setting is
    // restored after the loop.
    for (const std::int32_t assumption : {0, 1, 2}) {
        GlobalSettings().AdobeRgbAssumption = assumption;
        TIOParams params;
        TImBitmap bitmap;
        ASSERT_TRUE(Read(test::ReadFileBytes(file), params, bitmap));
        EXPECT_EQ(params.ExifInteropIndex, "R03");
        EXPECT_EQ(params.InputProfile != nullptr, assumption != 0) << assumption;
        if (params.InputProfile) { EXPECT_EQ(params.InputProfile->Bytes(), AdobeRgbProfile()); }
    }
    GlobalSettings().AdobeRgbAssumption = saved;
}

TEST(AdobeRgbProfileTest, IsAnRgbDisplayProfileVersionTwo) {
    const std::vector<std::uint8_t>& bytes = AdobeRgbProfile();
    ASSERT_GE(bytes.size(), 128U);
    // Two calls must give identical bytes.
    EXPECT_EQ(bytes, AdobeRgbProfile()) << "same bytes each time";
    cmsHPROFILE profile =
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass);
    // Bytes 8 and 9 of an ICC header hold the version, and the major number must be 2.
    EXPECT_EQ(bytes[8], 2);
    EXPECT_EQ(bytes[9], 0x10);
    char text[64] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    EXPECT_STREQ(text, "Adobe RGB (1998)");
    // The red primary lands where Adobe RGB puts it (D50-adapted, x ≈ 0.6484, y ≈ 0.3309).
    const auto* red = static_cast<cmsCIEXYZ*>(cmsReadTag(profile, cmsSigRedColorantTag));
    ASSERT_NE(red, nullptr);
    // Chromaticity from XYZ: x = X / (X + Y + Z) and y = Y / (X + Y + Z).
    const double sum = red->X + red->Y + red->Z;
    EXPECT_NEAR(red->X / sum, 0.6484, 0.002);
    EXPECT_NEAR(red->Y / sum, 0.3309, 0.002);
    cmsCloseProfile(profile);
}

// Orientation n of the EXIF standard: where the stored pixel (x, y) of a w × h picture is
// shown. The upright picture has size (w, h) for 1-4 and (h, w) for 5-8.
std::pair<int, int> Shown(int orientation, int x, int y, int w, int h) {
    // Example for 6 with w = 24 and h = 16: stored (0, 0) is shown at (15, 0), the top-right
    // corner of the 16-wide upright picture.
    switch (orientation) {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {h - 1 - y, x};
    case 7:
        return {h - 1 - y, w - 1 - x};
    case 8:
        return {y, w - 1 - x};
    default:
        // 1 and any value outside 2 to 8 leave the pixel where it is.
        return {x, y};
    }
}

// The orientation of the first EXIF segment of a marker list, as libexif reads it; 0 when
// there is none.
std::int32_t ExifOrientationOf(const std::vector<TImJpegMarker>& markers) {
    for (const TImJpegMarker& marker : markers) {
        // Only the first EXIF segment counts. If it cannot be read or holds no orientation, the
        // result is also 0.
        if (marker.Marker == 0xE1 && IsExifSegment(marker.Data)) {
            const auto values = ReadExifSegment(marker.Data);
            return values && values->Orientation ? *values->Orientation : 0;
        }
    }
    return 0;
}

TEST_F(JpegRoundTripTest, AllEightOrientations) {
    // Runs once with three-component files read as 24-bit colour, and once with one-component
    // files read natively as 8-bit gray.
    for (const bool native_gray : {false, true}) {
        const std::string file = test::MakeJpeg(dir_, "o.jpg", 24, 16, "", native_gray ? 1 : 3);
        TIOParams plain_params;
        plain_params.JpegNativePixelFormat = native_gray ? 1 : 0;
        TImBitmap stored;
        // The same file read without AutoAdjustOrientation is the reference for where each stored
        // pixel lies.
        ASSERT_TRUE(Read(test::ReadFileBytes(file), plain_params, stored));
        const int bytes = native_gray ? 1 : 3;
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const std::string tagged =
                dir_.File("o" + std::to_string(orientation) + (native_gray ? "g.jpg" : ".jpg"));
            test::RunTool("exiftool", "-q -Orientation#=" + std::to_string(orientation) + " -o " +
                                          ShellQuote(tagged) + " " + ShellQuote(file));
            TIOParams params;
            params.AutoAdjustOrientation = 1;
            params.JpegNativePixelFormat = native_gray ? 1 : 0;
            TImBitmap upright;
            ASSERT_TRUE(Read(test::ReadFileBytes(tagged), params, upright));
            // After turning, the record reports orientation 1.
            EXPECT_EQ(params.ExifOrientation, 1);
            const bool turned = orientation >= 5;
            ASSERT_EQ(upright.GetWidth(), turned ? 16 : 24) << orientation;
            ASSERT_EQ(upright.GetHeight(), turned ? 24 : 16) << orientation;
            int wrong = 0;
            // Compares each of the 24 × 16 stored pixels with the place Shown gives it in the
            // upright bitmap. Mismatches are counted, so one failure reports all of them.
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 24; ++x) {
                    const auto [sx, sy] = Shown(orientation, x, y, 24, 16);
                    wrong += std::memcmp(stored.GetRow(y) + x * bytes,
                                         upright.GetRow(sy) + sx * bytes, bytes) != 0;
                }
            }
            EXPECT_EQ(wrong, 0) << "orientation " << orientation << (native_gray ? " gray" : "");
            // The EXIF segment written back with the upright picture says upright too.
            EXPECT_EQ(ExifOrientationOf(params.JpegMarkers), 1) << orientation;
            // Without AutoAdjustOrientation nothing turns and the value stays.
            TIOParams untouched;
            TImBitmap as_stored;
            ASSERT_TRUE(Read(test::ReadFileBytes(tagged), untouched, as_stored));
            EXPECT_EQ(untouched.ExifOrientation, orientation);
            EXPECT_EQ(as_stored.GetWidth(), 24);
            EXPECT_EQ(ExifOrientationOf(untouched.JpegMarkers), orientation);
            if (orientation == 6 && !native_gray) {
                // exiftool reads the written file as upright.
                const std::string written = dir_.File("written6.jpg");
                // Only colour orientation 6 is written back. With -s3 -n, exiftool prints the bare
                // number and a newline.
                test::WriteFileBytes(written, Write(upright, params));
                EXPECT_EQ(
                    test::ToolOutput("exiftool", "-s3 -n -Orientation " + ShellQuote(written)),
                    "1\n");
            }
        }
    }
}

TEST_F(JpegRoundTripTest, ExifThumbnailInsteadOfPictureCrosscheck) {
    const std::string thumb = test::MakeJpeg(dir_, "thumb.jpg", 20, 15);
    const std::string file = test::MakeJpeg(dir_, "photo.jpg", 200, 150);
    test::RunTool("exiftool",
                  "-q -overwrite_original \"-ThumbnailImage<=" + thumb + "\" " + ShellQuote(file));
    TIOParams params;
    params.GetExifThumbnail = 1;
    TImBitmap bitmap;
    TImMemoryStream stream;
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(file);
    ASSERT_TRUE(stream.WriteAll(bytes.data(), static_cast<std::int64_t>(bytes.size())));
    ASSERT_TRUE(stream.Seek(0));
    IOProgress progress;
    // With GetExifThumbnail set, the line count is 0 and the read does not abort. The bitmap
    // nevertheless holds the 20 × 15 thumbnail, and params.ExifThumbnail is set.
    EXPECT_EQ(ReadJpegStream(stream, bitmap, {}, progress, params), 0);
    EXPECT_FALSE(progress.Aborted());
    EXPECT_EQ(params.GetExifThumbnail, 1);
    ASSERT_EQ(bitmap.GetWidth(), 20);
    ASSERT_EQ(bitmap.GetHeight(), 15);
    ASSERT_TRUE(params.ExifThumbnail);
    const std::string out = dir_.File("thumb.ppm");
    test::RunTool("djpeg", "-pnm -outfile " + ShellQuote(out) + " " + ShellQuote(thumb));
    const test::TPnm expected = test::ReadPnm(out);
    // Pixel (5, 7): byte 2 of our blue-first pixel is red, the first byte of the PPM pixel.
    EXPECT_EQ(bitmap.GetRow(7)[5 * 3 + 2], expected.Pixels[(7 * 20 + 5) * 3]);

    // Not asked for, the thumbnail is not decoded.
    TIOParams plain_params;
    TImBitmap whole;
    ASSERT_TRUE(Read(bytes, plain_params, whole));
    EXPECT_EQ(whole.GetWidth(), 200);
    EXPECT_FALSE(plain_params.ExifThumbnail);

    // Without a thumbnail the picture itself is read, at the size asked for.
    const std::string bare = test::MakeJpeg(dir_, "bare.jpg", 200, 150);
    TIOParams bare_params;
    bare_params.GetExifThumbnail = 1;
    TImBitmap picture;
    ASSERT_TRUE(Read(test::ReadFileBytes(bare), bare_params, picture));
    EXPECT_EQ(picture.GetWidth(), 200);
    EXPECT_FALSE(bare_params.ExifThumbnail);
}

// Ghostscript writes plain CMYK (Adobe transform 0), ImageMagick YCCK (transform 2); both
// store 255 minus the ink, which is what pfCMYK holds.
TEST_F(JpegRoundTripTest, CmykAndYcckFilesCrosscheck) {
    const std::string ps = dir_.File("cmyk.ps");
    test::WriteFileText(ps, "%!\n0.2 0.5 0.1 0.3 setcmykcolor 0 0 36 72 rectfill\n"
                            "0.9 0.0 0.6 0.0 setcmykcolor 36 0 36 72 rectfill showpage\n");
    const std::string cmyk = dir_.File("cmyk.jpg");
    // At 24 dpi a 72-point page is 24 × 24 pixels. The first rectangle covers columns 0 to 11 and
    // the second columns 12 to 23.
    test::RunTool("gs", "-q -sDEVICE=jpegcmyk -r24 -dDEVICEWIDTHPOINTS=72 "
                        "-dDEVICEHEIGHTPOINTS=72 -dFIXEDMEDIA -o " +
                            ShellQuote(cmyk) + " " + ShellQuote(ps));
    const std::string ycck = dir_.File("ycck.jpg");
    test::RunTool("convert", ShellQuote(cmyk) + " -quality 100 " + ShellQuote(ycck));
    // gs writes colour space 3 (CMYK), and convert re-encodes the file as 4 (YCCK).
    for (const auto& [file, space] : {std::pair{cmyk, 3}, std::pair{ycck, 4}}) {
        TIOParams params;
        // Native format keeps the four channels as pfCMYK instead of converting to RGB.
        params.JpegNativePixelFormat = 1;
        TImBitmap bitmap;
        ASSERT_TRUE(Read(test::ReadFileBytes(file), params, bitmap));
        EXPECT_EQ(params.JpegColorSpace, space);
        EXPECT_EQ(params.SamplesPerPixel, 4);
        ASSERT_EQ(bitmap.GetPixelFormat(), pfCMYK);
        // ImageMagick's reading in inks; ours is 255 minus them.
        const std::string raw = dir_.File("inks.cmyk");
        // convert writes raw 8-bit ink values, four bytes per pixel, with no header.
        test::RunTool("convert", ShellQuote(file) + " -depth 8 cmyk:" + ShellQuote(raw));
        const std::vector<std::uint8_t> inks = test::ReadFileBytes(raw);
        const int width = bitmap.GetWidth();
        ASSERT_EQ(inks.size(), static_cast<std::size_t>(width * bitmap.GetHeight() * 4));
        int far = 0;
        for (int y = 0; y < bitmap.GetHeight(); ++y) {
            for (int i = 0; i < width * 4; ++i) {
                const int ours = 255 - bitmap.GetRow(y)[i];
                // Counts samples where 255 minus ours differs from ImageMagick's ink by more than
                // one.
                far += std::abs(ours - inks[static_cast<std::size_t>(y * width * 4 + i)]) > 1;
            }
        }
        EXPECT_EQ(far, 0) << file;
        // The first area: inks 0.2 0.5 0.1 0.3.
        const std::uint8_t* p = bitmap.GetRow(10) + 5 * 4;
        EXPECT_NEAR(p[0], 255 - 51, 2);
        EXPECT_NEAR(p[1], 255 - 128, 2);
        EXPECT_NEAR(p[3], 255 - 77, 2);
    }
}

TEST_F(JpegRoundTripTest, CmykWrittenAndReadBack) {
    // pf24RGB → RGB-to-CMYK → file → CMYK bytes as written.
    TImBitmap bitmap;
    // 16 × 16 pixels, every byte 0.
    ASSERT_TRUE(bitmap.Allocate(16, 16, pf24RGB));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = bitmap.GetRow(y) + x * 3;
            p[0] = 0;
            p[1] = 0;
            p[2] = 0; // black: no colour ink wanted, full black
        }
    }
    // Writes the same bitmap as CMYK (3) and as YCCK (4) at quality 100. Reading back must report
    // the same space and give pfCMYK.
    for (const std::uint8_t space : {std::uint8_t{3}, std::uint8_t{4}}) {
        TIOParams params;
        params.JpegColorSpace = space;
        params.JpegQuality = 100;
        const std::vector<std::uint8_t> bytes = Write(bitmap, params);
        TIOParams back;
        back.JpegNativePixelFormat = 1;
        TImBitmap read;
        ASSERT_TRUE(Read(bytes, back, read));
        EXPECT_EQ(back.JpegColorSpace, space);
        ASSERT_EQ(read.GetPixelFormat(), pfCMYK);
        // ImageMagick reads the same file as black (K ink full).
        const std::string file = dir_.File("black.jpg");
        test::WriteFileBytes(file, bytes);
        const std::string gray = test::ToolOutput(
            "convert", ShellQuote(file) + " -colorspace sRGB -format %[fx:mean] info:");
        // fx:mean is the mean of the sRGB image on a 0 to 1 scale, so below 0.1 means near black.
        EXPECT_LT(std::stod(gray), 0.1) << int(space) << " " << gray;
    }
}

} // namespace
} // namespace im

namespace im {
namespace {

// With ApplyEmbeddedProfiles the pixels go through the profile to sRGB, and the profile is
// not written again.
TEST_F(JpegRoundTripTest, ProfileModeConvertsToSrgb) {
    // The left eight columns are gray and the right eight green. R03 then makes the reader treat
    // the file as Adobe RGB.
    const std::string ppm = dir_.File("two.ppm");
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 16 * 16; ++i) {
        if (i % 16 < 8) {
            pixels.insert(pixels.end(), {128, 128, 128}); // neutral gray stays neutral
        } else {
            pixels.insert(pixels.end(), {0, 200, 0}); // Adobe RGB green is beyond sRGB
        }
    }
    test::WritePnm(ppm, 16, 16, 3, pixels);
    const std::string file = dir_.File("two.jpg");
    test::RunTool("cjpeg",
                  "-sample 1x1 -quality 100 -outfile " + ShellQuote(file) + " " + ShellQuote(ppm));
    test::RunTool("exiftool", "-q -overwrite_original -InteropIndex=R03 " + ShellQuote(file));
    const bool saved = GlobalSettings().ApplyEmbeddedProfiles;
    // ApplyEmbeddedProfiles is global. It is restored right after the read and before any ASSERT,
    // so a failing check cannot leave it set.
    GlobalSettings().ApplyEmbeddedProfiles = true;
    TIOParams params;
    TImBitmap bitmap;
    const bool ok = Read(test::ReadFileBytes(file), params, bitmap);
    GlobalSettings().ApplyEmbeddedProfiles = saved;
    ASSERT_TRUE(ok);
    // Once applied, the profile is used up: InputProfileApplied is set, the R03 index is cleared,
    // and the bitmap carries no profile.
    EXPECT_TRUE(params.InputProfileApplied);
    EXPECT_TRUE(params.ExifInteropIndex.empty()) << "no longer Adobe RGB";
    EXPECT_FALSE(bitmap.InputProfile);
    // Pixel (2, 8) lies in the gray half and (12, 8) in the green half; bytes run blue, green,
    // red.
    const std::uint8_t* gray = bitmap.GetRow(8) + 2 * 3;
    EXPECT_NEAR(gray[0], gray[2], 2);
    EXPECT_NEAR(gray[1], gray[2], 2);
    const std::uint8_t* green = bitmap.GetRow(8) + 12 * 3;
    // Green may drop but must stay near 200, between 181 and 202.
    EXPECT_LT(green[1], 200 + 3);
    EXPECT_GT(green[1], 180);
    EXPECT_EQ(green[2], 0) << "Adobe RGB green has no sRGB red, clipped";
    const auto written = test::SegmentsOf(Write(bitmap, params));
    // No APP2 segment is written, so the converted pixels are not tagged with the profile again.
    EXPECT_TRUE(test::SegmentsOf(written, 0xE2).empty());
}

} // namespace
} // namespace im
