// SPDX-License-Identifier: GPL-3.0-or-later
// Turning and mirroring a picture: quarter turns for pages whose text runs sideways or upside
// down, and the eight EXIF orientations for photographs stored turned.
#pragma once

#include <cstdint>

namespace im {

class TImBitmap;

// Turns `bitmap` clockwise by `quarter_turns` × 90° (any integer; 0 and multiples of 4 leave it
// alone). Works on pf1g and on the byte-per-sample formats (8, 24, 32 bits per pixel) without a
// palette; the picture keeps its input profile. False for other formats (the picture untouched)
// and when no storage for the turned picture can be obtained (the picture may then be empty).
[[nodiscard]] bool TurnBitmap(TImBitmap& bitmap, std::int32_t quarter_turns);

// Puts upright a picture stored as EXIF orientation `orientation` says: 2 mirrored, 3 turned
// half round, 4 flipped, 5 transposed, 6 to be turned clockwise, 7 transversed, 8 to be turned
// anticlockwise; any other value leaves it alone. Every pixel format; the palette and the input
// profile stay. 2 to 4 work row by row in place (file-located storage too); 5 to 8 go through
// one copy of the pixels and a new bitmap, and are false when its storage cannot be obtained
// (the picture may then be empty).
[[nodiscard]] bool OrientBitmap(TImBitmap& bitmap, std::int32_t orientation);

} // namespace im
