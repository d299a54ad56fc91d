// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/color_rules.h"

#include "bitmap/color_management.h"
#include "bitmap/global_settings.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

namespace im {
namespace {

// Little-endian samples, whatever the host order.
std::uint16_t Load16(const std::uint8_t* p) {
    // Bytes 0x34, 0x12 read as 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// Only the low sixteen bits of value are written.
void Store16(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}
float LoadFloat(const std::uint8_t* p) {
    const std::uint32_t bits =
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    // bit_cast needs float to be four bytes, so this compiles only where it is.
    return std::bit_cast<float>(bits);
}
void StoreFloat(std::uint8_t* p, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    p[0] = static_cast<std::uint8_t>(bits);
    p[1] = static_cast<std::uint8_t>(bits >> 8);
    p[2] = static_cast<std::uint8_t>(bits >> 16);
    p[3] = static_cast<std::uint8_t>(bits >> 24);
}

// Pixels run from the most significant bit: x = 10 reads bit 0x20 of byte 1. A set bit is white.
bool Bit(const std::uint8_t* row, std::int32_t x) {
    return (row[x >> 3] & (0x80u >> (x & 7))) != 0;
}
// Changes only bit x, leaving the other pixels in the byte untouched.
void SetBit(std::uint8_t* row, std::int32_t x, bool white) {
    const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
    if (white) {
        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | mask);
    } else {
        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] & ~mask);
    }
}

// Keeps the low eight bits; the callers here pass values already within 0 .. 255.
std::uint8_t Byte(std::uint32_t value) { return static_cast<std::uint8_t>(value); }

void PutBgr(std::uint8_t* p, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    p[0] = b;
    p[1] = g;
    p[2] = r;
}
void PutBgra(std::uint8_t* p, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    PutBgr(p, b, g, r);
    // The alpha byte is always opaque.
    p[3] = 255;
}
// pfRGB48 words in their stored order red, green, blue.
void PutRgb48(std::uint8_t* p, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    Store16(p, r);
    Store16(p + 2, g);
    Store16(p + 4, b);
}

// Trunc(value × scale) saturated to 0 .. scale.
std::uint32_t SaturatedScale(float value, std::uint32_t scale) {
    // The product is exact in double, since a float mantissa times a 16-bit scale fits its 53
    // bits.
    const double scaled = static_cast<double>(value) * scale;
    if (!(scaled > 0)) { return 0; } // negative or NaN
    // 0.5 × 255 = 127.5 gives 127; the 1.0039 that pfRGB48 white becomes gives 255.
    if (scaled >= scale) { return scale; }
    return static_cast<std::uint32_t>(scaled);
}

// The stretch of a gray display range.
class TDisplayRange {
public:
    // The bounds are truncated to whole samples but the span keeps the fractions, so with min
    // 100.9 and max 200.1 the span is 99.2 over samples 100 .. 200.
    explicit TDisplayRange(const TImRowContext& context)
        : span_(context.DisplayRangeMax - context.DisplayRangeMin),
          lo_(std::trunc(context.DisplayRangeMin)), hi_(std::trunc(context.DisplayRangeMax)) {}
    // Min equal to max, including both zero, means no range: callers then pass samples through
    // unchanged.
    bool IsSet() const { return span_ != 0; }
    // Trunc((clamp(s, lo, hi) − lo) / (max − min) × 255), held to 0 .. 255: with min 100.9 and
    // max 200.1 the top sample would otherwise reach 257 and wrap to 1.
    std::uint8_t Stretch(std::uint32_t sample) const {
        double s = sample;
        if (s < lo_) { s = lo_; }
        if (s > hi_) { s = hi_; }
        // With min 1000 and max 2000, sample 1500 gives trunc(500 / 1000 × 255) = 127.
        const double value = std::trunc((s - lo_) / span_ * 255);
        if (!(value > 0)) { return 0; }
        return value >= 255 ? 255 : static_cast<std::uint8_t>(value);
    }

private:
    double span_;
    double lo_;
    double hi_;
};

