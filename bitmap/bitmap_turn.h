// SPDX-License-Identifier: GPL-3.0-or-later
// Turning a picture by quarter turns, for pages whose text runs sideways or upside down.
#pragma once

#include <cstdint>

namespace im {

class TImBitmap;

// Turns `bitmap` clockwise by `quarter_turns` × 90° (any integer; 0 and multiples of 4 leave it
// alone). Works on pf1g and on the byte-per-sample formats (8, 24, 32 bits per pixel) without a
// palette; the picture keeps its input profile. False for other formats (the picture untouched)
// and when no storage for the turned picture can be obtained (the picture may then be empty).
[[nodiscard]] bool TurnBitmap(TImBitmap& bitmap, std::int32_t quarter_turns);

} // namespace im
