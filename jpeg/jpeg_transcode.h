// Re-encoding a JPEG page in the DCT domain: the source's quantised coefficients are brought to
// the page's quantisation tables and entropy-coded again, without inverse and forward
// transforms, colour conversion or chroma resampling. EXIF turns are done on the blocks when
// the picture's size is a whole number of MCUs in every dimension a turn mirrors.
#pragma once

#include "bitmap/streams.h"
#include "params/io_params.h"

#include <cstdint>

namespace im {

// A quantised coefficient `value` of a table entry `from` in the table entry `to`: value × from
// / to rounded to the nearest integer, halves away from zero, within ±32,767. With `dead_zone`
// (the AC coefficients) a fraction must reach 9/16 instead of 1/2 to round away from zero:
// the coefficients of photos cluster toward zero within each step of the source's table, so
// the value nearer zero is on average the nearer one to the picture's own, and it takes fewer
// bits (the pages come out 3 to 8% smaller than with plain rounding at the same PSNR).
std::int32_t RequantiseCoefficient(std::int32_t value, std::int32_t from, std::int32_t to,
                                   bool dead_zone);

// How a turn by EXIF orientation `orientation` (2 to 8) is made of a transposition followed by
// a mirror of the columns and a flip of the rows; nothing for 1 and for every other value.
struct TImJpegTurn {
    bool Transpose = false;
    bool MirrorColumns = false;
    bool FlipRows = false;
};
TImJpegTurn JpegTurnOf(std::int32_t orientation);

// Writes into `target` the page stream the pixel path writes from the record `params`
// (WriteJpegPageStream) for the JPEG that starts at the position of `source` (or up to 149
// bytes after it), decoded and turned upright by `orientation`: the same frame, quantisation
// tables, JFIF density and metadata segments (`params` describes the picture as
// CopyPictureDescription leaves it, with the EXIF orientation in its segments already set to 1 when
// the picture is turned). Huffman tables are optimised when `optimize` or JpegOptimalHuffman asks
// for it.
//
// False, with nothing useful in `target`, where the pixel path has to make the page: the page is
// not YCbCr or gray, or the source's colour space or chroma sampling (transposed for turns by a
// quarter) differs from the page's, samples are not 8 bits, JpegSmoothing is on, the source is
// damaged (a library error or warning), or a turn mirrors a dimension that is not a whole
// number of MCUs.
[[nodiscard]] bool TranscodeJpegPageStream(TImStream& source, TImStream& target, TIOParams& params,
                                           std::int32_t orientation, bool optimize);

} // namespace im