// Calls per_pixel with x from 0 to width − 1 in order; a width of zero or less never calls it.
template <class PerPixel> void ForEachPixel(std::int32_t width, PerPixel&& per_pixel) {
    for (std::int32_t x = 0; x < width; ++x) {
        per_pixel(x);
    }
}

// Plain CMYK to blue, green, red for a row, `step` bytes per target pixel.
void CmykRowToBgrPlain(const std::uint8_t* source, std::uint8_t* target, std::int32_t width,
                       int step) {
    ForEachPixel(width,
                 [&](std::int32_t x) { CmykPixelToBgrPlain(source + 4 * x, target + step * x); });
}

// The managed call writes nothing when it returns false, so the plain formula then fills the whole
// row.
void CmykRowToBgr(const std::uint8_t* source, std::uint8_t* target, std::int32_t width, int step) {
    if (!ManagedCmykToBgr(source, target, width, step)) {
        CmykRowToBgrPlain(source, target, width, step);
    }
}

// Writes 0 or full scale from each bit: 255, 65535, 1.0, or palette index 0 or 1.
void FromOneBit(TImPixelFormat to, const std::uint8_t* s, std::uint8_t* t, std::int32_t width) {
    switch (to) {
    case pf24RGB:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t v = Bit(s, x) ? 255 : 0;
            PutBgr(t + 3 * x, v, v, v);
        });
        break;
    case pf8p:
        // Indices 0 and 1 pair with the black and white entries FillTargetPalette writes for pf1g.
        ForEachPixel(width, [&](std::int32_t x) { t[x] = Bit(s, x) ? 1 : 0; });
        break;
    case pf8g:
        ForEachPixel(width, [&](std::int32_t x) { t[x] = Bit(s, x) ? 255 : 0; });
        break;
    case pf16g:
        ForEachPixel(width, [&](std::int32_t x) { Store16(t + 2 * x, Bit(s, x) ? 65535 : 0); });
        break;
    case pf32f:
        ForEachPixel(width,
                     [&](std::int32_t x) { StoreFloat(t + 4 * x, Bit(s, x) ? 1.0f : 0.0f); });
        break;
    case pfRGB48:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint32_t v = Bit(s, x) ? 65535 : 0;
            PutRgb48(t + 6 * x, v, v, v);
        });
        break;
    case pf32RGB:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t v = Bit(s, x) ? 255 : 0;
            PutBgra(t + 4 * x, v, v, v);
        });
        break;
    default:
        assert(false);
    }
}

void FromPalette(TImPixelFormat to, const std::uint8_t* s, std::uint8_t* t, std::int32_t width,
                 const TImRowContext& context) {
    // Each source byte indexes a three-byte blue, green, red entry, so the palette must cover
    // every index the row holds, up to 768 bytes.
    assert(context.SourcePalette != nullptr);
    const std::uint8_t* palette = context.SourcePalette;
    const auto entry = [&](std::int32_t x) { return palette + 3 * s[x]; };
    switch (to) {
    case pf24RGB:
        ForEachPixel(width, [&](std::int32_t x) { std::memcpy(t + 3 * x, entry(x), 3); });
        break;
    case pf8g:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t* e = entry(x);
            // Only the 8-bit gray uses the configurable weights; the 16-bit and float grays use
            // fixed ones.
            t[x] = GrayPercent(e[2], e[1], e[0], context.Weights);
        });
        break;
    case pf16g:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t* e = entry(x);
            Store16(t + 2 * x, Gray16(e[2], e[1], e[0]));
        });
        break;
    case pf32f:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t* e = entry(x);
            StoreFloat(t + 4 * x, GrayFloat(e[2], e[1], e[0]));
        });
        break;
    case pfRGB48:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t* e = entry(x);
            // Multiplying by 257 maps 0 .. 255 onto 0 .. 65535 exactly: 255 × 257 = 65535.
            PutRgb48(t + 6 * x, e[2] * 257u, e[1] * 257u, e[0] * 257u);
        });
        break;
    case pf32RGB:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t* e = entry(x);
            PutBgra(t + 4 * x, e[0], e[1], e[2]);
        });
        break;
    default:
        assert(false);
    }
}

