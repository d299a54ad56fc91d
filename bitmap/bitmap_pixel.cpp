// SPDX-License-Identifier: GPL-3.0-or-later
// The pixel reader, kept apart from the rest of the bitmap because it needs the colour rules.
#include "bitmap/bitmap.h"

#include "bitmap/color_rules.h"

#include <cmath>
#include <cstring>

namespace im {

// Goes through GetRow, so on a file-located bitmap each call maps the pixel's row and may end the
// validity of an address an earlier GetRow gave; a coordinate outside the picture or a null row
// gives all zeros.
std::array<std::uint8_t, 3> TImBitmap::GetPixelRGB(std::int32_t x, std::int32_t y) {
    std::array<std::uint8_t, 3> bgr{};
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) { return bgr; }
    const std::uint8_t* row = GetRow(y);
    if (row == nullptr) { return bgr; }
    switch (GetPixelFormat()) {
    case pf1g: {
        // The high bit is the leftmost pixel: x = 10 reads byte 1 with mask 0x20.
        const std::uint8_t level = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
        bgr = {level, level, level};
        break;
    }
    case pf8p:
        // An index at or beyond the palette count leaves the entry unchanged, so the pixel reads
        // as zeros.
        GetPaletteEntry(row[x], bgr.data());
        break;
    case pf8g:
        bgr = {row[x], row[x], row[x]};
        break;
    case pf16g: {
        const std::uint8_t high = row[x * 2 + 1];
        bgr = {high, high, high};
        break;
    }
    case pf24RGB:
        std::memcpy(bgr.data(), row + x * 3, 3);
        break;
    case pf32RGB:
        std::memcpy(bgr.data(), row + x * 4, 3);
        break;
    case pf32f: {
        float sample = 0.0f;
        std::memcpy(&sample, row + x * 4, 4);
        // NaN reads as 0; the sample is scaled from 0–1, clamped and truncated, so 0.5 gives 127
        // and anything at or above 1 gives 255.
        const float scaled = std::isnan(sample) ? 0.0f : sample * 255.0f;
        const auto level = static_cast<std::uint8_t>(scaled <= 0.0f     ? 0
                                                     : scaled >= 255.0f ? 255
                                                                        : scaled);
        bgr = {level, level, level};
        break;
    }
    case pfRGB48: {
        // Words red, green, blue; the high byte of each.
        const std::uint8_t* pixel = row + x * 6;
        bgr = {pixel[5], pixel[3], pixel[1]};
        break;
    }
    case pfCMYK:
        CmykPixelToBgr(row + x * 4, bgr.data());
        break;
    case pfCIELab:
        LabPixelToBgr(row + x * 3, bgr.data());
        break;
    case pfNoFormat:
        break;
    }
    return bgr;
}

} // namespace im
