// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/quantizer.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace im {
namespace {

// Histogram resolution is the top 6 bits of each 8-bit channel: 64 levels per channel and 64³ =
// 262144 bins.
constexpr int kBinBits = 6;
constexpr int kLevels = 1 << kBinBits;
constexpr int kCellBits = 4; // 16 cells per channel
// 2^12 = 4096 lookup cells, each spanning 16 values of red, green and blue.
constexpr int kCells = 1 << (3 * kCellBits);
// The answer cache has 2^16 = 65536 slots, picked by the top 16 bits of the hash in Index.
constexpr int kCacheBits = 16;

// c holds red, green and blue levels (0..63) in the layout AddRow uses; e.g. red 10, green 20,
// blue 30 gives 10·4096 + 20·64 + 30 = 42270.
int BinIndex(const int c[3]) { return (c[0] << (2 * kBinBits)) | (c[1] << kBinBits) | c[2]; }

// Works in int64 so that sums of three squared channel differences, at most 3 × 255², are computed
// without overflow.
std::int64_t Square(std::int64_t v) { return v * v; }

} // namespace

// seen_ is a bitset with one bit per 24-bit colour (2^24 / 64 = 262144 words); candidates_ and its
// ready flags have one entry per cell; both cache tables start at 0, which marks every slot empty
// because keys are stored plus one.
TImQuantizer::TImQuantizer(std::int32_t colors)
    : max_colors_(std::clamp(colors, 1, 256)), seen_((1u << 24) / 64),
      bins_(static_cast<std::size_t>(kLevels) * kLevels * kLevels), candidates_(kCells),
      candidates_ready_(kCells, false), cache_keys_(std::size_t{1} << kCacheBits, 0),
      cache_indexes_(std::size_t{1} << kCacheBits, 0) {}

// Every pixel goes into its histogram bin, even after too_many_ is set, because median cut needs
// the whole picture; the exact colour list stops growing once it exceeds max_colors_.
void TImQuantizer::AddRow(const std::uint8_t* bgr, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint32_t b = bgr[3 * x];
        const std::uint32_t g = bgr[3 * x + 1];
        const std::uint32_t r = bgr[3 * x + 2];
        // Bytes arrive blue, green, red; the bin is chosen by the top 6 bits, while Sum keeps full
        // 8-bit values so that palette means are not rounded to a level.
        TBin& bin = bins_[((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2)];
        ++bin.Count;
        bin.Sum[0] += r;
        bin.Sum[1] += g;
        bin.Sum[2] += b;
        if (too_many_) { continue; }
        const std::uint32_t color = (r << 16) | (g << 8) | b;
        // Bit (color & 63) of word color >> 6 marks a colour already listed, so each distinct
        // colour is pushed once.
        std::uint64_t& word = seen_[color >> 6];
        const std::uint64_t mask = std::uint64_t{1} << (color & 63);
        if ((word & mask) == 0) {
            word |= mask;
            distinct_.push_back(color);
            // Reaching max_colors_ + 1 distinct colours switches Build to median cut; e.g. with a
            // maximum of 2, the third distinct colour sets the flag.
            if (distinct_.size() > static_cast<std::size_t>(max_colors_)) { too_many_ = true; }
        }
    }
}

void TImQuantizer::Build() {
    // Clearing first leaves every entry past count_ at zero.
    palette_.fill(0);
    if (!too_many_) {
        // Sorted 0xRRGGBB values give a palette ordered by red, then green, then blue; each entry
        // is stored as blue, green, red bytes.
        std::sort(distinct_.begin(), distinct_.end());
        count_ = static_cast<std::int32_t>(distinct_.size());
        for (std::int32_t i = 0; i < count_; ++i) {
            palette_[3 * i] = static_cast<std::uint8_t>(distinct_[i]);
            palette_[3 * i + 1] = static_cast<std::uint8_t>(distinct_[i] >> 8);
            palette_[3 * i + 2] = static_cast<std::uint8_t>(distinct_[i] >> 16);
        }
    } else {
        MedianCut();
    }
    if (count_ == 0) { count_ = 1; } // an empty picture: one black entry
    // Free the first-pass tables; only the palette and the lookup cells remain.
    std::vector<std::uint64_t>().swap(seen_);
    std::vector<std::uint32_t>().swap(distinct_);
    // After this only Palette, PaletteCount, Index and MapRow may be used, since AddRow and
    // MedianCut index bins_.
    std::vector<TBin>().swap(bins_);
}

