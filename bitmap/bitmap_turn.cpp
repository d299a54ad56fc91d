// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/bitmap_turn.h"

#include "bitmap/bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace im {

namespace {

// Copies pixel `sx` of `source` to pixel `tx` of `target`: one bit (high bit leftmost), which
// the target row must have cleared, or `bytes` bytes.
void CopyPixel(const std::uint8_t* source, std::int32_t sx, std::uint8_t* target, std::int32_t tx,
               std::int32_t bits) {
    // Only sets bits and never clears them, so the caller zeroes 1-bit target rows first; sx = 10
    // reads bit 5 of byte 1.
    if (bits == 1) {
        if (((source[sx / 8] >> (7 - sx % 8)) & 1u) != 0) {
            target[tx / 8] = static_cast<std::uint8_t>(target[tx / 8] | (0x80u >> (tx % 8)));
        }
        return;
    }
    const auto bytes = static_cast<std::size_t>(bits / 8);
    std::memcpy(target + static_cast<std::size_t>(tx) * bytes,
                source + static_cast<std::size_t>(sx) * bytes, bytes);
}

// Bytes that hold pixels, without the row padding: 10 pixels at 1 bit give 2, and 5 pixels at 24
// bits give 15. Padding bytes are left as they are.
std::size_t PixelRowBytes(std::int32_t width, std::int32_t bits) {
    return bits == 1 ? static_cast<std::size_t>((width + 7) / 8)
                     : static_cast<std::size_t>(width) * static_cast<std::size_t>(bits / 8);
}

// Orientations 2 to 4, row by row in the bitmap's own storage.
void MirrorOrFlip(TImBitmap& bitmap, std::int32_t orientation) {
    const std::int32_t width = bitmap.GetWidth();
    const std::int32_t height = bitmap.GetHeight();
    const std::int32_t bits = bitmap.GetBitCount();
    const std::size_t row_bytes = PixelRowBytes(width, bits);
    // Orientation 3 both mirrors and flips, which together make the half turn.
    const bool mirror = orientation == 2 || orientation == 3;
    const bool flip = orientation == 3 || orientation == 4;
    if (mirror) {
        std::vector<std::uint8_t> line(row_bytes);
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* row = bitmap.GetRow(y);
            // Cleared for each row because 1-bit copies only set bits.
            std::fill(line.begin(), line.end(), std::uint8_t{0});
            for (std::int32_t x = 0; x < width; ++x) {
                CopyPixel(row, width - 1 - x, line.data(), x, bits);
            }
            // The mirrored row is built apart and copied back whole, since copying in place would
            // overwrite pixels not yet read.
            std::memcpy(row, line.data(), row_bytes);
        }
    }
    if (flip) {
        std::vector<std::uint8_t> top(row_bytes);
        std::vector<std::uint8_t> bottom(row_bytes);
        for (std::int32_t y = 0, z = height - 1; y < z; ++y, --z) {
            // Each row address is used at once and copied out before the next GetRow, since a
            // file-located bitmap's row is valid only until then; with an odd height the middle
            // row stays.
            std::memcpy(top.data(), bitmap.GetRow(y), row_bytes);
            std::memcpy(bottom.data(), bitmap.GetRow(z), row_bytes);
            std::memcpy(bitmap.GetRow(y), bottom.data(), row_bytes);
            std::memcpy(bitmap.GetRow(z), top.data(), row_bytes);
        }
    }
}

// Orientations 5 to 8: a height × width picture from one copy of the pixels.
bool Transpose(TImBitmap& bitmap, std::int32_t orientation) {
    const std::int32_t width = bitmap.GetWidth();
    const std::int32_t height = bitmap.GetHeight();
    const std::int32_t bits = bitmap.GetBitCount();
    const std::size_t row_bytes = PixelRowBytes(width, bits);
    // The whole picture is copied out first because the transposed reads jump between rows, which
    // GetRow on file-located storage cannot keep valid; this costs row_bytes × height extra bytes.
    std::vector<std::uint8_t> pixels(row_bytes * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * row_bytes, bitmap.GetRow(y),
                    row_bytes);
    }
    TImBitmap turned;
    if (!turned.Allocate(height, width, bitmap.GetPixelFormat())) { return false; }
    // The palette goes across so pf8p indices keep their colours.
    bitmap.CopyPaletteTo(turned);
    // Target pixel (tx, ty) of the height × width picture takes source pixel (sx, sy).
    for (std::int32_t ty = 0; ty < width; ++ty) {
        std::uint8_t* row = turned.GetRow(ty);
        if (bits == 1) { std::memset(row, 0, PixelRowBytes(height, bits)); }
        for (std::int32_t tx = 0; tx < height; ++tx) {
            std::int32_t sx = 0;
            std::int32_t sy = 0;
            switch (orientation) {
            case 5:
                sx = ty, sy = tx;
                break; // transpose
            case 6:
                // Example: width 4, height 3 gives a target 3 wide and 4 high; target (0, 0) takes
                // source (0, 2), the bottom-left.
                sx = ty, sy = height - 1 - tx;
                break; // 90° clockwise: the bottom-left corner comes to the top-left
            case 7:
                sx = width - 1 - ty, sy = height - 1 - tx;
                break; // transverse
            default:
                sx = width - 1 - ty, sy = tx;
                break; // 8: 90° anticlockwise
            }
            CopyPixel(pixels.data() + static_cast<std::size_t>(sy) * row_bytes, sx, row, tx, bits);
        }
    }
    // The profile is held aside across Assign, which takes its settings from `turned`, and put
    // back afterwards, so the picture keeps it whether or not Assign succeeds.
    std::unique_ptr<TImICC> profile = std::move(bitmap.InputProfile);
    const bool assigned = bitmap.Assign(turned);
    bitmap.InputProfile = std::move(profile);
    return assigned;
}

} // namespace

bool OrientBitmap(TImBitmap& bitmap, std::int32_t orientation) {
    if (orientation < 2 || orientation > 8 || bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1 ||
        bitmap.GetBitCount() < 1) {
        // Orientation 1, unknown values and empty pictures need no work and count as success.
        return true;
    }
    if (orientation <= 4) {
        MirrorOrFlip(bitmap, orientation);
        return true;
    }
    return Transpose(bitmap, orientation);
}

bool TurnBitmap(TImBitmap& bitmap, std::int32_t quarter_turns) {
    // The EXIF orientation that each number of clockwise quarter turns undoes.
    constexpr std::array<std::int32_t, 4> kOrientation = {1, 6, 3, 8};
    // Normalised to 0–3 for negative counts too: −1 gives 3 and 5 gives 1.
    const std::int32_t turns = ((quarter_turns % 4) + 4) % 4;
    if (turns == 0) { return true; }
    const std::int32_t bits = bitmap.GetBitCount();
    if (bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1 || bitmap.GetPaletteCount() > 0 ||
        (bits != 1 && bits != 8 && bits != 24 && bits != 32)) {
        // Checked before anything changes, so a refused picture stays as it was.
        return false;
    }
    // Three clockwise quarters (−1) map to orientation 8, the anticlockwise turn; two map to 3,
    // the half turn.
    return OrientBitmap(bitmap, kOrientation[static_cast<std::size_t>(turns)]);
}

} // namespace im
