// SPDX-License-Identifier: GPL-3.0-or-later
// The I/O parameter record: what the last picture read looked like and the options of every
// output format. One record belongs to each I/O component.
#pragma once

#include "bitmap/global_settings.h"
#include "bitmap/icc_profile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace im {

class TImBitmap;

// One metadata segment of a JPEG file (APPn or COM), kept in file order for re-writing.
struct TImJpegMarker {
    std::uint8_t Marker = 0; // 0xE0..0xEF for APP0..APP15, 0xFE for COM
    std::vector<std::uint8_t> Data;
    bool operator==(const TImJpegMarker&) const = default;
};

// One IPTC-IIM data set (record number, data set number, value bytes) from the IPTC-NAA
// resource of a Photoshop APP13 segment, in file order.
struct TImIptcRecord {
    std::uint8_t Record = 0;
    std::uint8_t DataSet = 0;
    std::vector<std::uint8_t> Data;
    bool operator==(const TImIptcRecord&) const = default;
};

// What the record asks of the component that owns it. Both hooks are optional.
class TIOParamsOwner {
public:
    virtual ~TIOParamsOwner() = default;
    // The resolution of the picture changed; an attached viewer follows it.
    virtual void DpiChanged(std::int32_t dpi_x, std::int32_t dpi_y) = 0;
    // The size of the platform bitmap the owner holds; false when it holds none.
    virtual bool PlatformBitmapSize(std::int32_t& width, std::int32_t& height) const = 0;
};

// Sets up the process-wide parts of the imaging layer (the default LZW compressor). Runs once;
// every parameter record calls it before taking its defaults.
void InitImagingLayer();

// The fields of a parameter record, each with its default. LzwCompressor's default and the
// resolution come from the global settings and ImageWidth and ImageHeight from the owner when a
// record takes its defaults (TIOParams::SetDefaults).
struct TIOParamsFields {
    std::int32_t BitsPerSample = 8;
    std::string FileName; // UTF-8 path
    std::int32_t SamplesPerPixel = 3;
    std::int32_t ImageWidth = 0;
    std::int32_t ImageHeight = 0;
    std::int32_t FileType = 0;
    std::int32_t ImageIndex = 0;
    std::int32_t ImageCount = 0;
    std::int32_t StoredWidth = 0;
    std::int32_t StoredHeight = 0;
    TImLzwCompressor LzwCompressor = nullptr;
    std::uint8_t JpegColorSpace = 2; // 0 RGB, 1 gray, 2 YCbCr, 3 CMYK, 4 YCCK
    std::int32_t JpegQuality = 80;
    std::uint8_t JpegDctMethod = 0;
    std::uint8_t JpegChromaSampling = 1;
    std::uint8_t JpegOptimalHuffman = 0;
    std::int32_t JpegSmoothing = 0;
    std::uint8_t JpegProgressive = 0;
    std::uint8_t JpegScale = 1;
    std::vector<TImJpegMarker> JpegMarkers;
    std::int32_t JpegScaleUsed = 1;
    std::int32_t JpegWarningCount = 0;
    std::int32_t JpegWarningCode = 0;
    std::uint8_t AutoAdjustOrientation = 0;
    std::uint8_t GetExifThumbnail = 0;
    std::int32_t ExifOrientation = 0;
    std::unique_ptr<TImBitmap> ExifThumbnail; // the EXIF thumbnail of the last picture read
    double ExifXResolution = 0.0;
    double ExifYResolution = 0.0;
    std::int32_t ExifResolutionUnit = 0;
    std::string ExifInteropIndex;
    // Metadata of the picture last read besides EXIF: the IPTC data sets, the XMP packet text
    // and the bytes of our own annotation segment (after its "IMLAYERANNOT" signature).
    std::vector<TImIptcRecord> IptcRecords;
    std::string XmpText;
    std::vector<std::uint8_t> AnnotationData;
    std::int32_t PsPaperWidth = 595; // points
    std::int32_t PsPaperHeight = 842;
    std::uint8_t PsCompression = 1;
    // 0 as the wizard writes pages; 1 (the command line): a picture whose pixels are all gray
    // is one 8-bit gray channel, run-length coded, unless the page is JPEG.
    std::uint8_t PsExactColours = 0;
    std::string PsTitle = "No Title";
    std::int32_t PdfPaperWidth = 595;
    std::int32_t PdfPaperHeight = 842;
    std::uint8_t PdfCompression = 2;
    // 0 as the wizard writes pages: every picture that is not black and white is an RGB image.
    // 1 (the command line): a picture whose pixels are all gray is a DeviceGray image in every
    // compression, and under Flate one of at most 256 colours an indexed image.
    std::uint8_t PdfExactColours = 0;
    std::string PdfTitle;
    std::string PdfAuthor;
    std::string PdfSubject;
    std::string PdfKeywords;
    std::uint8_t JpegNativePixelFormat = 0;
    std::unique_ptr<TImICC> InputProfile;
    // True once a read converted the pixels through InputProfile: a write then does not embed
    // it again.
    bool InputProfileApplied = false;
};

class TIOParams : public TIOParamsFields {
public:
    explicit TIOParams(TIOParamsOwner* owner = nullptr);
    ~TIOParams();
    TIOParams(const TIOParams&) = delete;
    TIOParams& operator=(const TIOParams&) = delete;

    // Puts every field back to its default.
    void SetDefaults();
    // Clears the metadata of the previous picture; option fields stay as they are.
    void ResetImageInfo();

    std::int32_t DpiX() const { return dpi_x_; }
    std::int32_t DpiY() const { return dpi_y_; }
    // Store the value, mirror it into the EXIF resolution and tell the owner's viewer.
    void SetDpiX(std::int32_t dpi);
    void SetDpiY(std::int32_t dpi);

    TIOParamsOwner* Owner() const { return owner_; }

private:
    std::int32_t dpi_x_ = 300;
    std::int32_t dpi_y_ = 300;
    TIOParamsOwner* owner_ = nullptr;
};

// Copies into `page` what a page is encoded with from `picture`, the record the picture was
// read into: JpegColorSpace, DpiX and DpiY, the metadata segments (JpegMarkers) and the colour
// profile (InputProfile, a copy, and InputProfileApplied). A page encoded from a record of its
// own then carries what a page encoded from the reading record carries.
void CopyPictureDescription(const TIOParams& picture, TIOParams& page);

} // namespace im