// Narrows the box to the tightest range of non-empty bins and sets Count to their pixel total; a
// box with no pixels keeps its bounds and gets Count 0.
void TImQuantizer::Shrink(TBox& box) const {
    int low[3] = {kLevels, kLevels, kLevels};
    int high[3] = {-1, -1, -1};
    box.Count = 0;
    int c[3];
    for (c[0] = box.Low[0]; c[0] <= box.High[0]; ++c[0]) {
        for (c[1] = box.Low[1]; c[1] <= box.High[1]; ++c[1]) {
            for (c[2] = box.Low[2]; c[2] <= box.High[2]; ++c[2]) {
                const std::uint32_t n = bins_[BinIndex(c)].Count;
                if (n == 0) { continue; }
                box.Count += n;
                for (int k = 0; k < 3; ++k) {
                    low[k] = std::min(low[k], c[k]);
                    high[k] = std::max(high[k], c[k]);
                }
            }
        }
    }
    if (box.Count == 0) { return; }
    std::copy(low, low + 3, box.Low);
    std::copy(high, high + 3, box.High);
}

void TImQuantizer::MedianCut() {
    std::vector<TBox> boxes;
    // Starts from the whole 64-level cube, shrunk to the occupied bins.
    TBox all{{0, 0, 0}, {kLevels - 1, kLevels - 1, kLevels - 1}, 0};
    Shrink(all);
    boxes.push_back(all);
    // Ends at max_colors_ boxes or earlier when no box can be split.
    while (static_cast<std::int32_t>(boxes.size()) < max_colors_) {
        // Split the box with the most pixels times its longest side.
        int best = -1;
        int axis = 0;
        std::uint64_t best_score = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const TBox& box = boxes[i];
            for (int k = 0; k < 3; ++k) {
                const auto side = static_cast<std::uint64_t>(box.High[k] - box.Low[k]);
                // Strict > keeps the first box and axis on a tie; side is High − Low, so a box one
                // level wide on an axis is never cut along it. E.g. Count 100 with sides 5, 0 and
                // 2 scores 500 on red.
                if (side > 0 && box.Count * side > best_score) {
                    best_score = box.Count * side;
                    best = static_cast<int>(i);
                    axis = k;
                }
            }
        }
        if (best < 0) { break; } // every box is a single bin
        TBox& box = boxes[static_cast<std::size_t>(best)];
        // The plane where the running count first reaches half the box; the low half keeps it,
        // and never the whole box, since the top plane holds pixels.
        std::vector<std::uint64_t> planes(static_cast<std::size_t>(kLevels), 0);
        int c[3];
        for (c[0] = box.Low[0]; c[0] <= box.High[0]; ++c[0]) {
            for (c[1] = box.Low[1]; c[1] <= box.High[1]; ++c[1]) {
                for (c[2] = box.Low[2]; c[2] <= box.High[2]; ++c[2]) {
                    // planes holds the pixel count of each level along axis; only levels Low..High
                    // are filled.
                    planes[static_cast<std::size_t>(c[axis])] += bins_[BinIndex(c)].Count;
                }
            }
        }
        int split = box.Low[axis];
        std::uint64_t running = planes[static_cast<std::size_t>(split)];
        // E.g. levels 5..8 with counts 3, 0, 4, 3 (Count 10): running goes 3, 3, 7 and stops at
        // split 7 because 8 is High, giving halves 5..7 and 8..8.
        while (split + 1 < box.High[axis] && 2 * running < box.Count) {
            ++split;
            running += planes[static_cast<std::size_t>(split)];
        }
        TBox upper = box;
        upper.Low[axis] = split + 1;
        // box refers into boxes, so both halves are shrunk before push_back, which may reallocate
        // and leave that reference dangling.
        box.High[axis] = split;
        Shrink(box);
        Shrink(upper);
        boxes.push_back(upper);
    }
    // Each palette entry is the pixel-weighted mean of the full 8-bit sums of the bins in its box.
    count_ = static_cast<std::int32_t>(boxes.size());
    for (std::int32_t i = 0; i < count_; ++i) {
        const TBox& box = boxes[static_cast<std::size_t>(i)];
        std::uint64_t sum[3] = {0, 0, 0};
        std::uint64_t n = 0;
        int c[3];
        for (c[0] = box.Low[0]; c[0] <= box.High[0]; ++c[0]) {
            for (c[1] = box.Low[1]; c[1] <= box.High[1]; ++c[1]) {
                for (c[2] = box.Low[2]; c[2] <= box.High[2]; ++c[2]) {
                    const TBin& bin = bins_[BinIndex(c)];
                    n += bin.Count;
                    for (int k = 0; k < 3; ++k) {
                        sum[k] += bin.Sum[k];
                    }
                }
            }
        }
        for (int k = 0; k < 3; ++k) {
            // Rounded mean; stored blue, green, red.
            palette_[3 * i + 2 - k] = static_cast<std::uint8_t>(n == 0 ? 0 : (sum[k] + n / 2) / n);
        }
    }
}

