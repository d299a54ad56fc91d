// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/io_params.h"

#include "bitmap/bitmap.h"
#include "codecs/lzw_encoder.h"

#include <gtest/gtest.h>

namespace im {
namespace {

// These expectations assume GlobalSettings() still holds its own default DPI and compressor, since
// the record takes both from there when it is built; the next test restores the DPI it changes so
// that these values keep holding.
TEST(TIOParamsTest, NewRecordHasDefaults) {
    const TIOParams params;
    EXPECT_EQ(params.PsCompression, 1);
    EXPECT_EQ(params.PdfCompression, 2);
    EXPECT_EQ(params.PsPaperWidth, 595);
    EXPECT_EQ(params.PsPaperHeight, 842);
    EXPECT_EQ(params.PdfPaperWidth, 595);
    EXPECT_EQ(params.PdfPaperHeight, 842);
    EXPECT_EQ(params.PsTitle, "No Title");
    EXPECT_EQ(params.DpiX(), 300);
    EXPECT_EQ(params.DpiY(), 300);
    EXPECT_EQ(params.BitsPerSample, 8);
    EXPECT_EQ(params.SamplesPerPixel, 3);
    EXPECT_EQ(params.JpegQuality, 80);
    EXPECT_EQ(params.JpegColorSpace, 2);
    EXPECT_EQ(params.JpegChromaSampling, 1);
    EXPECT_EQ(params.JpegScale, 1);
    EXPECT_EQ(params.JpegScaleUsed, 1);
    EXPECT_EQ(params.FileType, 0);
    EXPECT_TRUE(params.FileName.empty());
    EXPECT_TRUE(params.JpegMarkers.empty());
    EXPECT_EQ(params.InputProfile, nullptr);
    EXPECT_TRUE(params.PdfTitle.empty());
    EXPECT_EQ(params.LzwCompressor, GlobalSettings().DefaultLzwCompressor);
}

// The settings are restored before any assertion, yet the record still reports 72. So the default
// DPI is taken once at construction, not read again on each DpiX() or DpiY() call.
TEST(TIOParamsTest, DefaultDpiComesFromGlobalSettings) {
    const std::int32_t saved = GlobalSettings().DefaultDpi;
    GlobalSettings().DefaultDpi = 72;
    const TIOParams params;
    GlobalSettings().DefaultDpi = saved;
    EXPECT_EQ(params.DpiX(), 72);
    EXPECT_EQ(params.DpiY(), 72);
}

// ResetImageInfo drops what came from the last image read (markers, input profile, EXIF
// orientation) but keeps the output options set on the record, here paper width and both
// compressions.
TEST(TIOParamsTest, ResetImageInfoKeepsOptions) {
    TIOParams params;
    params.PdfPaperWidth = 612;
    params.PdfCompression = 3;
    params.PsCompression = 2;
    params.JpegMarkers.push_back({0xE1, {1, 2, 3}});
    params.InputProfile = std::make_unique<TImICC>(std::vector<std::uint8_t>{1, 2});
    params.ExifOrientation = 6;
    params.ResetImageInfo();
    EXPECT_EQ(params.PdfPaperWidth, 612);
    EXPECT_EQ(params.PdfCompression, 3);
    EXPECT_EQ(params.PsCompression, 2);
    EXPECT_TRUE(params.JpegMarkers.empty());
    EXPECT_EQ(params.InputProfile, nullptr);
    EXPECT_EQ(params.ExifOrientation, 0);
}

// Unlike ResetImageInfo, SetDefaults puts output options and DPI back too. The 300 assumes
// GlobalSettings().DefaultDpi is at its default.
TEST(TIOParamsTest, SetDefaultsRestoresEveryOption) {
    TIOParams params;
    params.PdfPaperWidth = 612;
    params.PsTitle = "x";
    params.SetDpiX(72);
    params.SetDefaults();
    EXPECT_EQ(params.PdfPaperWidth, 595);
    EXPECT_EQ(params.PsTitle, "No Title");
    EXPECT_EQ(params.DpiX(), 300);
}

// Records the last DPI pair it was told and counts calls; it always reports a 640 × 480 platform
// bitmap and success.
class RecordingOwner : public TIOParamsOwner {
public:
    void DpiChanged(std::int32_t dpi_x, std::int32_t dpi_y) override {
        last_x = dpi_x;
        last_y = dpi_y;
        ++calls;
    }
    bool PlatformBitmapSize(std::int32_t& width, std::int32_t& height) const override {
        width = 640;
        height = 480;
        return true;
    }
    std::int32_t last_x = 0, last_y = 0;
    int calls = 0;
};

// Setting one axis tells the owner both: after SetDpiX(200) the owner sees 200 and the unchanged
// default 300 for Y. Each setter also mirrors its value into the matching EXIF resolution as a
// double.
TEST(TIOParamsTest, DpiSetterMirrorsExifAndTellsOwner) {
    RecordingOwner owner;
    TIOParams params(&owner);
    params.SetDpiX(200);
    EXPECT_EQ(params.DpiX(), 200);
    EXPECT_DOUBLE_EQ(params.ExifXResolution, 200.0);
    EXPECT_EQ(owner.last_x, 200);
    EXPECT_EQ(owner.last_y, 300);
    params.SetDpiY(150);
    EXPECT_DOUBLE_EQ(params.ExifYResolution, 150.0);
    EXPECT_EQ(owner.last_y, 150);
}

// With an owner, the constructor takes the image size from PlatformBitmapSize; without one, the
// width stays 0.
TEST(TIOParamsTest, ImageSizeDefaultsToOwnersPlatformBitmap) {
    RecordingOwner owner;
    const TIOParams with_owner(&owner);
    EXPECT_EQ(with_owner.ImageWidth, 640);
    EXPECT_EQ(with_owner.ImageHeight, 480);
    const TIOParams without_owner;
    EXPECT_EQ(without_owner.ImageWidth, 0);
}

TEST(TIOParamsTest, NewRecordCompressesWithLzwEncode) {
    const TIOParams params;
    EXPECT_EQ(GlobalSettings().DefaultLzwCompressor, &LzwEncode);
    EXPECT_EQ(params.LzwCompressor, &LzwEncode);
}

} // namespace
// A fresh 4 × 3 thumbnail is installed before each call, so ResetImageInfo and SetDefaults are
// each shown to release it on their own.
TEST(TIOParamsTest, ExifThumbnailIsDroppedWithTheImageInfo) {
    TIOParams params;
    EXPECT_EQ(params.ExifThumbnail, nullptr);
    params.ExifThumbnail = std::make_unique<TImBitmap>(4, 3, pf24RGB);
    params.ResetImageInfo();
    EXPECT_EQ(params.ExifThumbnail, nullptr);
    params.ExifThumbnail = std::make_unique<TImBitmap>(4, 3, pf24RGB);
    params.SetDefaults();
    EXPECT_EQ(params.ExifThumbnail, nullptr);
}

} // namespace im
