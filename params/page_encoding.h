// SPDX-License-Identifier: GPL-3.0-or-later
// What one page is encoded with: a small value made from the options and the picture's
// description, which the PDF and PostScript page encoders and the JPEG page writer read and
// never change. What they chose comes back with the encoded page.
#pragma once

#include "params/compression.h"
#include "params/fit_to_paper.h"
#include "params/io_params.h"

#include <cstdint>
#include <optional>
#include <span>

namespace im {

// The settings of a page's JPEG stream (the record's JpegQuality, JpegDctMethod, ...).
struct TImJpegSettings {
    std::int32_t Quality = 80;
    std::uint8_t DctMethod = 0;      // 0 slow integer, 1 fast integer, 2 float
    std::uint8_t ChromaSampling = 1; // 0 4:2:2, 1 4:2:0, 2 4:4:4
    bool OptimalHuffman = false;
    std::int32_t Smoothing = 0;
    bool Progressive = false;
};

struct TImPageEncoding {
    // Automatic: chosen for the page by ChooseCompression.
    TImCompression Compression = TImCompression::RunLength;
    // A picture whose pixels are all gray is one gray channel, and a PDF Flate page of few
    // colours may be indexed (TImCompressionChoice). Always on under Automatic.
    bool ExactColours = false;
    TImJpegSettings Jpeg;
    // The LZW compressor of LZW pages (the record's LzwCompressor); without one an LZW page is
    // raw rows.
    TImLzwCompressor Lzw = nullptr;
    // The picture as it was read: its JPEG colour space (0 RGB, 1 gray, 2 YCbCr, 3 CMYK, 4
    // YCCK; a page stream is gray for 1 and YCbCr for the others but RGB), its resolution, its
    // metadata segments and its colour profile. Borrowed: they must outlive the encoding. The
    // profile is null when there is none or when it was applied to the pixels.
    std::uint8_t JpegColorSpace = 2;
    std::int32_t DpiX = 300;
    std::int32_t DpiY = 300;
    std::span<const TImJpegMarker> Markers;
    const TImICC* Profile = nullptr;
    // The page's own paper and placement; none fits the picture on the document's paper.
    std::optional<TImPagePlacement> Placement;
};

// The JPEG settings of the record.
TImJpegSettings JpegSettingsOf(const TIOParams& params);

// The encoding the record describes for a page of `kind`: PdfCompression and PdfExactColours, or
// PsCompression and PsExactColours, the JPEG settings, the LZW compressor, and the picture's colour
// space, resolution, segments and profile (InputProfile unless InputProfileApplied), borrowed from
// `params`. The one place where the record's numbers become an encoding.
TImPageEncoding PageEncodingOf(const TIOParams& params, TImDocumentKind kind);

} // namespace im