// Builds a cell's list on first use and returns the stored one afterwards; indexes are pushed in
// ascending order, which Index's lower-index tie rule depends on. Reads palette_ and count_, so
// Build must come first.
const std::vector<std::uint8_t>& TImQuantizer::Candidates(int cell) {
    std::vector<std::uint8_t>& list = candidates_[static_cast<std::size_t>(cell)];
    if (candidates_ready_[static_cast<std::size_t>(cell)]) { return list; }
    constexpr int kSide = 256 >> kCellBits;
    int low[3];
    for (int k = 0; k < 3; ++k) {
        // Cell bits are red 8..11, green 4..7, blue 0..3; e.g. cell 0x3A5 starts at red 48, green
        // 160, blue 80.
        low[k] = ((cell >> (kCellBits * (2 - k))) & ((1 << kCellBits) - 1)) * kSide;
    }
    // A palette colour can be nearest to some point of the cell only when its distance to the
    // cell is within the smallest farthest-corner distance of any palette colour.
    std::vector<std::int64_t> nearest(static_cast<std::size_t>(count_));
    std::int64_t bound = std::numeric_limits<std::int64_t>::max();
    for (std::int32_t i = 0; i < count_; ++i) {
        std::int64_t near = 0;
        std::int64_t far = 0;
        for (int k = 0; k < 3; ++k) {
            const int v = palette_[3 * i + 2 - k];
            const int high = low[k] + kSide - 1;
            if (v < low[k]) { near += Square(low[k] - v); }
            if (v > high) { near += Square(v - high); }
            // near is the squared distance from the colour to the cell (zero when inside it); far
            // is the squared distance to the cell corner farthest from it.
            far += Square(std::max(v - low[k], high - v));
        }
        nearest[static_cast<std::size_t>(i)] = near;
        bound = std::min(bound, far);
    }
    for (std::int32_t i = 0; i < count_; ++i) {
        // Using <= keeps colours exactly at the bound, so equal distances in Index still see the
        // lower index.
        if (nearest[static_cast<std::size_t>(i)] <= bound) {
            list.push_back(static_cast<std::uint8_t>(i));
        }
    }
    candidates_ready_[static_cast<std::size_t>(cell)] = true;
    return list;
}

std::uint8_t TImQuantizer::Index(std::uint32_t color) {
    // Bits above the 24 colour bits are ignored.
    color &= 0xFFFFFF;
    // Multiplicative hash: the top 16 bits of the 32-bit product pick the slot, and colours that
    // share a slot overwrite each other.
    const std::size_t slot = (color * 2654435761u) >> (32 - kCacheBits);
    // Keys are stored as colour + 1 so black (0) differs from an empty slot.
    if (cache_keys_[slot] == color + 1) { return cache_indexes_[slot]; }
    const int r = static_cast<int>((color >> 16) & 0xFF);
    const int g = static_cast<int>((color >> 8) & 0xFF);
    const int b = static_cast<int>(color & 0xFF);
    const int shift = 8 - kCellBits;
    // The top 4 bits of each channel pick the cell, in the layout Candidates decodes.
    const int cell = ((r >> shift) << (2 * kCellBits)) | ((g >> shift) << kCellBits) | (b >> shift);
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    std::uint8_t index = 0;
    for (const std::uint8_t i : Candidates(cell)) {
        const std::uint8_t* entry = &palette_[3 * static_cast<std::size_t>(i)];
        const std::int64_t d = Square(entry[2] - r) + Square(entry[1] - g) + Square(entry[0] - b);
        // Strict < keeps the earlier, lower index on equal distances.
        if (d < best) {
            best = d;
            index = i;
        }
    }
    cache_keys_[slot] = color + 1;
    cache_indexes_[slot] = index;
    return index;
}

// Each blue, green, red pixel is packed to 0xRRGGBB for Index; indexes must hold width bytes.
void TImQuantizer::MapRow(const std::uint8_t* bgr, std::uint8_t* indexes, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint8_t* p = bgr + 3 * x;
        indexes[x] = Index((static_cast<std::uint32_t>(p[2]) << 16) |
                           (static_cast<std::uint32_t>(p[1]) << 8) | p[0]);
    }
}

} // namespace im
