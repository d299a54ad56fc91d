// SPDX-License-Identifier: GPL-3.0-or-later
// Seeded 1-bit test pictures for the fax encoders and their benchmarks: rows of packed pixels,
// the leftmost in the most significant bit, padded to 32 bits like the rows of a 1-bit bitmap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace im::test {

// The rows are padded to whole 32-bit words, so row_bytes is always a multiple of 4. For example,
// width 100 gives (100 + 31) / 32 = 4 words, which is 16 bytes a row. Set is only ever called for
// x below width, so the padding bits past the width stay 0.
struct TBilevelPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t row_bytes = 0;
    std::vector<std::uint8_t> bits;

    // The buffer starts all zero, and only pixels inside the width are then set, so even a picture
    // of ones keeps its padding bits at 0.
    TBilevelPicture(std::int32_t w, std::int32_t h, bool ones)
        : width(w), height(h), row_bytes(static_cast<std::size_t>((w + 31) / 32) * 4),
          bits(row_bytes * static_cast<std::size_t>(h), 0) {
        if (ones) {
            for (std::int32_t y = 0; y < h; ++y) {
                for (std::int32_t x = 0; x < w; ++x) {
                    Set(x, y, true);
                }
            }
        }
    }
    // There is no bounds check here, so y must be in [0, height).
    const std::uint8_t* Row(std::int32_t y) const {
        return bits.data() + row_bytes * static_cast<std::size_t>(y);
    }
    bool Get(std::int32_t x, std::int32_t y) const {
        // Byte x / 8 holds the pixel at bit 7 - x % 8. For example, x = 10 reads byte 1, shifted
        // right by 5.
        return ((Row(y)[x / 8] >> (7 - x % 8)) & 1) != 0;
    }
    void Set(std::int32_t x, std::int32_t y, bool one) {
        std::uint8_t& byte =
            bits[row_bytes * static_cast<std::size_t>(y) + static_cast<std::size_t>(x / 8)];
        const auto mask = static_cast<std::uint8_t>(0x80u >> (x % 8));
        byte = static_cast<std::uint8_t>(one ? byte | mask : byte & ~mask);
    }
    // Fills the half-open box [x0, x1) × [y0, y1) and clips it to the picture. Boxes that are
    // partly or fully off the page are therefore fine, and x1 <= x0 draws nothing.
    void Fill(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, bool one) {
        for (std::int32_t y = std::max(y0, 0); y < std::min(y1, height); ++y) {
            for (std::int32_t x = std::max(x0, 0); x < std::min(x1, width); ++x) {
                Set(x, y, one);
            }
        }
    }
};

inline TBilevelPicture MakeCheckerboard(std::int32_t w, std::int32_t h, std::int32_t cell) {
    TBilevelPicture picture(w, h, false);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            // Cell (0, 0) is 0. With cell 4, pixel (5, 1) gives 1 + 0 = 1, so it is set. The cell
            // size must not be 0.
            picture.Set(x, y, ((x / cell) + (y / cell)) % 2 == 1);
        }
    }
    return picture;
}

// Each pixel is set with probability `percent` / 100.
inline TBilevelPicture MakeNoise(std::int32_t w, std::int32_t h, std::uint32_t seed,
                                 std::uint32_t percent) {
    TBilevelPicture picture(w, h, false);
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            // A percent of 100 or more sets every pixel, and 0 sets none. std::mt19937 is fixed by
            // the standard, so one seed gives the same picture everywhere.
            picture.Set(x, y, random() % 100 < percent);
        }
    }
    return picture;
}

