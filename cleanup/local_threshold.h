// SPDX-License-Identifier: GPL-3.0-or-later
// The local threshold shared by black-and-white pages and the skew search (which measures the
// text lines on the same bits the page would get).
#pragma once

#include "cleanup/leptonica_pix.h"

#include <cstdint>

namespace im {

// A 1-bit image of 8-bit `gray` (Leptonica's 1 = black): Sauvola's threshold over a window of
// about a twelfth of an inch each side of the pixel at `dpi` (0: 300). Pictures too small for
// such a window take one threshold at mid-gray. Empty when memory runs out.
TImPix LocalThreshold(PIX* gray, std::int32_t dpi);

} // namespace im