void FromGray8(TImPixelFormat to, const std::uint8_t* s, std::uint8_t* t, std::int32_t width,
               const TImRowContext& context) {
    switch (to) {
    case pf24RGB: {
        const TDisplayRange range(context);
        ForEachPixel(width, [&](std::int32_t x) {
            // The display range applies only on the way to pf24RGB.
            const std::uint8_t v = range.IsSet() ? range.Stretch(s[x]) : s[x];
            PutBgr(t + 3 * x, v, v, v);
        });
        break;
    }
    case pf8p:
        // Gray levels become palette indices directly; WritesFixedPalette and the gray ramp make
        // them the same colours.
        std::memcpy(t, s, static_cast<std::size_t>(width));
        break;
    case pf16g:
        ForEachPixel(width, [&](std::int32_t x) { Store16(t + 2 * x, s[x] * 257u); });
        break;
    case pf32f:
        ForEachPixel(width, [&](std::int32_t x) {
            // 255 / 255 is exactly 1.0, so white stays white.
            StoreFloat(t + 4 * x, static_cast<float>(s[x] / 255.0L));
        });
        break;
    case pfRGB48:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint32_t v = s[x] * 257u;
            PutRgb48(t + 6 * x, v, v, v);
        });
        break;
    case pf32RGB:
        ForEachPixel(width, [&](std::int32_t x) { PutBgra(t + 4 * x, s[x], s[x], s[x]); });
        break;
    default:
        assert(false);
    }
}

// The display range is applied to the full 16-bit sample, before any reduction to a byte.
void FromGray16(TImPixelFormat to, const std::uint8_t* s, std::uint8_t* t, std::int32_t width,
                const TImRowContext& context) {
    const auto w = [&](std::int32_t x) -> std::uint32_t { return Load16(s + 2 * x); };
    switch (to) {
    case pf24RGB: {
        const TDisplayRange range(context);
        ForEachPixel(width, [&](std::int32_t x) {
            // Without a range the high byte is taken: 0x1234 becomes 0x12.
            const std::uint8_t v = range.IsSet() ? range.Stretch(w(x)) : Byte(w(x) >> 8);
            PutBgr(t + 3 * x, v, v, v);
        });
        break;
    }
    case pf8p:
    case pf8g:
        // As with 8-bit gray, the index is the level, matched by the gray ramp palette.
        ForEachPixel(width, [&](std::int32_t x) { t[x] = Byte(w(x) >> 8); });
        break;
    case pf32f:
        ForEachPixel(width, [&](std::int32_t x) {
            StoreFloat(t + 4 * x, static_cast<float>(w(x) / 65535.0L));
        });
        break;
    case pfRGB48:
        ForEachPixel(width, [&](std::int32_t x) { PutRgb48(t + 6 * x, w(x), w(x), w(x)); });
        break;
    case pf32RGB:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t v = Byte(w(x) >> 8);
            PutBgra(t + 4 * x, v, v, v);
        });
        break;
    default:
        assert(false);
    }
}

