// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG codec adapter: decodes a JPEG byte stream into a bitmap and compresses a bitmap into
// one, through libjpeg-turbo (6b interface, blue-green-red pixel order). The metadata segments
// (APPn, COM) and the colour profile travel from the last read to the next write through the
// parameter record.
#pragma once

#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"

#include <cstdint>

namespace im {

class TImBitmap;

// How ReadJpegStream is asked to read; the defaults are the file loader's choices except
// NativeFormat, which the loader takes from JpegNativePixelFormat.
struct TImJpegReadOptions {
    // A separate abbreviated stream holding only tables, read before the image stream.
    TImStream* TablesStream = nullptr;
    // Keep gray (pf8g) and CMYK (pfCMYK) pictures in their own format instead of pf24RGB.
    bool NativeFormat = false;
    // Scan lines to store; -1 means all.
    std::int32_t MaxLines = -1;
    // Collect the ICC profile of the APP2 chunks into InputProfile.
    bool ReadProfile = true;
    // With ApplyEmbeddedProfiles: convert the pixels through the profile.
    bool ApplyProfile = true;
    // Turn CMYK bytes into 255 minus themselves before converting to RGB.
    bool InvertCmyk = false;
    // Read EXIF (resolution, orientation, interoperability index) from the saved segments.
    bool ParseMetadata = true;
    // With ParseMetadata: also fill IptcRecords, XmpText and AnnotationData. Nothing in a
    // conversion reads them, so a read parses them only when asked.
    bool ParseOtherMetadata = false;
    // Keep YCbCr samples as they are (no colour conversion, no swap of RGB files).
    bool RawColor = false;
    // Fill the image description and metadata only; no pixels.
    bool HeaderOnly = false;
};

// Decodes the JPEG that starts at the stream position, or up to 149 bytes after it, into
// `bitmap` and fills the image description, the JPEG fields and the metadata of `params`.
// Returns the number of scan lines stored. Bad or refused data (no JPEG start, a library error,
// a picture larger than MaxImagePixels, lines missing) sets progress.AbortFlag; nothing throws.
// A file cut short still decodes every line, with JpegWarningCount above 0.
std::int32_t ReadJpegStream(TImStream& stream, TImBitmap& bitmap, const TImJpegReadOptions& options,
                            IOProgress& progress, TIOParams& params);

// Writes one complete JPEG (SOI to EOI) of `bitmap` at the stream position with the JPEG
// options, resolution, metadata segments and profile of `params`; JpegMarkers is left sorted
// (and its ICC chunks rebuilt) as written. An empty bitmap, a library error or a short write
// sets progress.AbortFlag.
void WriteJpegStream(TImStream& stream, TImBitmap& bitmap, TIOParams& params, IOProgress& progress);

} // namespace im
