// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG stream of one document page, for the PDF and PostScript writers: its colour space
// is one a page can declare, so the declaration and the data always agree.
#pragma once

#include "params/page_encoding.h"

#include <cstdint>
#include <vector>

namespace im {

class IOProgress;
class TImBitmap;
class TImStream;
class TImICC;

// The number of components of the page stream for a JpegColorSpace: 1 for gray (1), else 3.
std::int32_t JpegPageComponents(std::uint8_t color_space);

// The colour space a page stream of the encoding is written in: gray (1) when `gray`, YCbCr (2)
// for a CMYK or YCCK picture (a page declares gray or RGB, never four components), else the
// picture's own.
std::uint8_t JpegPageColorSpace(const TImPageEncoding& encoding, bool gray);

// The encoding's profile when it describes the data of the page stream: a gray profile for a
// gray page, an RGB profile for a three-component page (RGB, or YCbCr, which codes RGB data).
// nullptr when there is none or when it describes other data: a CMYK profile left by a CMYK or
// YCCK picture, whose page is YCbCr, or an RGB profile with a gray page.
const TImICC* JpegPageProfile(const TImPageEncoding& encoding, bool gray = false);

// The metadata segments of a page stream: the encoding's segments without their ICC chunks, and
// the chunks of JpegPageProfile's profile when there is one, sorted for writing.
std::vector<TImJpegMarker> JpegPageSegments(const TImPageEncoding& encoding, bool gray = false);

// Writes one complete JPEG of `bitmap` into `stream` with the JPEG settings and resolution of
// `encoding`, in JpegPageColorSpace, carrying JpegPageSegments. Returns the number of components
// written (1 or 3). Failures set the abort flag as WriteJpegStream does.
std::int32_t WriteJpegPage(TImStream& stream, TImBitmap& bitmap, const TImPageEncoding& encoding,
                           bool gray, IOProgress& progress);

// The same for the encoding a parameter record describes (PageEncodingOf), without gray.
const TImICC* JpegPageProfile(const TIOParams& params);
void WriteJpegPageStream(TImStream& stream, TImBitmap& bitmap, const TIOParams& params,
                         IOProgress& progress);

} // namespace im