// BGR sources reach every other format here except the palette and one-bit ones.
void FromBgr(TImPixelFormat to, const std::uint8_t* s, std::uint8_t* t, std::int32_t width,
             const TImRowContext& context) {
    switch (to) {
    case pf8g:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t* p = s + 3 * x;
            t[x] = GrayPercent(p[2], p[1], p[0], context.Weights);
        });
        break;
    case pf16g:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t* p = s + 3 * x;
            Store16(t + 2 * x, Gray16(p[2], p[1], p[0]));
        });
        break;
    case pf32f:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t* p = s + 3 * x;
            StoreFloat(t + 4 * x, GrayFloat(p[2], p[1], p[0]));
        });
        break;
    case pfCMYK:
        // Nothing is written when the managed conversion is off or cannot be built, so the plain
        // formula fills the row.
        if (!ManagedBgrToCmyk(s, t, width)) {
            ForEachPixel(width, [&](std::int32_t x) { BgrPixelToCmykPlain(s + 3 * x, t + 4 * x); });
        }
        break;
    case pfRGB48:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t* p = s + 3 * x;
            PutRgb48(t + 6 * x, p[2] * 257u, p[1] * 257u, p[0] * 257u);
        });
        break;
    case pfCIELab:
        ForEachPixel(width, [&](std::int32_t x) { BgrPixelToLab(s + 3 * x, t + 3 * x); });
        break;
    case pf32RGB:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t* p = s + 3 * x;
            PutBgra(t + 4 * x, p[0], p[1], p[2]);
        });
        break;
    default:
        assert(false);
    }
}

// Each float is saturated: negative or NaN gives 0, and 1.0 or above gives full scale.
void FromFloat(TImPixelFormat to, const std::uint8_t* s, std::uint8_t* t, std::int32_t width) {
    const auto f = [&](std::int32_t x) { return LoadFloat(s + 4 * x); };
    switch (to) {
    case pf24RGB:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t v = FloatTo8(f(x));
            PutBgr(t + 3 * x, v, v, v);
        });
        break;
    case pf8p:
    case pf8g:
        ForEachPixel(width, [&](std::int32_t x) { t[x] = FloatTo8(f(x)); });
        break;
    case pf16g:
        ForEachPixel(width, [&](std::int32_t x) { Store16(t + 2 * x, FloatTo16(f(x))); });
        break;
    case pfRGB48:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint32_t v = FloatTo16(f(x));
            PutRgb48(t + 6 * x, v, v, v);
        });
        break;
    case pf32RGB:
        ForEachPixel(width, [&](std::int32_t x) {
            const std::uint8_t v = FloatTo8(f(x));
            PutBgra(t + 4 * x, v, v, v);
        });
        break;
    default:
        assert(false);
    }
}

void FromRgb48(TImPixelFormat to, const std::uint8_t* s, std::uint8_t* t, std::int32_t width,
               const TImRowContext& context) {
    // Channel 0 is red, 1 green and 2 blue, as stored; the BGR targets take them in reverse order.
    const auto word = [&](std::int32_t x, int channel) -> std::uint32_t {
        return Load16(s + 6 * x + 2 * channel);
    };
    switch (to) {
    case pf24RGB:
        ForEachPixel(width, [&](std::int32_t x) {
            PutBgr(t + 3 * x, Byte(word(x, 2) >> 8), Byte(word(x, 1) >> 8), Byte(word(x, 0) >> 8));
        });
        break;
    case pf8g:
        ForEachPixel(width, [&](std::int32_t x) {
            t[x] = GrayPercent(word(x, 0) >> 8, word(x, 1) >> 8, word(x, 2) >> 8, context.Weights);
        });
        break;
    case pf16g:
        ForEachPixel(width, [&](std::int32_t x) {
            // The integer weights sum to 1000, so white stays 65535; the largest sum, 65535 ×
            // 1000, fits in 32 bits.
            Store16(t + 2 * x, (word(x, 0) * 212 + word(x, 1) * 713 + word(x, 2) * 75) / 1000);
        });
        break;
    case pf32f:
        // White comes out as 65535 / 256 / 255 = 1.0039, a hair above 1.0: the float readers
        // saturate it back to white.
        ForEachPixel(width, [&](std::int32_t x) {
            const long double sum =
                word(x, 0) * 0.2126L + word(x, 1) * 0.7152L + word(x, 2) * 0.0722L;
            StoreFloat(t + 4 * x, static_cast<float>(sum / 256 / 255));
        });
        break;
    case pf32RGB:
        ForEachPixel(width, [&](std::int32_t x) {
            PutBgra(t + 4 * x, Byte(word(x, 2) >> 8), Byte(word(x, 1) >> 8), Byte(word(x, 0) >> 8));
        });
        break;
    default:
        assert(false);
    }
}

