// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/io_params.h"

#include "bitmap/bitmap.h"
#include "codecs/lzw_encoder.h"

#include <mutex>

namespace im {

void InitImagingLayer() {
    // The once_flag makes every record's constructor share one setup; later calls return at once,
    // even from several threads at the same time.
    static std::once_flag once;
    std::call_once(once, [] { GlobalSettings().DefaultLzwCompressor = &LzwEncode; });
}

TIOParams::TIOParams(TIOParamsOwner* owner) : owner_(owner) {
    // This runs before SetDefaults because SetDefaults copies DefaultLzwCompressor out of the
    // global settings.
    InitImagingLayer();
    SetDefaults();
}

TIOParams::~TIOParams() = default;

void TIOParams::SetDefaults() {
    // Assigning a fresh TIOParamsFields through the base reference resets every field and releases
    // ExifThumbnail and InputProfile, while dpi_x_, dpi_y_ and owner_ are left as they were.
    static_cast<TIOParamsFields&>(*this) = TIOParamsFields{};
    const TImGlobalSettings& settings = GlobalSettings();
    if (owner_ != nullptr) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        // Without an owner, or when it holds no bitmap, ImageWidth and ImageHeight keep the 0 of
        // the fresh fields.
        if (owner_->PlatformBitmapSize(width, height)) {
            ImageWidth = width;
            ImageHeight = height;
        }
    }
    // Each setter tells the owner, so an owner's DpiChanged runs twice, the first time with the
    // new x and the old y.
    SetDpiX(settings.DefaultDpi);
    SetDpiY(settings.DefaultDpi);
    // SetDpiX and SetDpiY mirror the resolution into EXIF; a fresh record has no EXIF values.
    ExifXResolution = 0.0;
    ExifYResolution = 0.0;
    LzwCompressor = settings.DefaultLzwCompressor;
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
    // This is a deep copy: each record owns its own profile and can be destroyed without the
    // other.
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
