// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic scanned pages for the cleanup tests: lines of glyph-like strokes (stems, bars,
// ascenders and descenders in words), turned by a known angle and drawn over any paper, with
// scanner-like noise; and the ink mask they were drawn from.
#pragma once

#include "bitmap/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace im::test {

// A fixed-seed generator, so that every run draws the same page.
class TNoise {
public:
    explicit TNoise(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next() {
        state_ = state_ * 1664525U + 1013904223U;
        return state_ >> 8;
    }
    // Uniform in [-amplitude, amplitude].
    double Centered(double amplitude) {
        return amplitude * (static_cast<double>(Next() % 2001U) / 1000.0 - 1.0);
    }

private:
    std::uint32_t state_;
};

// The straight ink of a text page, 1 = ink, row after row: lines every `pitch` pixels from a
// margin of a tenth of the page, glyphs about pitch / 2.5 wide.
inline std::vector<std::uint8_t> TextMask(std::int32_t width, std::int32_t height,
                                          std::int32_t pitch, std::uint32_t seed) {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * height, 0);
    const auto fill = [&](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        for (std::int32_t y = std::max(y0, 0); y < std::min(y1, height); ++y) {
            for (std::int32_t x = std::max(x0, 0); x < std::min(x1, width); ++x) {
                mask[static_cast<std::size_t>(y) * width + x] = 1;
            }
        }
    };
    TNoise random(seed);
    const std::int32_t x_height = pitch * 2 / 5;
    const std::int32_t extra = pitch / 5; // ascender or descender
    const std::int32_t glyph = pitch * 2 / 5;
    const std::int32_t stroke = std::max(1, pitch / 14);
    for (std::int32_t base = height / 10 + x_height + extra; base < height - height / 10;
         base += pitch) {
        std::int32_t x = width / 10;
        while (x < width - width / 10 - 8 * glyph) {
            const auto letters = static_cast<std::int32_t>(2 + random.Next() % 7);
            for (std::int32_t i = 0; i < letters; ++i) {
                const std::uint32_t shape = random.Next();
                const std::int32_t top = base - x_height - ((shape & 1U) != 0 ? extra : 0);
                const std::int32_t bottom = base + ((shape & 2U) != 0 ? extra : 0);
                fill(x, top, x + stroke, bottom); // left stem
                if ((shape & 4U) != 0) {
                    fill(x + glyph - 2 * stroke, base - x_height, x + glyph - stroke, base);
                }
                if ((shape & 8U) != 0) {
                    fill(x, base - x_height, x + glyph - stroke, base - x_height + stroke);
                }
                if ((shape & 16U) != 0) { fill(x, base - stroke, x + glyph - stroke, base); }
                x += glyph + stroke;
            }
            x += glyph; // the space between words
        }
    }
    return mask;
}

// The paper's colour at a pixel, blue, green, red (0 to 255).
using TPaper = std::function<std::array<double, 3>(std::int32_t x, std::int32_t y)>;

inline TPaper WhitePaper() {
    return [](std::int32_t, std::int32_t) { return std::array<double, 3>{245, 245, 245}; };
}

// A pf24RGB page: `mask` turned by `degrees` about the page's centre (positive: its lines rise
// to the right), anti-aliased, its ink `ink_share` of the paper's brightness, with noise of
// `noise` levels either way.
inline void DrawPage(TImBitmap& page, const std::vector<std::uint8_t>& mask, std::int32_t width,
                     std::int32_t height, double degrees, const TPaper& paper, double ink_share,
                     double noise, std::uint32_t seed) {
    ASSERT_TRUE(page.Allocate(width, height, pf24RGB));
    const double radians = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    const auto ink_at = [&](std::int32_t x, std::int32_t y) -> double {
        if (x < 0 || y < 0 || x >= width || y >= height) { return 0.0; }
        return mask[static_cast<std::size_t>(y) * width + x];
    };
    TNoise random(seed);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = page.GetRow(y);
        for (std::int32_t x = 0; x < width; ++x) {
            // The straight page's point that lands here, read bilinearly.
            const double px = x + 0.5 - cx;
            const double py = y + 0.5 - cy;
            const double sx = c * px - s * py + cx - 0.5;
            const double sy = s * px + c * py + cy - 0.5;
            const auto x0 = static_cast<std::int32_t>(std::floor(sx));
            const auto y0 = static_cast<std::int32_t>(std::floor(sy));
            const double fx = sx - x0;
            const double fy = sy - y0;
            const double ink = (1 - fy) * ((1 - fx) * ink_at(x0, y0) + fx * ink_at(x0 + 1, y0)) +
                               fy * ((1 - fx) * ink_at(x0, y0 + 1) + fx * ink_at(x0 + 1, y0 + 1));
            const std::array<double, 3> colour = paper(x, y);
            const double grain = random.Centered(noise);
            for (int k = 0; k < 3; ++k) {
                const double value = colour[k] * (1 - ink * (1 - ink_share)) + grain;
                row[3 * x + k] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0) + 0.5);
            }
        }
    }
}

// Every row of two pf24RGB pictures of the same size is the same.
inline void ExpectSamePixels(TImBitmap& actual, TImBitmap& expected) {
    ASSERT_EQ(actual.GetWidth(), expected.GetWidth());
    ASSERT_EQ(actual.GetHeight(), expected.GetHeight());
    ASSERT_EQ(actual.GetPixelFormat(), expected.GetPixelFormat());
    for (std::int32_t y = 0; y < actual.GetHeight(); ++y) {
        ASSERT_EQ(std::memcmp(actual.GetRow(y), expected.GetRow(y), 3 * actual.GetWidth()), 0)
            << "row " << y;
    }
}

} // namespace im::test
