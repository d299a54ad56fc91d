// SPDX-License-Identifier: GPL-3.0-or-later
// The per-pixel and per-row rules that change a pixel from one format into another: gray weights,
// 16-bit and floating-point scalings, CMYK and CIE L*a*b*, and the two ways to black and white.
// Rows are plain byte arrays in the stored layout of their format (see pixel_format.h); nothing
// here knows where a row comes from.
#pragma once

#include "bitmap/pixel_format.h"

#include <cstdint>

namespace im {

// One CMYK pixel (bytes 255 minus ink) as blue, green, red: through the colour-managed transform
// when colour management is on and available, else by the plain formula.
void CmykPixelToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr);
// One CIE L*a*b* pixel (L* × 2.55, signed a*, signed b*) as blue, green, red.
void LabPixelToBgr(const std::uint8_t* lab, std::uint8_t* bgr);

// Percent weights of the colour-to-gray rule.
struct TImGrayWeights {
    std::int32_t Red = 21;
    std::int32_t Green = 71;
    std::int32_t Blue = 8;
};

// The weights of the process-wide settings, read once at the start of each conversion.
TImGrayWeights CurrentGrayWeights();

// (r × 21 + g × 71 + b × 8) div 100 with the given weights; pure red 53, green 181, blue 20.
std::uint8_t GrayPercent(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                         const TImGrayWeights& weights);
// (r × 257 × 212 + g × 257 × 713 + b × 257 × 75) div 1000.
std::uint16_t Gray16(std::uint32_t red, std::uint32_t green, std::uint32_t blue);
// (r × 0.2126 + g × 0.7152 + b × 0.0722) / 255 in extended precision.
float GrayFloat(std::uint32_t red, std::uint32_t green, std::uint32_t blue);

// Float-to-integer scalings of pf32f samples: Trunc(F × scale). Samples outside 0.0 .. 1.0 (and
// NaN) saturate to 0 or the scale instead of wrapping, so a value a hair above 1.0 stays white.
std::uint8_t FloatTo8(float value);
std::uint16_t FloatTo16(float value);

// The plain CMYK formulas, used when colour management is off or unavailable.
// red = C' × K' div 255 and so on; K' = 0 gives black.
void CmykPixelToBgrPlain(const std::uint8_t* cmyk, std::uint8_t* bgr);
// K' = max(r, g, b), C' = r × 255 div K' ...; black gives (255, 255, 255, 0).
void BgrPixelToCmykPlain(const std::uint8_t* bgr, std::uint8_t* cmyk);
// Managed when colour management is on and available, else plain.
void BgrPixelToCmyk(const std::uint8_t* bgr, std::uint8_t* cmyk);
// sRGB with D65 white; L* and a*, b* truncated, each stored as its low eight bits.
void BgrPixelToLab(const std::uint8_t* bgr, std::uint8_t* lab);

// Everything a row rule may need besides the rows themselves.
struct TImRowContext {
    TImGrayWeights Weights;
    // 256 entries of blue, green, red; required for pf8p sources.
    const std::uint8_t* SourcePalette = nullptr;
    // The display range of pf8g and pf16g sources going to pf24RGB; applies when Max − Min ≠ 0.
    double DisplayRangeMin = 0;
    double DisplayRangeMax = 0;
};

// True when the pair has a row rule of its own that ConvertRow applies. False for equal formats,
// pfNoFormat, the pairs that go via pf24RGB, every pf1g target (the mono rules below) and
// pf24RGB to pf8p (the colour quantizer).
bool HasDirectRowRule(TImPixelFormat from, TImPixelFormat to);

// Converts `width` pixels of `source` into `target` by the direct rule of the pair (which
// HasDirectRowRule must accept). The rows must not overlap.
void ConvertRow(TImPixelFormat from, TImPixelFormat to, const std::uint8_t* source,
                std::uint8_t* target, std::int32_t width, const TImRowContext& context);

// True when a direct rule to pf8p writes palette indexes whose colours FillTargetPalette sets:
// pf1g (entries 0 and 1), pf8g, pf16g and pf32f (the gray ramp).
bool WritesFixedPalette(TImPixelFormat from);
// The palette of those rules, 256 entries of blue, green, red; entries a rule does not use keep
// what they held.
void FillTargetPalette(TImPixelFormat from, std::uint8_t* palette);
// Entry i = (i, i, i).
void FillGrayRamp(std::uint8_t* palette);

// The mono rules reach pf1g from pf8p, pf8g, pf16g, pf24RGB, pf32f and pfRGB48; every other
// source goes via pf24RGB.
bool HasMonoRule(TImPixelFormat from);

// The 8 × 8 ordered-dither matrix, indexed [x mod 8][y mod 8].
std::uint8_t DitherMatrix(std::int32_t x, std::int32_t y);

// Ordered dither of row y: per pixel a level 0..63 (gray-percent >> 2 for colours, v >> 2,
// w >> 10, Trunc(F × 255) >> 2); white when the matrix value is below it. A pixel of full level
// 63 is always white, so a white picture stays white.
void DitherRow(TImPixelFormat from, const std::uint8_t* source, std::uint8_t* target,
               std::int32_t width, std::int32_t y, const TImRowContext& context);

// Reads a row of any source but pf1g as blue, green, red bytes, the way the mean threshold sees
// it (no display range).
void ReadRowAsBgr(TImPixelFormat from, const std::uint8_t* source, std::uint8_t* bgr,
                  std::int32_t width, const TImRowContext& context);

// The mean colour of the mean threshold: per channel, each row's sum divided by the width, those
// row means summed and divided by the height (integer divisions).
class TImMeanColor {
public:
    void AddRow(const std::uint8_t* bgr, std::int32_t width);
    // Gray-percent of the mean colour over the rows added.
    std::uint8_t Threshold(const TImGrayWeights& weights) const;

private:
    std::uint64_t sums_[3] = {0, 0, 0}; // blue, green, red
    std::int64_t rows_ = 0;
};

// Mean threshold of one row read as blue, green, red: white when its gray-percent ≥ threshold.
void ThresholdRow(const std::uint8_t* bgr, std::uint8_t* target, std::int32_t width,
                  std::uint8_t threshold, const TImGrayWeights& weights);

} // namespace im
