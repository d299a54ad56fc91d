// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures reduced to fewer pixels by area averaging: every pixel made is the mean of the
// source area it covers, the source pixels on its edges weighted by the share they cover.
#pragma once

#include <cstdint>

namespace im {

class TImBitmap;

// Makes `target` a width × height copy of `source` (each side from 1 to the source's), in the
// source's format:
// - pf24RGB and pf8g are averaged in linear light (sRGB decoded, averaged, encoded again), so a
//   fine black-and-white pattern becomes the gray it looks from afar, not a darker one; a pixel
//   whose three samples are equal stays gray;
// - pf1g becomes black where ink covers at least half a source pixel's width of the pixel made
//   (a share of 1/(2f) of its area, f source pixels a pixel along the more reduced side, at most
//   one half), so that a line one source pixel wide stays a line at any factor.
// False for any other format, a size out of range, or a target that cannot be allocated (then
// empty); `source` is not changed.
[[nodiscard]] bool Downsample(TImBitmap& source, std::int32_t width, std::int32_t height,
                              TImBitmap& target);

} // namespace im
