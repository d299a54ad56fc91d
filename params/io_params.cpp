// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/io_params.h"

#include "bitmap/bitmap.h"
#include "codecs/lzw_encoder.h"

#include <mutex>

namespace im {

void InitImagingLayer() {
    static std::once_flag once;
    std::call_once(once, [] { GlobalSettings().DefaultLzwCompressor = &LzwEncode; });
}

TIOParams::TIOParams(TIOParamsOwner* owner) : owner_(owner) {
    InitImagingLayer();
    SetDefaults();
}

TIOParams::~TIOParams() = default;

void TIOParams::SetDefaults() {
    const TImGlobalSettings& settings = GlobalSettings();
    BitsPerSample = 8;
    FileName.clear();
    SamplesPerPixel = 3;
    ImageWidth = 0;
    ImageHeight = 0;
    if (owner_ != nullptr) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        if (owner_->PlatformBitmapSize(width, height)) {
            ImageWidth = width;
            ImageHeight = height;
        }
    }
    SetDpiX(settings.DefaultDpi);
    SetDpiY(settings.DefaultDpi);
    FileType = 0;
    ImageIndex = 0;
    ImageCount = 0;
    StoredWidth = 0;
    StoredHeight = 0;
    LzwCompressor = settings.DefaultLzwCompressor;
    JpegColorSpace = 2;
    JpegQuality = 80;
    JpegDctMethod = 0;
    JpegChromaSampling = 1;
    JpegOptimalHuffman = 0;
    JpegSmoothing = 0;
    JpegProgressive = 0;
    JpegScale = 1;
    JpegMarkers.clear();
    JpegScaleUsed = 1;
    JpegWarningCount = 0;
    JpegWarningCode = 0;
    AutoAdjustOrientation = 0;
    GetExifThumbnail = 0;
    ExifOrientation = 0;
    ExifThumbnail.reset();
    ExifXResolution = 0.0;
    ExifYResolution = 0.0;
    ExifResolutionUnit = 0;
    ExifInteropIndex.clear();
    IptcRecords.clear();
    XmpText.clear();
    AnnotationData.clear();
    PsPaperWidth = 595;
    PsPaperHeight = 842;
    PsCompression = 1;
    PsExactColours = 0;
    PsTitle = "No Title";
    PdfPaperWidth = 595;
    PdfPaperHeight = 842;
    PdfCompression = 2;
    PdfExactColours = 0;
    PdfTitle.clear();
    PdfAuthor.clear();
    PdfSubject.clear();
    PdfKeywords.clear();
    JpegNativePixelFormat = 0;
    InputProfile.reset();
    InputProfileApplied = false;
}

void TIOParams::ResetImageInfo() {
    JpegMarkers.clear();
    InputProfile.reset();
    InputProfileApplied = false;
    ExifOrientation = 0;
    ExifThumbnail.reset();
    ExifXResolution = 0.0;
    ExifYResolution = 0.0;
    ExifResolutionUnit = 0;
    ExifInteropIndex.clear();
    IptcRecords.clear();
    XmpText.clear();
    AnnotationData.clear();
}

void CopyPictureDescription(const TIOParams& picture, TIOParams& page) {
    page.JpegColorSpace = picture.JpegColorSpace;
    page.SetDpiX(picture.DpiX());
    page.SetDpiY(picture.DpiY());
    page.JpegMarkers = picture.JpegMarkers;
    page.InputProfile =
        picture.InputProfile ? std::make_unique<TImICC>(*picture.InputProfile) : nullptr;
    page.InputProfileApplied = picture.InputProfileApplied;
}

void TIOParams::SetDpiX(std::int32_t dpi) {
    dpi_x_ = dpi;
    ExifXResolution = dpi;
    if (owner_ != nullptr) { owner_->DpiChanged(dpi_x_, dpi_y_); }
}

void TIOParams::SetDpiY(std::int32_t dpi) {
    dpi_y_ = dpi;
    ExifYResolution = dpi;
    if (owner_ != nullptr) { owner_->DpiChanged(dpi_x_, dpi_y_); }
}

} // namespace im