void FromLab(TImPixelFormat to, const std::uint8_t* s, std::uint8_t* t, std::int32_t width) {
    // HasDirectRowRule admits only pf24RGB and pf32RGB here, so any other target gets three-byte
    // pixels.
    const int step = to == pf32RGB ? 4 : 3;
    ForEachPixel(width, [&](std::int32_t x) {
        LabPixelToBgr(s + 3 * x, t + step * x);
        // The alpha byte is set after each pixel, since LabPixelToBgr writes only three.
        if (step == 4) { t[4 * x + 3] = 255; }
    });
}

// Drops the fourth byte of each pixel; the only target is pf24RGB.
void FromBgra(const std::uint8_t* s, std::uint8_t* t, std::int32_t width) {
    ForEachPixel(width, [&](std::int32_t x) { std::memcpy(t + 3 * x, s + 4 * x, 3); });
}

// Reduces the pixel to a level 0 .. 63 by dropping low bits: gray 200 gives 50, and 16-bit 0xFFFF
// gives 63.
int MonoLevel(TImPixelFormat from, const std::uint8_t* s, std::int32_t x,
              const TImRowContext& context) {
    switch (from) {
    case pf8p: {
        const std::uint8_t* e = context.SourcePalette + 3 * s[x];
        return GrayPercent(e[2], e[1], e[0], context.Weights) >> 2;
    }
    case pf8g:
        return s[x] >> 2;
    case pf16g:
        return Load16(s + 2 * x) >> 10;
    case pf24RGB: {
        const std::uint8_t* p = s + 3 * x;
        return GrayPercent(p[2], p[1], p[0], context.Weights) >> 2;
    }
    case pf32f:
        return FloatTo8(LoadFloat(s + 4 * x)) >> 2;
    case pfRGB48: {
        const std::uint8_t* p = s + 6 * x;
        return GrayPercent(Load16(p) >> 8, Load16(p + 2) >> 8, Load16(p + 4) >> 8,
                           context.Weights) >>
               2;
    }
    default:
        assert(false);
        return 0;
    }
}

// Indexed [x mod 8][y mod 8].
constexpr std::uint8_t kDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

} // namespace

// Read at call time, so a later change of the settings does not reach weights already taken.
TImGrayWeights CurrentGrayWeights() {
    const TImGlobalSettings& settings = GlobalSettings();
    return {settings.GrayWeightRed, settings.GrayWeightGreen, settings.GrayWeightBlue};
}

// Weights are percentages: with 30, 59, 11, pure red 255 gives 7650 / 100 = 76.
std::uint8_t GrayPercent(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                         const TImGrayWeights& weights) {
    // 64-bit products keep large weights from overflowing.
    const std::int64_t sum = static_cast<std::int64_t>(red) * weights.Red +
                             static_cast<std::int64_t>(green) * weights.Green +
                             static_cast<std::int64_t>(blue) * weights.Blue;
    // Weights that do not add up to 100 must not wrap the byte.
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(sum / 100, 0, 255));
}

// Each byte is widened by 257 before the weights 212, 713 and 75 out of 1000, so white 255 gives
// 65535; the largest sum fits in 32 bits.
std::uint16_t Gray16(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return static_cast<std::uint16_t>((red * 257 * 212 + green * 257 * 713 + blue * 257 * 75) /
                                      1000);
}

// The weights sum to 1, so white gives about 1.0 and black 0.
float GrayFloat(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return static_cast<float>((red * 0.2126L + green * 0.7152L + blue * 0.0722L) / 255);
}

std::uint8_t FloatTo8(float value) { return static_cast<std::uint8_t>(SaturatedScale(value, 255)); }

std::uint16_t FloatTo16(float value) {
    return static_cast<std::uint16_t>(SaturatedScale(value, 65535));
}

