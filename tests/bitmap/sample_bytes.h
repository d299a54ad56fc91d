// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel samples written out as their stored bytes, for rows worked out by hand: 16-bit words
// and floats little-endian, as the pixel formats keep them.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace im::test {

using TBytes = std::vector<std::uint8_t>;

inline TBytes Cat(std::initializer_list<TBytes> parts) {
    TBytes all;
    for (const TBytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline TBytes Le16(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

inline TBytes Flt(float f) {
    const auto bits = std::bit_cast<std::uint32_t>(f);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// A pfRGB48 pixel: the red word first.
inline TBytes Rgb48(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return Cat({Le16(r), Le16(g), Le16(b)});
}

} // namespace im::test
