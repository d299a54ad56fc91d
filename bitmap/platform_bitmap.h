// SPDX-License-Identifier: GPL-3.0-or-later
// The platform device-independent bitmap behind locPlatformBitmap: 1-, 8-, 24- or 32-bit
// pixels, a colour table, rows stored top-down and padded to 32 bits. The display layer wraps
// its rows without copying (1 bit: most significant bit first; 24 bit: blue, green, red;
// 32 bit: blue, green, red, unused).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace im {

// A colour-table entry as 0xAARRGGBB (alpha 255).
using TPlatformColor = std::uint32_t;

constexpr TPlatformColor PlatformColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return 0xFF000000u | (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
}

class TPlatformBitmap {
public:
    TPlatformBitmap() = default;
    TPlatformBitmap(const TPlatformBitmap&) = delete;
    TPlatformBitmap& operator=(const TPlatformBitmap&) = delete;

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    // 0 before a depth is chosen, else 1, 8, 24 or 32.
    std::int32_t BitDepth() const { return bit_depth_; }
    // Bytes per row, a multiple of 4.
    std::int64_t Stride() const { return stride_; }

    // Changes the depth, dropping the pixels (the size is kept). Throws std::invalid_argument
    // for a depth other than 1, 8, 24 and 32, std::bad_alloc when memory runs out.
    void SetBitDepth(std::int32_t bits);
    // Changes the size keeping the top-left pixels; new pixels are 0. Throws std::bad_alloc.
    void SetSize(std::int32_t width, std::int32_t height);

    // Row `y` from the top, or nullptr when there are no pixels.
    std::uint8_t* ScanLine(std::int32_t y) {
        return pixels_ ? pixels_.get() + static_cast<std::int64_t>(y) * stride_ : nullptr;
    }
    const std::uint8_t* Bits() const { return pixels_.get(); }

    // 2 entries for 1 bit (black, white by default), 256 for 8 bit (gray ramp by default),
    // none otherwise.
    const std::vector<TPlatformColor>& ColorTable() const { return color_table_; }
    void SetColorTable(std::vector<TPlatformColor> table) {
        color_table_ = std::move(table);
        ++color_table_version_;
    }
    // Changes whenever the colour table is replaced, so holders can tell cheaply whether it
    // changed since they last looked.
    std::uint64_t ColorTableVersion() const { return color_table_version_; }
    // True when the table is exactly entry i = (i, i, i) for i = 0..255.
    bool IsGrayRamp() const;

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t bit_depth_ = 0;
    std::int64_t stride_ = 0;
    std::unique_ptr<std::uint8_t[]> pixels_;
    std::vector<TPlatformColor> color_table_;
    std::uint64_t color_table_version_ = 0;
};

// Entry i = (i, i, i).
std::vector<TPlatformColor> GrayRampTable();

} // namespace im
