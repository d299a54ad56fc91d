// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures rendered by the cross-check tools (Ghostscript, pdftoppm, mutool), read back from the
// binary PPM files they write, and the comparisons the tests make on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace im::test {

// An 8-bit RGB picture, rows top first, 3 bytes per pixel in the order red, green, blue.
struct TRgbImage {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint8_t> Pixels;

    const std::uint8_t* Pixel(std::int32_t x, std::int32_t y) const {
        return Pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                                static_cast<std::size_t>(x)) *
                                   3;
    }
};

// How 16-bit samples become 8 bits: their high byte, or rounded to the nearest (as a scanner's
// 16-bit pages are).
enum class TSixteenBits { HighByte, Rounded };

// Reads a binary PPM (P6), PGM (P5, expanded to RGB) or PBM (P4, a set bit black). Samples of
// up to 16 bits give their high byte, or the rounded value. Empty image on any error.
TRgbImage ReadPnm(const std::string& path, TSixteenBits sixteen_bits = TSixteenBits::HighByte);

// Peak signal-to-noise ratio over all channels, in dB; infinity for equal pictures, 0 when the
// sizes differ.
double PeakSignalToNoise(const TRgbImage& a, const TRgbImage& b);

// The first pixel where the two differ, as "x,y: r g b vs r g b", or empty when they are equal
// (sizes included).
std::string FirstPixelDifference(const TRgbImage& a, const TRgbImage& b);

// Every `factor`-th pixel of every `factor`-th row, starting at the centre of the first block:
// undoes an integer enlargement.
TRgbImage Subsample(const TRgbImage& image, std::int32_t factor);

// Every pixel repeated `factor` times in both directions.
TRgbImage Enlarge(const TRgbImage& image, std::int32_t factor);

} // namespace im::test
