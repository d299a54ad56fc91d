// SPDX-License-Identifier: GPL-3.0-or-later
// The libjpeg settings and segments of every JPEG stream this adapter writes, shared by the
// pixel encoder and the coefficient re-encoder so that both write the same headers.
#pragma once

#include "jpeg/jpeg_library.h"
#include "params/io_params.h"
#include "params/page_encoding.h"

#include <cstdint>

#include <jpeglib.h>

namespace im {

class IOProgress;
class TImStream;

// What the compressor is set to from a parameter record: plain data, so that it can be applied
// inside TJpegCompressor::Run.
struct TJpegWriteSettings {
    J_COLOR_SPACE FileSpace = JCS_YCbCr;
    UINT16 XDensity = 0; // JFIF density, dots per inch
    UINT16 YDensity = 0;
    J_DCT_METHOD DctMethod = JDCT_ISLOW;
    bool Optimize = false;
    int Smoothing = 0;
    int Quality = 80;
    std::uint8_t ChromaSampling = 1; // 0 4:2:2, 1 4:2:0, 2 4:4:4
    bool Progressive = false;
};

// The settings of `params`: JpegColorSpace (0 RGB, 1 gray, 2 YCbCr, 3 CMYK, 4 YCCK), the
// resolution (0 takes the default), JpegDctMethod, JpegOptimalHuffman, JpegSmoothing,
// JpegQuality, JpegChromaSampling and JpegProgressive.
TJpegWriteSettings JpegWriteSettings(const TIOParams& params);
// The same from a page's JPEG settings, the colour space it is written in and its resolution.
TJpegWriteSettings JpegWriteSettings(const TImJpegSettings& jpeg, std::uint8_t color_space,
                                     std::int32_t dpi_x, std::int32_t dpi_y);

// The decoder's DCT method for a JpegDctMethod value: 1 fast integer, 2 float, else slow integer.
J_DCT_METHOD JpegDctMethod(std::uint8_t value);

// Sets `info` up for a stream with `settings`: defaults, colour space, JFIF density, DCT method,
// Huffman optimisation, smoothing, quality tables, the luminance sampling factors of a YCbCr
// file (chroma 1 × 1), a JFIF segment for CMYK files and simple progression. `info` has its
// in_color_space and input_components set. Library calls only: runs inside
// TJpegCompressor::Run, before jpeg_start_compress or jpeg_write_coefficients.
void ApplyJpegWriteSettings(jpeg_compress_struct& info, const TJpegWriteSettings& settings);

// Makes JpegMarkers of `params` what a stream written from the record carries: the ICC chunks
// rebuilt from InputProfile when it was not applied, sorted for writing.
void PrepareJpegSegments(TIOParams& params);

// Writes `segments` after the frame's start, in their order, Adobe APP14 segments left out (the
// library writes its own). False on a library error.
[[nodiscard]] bool WriteJpegSegmentList(TJpegCompressor& jpeg,
                                        const std::vector<TImJpegMarker>& segments);

// WriteJpegStream with the settings and segments given: `segments` are written as they stand.
// What WriteJpegStream and the page writer share; defined in jpeg_codec.cpp.
void WriteJpegPixels(TImStream& stream, TImBitmap& bitmap, const TJpegWriteSettings& settings,
                     const std::vector<TImJpegMarker>& segments, IOProgress& progress);

} // namespace im
