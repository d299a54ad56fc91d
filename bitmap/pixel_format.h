// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel formats and storage locations of the image bitmap.
#pragma once

#include <cstdint>

namespace im {

// Values are stored and compared as bytes; the order is fixed.
enum class TImPixelFormat : std::uint8_t {
    pfNoFormat = 0, // no pixels (empty bitmap)
    pf1g = 1,       // 1 bit; 1 = white; leftmost pixel in the most significant bit
    pf8p = 2,       // palette index
    pf8g = 3,       // gray, 0 black to 255 white
    pf16g = 4,      // gray, 16-bit little-endian
    pf24RGB = 5,    // bytes blue, green, red
    pf32f = 6,      // gray, IEEE single 0.0 to 1.0
    pfCMYK = 7,     // bytes C, M, Y, K, each 255 minus the ink
    pfRGB48 = 8,    // 16-bit little-endian words red, green, blue
    pfCIELab = 9,   // L* × 2.55, a* and b* as signed bytes
    pf32RGB = 10,   // bytes blue, green, red, 255
};
using enum TImPixelFormat;

constexpr int kPixelFormatCount = 11;

struct TImPixelFormatInfo {
    std::int32_t BitCount;
    std::int32_t ChannelCount;
};

// Indexed by the format's value.
inline constexpr TImPixelFormatInfo kPixelFormatInfo[kPixelFormatCount] = {
    {0, 0}, {1, 1}, {8, 1}, {8, 1}, {16, 1}, {24, 3}, {32, 1}, {32, 4}, {48, 3}, {24, 3}, {32, 4},
};

constexpr TImPixelFormatInfo PixelFormatInfo(TImPixelFormat format) {
    const auto index = static_cast<std::uint8_t>(format);
    return index < kPixelFormatCount ? kPixelFormatInfo[index] : TImPixelFormatInfo{0, 0};
}

enum class TImLocation : std::uint8_t {
    locMemory = 0,
    locFile = 1,
    locPlatformBitmap = 2,
};
using enum TImLocation;

} // namespace im
