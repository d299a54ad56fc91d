// SPDX-License-Identifier: GPL-3.0-or-later
// The colour quantizer that reduces a blue-green-red picture to a palette of at most 256
// colours: median cut over a histogram of the whole picture (or the picture's own colours when
// there are few enough), then every colour goes to its nearest palette colour.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace im {

class TImQuantizer {
public:
    // `colors` is held to 1 .. 256.
    explicit TImQuantizer(std::int32_t colors);

    // First pass: every row of the picture, pixels of blue, green, red.
    void AddRow(const std::uint8_t* bgr, std::int32_t width);
    // Chooses the palette from the rows added; call once, after the last AddRow.
    void Build();

    // 256 entries of blue, green, red; entries from PaletteCount() on are black.
    const std::uint8_t* Palette() const { return palette_.data(); }
    std::int32_t PaletteCount() const { return count_; }
    // The index of the palette colour nearest (in squared RGB distance; the lower index on a
    // tie) to the colour red × 65536 + green × 256 + blue.
    std::uint8_t Index(std::uint32_t color);
    // Index() of every pixel of a blue, green, red row.
    void MapRow(const std::uint8_t* bgr, std::uint8_t* indexes, std::int32_t width);

private:
    struct TBin {
        std::uint32_t Count = 0;
        std::uint64_t Sum[3] = {0, 0, 0}; // red, green, blue
    };
    struct TBox {
        int Low[3];
        int High[3];
        std::uint64_t Count;
    };
    void Shrink(TBox& box) const;
    void MedianCut();
    const std::vector<std::uint8_t>& Candidates(int cell);

    std::int32_t max_colors_;
    std::int32_t count_ = 0;
    std::array<std::uint8_t, 768> palette_{};
    // Exact colours while there are at most max_colors_ of them.
    std::vector<std::uint64_t> seen_;
    std::vector<std::uint32_t> distinct_;
    bool too_many_ = false;
    // 64 levels per channel, index (r << 12) | (g << 6) | b.
    std::vector<TBin> bins_;
    // Palette colours that can be nearest to some colour of each 16 × 16 × 16 cell.
    std::vector<std::vector<std::uint8_t>> candidates_;
    std::vector<bool> candidates_ready_;
    // A direct-mapped cache of answers (key colour + 1; 0 = empty): pictures repeat colours.
    std::vector<std::uint32_t> cache_keys_;
    std::vector<std::uint8_t> cache_indexes_;
};

} // namespace im
