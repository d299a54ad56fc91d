// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/color_census.h"

#include "bitmap/bitmap.h"

#include <algorithm>
#include <cassert>

namespace im {

namespace {

// A power of two at least four times the largest palette, so that probes stay short.
constexpr std::size_t kTableSize = 1024;

// Gives 0xRRGGBB with a zero top byte (bytes 0x10, 0x20, 0x30 give 0x302010), so colour + 1 never
// wraps to the free marker 0.
std::uint32_t PixelColour(const std::uint8_t* pixel) {
    // Stored blue, green, red.
    return static_cast<std::uint32_t>(pixel[2]) << 16 | static_cast<std::uint32_t>(pixel[1]) << 8 |
           pixel[0];
}

// The product wraps modulo 2^32 and the shift keeps its top ten bits, so the slot is always below
// kTableSize.
std::size_t Slot(std::uint32_t colour) {
    // Fibonacci hashing into the table's ten bits.
    return static_cast<std::size_t>((colour * 2654435769u) >> 22) & (kTableSize - 1);
}

} // namespace

TImColourCensus TakeColourCensus(TImBitmap& bitmap, std::size_t max_colours) {
    TImColourCensus census;
    if (bitmap.GetPixelFormat() != pf24RGB || bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1) {
        return census;
    }
    // A limit of 256 keeps the table at most a quarter full, so probes always reach a free slot; a
    // limit of 0 leaves Palette empty.
    max_colours = std::min<std::size_t>(max_colours, 256);
    std::vector<std::uint32_t> table(kTableSize, 0);
    std::vector<std::uint32_t> colours;
    bool gray = true;
    bool few = true;
    const std::int32_t width = bitmap.GetWidth();
    for (std::int32_t y = 0; y < bitmap.GetHeight() && (gray || few); ++y) {
        const std::uint8_t* pixel = bitmap.GetRow(y);
        // No packed colour equals this, so each row's first pixel is always examined.
        std::uint32_t last = 0xFFFFFFFFu;
        for (std::int32_t x = 0; x < width; ++x, pixel += 3) {
            const std::uint32_t colour = PixelColour(pixel);
            if (colour == last) { continue; }
            last = colour;
            gray = gray && pixel[0] == pixel[1] && pixel[1] == pixel[2];
            if (!few) {
                // Past the limit only grayness matters: a non-gray pixel ends the row, and with
                // both flags false the row loop stops.
                if (!gray) { break; }
                continue;
            }
            std::size_t slot = Slot(colour);
            while (table[slot] != 0 && table[slot] != colour + 1) {
                slot = (slot + 1) & (kTableSize - 1);
            }
            if (table[slot] != 0) { continue; }
            // With a limit of 2 and A, B stored, a new C arrives here: the list is dropped and the
            // table is not consulted again.
            if (colours.size() == max_colours) {
                few = false;
                colours.clear();
                continue;
            }
            table[slot] = colour + 1;
            colours.push_back(colour);
        }
    }
    census.Gray = gray;
    if (few) {
        // Sorting makes the palette independent of scan order.
        std::sort(colours.begin(), colours.end());
        census.Palette = std::move(colours);
    }
    return census;
}

// Indices are the palette positions 0 .. 255, stored beside keys of colour + 1 in the same slots.
TImPaletteIndexer::TImPaletteIndexer(const std::vector<std::uint32_t>& palette)
    : keys_(kTableSize, 0), indices_(kTableSize, 0) {
    assert(palette.size() <= 256);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        std::size_t slot = Slot(palette[i]);
        while (keys_[slot] != 0) {
            slot = (slot + 1) & (kTableSize - 1);
        }
        keys_[slot] = palette[i] + 1;
        indices_[slot] = static_cast<std::uint8_t>(i);
    }
}

std::uint8_t TImPaletteIndexer::Find(std::uint32_t colour) const {
    std::size_t slot = Slot(colour);
    while (keys_[slot] != colour + 1) {
        // A colour missing from the palette would loop for ever on a full table; the table is
        // never more than a quarter full, so a free slot ends the search.
        if (keys_[slot] == 0) { return 0; }
        slot = (slot + 1) & (kTableSize - 1);
    }
    return indices_[slot];
}

void TImPaletteIndexer::IndexRow(const std::uint8_t* row, std::int32_t width, int bits,
                                 std::uint8_t* out) const {
    assert(bits == 1 || bits == 2 || bits == 4 || bits == 8);
    const std::size_t bytes = (static_cast<std::size_t>(width) * bits + 7) / 8;
    // Cleared first because samples are ORed in below.
    std::fill(out, out + bytes, 0);
    const int per_byte = 8 / bits;
    std::uint32_t last = 0xFFFFFFFFu;
    std::uint8_t index = 0;
    for (std::int32_t x = 0; x < width; ++x, row += 3) {
        const std::uint32_t colour = PixelColour(row);
        if (colour != last) {
            index = Find(colour);
            last = colour;
        }
        // First pixel in the high bits: with bits 2, x = 5 is the second sample of byte 1, at
        // shift 8 − 2 × 2 = 4.
        const int shift = 8 - bits * (x % per_byte + 1);
        out[x / per_byte] |= static_cast<std::uint8_t>(index << shift);
    }
}

// A gray picture of 100 levels is not a drawing; a colour picture of 200 colours is.
bool IsDrawing(const TImColourCensus& census) {
    return !census.Palette.empty() &&
           (!census.Gray || census.Palette.size() <= kMostGrayLevelsOfDrawings);
}

// Three colours need 2 bits and seventeen need 8; zero or one colour still gets 1.
int PaletteBits(std::size_t colours) {
    if (colours <= 2) { return 1; }
    if (colours <= 4) { return 2; }
    if (colours <= 16) { return 4; }
    return 8;
}

} // namespace im
