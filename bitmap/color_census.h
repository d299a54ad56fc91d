// SPDX-License-Identifier: GPL-3.0-or-later
// What the colours of a 24-bit picture allow a page to be: gray when every pixel is, and a
// palette when there are few colours (screenshots, diagrams, scanned forms).
#pragma once

#include <cstdint>
#include <vector>

namespace im {

class TImBitmap;

struct TImColourCensus {
    // Every pixel has red = green = blue.
    bool Gray = false;
    // The distinct colours as 0xRRGGBB in ascending order when there are at most the limit
    // asked for; empty when there are more.
    std::vector<std::uint32_t> Palette;
};

// Counts the colours of a pf24RGB picture, stopping as soon as it has more than `max_colours`
// (at most 256) colours and a pixel that is not gray. Any other format gives an empty census.
TImColourCensus TakeColourCensus(TImBitmap& bitmap, std::size_t max_colours = 256);

// Gray pictures of more levels than this are photographs, not drawings.
inline constexpr std::size_t kMostGrayLevelsOfDrawings = 64;

// A drawing, screenshot or diagram rather than a photograph, which lossless compression keeps
// small: at most 256 colours (a census taken up to 256), or at most 64 levels of gray.
bool IsDrawing(const TImColourCensus& census);

// The index into `palette` (as TakeColourCensus made it) of each pixel of `row`, a pf24RGB row
// of `width` pixels (blue, green, red), packed `bits` (1, 2, 4 or 8) to a sample with the first
// pixel in the high bits, as PDF's indexed images and PNG's palette rows hold them. `out` holds
// (width × bits + 7) / 8 bytes.
class TImPaletteIndexer {
public:
    explicit TImPaletteIndexer(const std::vector<std::uint32_t>& palette);
    void IndexRow(const std::uint8_t* row, std::int32_t width, int bits, std::uint8_t* out) const;

private:
    std::uint8_t Find(std::uint32_t colour) const;

    // Open addressing over the colours; the slot holds colour + 1 (0 is free) and its index.
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint8_t> indices_;
};

// The smallest sample size (1, 2, 4 or 8 bits) that can index `colours` colours.
int PaletteBits(std::size_t colours);

} // namespace im