// The bytes are 255 minus ink; byte 0 goes to red, 1 to green, 2 to blue, each scaled by byte 3 /
// 255. Bytes 255, 127, 0, 200 give red 200, green 99, blue 0.
void CmykPixelToBgrPlain(const std::uint8_t* cmyk, std::uint8_t* bgr) {
    const std::uint32_t k = cmyk[3];
    PutBgr(bgr, Byte(cmyk[2] * k / 255), Byte(cmyk[1] * k / 255), Byte(cmyk[0] * k / 255));
}

// One pixel goes through the managed call with a three-byte step when it is active.
void CmykPixelToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr) {
    if (!ManagedCmykToBgr(cmyk, bgr, 1, 3)) { CmykPixelToBgrPlain(cmyk, bgr); }
}

void BgrPixelToCmykPlain(const std::uint8_t* bgr, std::uint8_t* cmyk) {
    const std::uint32_t blue = bgr[0];
    const std::uint32_t green = bgr[1];
    const std::uint32_t red = bgr[2];
    // The brightest channel sets byte 3 and is stretched to 255: red 200, green 100, blue 0 gives
    // 255, 127, 0, 200, which the plain reverse turns into 200, 99, 0.
    const std::uint32_t k = std::max({red, green, blue});
    // Black would divide by zero; its bytes 255, 255, 255, 0 read back as black because byte 3 is
    // zero.
    if (k == 0) {
        cmyk[0] = cmyk[1] = cmyk[2] = 255;
        cmyk[3] = 0;
        return;
    }
    cmyk[0] = Byte(red * 255 / k);
    cmyk[1] = Byte(green * 255 / k);
    cmyk[2] = Byte(blue * 255 / k);
    cmyk[3] = Byte(k);
}

void BgrPixelToCmyk(const std::uint8_t* bgr, std::uint8_t* cmyk) {
    if (!ManagedBgrToCmyk(bgr, cmyk, 1)) { BgrPixelToCmykPlain(bgr, cmyk); }
}

