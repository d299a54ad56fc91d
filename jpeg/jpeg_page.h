// The JPEG stream of one document page, for the PDF and PostScript writers: its colour space
// is one a page can declare, so the declaration and the data always agree.
#pragma once

#include <cstdint>

namespace im {

class IOProgress;
class TImBitmap;
class TImStream;
class TIOParams;

// The number of components of the page stream for a JpegColorSpace: 1 for gray (1), else 3.
std::int32_t JpegPageComponents(std::uint8_t color_space);

// Writes one complete JPEG of `bitmap` into `stream` with the JPEG settings of `params`, except
// that a CMYK or YCCK colour space (JpegColorSpace 3 or 4, left behind by reading such a file)
// is written as YCbCr: a page declares gray or RGB, never four components. JpegColorSpace is
// unchanged afterwards. Failures set the abort flag as WriteJpegStream does.
void WriteJpegPageStream(TImStream& stream, TImBitmap& bitmap, TIOParams& params,
                         IOProgress& progress);

} // namespace im
