// The JPEG stream of one document page, for the PDF and PostScript writers: its colour space
// is one a page can declare, so the declaration and the data always agree.
#pragma once

#include <cstdint>
#include <functional>

namespace im {

class IOProgress;
class TImBitmap;
class TImStream;
class TIOParams;
class TImICC;

// The number of components of the page stream for a JpegColorSpace: 1 for gray (1), else 3.
std::int32_t JpegPageComponents(std::uint8_t color_space);

// The record's colour profile (InputProfile) when it describes the data of the page stream
// written from `params`: a gray profile for a gray page, an RGB profile for a three-component
// page (RGB, or YCbCr, which codes RGB data). nullptr when there is none, when it was applied to
// the pixels while reading (InputProfileApplied), or when it describes other data: a CMYK
// profile left by a CMYK or YCCK picture, whose page is YCbCr, or an RGB profile with a gray page.
const TImICC* JpegPageProfile(const TIOParams& params);

// Runs `write` with `params` as a page stream sees it: JpegColorSpace 3 or 4 as YCbCr (2), and,
// when JpegPageProfile gives no profile, neither InputProfile nor the "ICC_PROFILE" APP2 chunks
// of JpegMarkers. Everything is back afterwards, whatever happens.
void WithJpegPageRecord(TIOParams& params, const std::function<void()>& write);

// Writes one complete JPEG of `bitmap` into `stream` with the JPEG settings, segments and
// profile of `params`, except that
// - a CMYK or YCCK colour space (JpegColorSpace 3 or 4, left behind by reading such a file) is
//   written as YCbCr: a page declares gray or RGB, never four components;
// - a profile that JpegPageProfile does not give travels neither as InputProfile nor as the
//   "ICC_PROFILE" APP2 chunks of JpegMarkers: the page carries no profile then.
// JpegColorSpace, InputProfile and (in that second case) JpegMarkers are unchanged afterwards.
// Failures set the abort flag as WriteJpegStream does.
void WriteJpegPageStream(TImStream& stream, TImBitmap& bitmap, TIOParams& params,
                         IOProgress& progress);

} // namespace im
