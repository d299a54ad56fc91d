// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/platform_bitmap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace im {

namespace {

// Bytes per row rounded up to whole 32-bit words, computed in 64 bits so width × bits cannot
// overflow: width 10 gives 4 bytes at 1 bit and (240 + 31) / 32 × 4 = 32 bytes at 24 bits.
std::int64_t StrideFor(std::int32_t width, std::int32_t bits) {
    return ((static_cast<std::int64_t>(width) * bits + 31) / 32) * 4;
}

// At 1 bit, index 0 is black and index 1 is white. At 24 and 32 bits there is no table.
std::vector<TPlatformColor> DefaultTable(std::int32_t bits) {
    if (bits == 1) { return {PlatformColor(0, 0, 0), PlatformColor(255, 255, 255)}; }
    if (bits == 8) { return GrayRampTable(); }
    return {};
}

} // namespace

std::vector<TPlatformColor> GrayRampTable() {
    std::vector<TPlatformColor> table(256);
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        table[static_cast<std::size_t>(i)] = PlatformColor(level, level, level);
    }
    return table;
}

bool TPlatformBitmap::IsGrayRamp() const {
    if (color_table_.size() != 256) { return false; }
    for (std::size_t i = 0; i < 256; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        const TPlatformColor gray = PlatformColor(level, level, level);
        // Only the low 24 bits are compared, so an entry's alpha byte does not matter.
        if ((color_table_[i] & 0xFFFFFFu) != (gray & 0xFFFFFFu)) { return false; }
    }
    return true;
}

void TPlatformBitmap::SetBitDepth(std::int32_t bits) {
    if (bits != 1 && bits != 8 && bits != 24 && bits != 32) {
        throw std::invalid_argument("unsupported platform bitmap depth");
    }
    // Asking for the current depth keeps both the pixels and the colour table. Any other depth
    // drops them.
    if (bits == bit_depth_) { return; }
    const std::int64_t stride = StrideFor(width_, bits);
    std::unique_ptr<std::uint8_t[]> pixels;
    // The new buffer is value-initialised, so it starts all 0. A zero-area bitmap keeps no buffer,
    // and ScanLine then returns nullptr.
    if (stride * height_ > 0) {
        pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(stride * height_));
    }
    pixels_ = std::move(pixels);
    stride_ = stride;
    bit_depth_ = bits;
    SetColorTable(DefaultTable(bits));
}

void TPlatformBitmap::SetSize(std::int32_t width, std::int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) { return; }
    // While the depth is still 0, the stride is 0, so no pixels are allocated until SetBitDepth
    // runs.
    const std::int64_t stride = StrideFor(width, bit_depth_);
    std::unique_ptr<std::uint8_t[]> pixels;
    if (stride * height > 0) {
        pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(stride * height));
        if (pixels_) {
            // Whole bytes of the common width; for 1 bit the last partial byte is masked so
            // pixels right of the old width come out 0.
            const std::int64_t common_bits =
                static_cast<std::int64_t>(std::min(width, width_)) * bit_depth_;
            const std::int64_t whole = common_bits / 8;
            const int rest = static_cast<int>(common_bits % 8);
            for (std::int32_t y = 0; y < std::min(height, height_); ++y) {
                std::uint8_t* to = pixels.get() + y * stride;
                const std::uint8_t* from = pixels_.get() + y * stride_;
                std::memcpy(to, from, static_cast<std::size_t>(whole));
                if (rest != 0) {
                    // At 8, 24 and 32 bits, rest is always 0. At 1 bit with a common width of 10,
                    // whole is 1 and rest is 2. The mask 0xFF00 >> 2 cast to a byte is 0xC0, which
                    // keeps only the first two pixels.
                    to[whole] = static_cast<std::uint8_t>(from[whole] & (0xFF00 >> rest));
                }
            }
        }
    }
    // The old pixels are replaced only after the allocation has succeeded, so a std::bad_alloc
    // leaves the bitmap unchanged.
    pixels_ = std::move(pixels);
    stride_ = stride;
    width_ = width;
    height_ = height;
}

} // namespace im
