// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/bitmap_turn.h"

#include "bitmap/bitmap.h"

#include <cstring>
#include <vector>

namespace im {

namespace {

// Pixel (x, y) of rows of `row_bytes` bytes: 1 bit (high bit leftmost) or `bytes` bytes.
bool GetBit(const std::uint8_t* rows, std::size_t row_bytes, std::int32_t x, std::int32_t y) {
    const std::uint8_t byte =
        rows[static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x / 8)];
    return ((byte >> (7 - x % 8)) & 1u) != 0;
}

} // namespace

bool TurnBitmap(TImBitmap& bitmap, std::int32_t quarter_turns) {
    const std::int32_t turns = ((quarter_turns % 4) + 4) % 4;
    if (turns == 0) { return true; }
    const std::int32_t width = bitmap.GetWidth();
    const std::int32_t height = bitmap.GetHeight();
    const TImPixelFormat format = bitmap.GetPixelFormat();
    const std::int32_t bits = bitmap.GetBitCount();
    if (width < 1 || height < 1 || bitmap.GetPaletteCount() > 0 ||
        (bits != 1 && bits != 8 && bits != 24 && bits != 32)) {
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(bits / 8);
    const std::size_t row_bytes = bits == 1 ? static_cast<std::size_t>((width + 7) / 8)
                                            : static_cast<std::size_t>(width) * bytes;
    std::vector<std::uint8_t> source(row_bytes * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        std::memcpy(source.data() + static_cast<std::size_t>(y) * row_bytes, bitmap.GetRow(y),
                    row_bytes);
    }
    const std::int32_t turned_width = turns == 2 ? width : height;
    const std::int32_t turned_height = turns == 2 ? height : width;
    TImBitmap turned;
    if (!turned.Allocate(turned_width, turned_height, format)) { return false; }
    for (std::int32_t ty = 0; ty < turned_height; ++ty) {
        std::uint8_t* row = turned.GetRow(ty);
        if (bits == 1) { std::memset(row, 0, static_cast<std::size_t>((turned_width + 7) / 8)); }
        for (std::int32_t tx = 0; tx < turned_width; ++tx) {
            // Where the pixel comes from: a clockwise quarter turn puts the bottom-left corner
            // at the top-left.
            std::int32_t sx = 0;
            std::int32_t sy = 0;
            if (turns == 1) {
                sx = ty, sy = height - 1 - tx;
            } else if (turns == 2) {
                sx = width - 1 - tx, sy = height - 1 - ty;
            } else {
                sx = width - 1 - ty, sy = tx;
            }
            if (bits == 1) {
                if (GetBit(source.data(), row_bytes, sx, sy)) {
                    row[tx / 8] = static_cast<std::uint8_t>(row[tx / 8] | (0x80u >> (tx % 8)));
                }
            } else {
                std::memcpy(row + static_cast<std::size_t>(tx) * bytes,
                            source.data() + static_cast<std::size_t>(sy) * row_bytes +
                                static_cast<std::size_t>(sx) * bytes,
                            bytes);
            }
        }
    }
    std::unique_ptr<TImICC> profile = std::move(bitmap.InputProfile);
    if (!bitmap.Assign(turned)) {
        bitmap.InputProfile = std::move(profile);
        return false;
    }
    bitmap.InputProfile = std::move(profile);
    return true;
}

} // namespace im