// Linearises the sRGB bytes, forms XYZ relative to the white point, and stores L scaled to 0 ..
// 255 with a and b as signed bytes; black gives three zero bytes.
void BgrPixelToLab(const std::uint8_t* bgr, std::uint8_t* lab) {
    const auto linear = [](std::uint8_t value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(bgr[2]);
    const double g = linear(bgr[1]);
    const double b = linear(bgr[0]);
    // The x and z sums are divided by the white point so that white has x, y and z near 1.
    const double y = 0.212671 * r + 0.71516 * g + 0.072169 * b;
    const double x = (0.412453 * r + 0.35758 * g + 0.180423 * b) / 0.95047;
    const double z = (0.019334 * r + 0.119193 * g + 0.950227 * b) / 1.088883;
    const auto f = [](double t) {
        return t <= 0.008856 ? 7.787 * t + 0.13793103448275862 : std::cbrt(t);
    };
    // L runs 0 .. 100, so l × 2.55 fills the byte.
    const double l = y <= 0.008856 ? 903.3 * y : 116 * std::cbrt(y) - 16;
    // Each value is truncated toward zero and kept as its low eight bits (two's complement).
    const auto low_byte = [](double value) {
        // −3.7 truncates to −3 and is stored as 0xFD, which LabPixelToBgr reads back as −3 through
        // its int8 cast.
        return static_cast<std::uint8_t>(static_cast<std::int32_t>(std::trunc(value)) & 0xFF);
    };
    lab[0] = low_byte(l * 2.55);
    lab[1] = low_byte((f(x) - f(y)) * 500);
    lab[2] = low_byte((f(y) - f(z)) * 200);
}

void LabPixelToBgr(const std::uint8_t* lab, std::uint8_t* bgr) {
    // 0.39215686275 is 100 / 255, turning the stored byte back into L; fy then follows from L =
    // 116 fy − 16.
    const double fy = (lab[0] * 0.39215686275 + 16) / 116;
    const double fx = fy + static_cast<std::int8_t>(lab[1]) / 500.0;
    const double fz = fy - static_cast<std::int8_t>(lab[2]) / 200.0;
    const auto t = [](double f) {
        const double cubed = f * f * f;
        // Inverse of the cube root, with its linear segment near black.
        return cubed > 0.008856 ? cubed : (f - 0.13793103448) / 7.787;
    };
    const double x = t(fx) * 0.95047;
    const double y = t(fy);
    const double z = t(fz) * 1.08883;
    const double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    const double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    const double b = 0.0557 * x - 0.204 * y + 1.057 * z;
    // Gamma-encodes each linear value; 0.41666666667 is 1 / 2.4.
    const auto to_byte = [](double value) {
        const double c =
            value <= 0.0031308 ? 12.92 * value : 1.055 * std::pow(value, 0.41666666667) - 0.055;
        // Round half to even (the default rounding mode), then hold to a byte.
        return static_cast<std::uint8_t>(std::clamp(std::nearbyint(c * 255), 0.0, 255.0));
    };
    PutBgr(bgr, to_byte(b), to_byte(g), to_byte(r));
}

bool HasDirectRowRule(TImPixelFormat from, TImPixelFormat to) {
    // One-bit targets are never converted here; DitherRow and ThresholdRow write them.
    if (from == to || from == pfNoFormat || to == pfNoFormat || to == pf1g) { return false; }
    switch (from) {
    case pf1g:
    case pf8p:
    case pf8g:
    case pf16g:
    case pf32f:
        // Gray and palette sources never convert to CMYK or Lab directly.
        return to != pfCMYK && to != pfCIELab;
    case pf24RGB:
        return to != pf8p;
    case pfCMYK:
    case pfCIELab:
        // CMYK and Lab only decode to BGR, with or without the fourth byte.
        return to == pf24RGB || to == pf32RGB;
    case pfRGB48:
        return to != pf8p && to != pfCMYK && to != pfCIELab;
    case pf32RGB:
        return to == pf24RGB;
    default:
        return false;
    }
}

void ConvertRow(TImPixelFormat from, TImPixelFormat to, const std::uint8_t* source,
                std::uint8_t* target, std::int32_t width, const TImRowContext& context) {
    // Callers must check HasDirectRowRule first; source and target must hold width pixels of their
    // formats.
    assert(HasDirectRowRule(from, to));
    switch (from) {
    case pf1g:
        FromOneBit(to, source, target, width);
        break;
    case pf8p:
        FromPalette(to, source, target, width, context);
        break;
    case pf8g:
        FromGray8(to, source, target, width, context);
        break;
    case pf16g:
        FromGray16(to, source, target, width, context);
        break;
    case pf24RGB:
        FromBgr(to, source, target, width, context);
        break;
    case pf32f:
        FromFloat(to, source, target, width);
        break;
    case pfCMYK:
        // The fourth byte is skipped by the row conversion and set opaque afterwards.
        CmykRowToBgr(source, target, width, to == pf32RGB ? 4 : 3);
        if (to == pf32RGB) {
            ForEachPixel(width, [&](std::int32_t x) { target[4 * x + 3] = 255; });
        }
        break;
    case pfRGB48:
        FromRgb48(to, source, target, width, context);
        break;
    case pfCIELab:
        FromLab(to, source, target, width);
        break;
    case pf32RGB:
        FromBgra(source, target, width);
        break;
    default:
        assert(false);
    }
}

// Sources whose pf8p output needs the palette FillTargetPalette writes.
bool WritesFixedPalette(TImPixelFormat from) {
    return from == pf1g || from == pf8g || from == pf16g || from == pf32f;
}

// Writes 256 entries, 768 bytes, entry i being gray i.
void FillGrayRamp(std::uint8_t* palette) {
    for (std::uint32_t i = 0; i < 256; ++i) {
        PutBgr(palette + 3 * i, Byte(i), Byte(i), Byte(i));
    }
}

void FillTargetPalette(TImPixelFormat from, std::uint8_t* palette) {
    // pf1g gets two entries, black then white, matching FromOneBit's indices; other sources get
    // the full ramp.
    if (from == pf1g) {
        PutBgr(palette, 0, 0, 0);
        PutBgr(palette + 3, 255, 255, 255);
    } else {
        FillGrayRamp(palette);
    }
}

// The same sources MonoLevel handles.
bool HasMonoRule(TImPixelFormat from) {
    return from == pf8p || from == pf8g || from == pf16g || from == pf24RGB || from == pf32f ||
           from == pfRGB48;
}

// Indexed x first, then y, each taken mod 8.
std::uint8_t DitherMatrix(std::int32_t x, std::int32_t y) { return kDitherMatrix[x & 7][y & 7]; }

void DitherRow(TImPixelFormat from, const std::uint8_t* source, std::uint8_t* target,
               std::int32_t width, std::int32_t y, const TImRowContext& context) {
    assert(HasMonoRule(from));
    // Read as a flat 64-cell block: 8 × (x & 7) + (y & 7) is the cell DitherMatrix(x, y) returns.
    const std::uint8_t* column = kDitherMatrix[0];
    ForEachPixel(width, [&](std::int32_t x) {
        // Level 32 gives white where the cell is 0 .. 31 and black elsewhere; level 0 gives black
        // everywhere.
        const int level = MonoLevel(from, source, x, context);
        // The matrix holds 0..63, so "below the level" alone would leave one black dot in
        // every 8 × 8 block of a white picture.
        SetBit(target, x, column[8 * (x & 7) + (y & 7)] < level || level == 63);
    });
}

// Gives unstretched BGR: the display range is turned off so gray levels come through as stored,
// 16-bit ones as their high byte.
void ReadRowAsBgr(TImPixelFormat from, const std::uint8_t* source, std::uint8_t* bgr,
                  std::int32_t width, const TImRowContext& context) {
    if (from == pf24RGB) {
        std::memcpy(bgr, source, 3 * static_cast<std::size_t>(width));
        return;
    }
    TImRowContext plain = context;
    plain.DisplayRangeMin = plain.DisplayRangeMax = 0;
    ConvertRow(from, pf24RGB, source, bgr, width, plain);
}

// Adds each channel's row mean, truncated, so every row counts equally: blue values 10, 11, 11 add
// 32 / 3 = 10.
void TImMeanColor::AddRow(const std::uint8_t* bgr, std::int32_t width) {
    if (width <= 0) { return; }
    std::uint64_t row[3] = {0, 0, 0};
    ForEachPixel(width, [&](std::int32_t x) {
        for (int c = 0; c < 3; ++c) {
            row[c] += bgr[3 * x + c];
        }
    });
    for (int c = 0; c < 3; ++c) {
        // 64-bit sums keep many rows of means up to 255 from overflowing.
        sums_[c] += row[c] / static_cast<std::uint64_t>(width);
    }
    ++rows_;
}

// The mean of the row means, turned to gray with the weights; with no rows the threshold is 0,
// which ThresholdRow reads as all white.
std::uint8_t TImMeanColor::Threshold(const TImGrayWeights& weights) const {
    if (rows_ == 0) { return 0; }
    const auto rows = static_cast<std::uint64_t>(rows_);
    // Channel 2 is red and 0 blue, as in the BGR rows.
    return GrayPercent(static_cast<std::uint32_t>(sums_[2] / rows),
                       static_cast<std::uint32_t>(sums_[1] / rows),
                       static_cast<std::uint32_t>(sums_[0] / rows), weights);
}

void ThresholdRow(const std::uint8_t* bgr, std::uint8_t* target, std::int32_t width,
                  std::uint8_t threshold, const TImGrayWeights& weights) {
    ForEachPixel(width, [&](std::int32_t x) {
        const std::uint8_t* p = bgr + 3 * x;
        // Each bit is set or cleared, so the target's earlier contents do not matter; gray at or
        // above the threshold is white.
        SetBit(target, x, GrayPercent(p[2], p[1], p[0], weights) >= threshold);
    });
}

} // namespace im