// A scanned text page: margins, lines of words made of glyph-like strokes, a few specks of
// scanner dust. `paper` is the bit value of the paper (a 1-bit bitmap stores white as 1).
inline TBilevelPicture MakeTextPage(std::int32_t w, std::int32_t h, std::uint32_t seed,
                                    bool paper = true) {
    TBilevelPicture picture(w, h, paper);
    std::mt19937 random(seed);
    const bool ink = !paper;
    // Every length below is a multiple of scale. At scale 4, glyphs are 28 rows high and lines are
    // 48 rows apart.
    const std::int32_t scale = std::max(1, w / 620); // 4 at 300 dpi A4
    const std::int32_t glyph_h = 7 * scale;
    const std::int32_t line_pitch = 12 * scale;
    const std::int32_t margin = w / 10;
    // Text lines run from the top margin of h / 12 and stop before a line would cross into the
    // bottom margin of the same size.
    for (std::int32_t top = h / 12; top + line_pitch < h - h / 12; top += line_pitch) {
        // Each choice draws from one shared generator in a fixed order. Adding or removing a draw
        // anywhere changes every later stroke for the same seed.
        if (random() % 9 == 0) {
            continue; // paragraph break
        }
        // One line in four is indented by four glyph heights.
        std::int32_t x = margin + (random() % 4 == 0 ? 4 * glyph_h : 0);
        const std::int32_t line_end =
            w - margin - static_cast<std::int32_t>(random() % 8) * glyph_h;
        while (x < line_end) {
            const std::int32_t letters = 1 + static_cast<std::int32_t>(random() % 9);
            for (std::int32_t letter = 0; letter < letters && x < line_end; ++letter) {
                const std::int32_t glyph_w = (3 + static_cast<std::int32_t>(random() % 3)) * scale;
                const std::int32_t stroke = std::max(1, scale * 2 / 3);
                const std::int32_t ascend = random() % 4 == 0 ? 3 * scale : 0;
                const std::int32_t descend = random() % 7 == 0 ? 2 * scale : 0;
                // At scale 4, the body spans top + 8 to top + 28. An ascender lifts y0 by 12, and
                // a descender lowers y1 by 8.
                const std::int32_t y0 = top + 2 * scale - ascend;
                const std::int32_t y1 = top + 2 * scale + glyph_h - 2 * scale + descend;
                const std::uint32_t shape = random();
                // The left stem covers the ascender and descender too. The other strokes take them
                // back out and keep to the body.
                if ((shape & 1u) != 0) { // left stem
                    picture.Fill(x, y0, x + stroke, y1, ink);
                }
                if ((shape & 2u) != 0) { // right stem
                    picture.Fill(x + glyph_w - stroke, y0 + ascend, x + glyph_w, y1 - descend, ink);
                }
                if ((shape & 4u) != 0) { // top bar
                    picture.Fill(x, y0 + ascend, x + glyph_w, y0 + ascend + stroke, ink);
                }
                if ((shape & 8u) != 0) { // middle bar
                    const std::int32_t middle = (y0 + ascend + y1 - descend) / 2;
                    picture.Fill(x, middle, x + glyph_w, middle + stroke, ink);
                }
                // The bottom bar is also drawn when none of the four lower shape bits is set, so
                // every glyph has a stroke.
                if ((shape & 16u) != 0 || (shape & 15u) == 0) { // bottom bar
                    picture.Fill(x, y1 - descend - stroke, x + glyph_w, y1 - descend, ink);
                }
                if ((shape & 32u) != 0) { // diagonal
                    for (std::int32_t step = 0; step < y1 - y0; ++step) {
                        // dx grows from 0 to just under glyph_w, one row per step, giving a
                        // slanted stroke.
                        const std::int32_t dx = step * glyph_w / std::max(1, y1 - y0);
                        picture.Fill(x + dx, y0 + step, x + dx + stroke, y0 + step + 1, ink);
                    }
                }
                // Letters are checked against line_end only before they start, so the last glyph
                // may run past line_end.
                x += glyph_w + scale;
            }
            x += 3 * scale; // word space
        }
    }
    // The specks are 1 to 3 pixels wide and 2 rows tall, and Fill clips them at the edges. A zero
    // width or height would make the % a division by zero.
    for (std::int32_t speck = 0; speck < 40; ++speck) {
        const auto x = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(w));
        const auto y = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(h));
        picture.Fill(x, y, x + 1 + static_cast<std::int32_t>(random() % 3), y + 2, ink);
    }
    return picture;
}

} // namespace im::test
